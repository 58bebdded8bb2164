// The STANDARD driver between processes: record locks, exclusive opens, the net file
// folder's control file, contention on one counter, and posts cut short by SIGKILL.

#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/paradox/StandardDriver.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <csignal>

using namespace hv::db;

// Tests the STANDARD driver against a second process, the helper program named by
// PARADOX_TEST_HELPER, which dumps a table, holds a record lock, increments a counter or appends
// until it is killed. Each test builds its own tables in the shared temporary folder through
// connect, starts the helper on the table's file path, and then checks what this process sees:
// engine codes caught by errorOf, record counts and field values. The helper talks over standard
// input and output: it prints "LOCKED" once it holds a lock, takes a line such as "post" or
// "cancel" to let it go, and dumps records as "name value" lines with "--" between records.
// initTestCase has to pass first, because every test starts the helper.
class MultiUserTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyTypeReadByAnotherProcess();
    void recordLockAcrossProcesses_data();
    void recordLockAcrossProcesses();
    void contentionEndsAtTwoThousand();
    void killedPostsLeaveAnOpenableTable();
    void exclusiveOpenRefusedWhileOpen();
    void otherNetFileFolderGives11270();
    void passwordsOfTheSession();
    void staleIndexGives12034();
    void secondaryIndexOrder();

private:
    std::unique_ptr<Connection> connect(const QString &netDir = {}, QStringList *passwords = nullptr,
                                        std::function<bool()> needed = {});
    // Makes a table keyed on ID that holds one record, ID 1 and N 0; its cursor is gone when this
    // returns. Callers pass the name both with and without ".DB".
    void createCounterTable(Connection &c, const QString &name);
    // Gives 0 when f runs without throwing and the engine's code when it throws EDBEngineError;
    // any other exception passes through.
    static int errorOf(const std::function<void()> &f);
    QString helper() const { return qEnvironmentVariable("PARADOX_TEST_HELPER"); }

    // Every table of every test lives here, so each test uses its own table names.
    QTemporaryDir m_dir;
};

void MultiUserTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(QFile::exists(helper()), "PARADOX_TEST_HELPER must name the helper program");
}

std::unique_ptr<Connection> MultiUserTest::connect(const QString &netDir, QStringList *passwords,
                                                   std::function<bool()> needed)
{
    ConnectParams p;
    p.driverName = QStringLiteral("STANDARD");
    p.params.set(QStringLiteral("PATH"), m_dir.path());
    p.session.netFileDir = netDir;
    // The lambda copies the pointer, not the list, so each call reads the list as it is at that
    // moment; passwordsOfTheSession changes the list after connecting and relies on this.
    p.session.passwords = [passwords] { return passwords ? *passwords : QStringList(); };
    p.session.passwordNeeded = needed;
    return hv::paradox::StandardDriver().connect(p);
}

void MultiUserTest::createCounterTable(Connection &c, const QString &name)
{
    TFieldDefs fields;
    fields.Add(QStringLiteral("ID"), ftInteger);
    fields.Add(QStringLiteral("N"), ftInteger);
    TIndexDefs indexes;
    indexes.Add(QString(), QStringLiteral("ID"), ixPrimary | ixUnique);
    c.createTable(name, fields, indexes, ttParadox);
    TableOpenRequest r;
    r.tableName = name;
    auto cursor = c.openTable(r);
    cursor->insertRecord(Record{1, 0}, -1);
}

int MultiUserTest::errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const EDBEngineError &e) {
        return e.ErrorCode();
    }
    return 0;
}

void MultiUserTest::everyTypeReadByAnotherProcess()
{
    QStringList passwords{QStringLiteral("秘密1")};
    auto c = connect({}, &passwords);
    TFieldDefs fields;
    fields.Add(QStringLiteral("ID"), ftAutoInc);
    fields.Add(QStringLiteral("NAME"), ftString, 12);
    fields.Add(QStringLiteral("BORN"), ftDate);
    fields.Add(QStringLiteral("AT"), ftTime);
    fields.Add(QStringLiteral("STAMP"), ftDateTime);
    fields.Add(QStringLiteral("PAY"), ftCurrency);
    fields.Add(QStringLiteral("AMOUNT"), ftBCD, 4);
    fields.Add(QStringLiteral("OK"), ftBoolean);
    fields.Add(QStringLiteral("NOTE"), ftMemo, 10);
    fields.Add(QStringLiteral("PHOTO"), ftGraphic);
    fields.Add(QStringLiteral("SMALL"), ftSmallint);
    fields.Add(QStringLiteral("RATE"), ftFloat);
    TIndexDefs indexes;
    indexes.Add(QString(), QStringLiteral("ID"), ixPrimary | ixUnique);
    c->createTable(QStringLiteral("TYPES"), fields, indexes, ttParadox);
    // The table is protected by a password, so the helper only reads it because the password
    // reaches it through PARADOX_HELPER_PASSWORD.
    c->setTablePasswords(QStringLiteral("TYPES"), QStringLiteral("秘密1"), {});
    TableOpenRequest r;
    r.tableName = QStringLiteral("TYPES");
    auto cursor = c->openTable(r);
    QByteArray bmp("BM");
    bmp += QByteArray(3000, '\x7f');
    // The null first value leaves ID to the autoincrement, which gives this record 1 and the next
    // one 2.
    const Record full{QVariant(), QStringLiteral("張三豐太極拳大師"), QDate(1947, 10, 25), QTime(23, 59, 58, 500),
                      QDateTime(QDate(1999, 12, 31), QTime(12, 0, 1)), 98765.25, 1234.5678, true,
                      QStringLiteral("薪資備註：").repeated(200), bmp, -12345, 0.1};
    cursor->insertRecord(full, -1);
    // A record with every field null, one slot per field.
    cursor->insertRecord(Record(fields.Count()), -1);
    // Destroys this program's cursor before the helper opens the file.
    cursor.reset();

    QProcess other;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PARADOX_HELPER_PASSWORD"), QStringLiteral("秘密1"));
    other.setProcessEnvironment(env);
    other.start(helper(), {QStringLiteral("dump"), m_dir.filePath(QStringLiteral("TYPES.DB"))});
    QVERIFY(other.waitForFinished(10000));
    QCOMPARE(other.exitCode(), 0);
    const QList<QByteArray> lines = other.readAllStandardOutput().split('\n');
    // Takes the text after the first space of a line and decodes it from percent encoding as
    // UTF-8; a line with no space is decoded whole, because indexOf gives -1 and mid(0) keeps
    // everything.
    auto value = [&](int index) { return QString::fromUtf8(QByteArray::fromPercentEncoding(lines.value(index).mid(lines.value(index).indexOf(' ') + 1))); };
    QCOMPARE(value(0), QStringLiteral("1"));
    QCOMPARE(value(1), QStringLiteral("張三豐太極拳"));  // cut on a character boundary to 12 bytes
    QCOMPARE(value(2), QStringLiteral("1947-10-25"));
    QCOMPARE(value(3), QStringLiteral("23:59:58.500"));
    QCOMPARE(value(4), QStringLiteral("1999-12-31T12:00:01.000"));
    QCOMPARE(value(5), QStringLiteral("98765.25"));
    QCOMPARE(value(6), QStringLiteral("1234.5678"));
    QCOMPARE(value(7), QStringLiteral("true"));
    QCOMPARE(value(8), QStringLiteral("薪資備註：").repeated(200));
    QCOMPARE(value(9), QString::fromLatin1(bmp.toHex()));
    QCOMPARE(value(10), QStringLiteral("-12345"));
    QCOMPARE(value(11), QStringLiteral("0.10000000000000001"));
    QCOMPARE(lines.value(12), QByteArray("--"));
    QCOMPARE(value(13), QStringLiteral("2"));
    for (int i = 14; i < 25; ++i)
        QCOMPARE(value(i), QStringLiteral("null"));
}

void MultiUserTest::recordLockAcrossProcesses_data()
{
    // release is the word sent to the helper, or "kill"; counter is the N expected once the lock
    // is free, 1 only when the helper posts.
    QTest::addColumn<QString>("release");
    QTest::addColumn<int>("counter");
    QTest::newRow("post") << "post" << 1;
    QTest::newRow("cancel") << "cancel" << 0;
    QTest::newRow("kill") << "kill" << 0;
}

void MultiUserTest::recordLockAcrossProcesses()
{
    QFETCH(QString, release);
    QFETCH(int, counter);
    auto c = connect();
    const QString name = QStringLiteral("LOCK%1.DB").arg(release.toUpper());
    createCounterTable(*c, name);

    QProcess other;
    // The helper locks record 0. Waiting for "LOCKED" makes sure the refusal below happens while
    // the lock is held.
    other.start(helper(), {QStringLiteral("hold"), m_dir.filePath(name), QStringLiteral("0")});
    QVERIFY(other.waitForStarted());
    QVERIFY(other.waitForReadyRead(10000));
    QCOMPARE(other.readLine().trimmed(), QByteArray("LOCKED"));

    TableOpenRequest r;
    r.tableName = name;
    auto cursor = c->openTable(r);
    QCOMPARE(errorOf([&] { cursor->lockRecord(0); }), int(errRecordLocked));

    if (release == QLatin1String("kill")) {
        other.kill();
        QVERIFY(other.waitForFinished(10000));
    } else {
        // The newline ends the command, and closing the channel tells the helper there is no more
        // input.
        other.write(release.toUtf8() + '\n');
        other.closeWriteChannel();
        QVERIFY(other.waitForFinished(10000));
        QCOMPARE(other.exitCode(), 0);
    }
    // In all three cases, kill included, the lock is free once the helper has finished.
    QCOMPARE(errorOf([&] { cursor->lockRecord(0); }), 0);
    // Without the refresh the cursor could still show N as it was before the helper's post.
    cursor->refresh();
    Record rec;
    cursor->readRecord(0, rec);
    QCOMPARE(rec[1].toInt(), counter);
    // Writing counter + 10 and unlocking shows that the record still takes posts after the other
    // process has let go.
    rec[1] = counter + 10;
    cursor->updateRecord(0, rec);
    cursor->unlockRecord(0);
}

void MultiUserTest::contentionEndsAtTwoThousand()
{
    // This test is about the locks, not the disk: on a memory file system when there is
    // one, the 2,000 synced posts take seconds instead of most of a minute.
    QTemporaryDir shm(QStringLiteral("/dev/shm/paradox-XXXXXX"));
    ConnectParams p;
    p.driverName = QStringLiteral("STANDARD");
    // Falls back to the shared temporary folder when /dev/shm cannot be used.
    p.params.set(QStringLiteral("PATH"), shm.isValid() ? shm.path() : m_dir.path());
    p.session.passwords = [] { return QStringList(); };
    auto c = hv::paradox::StandardDriver().connect(p);
    // The helper's path comes from the connection's folder, so it names whichever folder was
    // picked.
    const QString folder = c->directory();
    createCounterTable(*c, QStringLiteral("COUNTER.DB"));
    QProcess a, b;
    // Each helper increments 1000 times, so N reaches 2000 only if neither lost an increment to
    // the other.
    const QStringList args{QStringLiteral("increment"), QDir(folder).filePath(QStringLiteral("COUNTER.DB")), QStringLiteral("1000")};
    a.start(helper(), args);
    b.start(helper(), args);
    QVERIFY(a.waitForFinished(60000));
    QVERIFY(b.waitForFinished(60000));
    QCOMPARE(a.exitCode(), 0);
    QCOMPARE(b.exitCode(), 0);
    TableOpenRequest r;
    r.tableName = QStringLiteral("COUNTER");
    auto cursor = c->openTable(r);
    Record rec;
    cursor->readRecord(0, rec);
    QCOMPARE(rec[1].toInt(), 2000);
}

void MultiUserTest::killedPostsLeaveAnOpenableTable()
{
    auto c = connect();
    for (int round = 0; round < 6; ++round) {
        const QString name = QStringLiteral("KILL%1.DB").arg(round);
        TFieldDefs fields;
        fields.Add(QStringLiteral("ID"), ftInteger);
        fields.Add(QStringLiteral("NAME"), ftString, 20);
        TIndexDefs indexes;
        // Odd rounds make the table keyed and even rounds unkeyed.
        if (round % 2)
            indexes.Add(QString(), QStringLiteral("ID"), ixPrimary | ixUnique);
        c->createTable(name, fields, indexes, ttParadox);

        QProcess writer;
        writer.start(helper(), {QStringLiteral("append"), m_dir.filePath(name)});
        QVERIFY(writer.waitForStarted());
        QVERIFY(writer.waitForReadyRead(10000));
        // Waits 20 to 219 ms (bounded(200) gives 0 to 199) so that each round's kill lands at a
        // different point of a post.
        QThread::msleep(20 + QRandomGenerator::global()->bounded(200));
        ::kill(pid_t(writer.processId()), SIGKILL);
        QVERIFY(writer.waitForFinished(10000));
        const QList<QByteArray> lines = writer.readAllStandardOutput().trimmed().split('\n');
        // The helper's last output line is the number of records it has confirmed.
        const int confirmed = lines.last().toInt();
        QVERIFY(confirmed > 0);

        TableOpenRequest r;
        r.tableName = name;
        auto cursor = c->openTable(r);
        const int count = cursor->recordCount();
        // One record more than confirmed is allowed, because the kill can land after a post was
        // written but before it was confirmed.
        QVERIFY2(count == confirmed || count == confirmed + 1,
                 qPrintable(QStringLiteral("%1 records, %2 confirmed").arg(count).arg(confirmed)));
        Record rec;
        for (int i = 0; i < count; ++i) {
            cursor->readRecord(i, rec);
            // Records come back in order with IDs 1 to count, so no record is torn or repeated.
            QCOMPARE(rec[0].toInt(), i + 1);
            QCOMPARE(rec[1].toString(), QStringLiteral("記錄 %1").arg(i + 1));
        }
        // The table takes further posts.
        cursor->insertRecord(Record{count + 1, QStringLiteral("after")}, -1);
    }
}

void MultiUserTest::exclusiveOpenRefusedWhileOpen()
{
    auto c = connect();
    createCounterTable(*c, QStringLiteral("EXCL.DB"));
    TableOpenRequest shared;
    shared.tableName = QStringLiteral("EXCL.DB");
    TableOpenRequest exclusive = shared;
    exclusive.exclusive = true;
    {
        auto open = c->openTable(shared);
        // A shared open blocks an exclusive one with errTableLocked; in the other direction, an
        // exclusive open makes a shared one fail with errTableBusy.
        QCOMPARE(errorOf([&] { c->openTable(exclusive); }), int(errTableLocked));
    }
    auto only = c->openTable(exclusive);
    QCOMPARE(errorOf([&] { c->openTable(shared); }), int(errTableBusy));
}

void MultiUserTest::otherNetFileFolderGives11270()
{
    QTemporaryDir netA, netB;
    // Two connections with different net file folders working on the same data folder.
    auto a = connect(netA.path());
    auto b = connect(netB.path());
    createCounterTable(*a, QStringLiteral("NETDIR.DB"));
    TableOpenRequest r;
    r.tableName = QStringLiteral("NETDIR.DB");
    {
        auto held = a->openTable(r);
        QCOMPARE(errorOf([&] { b->openTable(r); }), int(errNetFileConflict));
        // Deleting the folder's lock files clears the claim.
        for (const QString &f : QDir(m_dir.path()).entryList({QStringLiteral("*.lck")}, QDir::Files))
            QFile::remove(m_dir.filePath(f));
        QCOMPARE(errorOf([&] { b->openTable(r); }), 0);
    }
    // Nobody holds the folder any more: the other net file folder takes it over.
    auto later = a->openTable(r);
    QCOMPARE(later->recordCount(), 1);
}

void MultiUserTest::passwordsOfTheSession()
{
    QStringList passwords;
    int asked = 0;
    // The first call adds the password and returns true; any later call returns false and adds
    // nothing.
    auto c = connect({}, &passwords, [&] {
        ++asked;
        if (asked > 1)
            return false;
        passwords.append(QStringLiteral("PeRuMiTo"));
        return true;
    });
    createCounterTable(*c, QStringLiteral("PROT.DB"));
    AuxPassword stamp;
    stamp.password = QStringLiteral("  *DATA*");
    stamp.tableRights = 0xFF;
    stamp.fieldRights = QByteArray(256, char(0xFF));
    // The session has the master password while the passwords are set.
    passwords = {QStringLiteral("PeRuMiTo")};
    c->setTablePasswords(QStringLiteral("PROT"), QStringLiteral("PeRuMiTo"), {stamp});
    QCOMPARE(c->auxiliaryPasswords(QStringLiteral("PROT")).first().password, QStringLiteral("  *DATA*"));

    TableOpenRequest r;
    r.tableName = QStringLiteral("PROT");
    // With the list empty and asked already 1, the callback refuses straight away, so the open
    // fails with errInvalidPassword.
    passwords.clear();
    asked = 1; // the event gives nothing
    QCOMPARE(errorOf([&] { c->openTable(r); }), int(errInvalidPassword));
    asked = 0; // the event adds the password
    auto cursor = c->openTable(r);
    Record rec;
    cursor->readRecord(0, rec);
    QCOMPARE(rec[0].toInt(), 1);
    // asked is 1, which shows the open asked for a password only once.
    QCOMPARE(asked, 1);
}

void MultiUserTest::staleIndexGives12034()
{
    auto c = connect();
    createCounterTable(*c, QStringLiteral("STALE.DB"));
    const QString px = m_dir.filePath(QStringLiteral("STALE.PX"));
    // Keeps a copy of the primary index made before the insert.
    QFile::copy(px, px + QStringLiteral(".old"));
    {
        TableOpenRequest r;
        r.tableName = QStringLiteral("STALE");
        auto cursor = c->openTable(r);
        cursor->insertRecord(Record{2, 5}, -1);
    }
    QFile::remove(px);
    // Putting the older index back beside the newer data makes the open fail with
    // errIndexOutOfDate.
    QFile::rename(px + QStringLiteral(".old"), px);
    TableOpenRequest r;
    r.tableName = QStringLiteral("STALE");
    QCOMPARE(errorOf([&] { c->openTable(r); }), int(errIndexOutOfDate));
}

void MultiUserTest::secondaryIndexOrder()
{
    auto c = connect();
    TFieldDefs fields;
    fields.Add(QStringLiteral("EM_NO"), ftString, 8);
    fields.Add(QStringLiteral("EM_NAME"), ftString, 20);
    TIndexDefs indexes;
    indexes.Add(QString(), QStringLiteral("EM_NO"), ixPrimary | ixUnique);
    c->createTable(QStringLiteral("EMP"), fields, indexes, ttParadox);
    // A secondary index on name and then number, which the order set below uses.
    c->addIndex(QStringLiteral("EMP"), TIndexDef(QStringLiteral("BYNAME"), QStringLiteral("EM_NAME;EM_NO"), ixNonMaintained));
    TableOpenRequest r;
    r.tableName = QStringLiteral("EMP");
    auto cursor = c->openTable(r);
    cursor->insertRecord(Record{QStringLiteral("003"), QStringLiteral("Amy")}, -1);
    cursor->insertRecord(Record{QStringLiteral("001"), QStringLiteral("Carl")}, -1);
    cursor->insertRecord(Record{QStringLiteral("002"), QStringLiteral("Bea")}, -1);
    QCOMPARE(cursor->indexDefs().Count(), 2);
    QVERIFY(cursor->setOrder(QString(), QStringLiteral("EM_NAME")));
    Record rec;
    QStringList order;
    for (int i = 0; i < 3; ++i) {
        cursor->readRecord(i, rec);
        order.append(rec[1].toString());
    }
    QCOMPARE(order, QStringList({QStringLiteral("Amy"), QStringLiteral("Bea"), QStringLiteral("Carl")}));
    // A new record lands where the order puts it.
    QCOMPARE(cursor->insertRecord(Record{QStringLiteral("004"), QStringLiteral("Ada")}, -1), 0);
    // A field list that names an unknown field is refused, and setOrder returns false.
    QVERIFY(!cursor->setOrder(QString(), QStringLiteral("EM_NAME;NOPE")));
    // An empty field list brings back the primary order, so "001" comes first.
    QVERIFY(cursor->setOrder(QString(), QString()));
    cursor->readRecord(0, rec);
    QCOMPARE(rec[0].toString(), QStringLiteral("001"));
}

QTEST_GUILESS_MAIN(MultiUserTest)
#include "tst_multiuser.moc"
