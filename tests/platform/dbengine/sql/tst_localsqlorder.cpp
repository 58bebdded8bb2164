// How local SQL orders and finds records: text compares in the table's own order (code
// page 950 bytes for Paradox tables, Unicode for memory tables), so that ORDER BY agrees
// with the key order; constraints on the fields of an index seek in it, and a seek finds
// exactly what a full scan finds. Each test runs on a folder of Paradox tables and on a
// memory database.

#include "platform/dbengine/DriverRegistry.h"
#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/TDatabase.h"
#include "platform/dbengine/TField.h"
#include "platform/dbengine/TQuery.h"
#include "platform/dbengine/TTable.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

// Test fixture that gives each test function a fresh temporary folder and an open database from
// init(), and closes and removes them in cleanup(), so no table carries over from one test to the
// next.
class TestLocalSqlOrder : public QObject
{
    Q_OBJECT

private slots:
    // The global "driver" column makes QtTest run every test function once per row: once on the
    // Paradox driver and once on the memory driver.
    void initTestCase_data();
    void init();
    void cleanup();

    void orderByFollowsTheKeyOrder();
    void seeksFindWhatScansFind_data();
    void seeksFindWhatScansFind();
    void scansOfOneTableInTwoOrders();
    void joinSeeksItsInnerTable();

private:
    void createTable(const QString &name, const QList<TFieldDef> &fields, const QList<TIndexDef> &indexes);
    void createSeekTables();
    int exec(const QString &sql);
    std::unique_ptr<TQuery> open(const QString &sql);
    QStringList rows(const QString &sql);
    QString plan(const QString &sql);

    // Holds the folder passed as PATH; cleanup() resets it only after the database is closed, so
    // the files are not deleted while still open.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TDatabase> m_db;
};

// Tables and queries find the open database through this name, which init() gives it; they are
// never handed the TDatabase object itself.
static const QString dbName = QStringLiteral("ORDER");

void TestLocalSqlOrder::initTestCase_data()
{
    QTest::addColumn<QString>("driver");
    QTest::newRow("paradox") << "STANDARD";
    QTest::newRow("memory") << "MEMORY";
}

void TestLocalSqlOrder::init()
{
    QFETCH_GLOBAL(QString, driver);
    // Fails early if the driver named in the data row is not registered, before any database is
    // built on it.
    QVERIFY(hv::db::DriverRegistry::instance().find(driver));
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_db = std::make_unique<TDatabase>();
    m_db->SetDatabaseName(dbName);
    m_db->SetDriverName(driver);
    m_db->SetParams({QStringLiteral("PATH=%1").arg(m_dir->path())});
    m_db->SetLoginPrompt(false);
    m_db->Open();
}

void TestLocalSqlOrder::cleanup()
{
    if (m_db)
        m_db->Close();
    // The database is closed and freed before m_dir is reset, because resetting m_dir deletes the
    // folder that holds its files.
    m_db.reset();
    m_dir.reset();
}

void TestLocalSqlOrder::createTable(const QString &name, const QList<TFieldDef> &fields,
                                    const QList<TIndexDef> &indexes)
{
    TTable table;
    table.SetDatabaseName(dbName);
    table.SetTableName(name);
    for (const TFieldDef &def : fields)
        table.FieldDefs().Add(def);
    for (const TIndexDef &def : indexes)
        table.IndexDefs().Add(def);
    // The table object is local, so it is gone once the files are created; later work on the table
    // goes through SQL or a new TTable.
    table.CreateTable();
}

int TestLocalSqlOrder::exec(const QString &sql)
{
    TQuery q;
    q.SetDatabaseName(dbName);
    q.SetSQL({sql});
    q.ExecSQL();
    // Narrows RowsAffected to int so that tests can compare it with literal row counts.
    return int(q.RowsAffected());
}

std::unique_ptr<TQuery> TestLocalSqlOrder::open(const QString &sql)
{
    // The query is returned already open, and the caller owns it; closing and freeing it is left
    // to the unique_ptr.
    auto q = std::make_unique<TQuery>();
    q->SetDatabaseName(dbName);
    q->SetSQL({sql});
    q->Open();
    return q;
}

// The rows of a query, one text a row.
QStringList TestLocalSqlOrder::rows(const QString &sql)
{
    auto q = open(sql);
    QStringList out;
    for (q->First(); !q->Eof(); q->Next()) {
        QStringList values;
        for (int i = 0; i < q->FieldCount(); ++i)
            values.append(q->Fields(i)->IsNull() ? QStringLiteral("<null>") : q->Fields(i)->AsString());
        out.append(values.join(u'|'));
    }
    return out;
}

// SQLite's plan of a query, one line a step ("SCAN T VIRTUAL TABLE INDEX 4097:" ...).
QString TestLocalSqlOrder::plan(const QString &sql)
{
    // Each row of the plan carries one step in its "detail" column; the steps are joined with
    // newlines so that callers can search or count in a single string.
    auto q = open(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
    QStringList steps;
    for (q->First(); !q->Eof(); q->Next())
        steps.append(q->FieldByName(QStringLiteral("detail"))->AsString());
    return steps.join(u'\n');
}

void TestLocalSqlOrder::orderByFollowsTheKeyOrder()
{
    QFETCH_GLOBAL(QString, driver);
    // NAME is the primary unique key, so the table's own record order is NAME in the driver's text
    // order, and no two records share a name.
    createTable(QStringLiteral("NAMES"),
                {TFieldDef(QStringLiteral("NAME"), ftString, 20, true), TFieldDef(QStringLiteral("N"), ftInteger)},
                {TIndexDef(QString(), QStringLiteral("NAME"), ixPrimary | ixUnique)});
    const QStringList names{QStringLiteral("王小明"), QStringLiteral("林美惠"), QStringLiteral("陳大文"),
                            QStringLiteral("Zed"),    QStringLiteral("abc"),    QStringLiteral("張三"),
                            QStringLiteral("李四"),   QStringLiteral("Ann"),    QStringLiteral("王"),
                            QStringLiteral("林")};
    // N stores each name's position in the names list; the equality checks further down look a
    // name up and expect N to equal names.indexOf(name).
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(exec(QStringLiteral("INSERT INTO NAMES VALUES ('%1', %2)").arg(names[i]).arg(i)), 1);

    QStringList keyOrder;
    {
        // A TTable opened with no index name reads the records in primary-key order, which this
        // test takes as the reference order.
        TTable table;
        table.SetDatabaseName(dbName);
        table.SetTableName(QStringLiteral("NAMES"));
        table.Open();
        for (table.First(); !table.Eof(); table.Next())
            keyOrder.append(table.FieldByName(QStringLiteral("NAME"))->AsString());
    }
    QCOMPARE(keyOrder.size(), names.size());
    QStringList unicodeOrder = names;
    // std::sort compares QStrings by UTF-16 code units. On the Paradox driver the key order must
    // differ from this order, otherwise the test could not tell the two orders apart.
    std::sort(unicodeOrder.begin(), unicodeOrder.end());
    if (driver == u"STANDARD")
        QVERIFY2(keyOrder != unicodeOrder, "Big5 order and Unicode order must differ for these names");

    QCOMPARE(rows(QStringLiteral("SELECT NAME FROM NAMES ORDER BY NAME")), keyOrder);
    QStringList reversed = keyOrder;
    std::reverse(reversed.begin(), reversed.end());
    QCOMPARE(rows(QStringLiteral("SELECT NAME FROM NAMES ORDER BY NAME DESC")), reversed);
    QCOMPARE(rows(QStringLiteral("SELECT MIN(NAME) || ',' || MAX(NAME) FROM NAMES")),
             QStringList{keyOrder.first() + u',' + keyOrder.last()});
    // Comparisons agree with the same order, through a seek on the key and without one.
    for (int i = 0; i < keyOrder.size(); ++i) {
        const QString name = keyOrder[i];
        for (const QString &column : {QStringLiteral("NAME"), QStringLiteral("+NAME")}) {
            // Names are unique, so exactly i names sort before keyOrder[i]. For example, the third
            // name in key order (i = 2) must give a count of 2.
            QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM NAMES WHERE %1 < '%2'").arg(column, name)),
                     QStringList{QString::number(i)});
            QCOMPARE(rows(QStringLiteral("SELECT N FROM NAMES WHERE %1 = '%2'").arg(column, name)),
                     QStringList{QString::number(names.indexOf(name))});
        }
    }
}

// T is keyed on (A, B) with indexes on D and F; PLAIN holds the same rows without any
// index, so every query on it reads the whole table.
void TestLocalSqlOrder::createSeekTables()
{
    const QList<TFieldDef> fields{TFieldDef(QStringLiteral("A"), ftInteger, 0, true),
                                  TFieldDef(QStringLiteral("B"), ftString, 10, true),
                                  TFieldDef(QStringLiteral("D"), ftDate), TFieldDef(QStringLiteral("F"), ftFloat),
                                  TFieldDef(QStringLiteral("NAME"), ftString, 20)};
    createTable(QStringLiteral("T"), fields,
                {TIndexDef(QString(), QStringLiteral("A;B"), ixPrimary | ixUnique),
                 TIndexDef(QStringLiteral("BYD"), QStringLiteral("D")),
                 TIndexDef(QStringLiteral("BYF"), QStringLiteral("F"))});
    createTable(QStringLiteral("PLAIN"), fields, {});
    for (const QString &table : {QStringLiteral("T"), QStringLiteral("PLAIN")}) {
        // The insert makes 200 rows, i from 0 to 199. A is i % 20 and B is chosen by i / 20, so
        // every (A, B) pair occurs once. D is NULL when i % 17 is 0 (i = 0, 17, 34, ...). F is
        // NULL when i % 23 is 0, and otherwise lies between -3 and 6.9; for example, i = 1 gives
        // 13 / 10.0 - 3 = -1.7.
        QCOMPARE(exec(QStringLiteral(
                     "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 199) "
                     "INSERT INTO %1 (A, B, D, F, NAME) SELECT i % 20, "
                     "CASE i / 20 WHEN 0 THEN 'a' WHEN 1 THEN 'b' WHEN 2 THEN 'k' WHEN 3 THEN 'Zz' "
                     "WHEN 4 THEN '王' WHEN 5 THEN '林' WHEN 6 THEN '陳' WHEN 7 THEN 'abc' "
                     "WHEN 8 THEN 'ab' ELSE 'B' END, "
                     "CASE WHEN i % 17 = 0 THEN NULL ELSE date('2000-01-01', '+' || (i * 37 % 500) || ' days') END, "
                     "CASE WHEN i % 23 = 0 THEN NULL ELSE (i * 13 % 100) / 10.0 - 3 END, "
                     "'b' || i FROM n").arg(table)),
                 200);
    }
}

void TestLocalSqlOrder::seeksFindWhatScansFind_data()
{
    QTest::addColumn<QString>("where");
    // In the "seeks" column, 1 expects the plan to seek in an index, 0 expects a full scan, and -1
    // skips the plan check.
    QTest::addColumn<int>("seeks"); // 1: the plan seeks in an index, 0: it scans, -1: either

    QTest::newRow("key field equal") << "A = 5" << 1;
    QTest::newRow("key equal, text range") << "A = 5 AND B >= 'k'" << 1;
    QTest::newRow("whole key, Big5 text") << "A = 5 AND B = '王'" << 1;
    QTest::newRow("text range, key equal") << "B > 'b' AND A = 4" << 1;
    QTest::newRow("key range") << "A BETWEEN 3 AND 7" << 1;
    // The bounds fall between whole numbers, so A = 3 to 6 match.
    QTest::newRow("bounds between whole numbers") << "A > 2.5 AND A < 6.5" << 1;
    QTest::newRow("open range below") << "A < 2" << 1;
    // A only holds 0 to 19, so 40 is a list value that matches no rows.
    QTest::newRow("key list") << "A IN (1, 3, 19, 40)" << 1;
    QTest::newRow("text against a number field") << "A < '5'" << -1;
    QTest::newRow("number against a text field") << "A = 4 AND B = 7" << 1;
    QTest::newRow("null") << "A = NULL" << -1;
    QTest::newRow("other collation") << "A = 3 AND B = 'A' COLLATE NOCASE" << 1;
    // B is the second key field; without A there is no leading key value to seek on, so a scan is
    // expected.
    QTest::newRow("second key field alone") << "B = '林'" << 0;
    QTest::newRow("date range, secondary index") << "D >= '2000-06-01' AND D < '2000-09-01'" << 1;
    QTest::newRow("date not in ISO form") << "D = '2000-1-5'" << -1;
    QTest::newRow("date as a number") << "D > 5" << -1;
    QTest::newRow("float index") << "F > 0.5" << 1;
    QTest::newRow("float equal to a whole number") << "F = -3" << 1;
    QTest::newRow("either of two ranges") << "A >= 18 OR A <= 1" << -1;
    QTest::newRow("no index") << "NAME = 'b5'" << 0;
    QTest::newRow("null dates") << "D IS NULL" << 0;
}

void TestLocalSqlOrder::seeksFindWhatScansFind()
{
    QFETCH(QString, where);
    QFETCH(int, seeks);
    createSeekTables();

    // ORDER BY A, B makes the output order independent of how the rows were found, and (A, B) is
    // unique, so the two lists can be compared element by element.
    const QString select = QStringLiteral("SELECT A, B, D, F, NAME FROM %1 WHERE %2 ORDER BY A, B");
    // PLAIN has no index, so its result is the full-scan reference that T's result must equal.
    const QStringList expected = rows(select.arg(QStringLiteral("PLAIN"), where));
    QCOMPARE(rows(select.arg(QStringLiteral("T"), where)), expected);

    const QString steps = plan(select.arg(QStringLiteral("T"), where));
    if (seeks >= 0)
        QVERIFY2(steps.contains(QStringLiteral("VIRTUAL TABLE INDEX 0:")) == (seeks == 0), qPrintable(steps));
}

// A self-join and a correlated subquery read one table in two orders at once: each scan
// keeps to its own.
void TestLocalSqlOrder::scansOfOneTableInTwoOrders()
{
    createSeekTables();
    for (const QString &sql : {
             // The three queries read T twice at once: a self-join on D, a correlated count over
             // an F window, and a self-join on F and A.
             QStringLiteral("SELECT X.A, X.B, Y.A, Y.B FROM %1 X JOIN %1 Y ON Y.D = X.D ORDER BY 1, 2, 3, 4"),
             QStringLiteral("SELECT X.A, X.B, (SELECT COUNT(*) FROM %1 Y WHERE Y.F BETWEEN X.F - 0.5 AND X.F + 0.5) "
                            "FROM %1 X ORDER BY 1, 2"),
             QStringLiteral("SELECT X.A, X.B, Y.NAME FROM %1 X JOIN %1 Y ON Y.F = X.F AND Y.A = X.A "
                            "ORDER BY 1, 2, 3"),
         }) {
        const QStringList expected = rows(sql.arg(QStringLiteral("PLAIN")));
        // A non-empty reference result keeps the comparison from passing on two empty results.
        QVERIFY(!expected.isEmpty());
        QCOMPARE(rows(sql.arg(QStringLiteral("T"))), expected);
        // At least one of the scans seeks in an index.
        const QString steps = plan(sql.arg(QStringLiteral("T")));
        // At least one step must name an index other than 0, which means it seeks.
        QVERIFY2(steps.count(QStringLiteral("VIRTUAL TABLE INDEX 0:")) < steps.count(QStringLiteral("VIRTUAL TABLE INDEX")),
                 qPrintable(steps));
    }
}

void TestLocalSqlOrder::joinSeeksItsInnerTable()
{
    createTable(QStringLiteral("EMP"),
                {TFieldDef(QStringLiteral("ID"), ftInteger, 0, true), TFieldDef(QStringLiteral("DEPT"), ftInteger),
                 TFieldDef(QStringLiteral("NAME"), ftString, 20)},
                {TIndexDef(QString(), QStringLiteral("ID"), ixPrimary | ixUnique)});
    createTable(QStringLiteral("PAY"),
                {TFieldDef(QStringLiteral("EMP_ID"), ftInteger, 0, true), TFieldDef(QStringLiteral("AMOUNT"), ftCurrency)},
                {TIndexDef(QString(), QStringLiteral("EMP_ID"), ixPrimary | ixUnique)});
    // EMP holds IDs 1 to 3000, with DEPT = i % 7.
    QCOMPARE(exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                                 "INSERT INTO EMP SELECT i, i % 7, '員工' || i FROM n")),
             3000);
    // PAY's EMP_ID runs backwards, as 3001 - i, with AMOUNT = i * 10.5. So employee id is paid
    // (3001 - id) * 10.5; for example, id 3 comes from i = 2998 and is paid 31479.
    QCOMPARE(exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                                 "INSERT INTO PAY SELECT 3001 - i, i * 10.5 FROM n")),
             3000);

    const QString join = QStringLiteral("SELECT COUNT(*), SUM(P.AMOUNT) FROM EMP E JOIN PAY P ON P.EMP_ID = E.ID "
                                        "WHERE E.DEPT = 3");
    // One table is read through, the other sought once a row.
    const QString steps = plan(join);
    // Exactly two table steps must appear, and only one of them may name index 0.
    QCOMPARE(steps.count(QStringLiteral("VIRTUAL TABLE INDEX 0:")), 1);
    QCOMPARE(steps.count(QStringLiteral("VIRTUAL TABLE INDEX")), 2);
    double sum = 0;
    int count = 0;
    // The loop recomputes the expected result outside SQL. The ids with id % 7 == 3 are 3, 10,
    // ..., 2999, which gives 429 rows.
    for (int id = 1; id <= 3000; ++id) {
        if (id % 7 == 3) {
            ++count;
            sum += (3001 - id) * 10.5;
        }
    }
    auto result = open(join);
    QCOMPARE(result->Fields(0)->AsInteger(), count);
    QCOMPARE(result->Fields(1)->AsFloat(), sum);
}

// The test starts a QCoreApplication with no GUI and runs every slot of TestLocalSqlOrder once per
// driver row.
QTEST_GUILESS_MAIN(TestLocalSqlOrder)
#include "tst_localsqlorder.moc"
