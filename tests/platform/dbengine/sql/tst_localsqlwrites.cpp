// Local SQL writing Paradox tables: a statement takes effect whole or not at all, a
// read-modify-write computes from the record under its lock while other programs do the
// same, a DELETE removes exactly the rows it matched (also in a table pxlib wrote), and a
// statement inside the caller's transaction is refused rather than lost.
//
// The test program is also its own second program: started with "--increment" or
// "--hold" it works on a table as another user would (see childMain()).

#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/TDatabase.h"
#include "platform/dbengine/TField.h"
#include "platform/dbengine/TQuery.h"
#include "platform/dbengine/TTable.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

extern "C" {
#include <paradox.h>
}

namespace {

const QString dbName = QStringLiteral("WRITES");

std::unique_ptr<TDatabase> openFolder(const QString &name, const QString &folder)
{
    auto db = std::make_unique<TDatabase>();
    db->SetDatabaseName(name);
    db->SetDriverName(QStringLiteral("STANDARD"));
    db->SetParams({QStringLiteral("PATH=%1").arg(folder)});
    db->SetLoginPrompt(false);
    db->Open();
    return db;
}

std::unique_ptr<TQuery> query(const QString &database, const QString &sql)
{
    auto q = std::make_unique<TQuery>();
    q->SetDatabaseName(database);
    q->SetSQL({sql});
    return q;
}

// The engine code an action fails with; 0 when it succeeds.
int errorOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const EDBEngineError &e) {
        return e.ErrorCode();
    }
    return 0;
}

// Every record of a table in its own order, one text a record.
QStringList records(const QString &database, const QString &table)
{
    TTable t;
    t.SetDatabaseName(database);
    t.SetTableName(table);
    t.Open();
    QStringList out;
    for (t.First(); !t.Eof(); t.Next()) {
        QStringList values;
        for (int i = 0; i < t.FieldCount(); ++i)
            values.append(t.Fields(i)->AsString());
        out.append(values.join(u'|'));
    }
    return out;
}

QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// --- the second program -----------------------------------------------------------

// --increment FOLDER COUNT: runs "UPDATE C SET N = N + 1 WHERE ID = 1" COUNT times and
// prints how the runs ended; exit status 3 when a run changed other than one row or
// failed otherwise than with 10241.
int incrementMain(const QString &folder, int count)
{
    auto db = openFolder(QStringLiteral("CHILD"), folder);
    auto q = query(QStringLiteral("CHILD"), QStringLiteral("UPDATE C SET N = N + 1 WHERE ID = 1"));
    int changed = 0, locked = 0, other = 0;
    for (int i = 0; i < count; ++i) {
        try {
            q->ExecSQL();
            if (q->RowsAffected() == 1)
                ++changed;
            else
                ++other;
        } catch (const EDBEngineError &e) {
            if (e.ErrorCode() == hv::db::errRecordLocked) {
                ++locked;
            } else {
                std::fprintf(stderr, "error %d: %s\n", e.ErrorCode(), qPrintable(e.Message()));
                ++other;
            }
        }
    }
    std::printf("changed=%d locked=%d other=%d\n", changed, locked, other);
    return other ? 3 : 0;
}

// --hold FOLDER STOPFILE: edits the record with ID 1 of C over and over, holding its
// lock longer than a statement waits for it, then cancelling, until STOPFILE exists;
// prints how often it held it.
int holdMain(const QString &folder, const QString &stopFile)
{
    auto db = openFolder(QStringLiteral("CHILD"), folder);
    TTable t;
    t.SetDatabaseName(QStringLiteral("CHILD"));
    t.SetTableName(QStringLiteral("C"));
    t.Open();
    int held = 0;
    while (!QFile::exists(stopFile)) {
        try {
            t.Refresh();
            if (!t.Locate(QStringLiteral("ID"), 1))
                return 4;
            t.Edit();
            ++held;
            QThread::msleep(300);
            t.Cancel();
        } catch (const EDBEngineError &e) {
            // A record of an unkeyed table is known by its bytes: when an increment lands
            // between Locate and Edit, the edit is refused as the record changed (or, to
            // the dataset, gone) under it, and the next round finds it again.
            const int code = e.ErrorCode();
            if (code != hv::db::errRecordLocked && code != hv::db::errRecordChanged
                && code != hv::db::errRecordDeletedByOther) {
                std::fprintf(stderr, "error %d: %s\n", code, qPrintable(e.Message()));
                return 3;
            }
            if (t.State() != dsBrowse)
                t.Cancel();
        }
        QThread::msleep(150);
    }
    std::printf("held=%d\n", held);
    return 0;
}

int childMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        if (args.value(1) == u"--increment")
            return incrementMain(args.value(2), args.value(3).toInt());
        return holdMain(args.value(2), args.value(3));
    } catch (const EDatabaseError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 5;
    }
}

} // namespace

class TestLocalSqlWrites : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void failedStatementLeavesTableUnchanged_data();
    void failedStatementLeavesTableUnchanged();
    void insertReadingItsOwnTable();
    void noLostUpdatesBetweenPrograms_data();
    void noLostUpdatesBetweenPrograms();
    void deleteRemovesExactlyTheMatchingRows_data();
    void deleteRemovesExactlyTheMatchingRows();
    void refusedInsideTheCallersTransaction();

private:
    int exec(const QString &sql);
    void createKv();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TDatabase> m_db;
};

void TestLocalSqlWrites::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_db = openFolder(dbName, m_dir->path());
}

void TestLocalSqlWrites::cleanup()
{
    m_db.reset();
    m_dir.reset();
}

int TestLocalSqlWrites::exec(const QString &sql)
{
    auto q = query(dbName, sql);
    q->ExecSQL();
    return int(q->RowsAffected());
}

// KV: keyed on ID, IDs 1 to 10; SRC: unkeyed, IDs 20, 21, 22, 5, 23 in that order.
void TestLocalSqlWrites::createKv()
{
    for (const QString &name : {QStringLiteral("KV"), QStringLiteral("SRC")}) {
        TTable t;
        t.SetDatabaseName(dbName);
        t.SetTableName(name);
        t.FieldDefs().Add(TFieldDef(QStringLiteral("ID"), ftInteger, 0, true));
        t.FieldDefs().Add(TFieldDef(QStringLiteral("VAL"), ftFloat));
        t.FieldDefs().Add(TFieldDef(QStringLiteral("SMALL"), ftSmallint));
        if (name == u"KV")
            t.IndexDefs().Add(QString(), QStringLiteral("ID"), ixPrimary | ixUnique);
        t.CreateTable();
    }
    QCOMPARE(exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10) "
                                 "INSERT INTO KV (ID, VAL, SMALL) SELECT i, i * 1.5, i * 10 FROM n")),
             10);
    for (int id : {20, 21, 22, 5, 23})
        QCOMPARE(exec(QStringLiteral("INSERT INTO SRC VALUES (%1, 0.5, 1)").arg(id)), 1);
}

void TestLocalSqlWrites::failedStatementLeavesTableUnchanged_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("lockSeven"); // another dataset holds the lock of record 7
    QTest::addColumn<int>("rowsWhenFree");

    QTest::newRow("key moved onto a taken key")
        << "UPDATE KV SET ID = CASE WHEN ID = 9 THEN 10 ELSE ID + 100 END" << 9729 << false << -1;
    QTest::newRow("insert select meets a taken key")
        << "INSERT INTO KV (ID, VAL, SMALL) SELECT ID, VAL, SMALL FROM SRC" << 9729 << false << -1;
    QTest::newRow("value out of range part-way")
        << "UPDATE KV SET SMALL = SMALL * 1000" << 9731 << false << -1;
    QTest::newRow("update meets a locked record") << "UPDATE KV SET VAL = VAL + 1" << 10241 << true << 10;
    QTest::newRow("delete meets a locked record") << "DELETE FROM KV WHERE ID > 2" << 10241 << true << 8;
}

void TestLocalSqlWrites::failedStatementLeavesTableUnchanged()
{
    QFETCH(QString, sql);
    QFETCH(int, code);
    QFETCH(bool, lockSeven);
    QFETCH(int, rowsWhenFree);
    createKv();
    const QStringList before = records(dbName, QStringLiteral("KV"));
    QCOMPARE(before.size(), 10);
    const QString db = m_dir->filePath(QStringLiteral("KV.DB"));
    const QString px = m_dir->filePath(QStringLiteral("KV.PX"));
    const QByteArray dbBytes = fileHash(db), pxBytes = fileHash(px);

    TTable holder;
    holder.SetDatabaseName(dbName);
    holder.SetTableName(QStringLiteral("KV"));
    holder.Open();
    if (lockSeven) {
        QVERIFY(holder.Locate(QStringLiteral("ID"), 7));
        holder.Edit();
    }

    QCOMPARE(errorOf([&] { exec(sql); }), code);
    QCOMPARE(records(dbName, QStringLiteral("KV")), before);
    // Nothing of it reached the files.
    QCOMPARE(fileHash(db), dbBytes);
    QCOMPARE(fileHash(px), pxBytes);

    // The table is free again: the same statement runs once nothing is in its way.
    if (lockSeven) {
        holder.Cancel();
        QCOMPARE(exec(sql), rowsWhenFree);
        QVERIFY(records(dbName, QStringLiteral("KV")) != before);
    }
}

void TestLocalSqlWrites::insertReadingItsOwnTable()
{
    createKv();
    // Every row is read once: the rows the statement adds are not read again.
    QCOMPARE(exec(QStringLiteral("INSERT INTO KV (ID, VAL, SMALL) SELECT ID + 100, VAL, SMALL FROM KV")), 10);
    auto count = query(dbName, QStringLiteral("SELECT COUNT(*) AS N, SUM(ID) AS S FROM KV"));
    count->Open();
    QCOMPARE(count->FieldByName(QStringLiteral("N"))->AsInteger(), 20);
    QCOMPARE(count->FieldByName(QStringLiteral("S"))->AsInteger(), 55 + 1055);
    // Keys that move past rows still to come are changed once each.
    QCOMPARE(exec(QStringLiteral("UPDATE KV SET ID = ID + 1000 WHERE ID < 100")), 10);
    count->Close();
    count->Open();
    QCOMPARE(count->FieldByName(QStringLiteral("S"))->AsInteger(), 10055 + 1055);
    // A subquery on the table being changed sees it as it was before the statement.
    QCOMPARE(exec(QStringLiteral("UPDATE KV SET SMALL = (SELECT COUNT(*) FROM KV K2 WHERE K2.ID < KV.ID)")), 20);
    auto sum = query(dbName, QStringLiteral("SELECT SUM(SMALL) AS S FROM KV"));
    sum->Open();
    QCOMPARE(sum->FieldByName(QStringLiteral("S"))->AsInteger(), 190);
}

void TestLocalSqlWrites::noLostUpdatesBetweenPrograms_data()
{
    QTest::addColumn<bool>("keyed");
    QTest::newRow("keyed") << true;
    QTest::newRow("unkeyed") << false;
}

void TestLocalSqlWrites::noLostUpdatesBetweenPrograms()
{
    QFETCH(bool, keyed);
    {
        TTable t;
        t.SetDatabaseName(dbName);
        t.SetTableName(QStringLiteral("C"));
        t.FieldDefs().Add(TFieldDef(QStringLiteral("ID"), ftInteger, 0, true));
        t.FieldDefs().Add(TFieldDef(QStringLiteral("N"), ftInteger));
        if (keyed)
            t.IndexDefs().Add(QString(), QStringLiteral("ID"), ixPrimary | ixUnique);
        t.CreateTable();
    }
    QCOMPARE(exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                                 "INSERT INTO C (ID, N) SELECT i, 0 FROM n")),
             3000);
    m_db->Close();

    const QString program = QCoreApplication::applicationFilePath();
    const QString stop = m_dir->filePath(QStringLiteral("stop"));
    QProcess holder;
    holder.start(program, {QStringLiteral("--hold"), m_dir->path(), stop});
    QVERIFY(holder.waitForStarted());
    QProcess first, second;
    first.start(program, {QStringLiteral("--increment"), m_dir->path(), QStringLiteral("200")});
    second.start(program, {QStringLiteral("--increment"), m_dir->path(), QStringLiteral("200")});
    const bool finished = first.waitForFinished(180000) && second.waitForFinished(180000);
    QFile(stop).open(QIODevice::WriteOnly);
    QVERIFY(holder.waitForFinished(30000));
    QVERIFY(finished);

    const QRegularExpression report(QStringLiteral("changed=(\\d+) locked=(\\d+) other=(\\d+)"));
    int changed = 0, locked = 0;
    for (QProcess *p : {&first, &second}) {
        const QString out = QString::fromUtf8(p->readAllStandardOutput());
        QVERIFY2(p->exitCode() == 0, qPrintable(out + QString::fromUtf8(p->readAllStandardError())));
        const QRegularExpressionMatch m = report.match(out);
        QVERIFY2(m.hasMatch(), qPrintable(out));
        QCOMPARE(m.captured(1).toInt() + m.captured(2).toInt(), 200);
        changed += m.captured(1).toInt();
        locked += m.captured(2).toInt();
    }
    const QString held = QString::fromUtf8(holder.readAllStandardOutput());
    QVERIFY2(holder.exitCode() == 0, qPrintable(held + QString::fromUtf8(holder.readAllStandardError())));
    qInfo("%d runs changed the counter, %d met the other program's lock (%s)", changed, locked,
          qPrintable(held.trimmed()));

    m_db->Open();
    auto check = query(dbName, QStringLiteral("SELECT SUM(N) AS TOTAL, MAX(CASE WHEN ID = 1 THEN N END) AS N1, "
                                              "COUNT(*) AS ROWS FROM C"));
    check->Open();
    QCOMPARE(check->FieldByName(QStringLiteral("ROWS"))->AsInteger(), 3000);
    QCOMPARE(check->FieldByName(QStringLiteral("N1"))->AsInteger(), 400 - locked);
    QCOMPARE(check->FieldByName(QStringLiteral("TOTAL"))->AsInteger(), changed);
}

void TestLocalSqlWrites::deleteRemovesExactlyTheMatchingRows_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QList<int>>("deleted");

    QTest::newRow("a range") << "DELETE FROM U WHERE ID BETWEEN 5 AND 9" << QList<int>{5, 6, 7, 8, 9};
    QTest::newRow("every third") << "DELETE FROM U WHERE ID % 3 = 0"
                                 << QList<int>{3, 6, 9, 12, 15, 18, 21, 24, 27, 30};
    QTest::newRow("by name") << "DELETE FROM U WHERE NAME IN ('N30', 'N07', 'N01')" << QList<int>{1, 7, 30};
    QList<int> all;
    for (int id = 1; id <= 30; ++id)
        all.append(id);
    QTest::newRow("every row") << "DELETE FROM U" << all;
}

void TestLocalSqlWrites::deleteRemovesExactlyTheMatchingRows()
{
    QFETCH(QString, sql);
    QFETCH(QList<int>, deleted);

    // U (ID Long, NAME Alpha 10), unkeyed, IDs 1 to 30 in order, written by pxlib.
    const QByteArray path = QFile::encodeName(m_dir->filePath(QStringLiteral("U.DB")));
    PX_boot();
    pxfield_t *fields = static_cast<pxfield_t *>(std::malloc(2 * sizeof(pxfield_t)));
    fields[0] = {strdup("ID"), pxfLong, 4, 0};
    fields[1] = {strdup("NAME"), pxfAlpha, 10, 0};
    pxdoc_t *doc = PX_new();
    QCOMPARE(PX_create_file(doc, fields, 2, path.constData(), pxfFileTypNonIndexDB), 0);
    for (int id = 1; id <= 30; ++id) {
        QByteArray record(14, '\0');
        PX_put_data_long(doc, record.data(), 4, id);
        QByteArray name = QStringLiteral("N%1").arg(id, 2, 10, QLatin1Char('0')).toLatin1();
        PX_put_data_alpha(doc, record.data() + 4, 10, name.data());
        QVERIFY(PX_put_record(doc, record.data()) >= 0);
    }
    PX_close(doc);
    PX_delete(doc);

    QCOMPARE(exec(sql), int(deleted.size()));

    QList<int> expected;
    for (int id = 1; id <= 30; ++id)
        if (!deleted.contains(id))
            expected.append(id);
    QList<int> ours;
    auto q = query(dbName, QStringLiteral("SELECT ID, NAME FROM U"));
    q->Open();
    for (q->First(); !q->Eof(); q->Next()) {
        ours.append(q->FieldByName(QStringLiteral("ID"))->AsInteger());
        QCOMPARE(q->FieldByName(QStringLiteral("NAME"))->AsString(),
                 QStringLiteral("N%1").arg(ours.last(), 2, 10, QLatin1Char('0')));
    }
    QCOMPARE(ours, expected);

    // pxlib reads the same rows, in the same order.
    doc = PX_new();
    QCOMPARE(PX_open_file(doc, path.constData()), 0);
    QList<int> theirs;
    QByteArray record(PX_get_recordsize(doc), '\0');
    for (int i = 0; i < PX_get_num_records(doc); ++i) {
        QVERIFY(PX_get_record(doc, i, record.data()));
        long id = 0;
        QVERIFY(PX_get_data_long(doc, record.data(), 4, &id) > 0);
        theirs.append(int(id));
    }
    PX_close(doc);
    PX_delete(doc);
    PX_shutdown();
    QCOMPARE(theirs, expected);
}

void TestLocalSqlWrites::refusedInsideTheCallersTransaction()
{
    createKv();
    const QStringList before = records(dbName, QStringLiteral("KV"));
    m_db->StartTransaction();
    TTable t;
    t.SetDatabaseName(dbName);
    t.SetTableName(QStringLiteral("SRC"));
    t.Open();
    t.AppendRecord({50, 1.0, 1});

    // Reading is fine; writing would keep its changes in cursors that close with the
    // statement, so it is refused with a message that says why.
    auto count = query(dbName, QStringLiteral("SELECT COUNT(*) AS N FROM KV"));
    count->Open();
    QCOMPARE(count->FieldByName(QStringLiteral("N"))->AsInteger(), 10);
    try {
        exec(QStringLiteral("UPDATE KV SET VAL = 0"));
        QFAIL("a statement ran inside the caller's transaction");
    } catch (const EDatabaseError &e) {
        QVERIFY2(e.Message().contains(QStringLiteral("transaction")), qPrintable(e.Message()));
    }
    m_db->Rollback();
    t.Close();
    QCOMPARE(records(dbName, QStringLiteral("KV")), before);
    QCOMPARE(records(dbName, QStringLiteral("SRC")).size(), 5);
    QCOMPARE(exec(QStringLiteral("UPDATE KV SET VAL = 0")), 10);
}

int main(int argc, char **argv)
{
    if (argc > 1 && (std::strcmp(argv[1], "--increment") == 0 || std::strcmp(argv[1], "--hold") == 0))
        return childMain(argc, argv);
    QCoreApplication app(argc, argv);
    TestLocalSqlWrites test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_localsqlwrites.moc"
