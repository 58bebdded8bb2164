/*
 * Checks local SQL through TQuery against the tables of one database, with every test run twice.
 * The global data rows select the MEMORY and then the STANDARD driver. init() opens a TDatabase on
 * a fresh temporary folder and seeds the DEPT and EMP tables; cleanup() closes and discards both.
 * Queries and tables reach that database only through the shared name dbName, so the database must
 * be open before either is used. Tests that start the external command-line tool on the same
 * folder run only for STANDARD, because memory tables exist inside one process.
 */
#include "platform/dbengine/DriverRegistry.h"
#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/TDatabase.h"
#include "platform/dbengine/TField.h"
#include "platform/dbengine/TQuery.h"
#include "platform/dbengine/TTable.h"

#include <QDateTime>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Local SQL over the tables of a file-table database: each test runs on a
// memory database and on a folder of Paradox tables.
class TestLocalSql : public QObject
{
    Q_OBJECT

private slots:
    // Global data: each test function runs once per row, and init() reads the row's driver name.
    void initTestCase_data();
    void init();
    void cleanup();

    void joinWithParameters();
    void groupByAndComputedColumns();
    void insertSeenByTable();
    void insertSeenByAnotherProcess();
    void updateAndDeleteWriteThrough();
    void valuesNeverBecomeSql();
    void errorsAreDataErrors_data();
    void errorsAreDataErrors();
    void lockedRecordRefusesUpdate();
    void actionLogInsert();
    void resultCopiedIntoNewTable();
    void preparedQueryHoldsNoTable();
    void commandLine_data();
    void commandLine();

private:
    // Creates a table from the field definitions, adds an unnamed primary unique index when key is
    // non-empty, and appends the rows in field order. It closes the table afterwards.
    void createTable(const QString &name, const QList<TFieldDef> &fields, const QString &key,
                     const QList<QVariantList> &rows);
    // Returns a query that is bound to the database but not yet prepared or opened.
    std::unique_ptr<TQuery> query(const QString &sql);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TDatabase> m_db;
};

// The name that ties TDatabase, TTable and TQuery objects to the same open database.
static const QString dbName = QStringLiteral("LOCALSQL");

void TestLocalSql::initTestCase_data()
{
    QTest::addColumn<QString>("driver");
    QTest::newRow("memory") << "MEMORY";
    QTest::newRow("paradox") << "STANDARD";
}

void TestLocalSql::createTable(const QString &name, const QList<TFieldDef> &fields,
                               const QString &key, const QList<QVariantList> &rows)
{
    TTable table;
    table.SetDatabaseName(dbName);
    table.SetTableName(name);
    for (const TFieldDef &def : fields)
        table.FieldDefs().Add(def);
    // An empty key makes a table without a primary index; ACTIONLOG is created this way.
    if (!key.isEmpty())
        table.IndexDefs().Add(QString(), key, ixPrimary | ixUnique);
    table.CreateTable();
    table.Open();
    for (const QVariantList &row : rows)
        table.AppendRecord(row);
    table.Close();
}

std::unique_ptr<TQuery> TestLocalSql::query(const QString &sql)
{
    auto q = std::make_unique<TQuery>();
    q->SetDatabaseName(dbName);
    q->SetSQL({sql});
    return q;
}

void TestLocalSql::init()
{
    QFETCH_GLOBAL(QString, driver);
    // Fails at once, naming the driver, when the registry does not know it.
    QVERIFY2(hv::db::DriverRegistry::instance().find(driver), qPrintable(driver));
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_db = std::make_unique<TDatabase>();
    m_db->SetDatabaseName(dbName);
    m_db->SetDriverName(driver);
    // Both drivers receive the temporary folder as PATH.
    m_db->SetParams({QStringLiteral("PATH=%1").arg(m_dir->path())});
    m_db->SetLoginPrompt(false);
    m_db->Open();

    // Department 1 has a non-ASCII name, so comparisons and parameters are checked with text that
    // is not Latin.
    createTable(QStringLiteral("DEPT"),
                {TFieldDef(QStringLiteral("DEPT_ID"), ftInteger, 0, true),
                 TFieldDef(QStringLiteral("DNAME"), ftString, 20)},
                QStringLiteral("DEPT_ID"),
                {{1, QStringLiteral("人事部")}, {2, QStringLiteral("Payroll")}});
    // A004 is built to fall out of later filters. Its department 3 has no DEPT row, and its RATE
    // and BIRTH are null, so it drops out of the inner join and the BIRTH filter and is the only
    // match for RATE IS NULL.
    createTable(QStringLiteral("EMP"),
                {TFieldDef(QStringLiteral("EM_NO"), ftString, 16, true),
                 TFieldDef(QStringLiteral("EM_NAME"), ftString, 20),
                 TFieldDef(QStringLiteral("DEPT_ID"), ftInteger),
                 TFieldDef(QStringLiteral("GRADE"), ftSmallint),
                 TFieldDef(QStringLiteral("SALARY"), ftCurrency),
                 TFieldDef(QStringLiteral("RATE"), ftFloat),
                 TFieldDef(QStringLiteral("BIRTH"), ftDate),
                 TFieldDef(QStringLiteral("ACTIVE"), ftBoolean)},
                QStringLiteral("EM_NO"),
                {{QStringLiteral("A001"), QStringLiteral("王小明"), 1, 3, 52000.5, 0.25,
                  QDate(1970, 1, 31), true},
                 {QStringLiteral("A002"), QStringLiteral("Chen Li"), 2, 1, 38000.0, 0.5,
                  QDate(1985, 6, 1), true},
                 {QStringLiteral("A003"), QStringLiteral("林美惠"), 1, 2, 45000.0, 0.75,
                  QDate(1990, 12, 24), false},
                 {QStringLiteral("A004"), QStringLiteral("Nobody"), 3, 1, 1000.0, QVariant(),
                  QVariant(), false}});
}

void TestLocalSql::cleanup()
{
    if (m_db)
        m_db->Close();
    // The database is released before the temporary folder, because destroying the QTemporaryDir
    // deletes its files.
    m_db.reset();
    m_dir.reset();
}

void TestLocalSql::joinWithParameters()
{
    // Department 1 with salary of at least 40000 matches A001 (52000.5) and A003 (45000).
    // Descending salary order puts A001 first.
    auto q = query(QStringLiteral(
        "SELECT E.EM_NO, E.EM_NAME, D.DNAME, E.SALARY, E.BIRTH, E.ACTIVE "
        "FROM EMP E JOIN DEPT D ON D.DEPT_ID = E.DEPT_ID "
        "WHERE E.SALARY >= :minSalary AND D.DNAME = :dept ORDER BY E.SALARY DESC"));
    q->ParamByName(QStringLiteral("minSalary"))->SetAsCurrency(40000);
    q->ParamByName(QStringLiteral("dept"))->SetAsString(QStringLiteral("人事部"));
    q->Open();

    QCOMPARE(q->RecordCount(), 2);
    QCOMPARE(q->FieldByName(QStringLiteral("EM_NO"))->AsString(), QStringLiteral("A001"));
    QCOMPARE(q->FieldByName(QStringLiteral("EM_NAME"))->AsString(), QStringLiteral("王小明"));
    QCOMPARE(q->FieldByName(QStringLiteral("DNAME"))->AsString(), QStringLiteral("人事部"));
    QCOMPARE(q->FieldByName(QStringLiteral("SALARY"))->AsFloat(), 52000.5);
    QCOMPARE(q->FieldByName(QStringLiteral("BIRTH"))->Value().toDate(), QDate(1970, 1, 31));
    QCOMPARE(q->FieldByName(QStringLiteral("ACTIVE"))->AsBoolean(), true);
    q->Next();
    QCOMPARE(q->FieldByName(QStringLiteral("EM_NO"))->AsString(), QStringLiteral("A003"));
    QCOMPARE(q->FieldByName(QStringLiteral("ACTIVE"))->AsBoolean(), false);

    // The result's fields carry the tables' types.
    const TFieldDefs &defs = q->FieldDefs();
    // Name, size and type come from the source tables even though the result is a join.
    QCOMPARE(defs.Find(QStringLiteral("EM_NAME"))->DataType(), ftString);
    QCOMPARE(defs.Find(QStringLiteral("EM_NAME"))->Size(), 20);
    QCOMPARE(defs.Find(QStringLiteral("SALARY"))->DataType(), ftCurrency);
    QCOMPARE(defs.Find(QStringLiteral("BIRTH"))->DataType(), ftDate);
    QCOMPARE(defs.Find(QStringLiteral("ACTIVE"))->DataType(), ftBoolean);

    // New values, same statement.
    q->Close();
    // With Payroll and a minimum of 0, only A002 (38000) matches, so the count is 1.
    q->ParamByName(QStringLiteral("dept"))->SetAsString(QStringLiteral("Payroll"));
    q->ParamByName(QStringLiteral("minSalary"))->SetAsCurrency(0);
    q->Open();
    QCOMPARE(q->RecordCount(), 1);
    QCOMPARE(q->FieldByName(QStringLiteral("EM_NAME"))->AsString(), QStringLiteral("Chen Li"));

    // Locate and bookmarks work on a query as on a table.
    q->Close();
    // minSalary is still 0 here, so department 1 again yields A001 and then A003.
    q->ParamByName(QStringLiteral("dept"))->SetAsString(QStringLiteral("人事部"));
    q->Open();
    const TBookmark first = q->GetBookmark();
    // A partial-key locate on "林" finds 林美惠, which is A003. The bookmark then returns to the first
    // row.
    QVERIFY(q->Locate(QStringLiteral("EM_NAME"), QStringLiteral("林"), loPartialKey));
    QCOMPARE(q->FieldByName(QStringLiteral("EM_NO"))->AsString(), QStringLiteral("A003"));
    q->GotoBookmark(first);
    QCOMPARE(q->FieldByName(QStringLiteral("EM_NO"))->AsString(), QStringLiteral("A001"));
}

void TestLocalSql::groupByAndComputedColumns()
{
    // Only A001 (1970), A002 (1985) and A003 (1990) pass BIRTH < 2000, because A004's null birth
    // date never compares true. Department 1 gives N = 2 and TOTAL = 52000.5 + 45000 = 97000.5.
    // Department 2 holds only Chen Li.
    auto q = query(QStringLiteral(
        "SELECT DEPT_ID, COUNT(*) AS N, SUM(SALARY) AS TOTAL, MAX(EM_NAME) AS LAST_NAME "
        "FROM EMP WHERE BIRTH < :born GROUP BY DEPT_ID ORDER BY DEPT_ID"));
    q->ParamByName(QStringLiteral("born"))->SetAsDate(QDate(2000, 1, 1));
    q->Open();
    QCOMPARE(q->RecordCount(), 2);
    QCOMPARE(q->FieldByName(QStringLiteral("DEPT_ID"))->AsInteger(), 1);
    QCOMPARE(q->FieldByName(QStringLiteral("N"))->AsInteger(), 2);
    QCOMPARE(q->FieldByName(QStringLiteral("TOTAL"))->AsFloat(), 97000.5);
    // COUNT comes back as an integer, while SUM over a currency column comes back as a float.
    QCOMPARE(q->FieldDefs().Find(QStringLiteral("N"))->DataType(), ftInteger);
    QCOMPARE(q->FieldDefs().Find(QStringLiteral("TOTAL"))->DataType(), ftFloat);
    QCOMPARE(q->FieldDefs().Find(QStringLiteral("LAST_NAME"))->DataType(), ftString);
    q->Last();
    QCOMPARE(q->FieldByName(QStringLiteral("DEPT_ID"))->AsInteger(), 2);
    QCOMPARE(q->FieldByName(QStringLiteral("LAST_NAME"))->AsString(), QStringLiteral("Chen Li"));
}

void TestLocalSql::insertSeenByTable()
{
    TTable table;
    table.SetDatabaseName(dbName);
    table.SetTableName(QStringLiteral("EMP"));
    // The table is opened before the insert, so Refresh() is what makes the new row visible to it.
    table.Open();
    QCOMPARE(table.RecordCount(), 4);

    auto q = query(QStringLiteral("INSERT INTO EMP (EM_NO, EM_NAME, DEPT_ID, SALARY, BIRTH, ACTIVE) "
                                  "VALUES (:no, :name, :dept, :salary, :birth, :active)"));
    q->ParamByName(QStringLiteral("no"))->SetAsString(QStringLiteral("A000"));
    q->ParamByName(QStringLiteral("name"))->SetAsString(QStringLiteral("張三"));
    q->ParamByName(QStringLiteral("dept"))->SetAsInteger(2);
    q->ParamByName(QStringLiteral("salary"))->SetAsCurrency(1234.56);
    // A midnight date-time is written into a date field and reads back as the plain date.
    q->ParamByName(QStringLiteral("birth"))->SetAsDateTime(QDateTime(QDate(2001, 2, 3), QTime()));
    q->ParamByName(QStringLiteral("active"))->SetAsBoolean(true);
    q->ExecSQL();
    QCOMPARE(q->RowsAffected(), 1);

    table.Refresh();
    QCOMPARE(table.RecordCount(), 5);
    QVERIFY(table.Locate(QStringLiteral("EM_NO"), QStringLiteral("A000")));
    QCOMPARE(table.FieldByName(QStringLiteral("EM_NAME"))->AsString(), QStringLiteral("張三"));
    QCOMPARE(table.FieldByName(QStringLiteral("SALARY"))->AsFloat(), 1234.56);
    QCOMPARE(table.FieldByName(QStringLiteral("BIRTH"))->Value().toDate(), QDate(2001, 2, 3));
    QCOMPARE(table.FieldByName(QStringLiteral("ACTIVE"))->AsBoolean(), true);
    // RATE is absent from the column list, so the new record holds null there.
    QVERIFY(table.FieldByName(QStringLiteral("RATE"))->IsNull());

    // A duplicate key is refused by the table, as an engine error.
    try {
        // The statement is run again with the same parameters, so key A000 already exists.
        q->ExecSQL();
        QFAIL("a duplicate key was inserted");
    } catch (const EDBEngineError &e) {
        QCOMPARE(e.ErrorCode(), int(hv::db::errKeyViolation));
    }
}

void TestLocalSql::insertSeenByAnotherProcess()
{
    QFETCH_GLOBAL(QString, driver);
    if (driver != u"STANDARD")
        QSKIP("memory tables live in one process only");
    const QString tool = QStringLiteral(HALVERN_DB_TOOL);
    QVERIFY2(QFileInfo::exists(tool), qPrintable(tool));

    auto q = query(QStringLiteral("INSERT INTO EMP (EM_NO, EM_NAME) VALUES (:no, :name)"));
    q->ParamByName(QStringLiteral("no"))->SetAsString(QStringLiteral("B001"));
    q->ParamByName(QStringLiteral("name"))->SetAsString(QStringLiteral("李四"));
    q->ExecSQL();

    QProcess other;
    // The tool takes "sql", the table folder, the statement, and name=value parameters. It prints
    // a header line followed by one line per row.
    other.start(tool, {QStringLiteral("sql"), m_dir->path(),
                       QStringLiteral("SELECT EM_NAME FROM EMP WHERE EM_NO = :no"),
                       QStringLiteral("no=B001")});
    QVERIFY(other.waitForFinished(30000));
    QCOMPARE(other.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(other.readAllStandardOutput()), QStringLiteral("EM_NAME\n李四\n"));
}

void TestLocalSql::updateAndDeleteWriteThrough()
{
    // Department 1 holds A001 and A003. Salaries become 52100.5 and 45100, and grades become 4 and
    // 3.
    auto update = query(QStringLiteral("UPDATE EMP SET SALARY = SALARY + :raise, GRADE = GRADE + 1 "
                                       "WHERE DEPT_ID = :dept"));
    update->ParamByName(QStringLiteral("raise"))->SetAsCurrency(100);
    update->ParamByName(QStringLiteral("dept"))->SetAsInteger(1);
    update->ExecSQL();
    QCOMPARE(update->RowsAffected(), 2);

    // A key change moves the record in a keyed table; it is still changed once.
    auto rekey = query(QStringLiteral("UPDATE EMP SET EM_NO = 'Z' || EM_NO WHERE ACTIVE = :active"));
    rekey->ParamByName(QStringLiteral("active"))->SetAsBoolean(true);
    rekey->ExecSQL();
    QCOMPARE(rekey->RowsAffected(), 2);

    // After the earlier steps, only A004 has a null RATE.
    auto remove = query(QStringLiteral("DELETE FROM EMP WHERE RATE IS NULL"));
    remove->ExecSQL();
    QCOMPARE(remove->RowsAffected(), 1);

    TTable table;
    table.SetDatabaseName(dbName);
    table.SetTableName(QStringLiteral("EMP"));
    table.Open();
    QCOMPARE(table.RecordCount(), 3);
    QStringList seen;
    for (table.First(); !table.Eof(); table.Next()) {
        seen.append(QStringLiteral("%1 %2 %3").arg(table.FieldByName(QStringLiteral("EM_NO"))->AsString())
                        .arg(table.FieldByName(QStringLiteral("SALARY"))->AsFloat())
                        .arg(table.FieldByName(QStringLiteral("GRADE"))->AsInteger()));
    }
    // Sorting removes the dependence on the table's key order. QString::arg(double) prints 45100
    // and 52100.5 without trailing zeros.
    seen.sort();
    QCOMPARE(seen, (QStringList{QStringLiteral("A003 45100 3"), QStringLiteral("ZA001 52100.5 4"),
                                QStringLiteral("ZA002 38000 1")}));
}

void TestLocalSql::valuesNeverBecomeSql()
{
    // If this text were spliced into the SQL it would match every row. As a bound value it matches
    // no name, so N is 0.
    const QString hostile = QStringLiteral("x' OR '1'='1");
    auto q = query(QStringLiteral("SELECT COUNT(*) AS N FROM EMP WHERE EM_NAME = :name"));
    q->ParamByName(QStringLiteral("name"))->SetAsString(hostile);
    q->Open();
    QCOMPARE(q->FieldByName(QStringLiteral("N"))->AsInteger(), 0);

    auto insert = query(QStringLiteral("INSERT INTO DEPT VALUES (:id, :name)"));
    insert->ParamByName(QStringLiteral("id"))->SetAsInteger(9);
    insert->ParamByName(QStringLiteral("name"))->SetAsString(QStringLiteral("'); DELETE FROM DEPT; --"));
    insert->ExecSQL();
    auto count = query(QStringLiteral("SELECT COUNT(*) AS N FROM DEPT"));
    count->Open();
    // The count is the 2 seeded rows plus the 1 inserted row, which shows the DELETE in the value
    // never ran.
    QCOMPARE(count->FieldByName(QStringLiteral("N"))->AsInteger(), 3);
}

void TestLocalSql::errorsAreDataErrors_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("message");
    // Each row holds the bad SQL and a substring its error message must contain.
    QTest::newRow("syntax") << "SELEC * FROM EMP" << "syntax error";
    QTest::newRow("no column") << "SELECT NOPE FROM EMP" << "NOPE";
    QTest::newRow("no table") << "SELECT * FROM NOSUCH" << "NOSUCH";
    QTest::newRow("two statements") << "SELECT 1; DELETE FROM EMP" << "one SQL statement";
    QTest::newRow("missing parameter") << "SELECT * FROM EMP WHERE EM_NO = :nothing" << "nothing";
}

void TestLocalSql::errorsAreDataErrors()
{
    QFETCH(QString, sql);
    QFETCH(QString, message);
    auto q = query(sql);
    try {
        q->Open();
        QFAIL("bad SQL ran");
    } catch (const EDatabaseError &e) {
        QVERIFY2(e.Message().contains(message), qPrintable(e.Message()));
    }
    // A failed Open leaves the query inactive. The unchanged count of 4 also shows that the DELETE
    // in the two-statement row did not run.
    QVERIFY(!q->Active());
    auto count = query(QStringLiteral("SELECT COUNT(*) AS N FROM EMP"));
    count->Open();
    QCOMPARE(count->FieldByName(QStringLiteral("N"))->AsInteger(), 4);
}

void TestLocalSql::lockedRecordRefusesUpdate()
{
    TTable table;
    table.SetDatabaseName(dbName);
    table.SetTableName(QStringLiteral("EMP"));
    table.Open();
    QVERIFY(table.Locate(QStringLiteral("EM_NO"), QStringLiteral("A002")));
    table.Edit(); // holds the record lock

    auto q = query(QStringLiteral("UPDATE EMP SET GRADE = 9 WHERE EM_NO = :no"));
    q->ParamByName(QStringLiteral("no"))->SetAsString(QStringLiteral("A002"));
    try {
        q->ExecSQL();
        QFAIL("a locked record was changed");
    } catch (const EDBEngineError &e) {
        // The UPDATE must fail on the record the table holds in edit mode, not wait for it or
        // overwrite it.
        QCOMPARE(e.ErrorCode(), int(hv::db::errRecordLocked));
    }
    // Cancel() ends the edit and releases the lock, so the same prepared UPDATE now changes one
    // record.
    table.Cancel();
    q->ExecSQL();
    QCOMPARE(q->RowsAffected(), 1);
    table.Refresh();
    QVERIFY(table.Locate(QStringLiteral("EM_NO"), QStringLiteral("A002")));
    QCOMPARE(table.FieldByName(QStringLiteral("GRADE"))->AsInteger(), 9);
}

void TestLocalSql::actionLogInsert()
{
    createTable(QStringLiteral("ACTIONLOG"),
                {TFieldDef(QStringLiteral("ACT_DATE"), ftDate), TFieldDef(QStringLiteral("ACT_TIME"), ftTime),
                 TFieldDef(QStringLiteral("MNAME"), ftString, 40), TFieldDef(QStringLiteral("UID"), ftString, 10),
                 TFieldDef(QStringLiteral("EM_NO"), ftString, 16),
                 TFieldDef(QStringLiteral("ACTIONS"), ftString, 255)},
                QString(), {});
    auto q = query(QStringLiteral("INSERT INTO ACTIONLOG(ACT_DATE, ACT_TIME, MNAME, UID, EM_NO, ACTIONS ) VALUES "
                                  "(:pACT_DATE, :pACT_TIME, :pMNAME, :pUID, :pEM_NO, :pACTIONS) "));
    q->ParamByName(QStringLiteral("pACT_DATE"))->SetAsDateTime(QDateTime(QDate(2007, 5, 3), QTime()));
    // The time parameter arrives as a full date-time, but the time field keeps only its time of
    // day.
    q->ParamByName(QStringLiteral("pACT_TIME"))->SetAsDateTime(QDateTime(QDate(1899, 12, 30), QTime(14, 5, 7)));
    q->ParamByName(QStringLiteral("pMNAME"))->SetAsString(QStringLiteral("TAliasSetForm"));
    q->ParamByName(QStringLiteral("pUID"))->SetAsString(QStringLiteral("ADMIN"));
    q->ParamByName(QStringLiteral("pEM_NO"))->SetAsString(QString());
    q->ParamByName(QStringLiteral("pACTIONS"))->SetAsString(QStringLiteral("確定"));
    q->ExecSQL();

    TTable log;
    log.SetDatabaseName(dbName);
    log.SetTableName(QStringLiteral("ACTIONLOG"));
    log.Open();
    QCOMPARE(log.RecordCount(), 1);
    QCOMPARE(log.FieldByName(QStringLiteral("ACT_DATE"))->Value().toDate(), QDate(2007, 5, 3));
    QCOMPARE(log.FieldByName(QStringLiteral("ACT_TIME"))->Value().toTime(), QTime(14, 5, 7));
    QCOMPARE(log.FieldByName(QStringLiteral("ACTIONS"))->AsString(), QStringLiteral("確定"));
}

void TestLocalSql::resultCopiedIntoNewTable()
{
    // The LEFT JOIN keeps A004 with a null DNAME, and GRADE >= 1 admits all four rows. Ordering by
    // EM_NO puts A001 (人事部) first and A004 last.
    auto q = query(QStringLiteral("SELECT E.EM_NO, E.EM_NAME, E.GRADE, E.SALARY, E.RATE, E.BIRTH, "
                                  "E.ACTIVE, D.DNAME FROM EMP E LEFT JOIN DEPT D ON D.DEPT_ID = E.DEPT_ID "
                                  "WHERE E.GRADE >= :grade ORDER BY E.EM_NO"));
    q->ParamByName(QStringLiteral("grade"))->SetAsSmallInt(1);
    q->Open();

    TTable result;
    result.SetDatabaseName(dbName);
    result.SetTableName(QStringLiteral("R01"));
    // The new table R01 takes its field names, types and sizes from the query result.
    for (const TFieldDef &def : q->FieldDefs().List())
        result.FieldDefs().Add(def);
    result.CreateTable();
    result.Open();
    for (q->First(); !q->Eof(); q->Next()) {
        result.Append();
        // Fields are copied by position, which relies on R01 having the query's field order.
        for (int i = 0; i < q->FieldCount(); ++i)
            result.Fields(i)->SetValue(q->Fields(i)->Value());
        result.Post();
    }
    result.Close();

    TTable check;
    check.SetDatabaseName(dbName);
    check.SetTableName(QStringLiteral("R01"));
    check.Open();
    QCOMPARE(check.FieldCount(), q->FieldCount());
    for (int i = 0; i < q->FieldCount(); ++i) {
        QCOMPARE(check.Fields(i)->FieldName(), q->Fields(i)->FieldName());
        QCOMPARE(check.Fields(i)->DataType(), q->Fields(i)->DataType());
    }
    // DNAME and EM_NAME keep the size 20 defined in the source tables.
    QCOMPARE(check.FieldDefs().Find(QStringLiteral("EM_NAME"))->Size(), 20);
    QCOMPARE(check.RecordCount(), q->RecordCount());
    for (q->First(), check.First(); !q->Eof(); q->Next(), check.Next()) {
        for (int i = 0; i < q->FieldCount(); ++i)
            QCOMPARE(check.Fields(i)->Value(), q->Fields(i)->Value());
    }
    check.First();
    QCOMPARE(check.FieldByName(QStringLiteral("DNAME"))->AsString(), QStringLiteral("人事部"));
    check.Last();
    QVERIFY(check.FieldByName(QStringLiteral("DNAME"))->IsNull());
}

void TestLocalSql::preparedQueryHoldsNoTable()
{
    // Opening and then closing leaves the statement prepared for the check below.
    auto q = query(QStringLiteral("SELECT * FROM DEPT WHERE DEPT_ID > :id"));
    q->ParamByName(QStringLiteral("id"))->SetAsInteger(0);
    q->Open();
    q->Close();
    QVERIFY(q->Prepared());

    // The table rescue and password changes need the table to themselves.
    TTable table;
    table.SetDatabaseName(dbName);
    table.SetTableName(QStringLiteral("DEPT"));
    // An exclusive open succeeds only if the prepared, closed query no longer holds DEPT open.
    table.SetExclusive(true);
    table.Open();
    QVERIFY(table.Active());
    table.Close();

    // The prepared query still works after another user had the table exclusively.
    q->Open();
    QCOMPARE(q->RecordCount(), 2);
}

void TestLocalSql::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("error");

    // Dates print as year-month-day and booleans as T. The currency value prints without trailing
    // zeros.
    QTest::newRow("result set") << QStringList{"SELECT EM_NAME, BIRTH, ACTIVE, SALARY, GRADE FROM EMP "
                                               "WHERE EM_NO = :no", "no=A001"}
                                << 0 << "EM_NAME,BIRTH,ACTIVE,SALARY,GRADE\n王小明,1970-01-31,T,52000.5,3\n"
                                << "";
    // Parameter text is typed by its form: 42 becomes an integer, -1.5 a real, and "A,1" stays
    // text.
    QTest::newRow("typed values") << QStringList{"SELECT typeof(:a) AS A, typeof(:b) AS B, typeof(:c) AS C",
                                                 "a=42", "b=-1.5", "c=A,1"}
                                  << 0 << "A,B,C\ninteger,real,text\n" << "";
    // Fields containing a comma or a quote are wrapped in quotes, with inner quotes doubled; the
    // header follows the same rule.
    QTest::newRow("csv quoting") << QStringList{"SELECT :v AS \"V,W\"", "v=say \"hi\", bye"}
                                 << 0 << "\"V,W\"\n\"say \"\"hi\"\", bye\"\n" << "";
    // A statement prints its affected row count. Department 1 has two employees, so the output is
    // "2".
    QTest::newRow("statement") << QStringList{"UPDATE EMP SET GRADE = :g WHERE DEPT_ID = :d", "g=5", "d=1"}
                               << 0 << "2\n" << "";
    // Failures exit with status 1, print nothing to standard output, and write the message to
    // standard error.
    QTest::newRow("syntax error") << QStringList{"SELEC 1"} << 1 << "" << "syntax error";
    QTest::newRow("missing parameter") << QStringList{"SELECT :x"} << 1 << ""
                                       << "No value for parameter 'x'";
}

void TestLocalSql::commandLine()
{
    QFETCH_GLOBAL(QString, driver);
    if (driver != u"STANDARD")
        QSKIP("halvern-db reaches folders of Paradox tables");
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, output);
    QFETCH(QString, error);
    m_db->Close(); // the tool is another program on the same folder

    QProcess tool;
    tool.start(QStringLiteral(HALVERN_DB_TOOL), QStringList{QStringLiteral("sql"), m_dir->path()} + args);
    QVERIFY(tool.waitForFinished(30000));
    QCOMPARE(tool.exitCode(), status);
    QCOMPARE(QString::fromUtf8(tool.readAllStandardOutput()), output);
    const QString stderrText = QString::fromUtf8(tool.readAllStandardError());
    // An empty expected error means standard error must be empty as well.
    if (error.isEmpty())
        QVERIFY2(stderrText.isEmpty(), qPrintable(stderrText));
    else
        QVERIFY2(stderrText.contains(error), qPrintable(stderrText));
}

QTEST_GUILESS_MAIN(TestLocalSql)
#include "tst_localsql.moc"
