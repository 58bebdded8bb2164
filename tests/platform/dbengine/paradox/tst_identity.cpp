// Record identity between programs: while this program edits a record, another program
// (a real process) deletes an earlier record, deletes or edits the same record, or
// appends; in keyed and unkeyed tables. No write lands on another record, no write is
// lost, and each refusal carries the engine's code (10241 locked, 8708 deleted, 10259
// changed by another user).

#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/paradox/StandardDriver.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace hv::db;

class IdentityTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void editWhileAnotherProgramWorks_data();
    void editWhileAnotherProgramWorks();
    void twoProgramsAppendAtOnce_data();
    void twoProgramsAppendAtOnce();
    void deleteTakesTheRecordLock_data();
    void deleteTakesTheRecordLock();
    void bookmarksSurviveOtherRecordsMoving_data();
    void bookmarksSurviveOtherRecordsMoving();
    void refreshTakesInOtherProgramsCommits_data();
    void refreshTakesInOtherProgramsCommits();

private:
    std::unique_ptr<Connection> connect();
    std::unique_ptr<TableCursor> makeTable(Connection &c, const QString &name, bool keyed, int records = 10);
    QString other(const QStringList &args);
    static int errorOf(const std::function<void()> &f);
    // ID -> N of every record, in table order.
    static QList<QPair<int, int>> contents(TableCursor &cursor);
    static int positionOfId(TableCursor &cursor, int id);
    // ID -> N of every record as another program reads the table afresh.
    QList<QPair<int, int>> contentsInAnotherProgram(const QString &table);

    QTemporaryDir m_dir;
};

void IdentityTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QFile::exists(qEnvironmentVariable("PARADOX_TEST_HELPER")));
}

std::unique_ptr<Connection> IdentityTest::connect()
{
    ConnectParams p;
    p.driverName = QStringLiteral("STANDARD");
    p.params.set(QStringLiteral("PATH"), m_dir.path());
    p.session.passwords = [] { return QStringList(); };
    return hv::paradox::StandardDriver().connect(p);
}

std::unique_ptr<TableCursor> IdentityTest::makeTable(Connection &c, const QString &name, bool keyed, int records)
{
    TFieldDefs fields;
    fields.Add(QStringLiteral("ID"), ftInteger);
    fields.Add(QStringLiteral("N"), ftInteger);
    fields.Add(QStringLiteral("NAME"), ftString, 12);
    TIndexDefs indexes;
    if (keyed)
        indexes.Add(QString(), QStringLiteral("ID"), ixPrimary | ixUnique);
    c.createTable(name, fields, indexes, ttParadox);
    TableOpenRequest r;
    r.tableName = name;
    auto cursor = c.openTable(r);
    c.startTransaction(tiReadCommitted);
    for (int id = 1; id <= records; ++id)
        cursor->insertRecord(Record{id, 0, QStringLiteral("名%1").arg(id)}, -1);
    c.commit();
    return cursor;
}

// Runs the helper to its end; its output line (OK or an engine code).
QString IdentityTest::other(const QStringList &args)
{
    QProcess p;
    p.start(qEnvironmentVariable("PARADOX_TEST_HELPER"), args);
    if (!p.waitForFinished(30000))
        return QStringLiteral("timeout");
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

int IdentityTest::errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const EDBEngineError &e) {
        return e.ErrorCode();
    }
    return 0;
}

QList<QPair<int, int>> IdentityTest::contents(TableCursor &cursor)
{
    cursor.refresh();
    QList<QPair<int, int>> out;
    Record rec;
    for (int i = 0; i < cursor.recordCount(); ++i) {
        cursor.readRecord(i, rec);
        out.append({rec[0].toInt(), rec[1].toInt()});
    }
    return out;
}

int IdentityTest::positionOfId(TableCursor &cursor, int id)
{
    Record rec;
    for (int i = 0; i < cursor.recordCount(); ++i) {
        cursor.readRecord(i, rec);
        if (rec[0].toInt() == id)
            return i;
    }
    return -1;
}

void IdentityTest::editWhileAnotherProgramWorks_data()
{
    // This program shows record 5 and edits it (with its lock, or without: a post of what
    // it showed); meanwhile the other program acts. Then this program posts N = 100.
    QTest::addColumn<bool>("keyed");
    QTest::addColumn<bool>("locked");          // this program locked record 5 first
    QTest::addColumn<QStringList>("action");   // the other program's command after the table
    QTest::addColumn<QString>("otherResult");  // what the other program reports
    QTest::addColumn<int>("postResult");       // what this program's post reports
    QTest::addColumn<QString>("after");        // the table afterwards: ID:N ...

    const QString all10 = QStringLiteral("1:0 2:0 3:0 4:0 5:100 6:0 7:0 8:0 9:0 10:0");
    for (bool keyed : {true, false}) {
        const char *kind = keyed ? "keyed" : "unkeyed";
        // Another program deletes an earlier record: the post still reaches record 5.
        QTest::newRow(qPrintable(QStringLiteral("%1, earlier record deleted, locked").arg(kind)))
            << keyed << true << QStringList{QStringLiteral("delete"), QStringLiteral("2")} << "OK" << 0
            << "1:0 3:0 4:0 5:100 6:0 7:0 8:0 9:0 10:0";
        QTest::newRow(qPrintable(QStringLiteral("%1, earlier record deleted, not locked").arg(kind)))
            << keyed << false << QStringList{QStringLiteral("delete"), QStringLiteral("2")} << "OK" << 0
            << "1:0 3:0 4:0 5:100 6:0 7:0 8:0 9:0 10:0";
        // Another program deletes the record being edited.
        QTest::newRow(qPrintable(QStringLiteral("%1, same record deleted, locked").arg(kind)))
            << keyed << true << QStringList{QStringLiteral("delete"), QStringLiteral("5")} << "10241" << 0 << all10;
        QTest::newRow(qPrintable(QStringLiteral("%1, same record deleted, not locked").arg(kind)))
            << keyed << false << QStringList{QStringLiteral("delete"), QStringLiteral("5")} << "OK" << int(errKeyOrRecordDeleted)
            << "1:0 2:0 3:0 4:0 6:0 7:0 8:0 9:0 10:0";
        // Another program edits the same record.
        QTest::newRow(qPrintable(QStringLiteral("%1, same record edited, locked").arg(kind)))
            << keyed << true << QStringList{QStringLiteral("edit"), QStringLiteral("5"), QStringLiteral("77")} << "10241" << 0 << all10;
        QTest::newRow(qPrintable(QStringLiteral("%1, same record edited, not locked").arg(kind)))
            << keyed << false << QStringList{QStringLiteral("edit"), QStringLiteral("5"), QStringLiteral("77")} << "OK"
            << int(errRecordChanged) << "1:0 2:0 3:0 4:0 5:77 6:0 7:0 8:0 9:0 10:0";
    }
}

void IdentityTest::editWhileAnotherProgramWorks()
{
    QFETCH(bool, keyed);
    QFETCH(bool, locked);
    QFETCH(QStringList, action);
    QFETCH(QString, otherResult);
    QFETCH(int, postResult);
    QFETCH(QString, after);
    static int round = 0;
    const QString name = QStringLiteral("ED%1").arg(++round);
    auto c = connect();
    auto cursor = makeTable(*c, name, keyed);

    Record rec;
    cursor->readRecord(4, rec);
    QCOMPARE(rec[0].toInt(), 5);
    if (locked)
        cursor->lockRecord(4);
    QStringList args = action;
    args.insert(1, m_dir.filePath(name + QStringLiteral(".DB")));
    QCOMPARE(other(args), otherResult);

    rec[1] = 100;
    QCOMPARE(errorOf([&] { cursor->updateRecord(4, rec); }), postResult);
    cursor->unlockRecord(4);

    QStringList table;
    for (const auto &[id, n] : contents(*cursor))
        table.append(QStringLiteral("%1:%2").arg(id).arg(n));
    QCOMPARE(table.join(u' '), after);
}

void IdentityTest::twoProgramsAppendAtOnce_data()
{
    QTest::addColumn<bool>("keyed");
    QTest::newRow("keyed") << true;
    QTest::newRow("unkeyed") << false;
}

void IdentityTest::twoProgramsAppendAtOnce()
{
    QFETCH(bool, keyed);
    const QString name = keyed ? QStringLiteral("APPK") : QStringLiteral("APPU");
    auto c = connect();
    auto cursor = makeTable(*c, name, keyed, 0);
    const QString table = m_dir.filePath(name + QStringLiteral(".DB"));
    QProcess a, b;
    a.start(qEnvironmentVariable("PARADOX_TEST_HELPER"), {QStringLiteral("add"), table, QStringLiteral("1000"), QStringLiteral("150")});
    b.start(qEnvironmentVariable("PARADOX_TEST_HELPER"), {QStringLiteral("add"), table, QStringLiteral("2000"), QStringLiteral("150")});
    // This program appends at the same time.
    for (int n = 3000; n < 3050; ++n)
        cursor->insertRecord(Record{n, 0, QStringLiteral("名%1").arg(n)}, -1);
    QVERIFY(a.waitForFinished(60000));
    QVERIFY(b.waitForFinished(60000));
    QCOMPARE(QString::fromUtf8(a.readAllStandardOutput()).trimmed(), QStringLiteral("OK"));
    QCOMPARE(QString::fromUtf8(b.readAllStandardOutput()).trimmed(), QStringLiteral("OK"));
    QMap<int, int> seen;
    for (const auto &[id, n] : contents(*cursor))
        ++seen[id];
    QCOMPARE(seen.size(), 350);
    for (int base : {1000, 2000})
        for (int n = base; n < base + 150; ++n)
            QCOMPARE(seen.value(n), 1);
    for (int n = 3000; n < 3050; ++n)
        QCOMPARE(seen.value(n), 1);
}

void IdentityTest::deleteTakesTheRecordLock_data()
{
    QTest::addColumn<bool>("keyed");
    QTest::newRow("keyed") << true;
    QTest::newRow("unkeyed") << false;
}

void IdentityTest::deleteTakesTheRecordLock()
{
    // A record another program holds locked cannot be deleted or edited here.
    QFETCH(bool, keyed);
    const QString name = keyed ? QStringLiteral("DLK") : QStringLiteral("DLU");
    auto c = connect();
    auto cursor = makeTable(*c, name, keyed);
    QProcess holder;
    holder.start(qEnvironmentVariable("PARADOX_TEST_HELPER"), {QStringLiteral("hold"), m_dir.filePath(name + QStringLiteral(".DB")), QStringLiteral("2")});
    QVERIFY(holder.waitForReadyRead(10000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("LOCKED"));
    QCOMPARE(errorOf([&] { cursor->deleteRecord(2); }), int(errRecordLocked));
    Record rec;
    cursor->readRecord(2, rec);
    rec[1] = 5;
    QCOMPARE(errorOf([&] { cursor->updateRecord(2, rec); }), int(errRecordLocked));
    QCOMPARE(errorOf([&] { cursor->lockRecord(2); }), int(errRecordLocked));
    // Other records are free.
    QCOMPARE(errorOf([&] { cursor->deleteRecord(3); }), 0);
    holder.write("cancel\n");
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(10000));
    QCOMPARE(errorOf([&] { cursor->deleteRecord(2); }), 0);
    QCOMPARE(cursor->recordCount(), 8);
}

void IdentityTest::bookmarksSurviveOtherRecordsMoving_data()
{
    QTest::addColumn<bool>("keyed");
    QTest::newRow("keyed") << true;
    QTest::newRow("unkeyed") << false;
}

void IdentityTest::bookmarksSurviveOtherRecordsMoving()
{
    // Bookmarks taken before another program deletes and adds records find their records
    // after a refresh; a deleted record's bookmark finds nothing.
    QFETCH(bool, keyed);
    const QString name = keyed ? QStringLiteral("BMK") : QStringLiteral("BMU");
    auto c = connect();
    auto cursor = makeTable(*c, name, keyed, 60);
    QMap<int, QByteArray> marks;
    Record rec;
    for (int i = 0; i < cursor->recordCount(); ++i) {
        cursor->readRecord(i, rec);
        marks.insert(rec[0].toInt(), cursor->bookmark(i));
    }
    const QString table = m_dir.filePath(name + QStringLiteral(".DB"));
    for (int id : {1, 2, 17, 33})
        QCOMPARE(other({QStringLiteral("delete"), table, QString::number(id)}), QStringLiteral("OK"));
    QCOMPARE(other({QStringLiteral("add"), table, QStringLiteral("100"), QStringLiteral("5")}), QStringLiteral("OK"));
    QVERIFY(cursor->refresh());
    for (auto it = marks.cbegin(); it != marks.cend(); ++it) {
        const int pos = cursor->positionOf(it.value());
        if (QList<int>{1, 2, 17, 33}.contains(it.key())) {
            QCOMPARE(pos, -1);
            continue;
        }
        QVERIFY(pos >= 0);
        cursor->readRecord(pos, rec);
        QCOMPARE(rec[0].toInt(), it.key());
        QCOMPARE(positionOfId(*cursor, it.key()), pos);
    }
}

QList<QPair<int, int>> IdentityTest::contentsInAnotherProgram(const QString &table)
{
    QList<QPair<int, int>> out;
    const QStringList records = other({QStringLiteral("dump"), table}).split(QStringLiteral("--"), Qt::SkipEmptyParts);
    for (const QString &r : records) {
        const QStringList lines = r.split(u'\n', Qt::SkipEmptyParts);
        if (lines.size() < 2)
            continue;
        out.append({lines[0].section(u' ', 1).toInt(), lines[1].section(u' ', 1).toInt()});
    }
    return out;
}

void IdentityTest::refreshTakesInOtherProgramsCommits_data()
{
    QTest::addColumn<bool>("keyed");
    QTest::newRow("keyed") << true;
    QTest::newRow("unkeyed") << false;
}

void IdentityTest::refreshTakesInOtherProgramsCommits()
{
    // A program that has read the whole table takes in another program's commits by the
    // blocks they changed: records changed, removed and added inside blocks, appended,
    // and blocks emptied. After each refresh it reads what a program opening the table
    // afresh reads.
    QFETCH(bool, keyed);
    const QString name = keyed ? QStringLiteral("RFK") : QStringLiteral("RFU");
    auto c = connect();
    auto cursor = makeTable(*c, name, keyed, 900);
    const QString table = m_dir.filePath(name + QStringLiteral(".DB"));
    QCOMPARE(contents(*cursor).size(), 900);
    const QList<QStringList> steps = {
        {QStringLiteral("edit"), table, QStringLiteral("450"), QStringLiteral("7")},
        {QStringLiteral("delete"), table, QStringLiteral("300")},
        {QStringLiteral("delete"), table, QStringLiteral("301")},
        {QStringLiteral("add"), table, QStringLiteral("300"), QStringLiteral("2")},
        {QStringLiteral("add"), table, QStringLiteral("2000"), QStringLiteral("3")},
        {QStringLiteral("delete"), table, QStringLiteral("1")},
        {QStringLiteral("edit"), table, QStringLiteral("2001"), QStringLiteral("9")},
    };
    for (const QStringList &step : steps) {
        QCOMPARE(other(step), QStringLiteral("OK"));
        const QList<QPair<int, int>> seen = contents(*cursor);
        QCOMPARE(seen, contentsInAnotherProgram(table));
    }
    // Every record of the first blocks deleted by the other program: blocks leave the chain.
    QCOMPARE(other({QStringLiteral("deleterange"), table, QStringLiteral("2"), QStringLiteral("260")}), QStringLiteral("OK"));
    const QList<QPair<int, int>> seen = contents(*cursor);
    QCOMPARE(seen.size(), 900 - 260 + 3);
    QCOMPARE(seen, contentsInAnotherProgram(table));
    QVERIFY(seen.contains(qMakePair(450, 7)));
    QVERIFY(seen.contains(qMakePair(2001, 9)));
}

QTEST_GUILESS_MAIN(IdentityTest)
#include "tst_identity.moc"
