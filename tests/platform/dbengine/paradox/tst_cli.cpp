// halvern-db on real tables: info, dump as CSV, and errors with the engine's code.

#include "platform/dbengine/paradox/Journal.h"
#include "platform/dbengine/paradox/TableFile.h"

#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/paradox/StandardDriver.h"

#include <QDateTime>
#include <functional>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace hv::paradox;
using namespace hv::db;

// Runs the tool named by HALVERN_DB_TOOL as a child process, and opens some tables in-process
// through the STANDARD driver. All tables live in one temporary folder that exists as long as the
// test object. initTestCase must fill EMP.DB before infoAndDump reads it, and later cases put
// their own tables beside it.
class CliTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void infoAndDump();
    void errors_data();
    void errors();
    void impossibleFilesFailQuickly_data();
    void impossibleFilesFailQuickly();
    void longOutOfRange();
    void missingBlobFileRefusesWrites();

private:
    // Returns standard output. The exit code is always written, and standard error only when err
    // is given. The password and an engine.ini in the test's folder reach the tool through its
    // environment.
    QByteArray run(const QStringList &args, int *exitCode, QByteArray *err = nullptr, const QByteArray &password = {});
    QTemporaryDir m_dir;
    QString m_table;
};

QByteArray CliTest::run(const QStringList &args, int *exitCode, QByteArray *err, const QByteArray &password)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HALVERN_DB_PASSWORD"), QString::fromUtf8(password));
    env.insert(QStringLiteral("HALVERN_ENGINE_CONFIG"), m_dir.filePath(QStringLiteral("engine.ini")));
    p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("HALVERN_DB_TOOL"), args);
    p.waitForFinished(10000);
    *exitCode = p.exitCode();
    if (err)
        *err = p.readAllStandardError();
    return p.readAllStandardOutput();
}

void CliTest::initTestCase()
{
    m_table = m_dir.filePath(QStringLiteral("EMP.DB"));
    TableDescription d;
    d.fields = {FieldDef(QStringLiteral("EM_NO"), FieldType::Alpha, 8), FieldDef(QStringLiteral("NAME"), FieldType::Alpha, 20),
                FieldDef(QStringLiteral("BORN"), FieldType::Date), FieldDef(QStringLiteral("AT"), FieldType::Time),
                FieldDef(QStringLiteral("STAMP"), FieldType::Timestamp), FieldDef(QStringLiteral("OK"), FieldType::Logical),
                FieldDef(QStringLiteral("PAY"), FieldType::Bcd, 2), FieldDef(QStringLiteral("NOTE"), FieldType::Memo, 11),
                FieldDef(QStringLiteral("SEQ"), FieldType::AutoInc)};
    d.keyFields = 1;
    TableFile::create(m_table, d);
    TableFile t;
    t.open(m_table, TableFile::OpenMode::Shared);
    QByteArray r = t.blankRecord();
    t.setValue(r, 0, QStringLiteral("A001"));
    // The comma and the quotes exercise CSV quoting: the dump must show the field enclosed in
    // quotes, with each inner quote doubled.
    t.setValue(r, 1, QStringLiteral("陳, \"小明\""));
    // A leap day, written back as 1980-02-29.
    t.setValue(r, 2, QDate(1980, 2, 29));
    t.setValue(r, 3, QTime(7, 8, 9));
    t.setValue(r, 4, QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
    t.setValue(r, 5, true);
    t.setValue(r, 6, QStringLiteral("-12.50"));
    t.setValue(r, 7, QStringLiteral("第一行\n第二行").repeated(3));
    t.insert(r);
    // A record with only its key, so the dump shows every other field empty while SEQ still
    // becomes 2.
    QByteArray blank = t.blankRecord();
    t.setValue(blank, 0, QStringLiteral("B002"));
    t.insert(blank);
    t.commit();
}

void CliTest::infoAndDump()
{
    int code = -1;
    const QString info = QString::fromUtf8(run({QStringLiteral("info"), m_table}, &code));
    QCOMPARE(code, 0);
    QVERIFY(info.contains(QStringLiteral("Records: 2\n")));
    QVERIFY(info.contains(QStringLiteral("Key fields: 1\n")));
    // Two inserts leave the counter at 2, the last value it handed out.
    QVERIFY(info.contains(QStringLiteral("Autoincrement: 2\n")));
    QVERIFY(info.contains(QStringLiteral("Password protected: no\n")));
    QVERIFY(info.contains(QRegularExpression(QStringLiteral("NOTE +M +11"))));

    const QString dump = QString::fromUtf8(run({QStringLiteral("dump"), m_table}, &code));
    QCOMPARE(code, 0);
    const QString memo = QStringLiteral("第一行\n第二行").repeated(3);
    // The memo's newlines stay inside one quoted CSV field, and B002's blanks come out as empty
    // fields with SEQ 2.
    QCOMPARE(dump, QStringLiteral("EM_NO,NAME,BORN,AT,STAMP,OK,PAY,NOTE,SEQ\n"
                                  "A001,\"陳, \"\"小明\"\"\",1980-02-29,07:08:09,2020-01-02 03:04:05,T,-12.50,\"%1\",1\n"
                                  "B002,,,,,,,,2\n").arg(memo));
}

void CliTest::errors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("no table") << QStringList{QStringLiteral("dump"), QStringLiteral("/nonexistent/X.DB")} << "error 10024";
    QTest::newRow("unknown command") << QStringList{QStringLiteral("frobnicate")} << "usage";
}

void CliTest::errors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    int code = -1;
    QByteArray err;
    const QByteArray out = run(args, &code, &err);
    // Both failures must exit with 1, print nothing on standard output, and name the expected text
    // on standard error.
    QCOMPARE(code, 1);
    QVERIFY(out.isEmpty());
    QVERIFY2(err.contains(message.toUtf8()), err.constData());
}

void CliTest::impossibleFilesFailQuickly_data()
{
    // Each case is a table whose files name sizes they cannot hold. The tool runs with
    // its address space limited to 256 MB: a read of the whole file, or an allocation of
    // the size a header or journal names, fails it.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("message");
    // Three damages times two commands give six rows.
    for (const char *command : {"info", "dump"}) {
        QTest::newRow(qPrintable(QStringLiteral("sparse 40 GB table, %1").arg(command)))
            << "sparse" << command << "error 8961: Corrupt table/index header";
        QTest::newRow(qPrintable(QStringLiteral("32 KB claiming 65,535 blocks, %1").arg(command)))
            << "claims" << command << "error 8961: Corrupt table/index header";
        QTest::newRow(qPrintable(QStringLiteral("journal naming 64 GiB, %1").arg(command)))
            << "journal" << command << "error 8962: Journal";
    }
}

void CliTest::impossibleFilesFailQuickly()
{
    QFETCH(QString, damage);
    QFETCH(QString, command);
    QFETCH(QString, message);
    // Each row gets its own file, named by the hex hash of damage and command.
    const QString path = m_dir.filePath(QStringLiteral("BAD%1.DB").arg(QString::number(qHash(damage + command), 16)));
    TableDescription d;
    d.fields = {FieldDef(QStringLiteral("N"), FieldType::Long), FieldDef(QStringLiteral("T"), FieldType::Alpha, 30)};
    d.blockSizeCode = damage == QLatin1String("claims") ? 32 : 4;
    TableFile::create(path, d);
    {
        TableFile t;
        t.open(path, TableFile::OpenMode::Shared);
        for (int i = 0; i < 10; ++i) {
            QByteArray r = t.blankRecord();
            t.setValue(r, 0, i);
            t.insert(r);
        }
        t.commit();
    }
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    const int64_t sizeBefore = f.size();
    if (damage == QLatin1String("sparse")) {
        // 40 << 30 is 42,949,672,960 bytes, far past the 256 MB limit, so reading the whole file
        // cannot succeed.
        QVERIFY(f.resize(int64_t(40) << 30)); // a hole: no disk space
    } else if (damage == QLatin1String("claims")) {
        QVERIFY(f.resize(32 * 1024));
        // The file stays 32 KB, so the blocks these counts claim cannot be in it.
        f.seek(0x0A);
        f.write(QByteArray::fromHex("ffffffff")); // used and file blocks 65,535
    } else {
        // A journal with a valid checksum whose entry names an old length of 64 GiB.
        QByteArray j(80, '\0');
        // The journal built here has an 8-byte magic, a state byte at 8, a 32-bit value at 12, and
        // 64-bit values at 16 (body size), 24 (old length), 32, 40 and 48 (checksum).
        std::memcpy(j.data(), "HVPXJNL2", 8);
        j[8] = 1; // pending
        auto put32 = [&](int at, uint32_t v) { for (int i = 0; i < 4; ++i) j[at + i] = char(v >> (8 * i)); };
        auto put64 = [&](int at, uint64_t v) { for (int i = 0; i < 8; ++i) j[at + i] = char(v >> (8 * i)); };
        put32(12, 1);
        // 64 << 30 is 68,719,476,736 bytes, the 64 GiB old length.
        put64(24, uint64_t(64) << 30);
        put64(32, uint64_t(-1));
        put64(40, uint64_t(-1));
        // A 32-byte entry holding 16 as 32-bit little-endian values at bytes 4 and 8, followed by
        // 16 bytes of 'x': a 48-byte body, so the value written at 16 is 48.
        QByteArray entry(32, '\0');
        entry[0] = 0;
        for (int i = 0; i < 4; ++i)
            entry[4 + i] = char(16 >> (8 * i));
        for (int i = 0; i < 4; ++i)
            entry[8 + i] = char(16 >> (8 * i));
        const QByteArray body = entry + QByteArray(16, 'x');
        j += body;
        put64(16, uint64_t(body.size()));
        // Taken only after the body size is written at 16, so the checksum covers it. The hash of
        // bytes 12..47 seeds the hash of the body.
        const QByteArray head = j.mid(12, 36);
        put64(48, hv::paradox::Journal::hash(body.constData(), body.size(),
                                             hv::paradox::Journal::hash(head.constData(), head.size())));
        QFile jnl(TableFile::companionPath(path, QStringLiteral("JNL")));
        QVERIFY(jnl.open(QIODevice::WriteOnly | QIODevice::Truncate));
        jnl.write(j);
    }
    f.close();

    QProcess p;
    // The shell sets ulimit -v 262144 KB, which is 256 MB, then execs the tool with $0 as its path
    // and the command and table as its arguments, so the limit applies to the tool itself.
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("ulimit -v 262144; exec \"$0\" \"$@\""),
                                        qEnvironmentVariable("HALVERN_DB_TOOL"), command, path});
    QVERIFY(p.waitForFinished(10000));
    const QByteArray err = p.readAllStandardError();
    // A normal exit with code 1 shows the tool refused the file by its own check, rather than
    // being ended by a failed allocation.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    QVERIFY2(err.contains(message.toUtf8()), err.constData());
    QVERIFY(p.readAllStandardOutput().isEmpty());
    if (damage == QLatin1String("journal")) {
        // The table and the journal are left as they were, for the rescue.
        QCOMPARE(QFileInfo(path).size(), sizeBefore);
        // The pending journal is left for the rescue to replay.
        QVERIFY(hv::paradox::Journal::state(TableFile::companionPath(path, QStringLiteral("JNL"))) == hv::paradox::Journal::State::Pending);
    }
}

// Refused: 3,000,000,000 and 2,147,483,648 lie above the maximum, and −2,147,483,648 is the blank
// marker. For the Smallint, 32768 and −32768 are refused, while ±32767 are accepted below.
void CliTest::longOutOfRange()
{
    // A Long field holds -2,147,483,647 .. 2,147,483,647 (the lowest value means blank):
    // anything beyond is refused with 9731, never wrapped.
    ConnectParams params;
    params.driverName = QStringLiteral("STANDARD");
    params.params.set(QStringLiteral("PATH"), m_dir.path());
    params.session.passwords = [] { return QStringList(); };
    auto c = hv::paradox::StandardDriver().connect(params);
    TFieldDefs fields;
    fields.Add(QStringLiteral("ID"), ftInteger);
    fields.Add(QStringLiteral("S"), ftSmallint);
    c->createTable(QStringLiteral("RANGE"), fields, {}, ttParadox);
    TableOpenRequest r;
    r.tableName = QStringLiteral("RANGE");
    auto cursor = c->openTable(r);
    const QList<Record> refused = {Record{qlonglong(3000000000LL), 1}, Record{qlonglong(-2147483648LL), 1},
                                   Record{qlonglong(2147483648LL), 1}, Record{1, 32768}, Record{1, -32768}};
    for (const Record &rec : refused) {
        int code = 0;
        try {
            cursor->insertRecord(rec, -1);
        } catch (const EDBEngineError &e) {
            code = e.ErrorCode();
        }
        // code stays 0 when nothing is thrown, so an accepted value fails this comparison.
        QCOMPARE(code, 9731);
    }
    cursor->insertRecord(Record{qlonglong(2147483647LL), 32767}, -1);
    cursor->insertRecord(Record{qlonglong(-2147483647LL), -32767}, -1);
    // Only the two boundary records were stored.
    QCOMPARE(cursor->recordCount(), 2);
    Record rec;
    cursor->readRecord(0, rec);
    QCOMPARE(rec[0].toLongLong(), 2147483647LL);
    // An update is checked as an insert is.
    rec[0] = qlonglong(3000000000LL);
    int code = 0;
    try {
        cursor->updateRecord(0, rec);
    } catch (const EDBEngineError &e) {
        code = e.ErrorCode();
    }
    QCOMPARE(code, 9731);
    cursor->readRecord(0, rec);
    // The refused update left the stored maximum unchanged.
    QCOMPARE(rec[0].toLongLong(), 2147483647LL);
}

void CliTest::missingBlobFileRefusesWrites()
{
    // A table whose .MB is gone can be neither read past a memo's leader nor changed:
    // a change would leave its records naming BLObs that no longer exist.
    const QString path = m_dir.filePath(QStringLiteral("NOMB.DB"));
    TableDescription d;
    d.fields = {FieldDef(QStringLiteral("K"), FieldType::Long), FieldDef(QStringLiteral("M"), FieldType::Memo, 11)};
    TableFile::create(path, d);
    {
        TableFile t;
        t.open(path, TableFile::OpenMode::Shared);
        for (int i = 1; i <= 2; ++i) {
            QByteArray r = t.blankRecord();
            t.setValue(r, 0, i);
            t.setValue(r, 1, QStringLiteral("備註").repeated(40));
            t.insert(r);
        }
        t.commit();
    }
    // Removed after the commit, so both records already name memos in the .MB.
    QVERIFY(QFile::remove(TableFile::companionPath(path, QStringLiteral("MB"))));

    ConnectParams params;
    params.driverName = QStringLiteral("STANDARD");
    params.params.set(QStringLiteral("PATH"), m_dir.path());
    params.session.passwords = [] { return QStringList(); };
    auto c = hv::paradox::StandardDriver().connect(params);
    TableOpenRequest r;
    r.tableName = QStringLiteral("NOMB");
    auto cursor = c->openTable(r);
    // Returns 0 when nothing throws, so a write that is not refused fails its comparison.
    const auto codeOf = [](const std::function<void()> &f) {
        try {
            f();
        } catch (const EDBEngineError &e) {
            return e.ErrorCode();
        }
        return 0;
    };
    Record rec;
    // Every operation is refused with 8963, even an insert or update whose memo is null.
    QCOMPARE(codeOf([&] { cursor->readRecord(0, rec); }), 8963);
    QCOMPARE(codeOf([&] { cursor->insertRecord(Record{3, QVariant()}, -1); }), 8963);
    QCOMPARE(codeOf([&] { cursor->updateRecord(0, Record{1, QVariant()}); }), 8963);
    QCOMPARE(codeOf([&] { cursor->deleteRecord(1); }), 8963);
    // Releasing the cursor closes the table before TableFile reopens it. Two records remain and
    // the second still has key 2, so none of the refused writes reached the file.
    cursor.reset();
    TableFile t;
    t.open(path, TableFile::OpenMode::ReadOnly);
    QCOMPARE(t.recordCount(), 2);
    QCOMPARE(t.value(1, 0).toInt(), 2);
}

QTEST_GUILESS_MAIN(CliTest)
#include "tst_cli.moc"
