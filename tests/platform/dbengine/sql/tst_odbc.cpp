/*
 * Tests the ODBC connection layer, and the engine objects built on it, against a PostgreSQL
 * cluster started for this run on loopback, and against loopback ports where nothing listens.
 * initTestCase points the engine configuration at a temporary file and starts the cluster, and
 * cleanupTestCase stops it. Most slots open a fresh OdbcConnection through connect(), which builds
 * the login from pgParams() with odbcLogin; the engine slots go through TDatabase, TQuery and
 * session aliases instead. All slots share the cluster's postgres database, and each creates its
 * own table name there without dropping it. Failed connections are checked for the error kind and
 * a driver message fragment, for the password never being echoed, and for finishing in under 30
 * seconds.
 */
#include "PgTestCluster.h"

#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/TDatabase.h"
#include "platform/dbengine/TField.h"
#include "platform/dbengine/TQuery.h"
#include "platform/dbengine/TSession.h"
#include "platform/dbengine/sql/OdbcConnection.h"
#include "platform/dbengine/sql/OdbcConnectionString.h"
#include "platform/dbengine/sql/SqlError.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace hv::sql;

// The ODBC layer against a real PostgreSQL server on loopback and FreeTDS
// against a port where nothing listens.
class TestOdbc : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void createInsertSelect();
    void nullsAndMissingParameters();
    void transactions();
    void syntaxError();
    void failedLogin();
    void nothingListening_data();
    void nothingListening();
    void queryThroughEngine();
    void failedLoginThroughEngine();
    void mssqlAliasNothingListening();

private:
    // Returns the parameter lines in the NAME=value form that odbcLogin reads; the port and user
    // are taken from the running cluster, and no password line is included.
    QStringList pgParams() const;
    void connect(OdbcConnection &connection, const QString &password = QString());

    PgTestCluster m_cluster;
    QTemporaryDir m_configDir;
};

QStringList TestOdbc::pgParams() const
{
    return {QStringLiteral("ODBC DRIVER=PostgreSQL Unicode"),
            QStringLiteral("SERVER NAME=127.0.0.1"),
            QStringLiteral("Port=%1").arg(m_cluster.port()),
            QStringLiteral("DATABASE NAME=postgres"),
            QStringLiteral("USER NAME=%1").arg(m_cluster.user()),
            QStringLiteral("CommLog=0"),
            QStringLiteral("BoolsAsChar=0")};
}

// An empty password means the cluster's own password, so only failedLogin, by passing another
// string, gets a wrong one; an empty password cannot be tested through this helper.
void TestOdbc::connect(OdbcConnection &connection, const QString &password)
{
    const OdbcLogin login = odbcLogin(QStringLiteral("PGSQL"), pgParams(),
                                      password.isEmpty() ? m_cluster.password() : password);
    connection.open(login.connectionString, login.loginTimeoutSeconds, login.password);
}

void TestOdbc::initTestCase()
{
    // Aliases of this test never reach the user's own configuration.
    qputenv("HALVERN_ENGINE_CONFIG", m_configDir.filePath(QStringLiteral("engine.ini")).toLocal8Bit());
    // start() returns an empty string on success and a reason otherwise; a failure here stops
    // every slot.
    const QString failure = m_cluster.start();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestOdbc::cleanupTestCase()
{
    m_cluster.stop();
}

void TestOdbc::createInsertSelect()
{
    OdbcConnection db;
    connect(db);
    // One column for each type in the types list below, so a single row covers each SQL-to-value
    // type mapping the test checks.
    db.execute(QStringLiteral(
        "CREATE TABLE emp (id integer PRIMARY KEY, grade smallint, name varchar(20), "
        "salary numeric(19,4), rate double precision, born date, stamp timestamp, "
        "active boolean, note text)"));

    const QString insert = QStringLiteral(
        "INSERT INTO emp VALUES (:id, :grade, :name, :salary, :rate, :born, :stamp, :active, :note)");
    // The 250 ms part checks that fractional seconds survive the timestamp round trip.
    const QDateTime stamp(QDate(2007, 5, 3), QTime(14, 5, 7, 250));
    // The first binding is named "ID" while the text says :id, and the row still reads back 2081,
    // so names bind without regard to case; the 20000-character note reads back whole at row[8].
    const SqlResult inserted = db.execute(insert, {
        {"ID", SqlValueType::Integer, 2081},
        {"grade", SqlValueType::SmallInt, 3},
        {"name", SqlValueType::String, QStringLiteral("王小明")},
        {"salary", SqlValueType::Currency, 12345.67},
        {"rate", SqlValueType::Float, 0.125},
        {"born", SqlValueType::DateTime, QDateTime(QDate(1970, 1, 31), QTime())},
        {"stamp", SqlValueType::DateTime, stamp},
        {"active", SqlValueType::Boolean, true},
        {"note", SqlValueType::String, QStringLiteral("x").repeated(20000)},
    });
    // An INSERT yields no result set, only a count of affected rows.
    QVERIFY(!inserted.hasResultSet);
    QCOMPARE(inserted.rowsAffected, 1);

    // A value that looks like SQL stays a value.
    db.execute(insert, {{"id", SqlValueType::Integer, 2082}, {"grade", SqlValueType::SmallInt, 1},
                        {"name", SqlValueType::String, QStringLiteral("');DROP TABLE emp;--")},
                        {"salary", SqlValueType::Currency, 0}, {"rate", SqlValueType::Float, 0},
                        {"born", SqlValueType::DateTime, QVariant()},
                        {"stamp", SqlValueType::DateTime, QVariant()},
                        {"active", SqlValueType::Boolean, false},
                        {"note", SqlValueType::String, QVariant()}});

    // :low binds through the same named-parameter path as the inserts, and ORDER BY id makes
    // rows[0] the 2081 row and rows[1] the 2082 row.
    const SqlResult result = db.execute(QStringLiteral("SELECT * FROM emp WHERE id >= :low ORDER BY id"),
                                        {{"low", SqlValueType::Integer, 2000}});
    QVERIFY(result.hasResultSet);
    QCOMPARE(result.rows.size(), size_t(2));
    // Expected mapping, column by column: integer to Integer, smallint to SmallInt, varchar to
    // String, numeric(19,4) to Currency, double precision to Float, date to Date, timestamp to
    // DateTime, boolean to Boolean and text to Memo.
    const QList<SqlValueType> types{SqlValueType::Integer, SqlValueType::SmallInt,
                                    SqlValueType::String, SqlValueType::Currency,
                                    SqlValueType::Float, SqlValueType::Date,
                                    SqlValueType::DateTime, SqlValueType::Boolean,
                                    SqlValueType::Memo};
    QCOMPARE(result.columns.size(), types.size());
    for (int i = 0; i < types.size(); ++i)
        QCOMPARE(sqlValueTypeName(result.columns[i].type), sqlValueTypeName(types[i]));
    // The server reports the unquoted identifier as lower-case id, and varchar(20) gives a size of
    // 20.
    QCOMPARE(result.columns[0].name, QStringLiteral("id"));
    QCOMPARE(result.columns[2].size, 20);

    const QVariantList &row = result.rows[0];
    QCOMPARE(row[0].toInt(), 2081);
    QCOMPARE(row[1].toInt(), 3);
    QCOMPARE(row[2].toString(), QStringLiteral("王小明"));
    // numeric(19,4) holds 12345.6700, which converts back to the same double as 12345.67, so an
    // exact comparison holds.
    QCOMPARE(row[3].toDouble(), 12345.67);
    QCOMPARE(row[4].toDouble(), 0.125);
    QCOMPARE(row[5].toDate(), QDate(1970, 1, 31));
    QCOMPARE(row[6].toDateTime(), stamp);
    QCOMPARE(row[7].toBool(), true);
    QCOMPARE(row[8].toString().size(), 20000);

    const QVariantList &second = result.rows[1];
    QCOMPARE(second[2].toString(), QStringLiteral("');DROP TABLE emp;--"));
    // Bindings given an empty QVariant were stored as SQL NULL and read back as null variants.
    QVERIFY(second[5].isNull());
    QVERIFY(second[8].isNull());
    QCOMPARE(second[7].toBool(), false);

    // grade + 1 changes both rows, so the count is 2; a DELETE that matches nothing must report 0.
    const SqlResult updated = db.execute(QStringLiteral("UPDATE emp SET grade = grade + 1"));
    QCOMPARE(updated.rowsAffected, 2);
    const SqlResult none = db.execute(QStringLiteral("DELETE FROM emp WHERE id < 0"));
    QCOMPARE(none.rowsAffected, 0);
}

void TestOdbc::nullsAndMissingParameters()
{
    OdbcConnection db;
    connect(db);
    // A null QVariant bound as Integer reaches the server as NULL, so IS NULL is true.
    const SqlResult result = db.execute(QStringLiteral("SELECT CAST(:v AS integer) IS NULL"),
                                        {{"v", SqlValueType::Integer, QVariant()}});
    QCOMPARE(result.rows.at(0).at(0).toBool(), true);

    try {
        // :missing has no binding, so execute must throw a Parameter error whose message names it,
        // rather than run.
        db.execute(QStringLiteral("SELECT :missing"));
        QFAIL("a parameter without a value ran");
    } catch (const SqlError &e) {
        QCOMPARE(e.kind(), SqlError::Parameter);
        QVERIFY(e.message().contains(QStringLiteral("missing")));
    }
    // "abc" cannot be bound as an Integer, so execute throws instead of sending the text.
    QVERIFY_THROWS_EXCEPTION(SqlError, db.execute(QStringLiteral("SELECT :v"),
                                                  {{"v", SqlValueType::Integer, QStringLiteral("abc")}}));
}

void TestOdbc::transactions()
{
    OdbcConnection db;
    connect(db);
    // A second connection watches db from outside its transactions to test visibility.
    OdbcConnection other;
    connect(other);
    db.execute(QStringLiteral("CREATE TABLE tx (n integer)"));

    db.startTransaction();
    QVERIFY(db.inTransaction());
    db.execute(QStringLiteral("INSERT INTO tx VALUES (1)"));
    // The uncommitted insert of 1 is not yet visible to the other connection.
    QCOMPARE(other.execute(QStringLiteral("SELECT count(*) FROM tx")).rows[0][0].toInt(), 0);
    db.rollback();
    QVERIFY(!db.inTransaction());
    // After the rollback, db itself no longer sees row 1.
    QCOMPARE(db.execute(QStringLiteral("SELECT count(*) FROM tx")).rows[0][0].toInt(), 0);

    db.startTransaction();
    db.execute(QStringLiteral("INSERT INTO tx VALUES (2)"));
    db.commit();
    // After the commit, 2 is the only row, so rows[0][0] is that value.
    QCOMPARE(other.execute(QStringLiteral("SELECT n FROM tx")).rows[0][0].toInt(), 2);

    // Back in autocommit: a plain insert is seen by the other connection at once.
    db.execute(QStringLiteral("INSERT INTO tx VALUES (3)"));
    // Count 2 is the committed row 2 plus the autocommitted row 3; row 1 was rolled back.
    QCOMPARE(other.execute(QStringLiteral("SELECT count(*) FROM tx")).rows[0][0].toInt(), 2);
}

void TestOdbc::syntaxError()
{
    OdbcConnection db;
    connect(db);
    try {
        // The misspelled keyword makes the server report a syntax error, which must map to the
        // Syntax kind.
        db.execute(QStringLiteral("SELEC 1"));
        QFAIL("bad SQL ran");
    } catch (const SqlError &e) {
        QCOMPARE(e.kind(), SqlError::Syntax);
        QVERIFY2(e.message().contains(QStringLiteral("syntax error")), qPrintable(e.message()));
    }
}

void TestOdbc::failedLogin()
{
    OdbcConnection db;
    // Adding the port gives a distinctive wrong password, so the check below can show it is not
    // echoed in the error message.
    const QString wrong = QStringLiteral("wrongpw%1").arg(m_cluster.port());
    try {
        connect(db, wrong);
        QFAIL("a wrong password logged in");
    } catch (const SqlError &e) {
        QCOMPARE(e.kind(), SqlError::ConnectionFailed);
        QVERIFY2(e.message().contains(QStringLiteral("password authentication failed")),
                 qPrintable(e.message()));
        QVERIFY(!e.message().contains(wrong));
    }
    // A failed open leaves the connection closed.
    QVERIFY(!db.isOpen());
}

void TestOdbc::nothingListening_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QString>("message");

    // A port that was free a moment ago: bind it, note it, let it go.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();

    // FreeTDS takes the port after a comma in the server name, while the PostgreSQL row passes
    // Port as its own line; each driver reports the refused connection in its own words, given in
    // the third column.
    QTest::newRow("FreeTDS") << "MSSQL"
                             << QStringList{QStringLiteral("SERVER NAME=127.0.0.1,%1").arg(port),
                                            QStringLiteral("DATABASE NAME=VEZuviDiza"),
                                            QStringLiteral("USER NAME=dknkuxm"),
                                            QStringLiteral("LANGDRIVER=Paradox Taiwan 950")}
                             << "Unable to connect";
    QTest::newRow("PostgreSQL") << "PGSQL"
                                << QStringList{QStringLiteral("ODBC DRIVER=PostgreSQL Unicode"),
                                               QStringLiteral("SERVER NAME=127.0.0.1"),
                                               QStringLiteral("Port=%1").arg(port),
                                               QStringLiteral("CommLog=0")}
                                << "Connection refused";
}

void TestOdbc::nothingListening()
{
    QFETCH(QString, driver);
    QFETCH(QStringList, params);
    QFETCH(QString, message);
    // "brimtok" is a password that must not appear in any error text below.
    const OdbcLogin login = odbcLogin(driver, params, QStringLiteral("brimtok"));
    OdbcConnection db;
    QElapsedTimer timer;
    timer.start();
    try {
        db.open(login.connectionString, login.loginTimeoutSeconds, login.password);
        QFAIL("connected where nothing listens");
    } catch (const SqlError &e) {
        QCOMPARE(e.kind(), SqlError::ConnectionFailed);
        QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        QVERIFY(!e.message().contains(QStringLiteral("brimtok")));
    }
    // Not a hang: the login timeout bounds the attempt.
    QVERIFY2(timer.elapsed() < 30000, qPrintable(QString::number(timer.elapsed())));
}

void TestOdbc::queryThroughEngine()
{
    TDatabase db;
    db.SetDatabaseName(QStringLiteral("PGTEST"));
    db.SetDriverName(QStringLiteral("ODBC"));
    // The password is added as one more parameter line of the database object.
    db.SetParams(pgParams() << QStringLiteral("PASSWORD=%1").arg(m_cluster.password()));
    db.SetLoginPrompt(false);
    db.Open();
    // A database opened through the ODBC driver reports itself as SQL-based.
    QVERIFY(db.IsSQLBased());

    TQuery q;
    q.SetDatabaseName(QStringLiteral("PGTEST"));
    q.SetSQL({QStringLiteral("CREATE TABLE engine_t (id integer, name varchar(30), "
                             "amount numeric(19,4), stamp timestamp, flag boolean)")});
    q.ExecSQL();

    // After SetSQL, ParamByName finds the parameters parsed from the new text.
    q.SetSQL({QStringLiteral("INSERT INTO engine_t VALUES (:id, :name, :amount, :stamp, :flag)")});
    const QDateTime stamp(QDate(2024, 2, 29), QTime(23, 59, 58));
    q.ParamByName(QStringLiteral("id"))->SetAsInteger(7);
    q.ParamByName(QStringLiteral("name"))->SetAsString(QStringLiteral("人事薪資"));
    q.ParamByName(QStringLiteral("amount"))->SetAsCurrency(99.95);
    q.ParamByName(QStringLiteral("stamp"))->SetAsDateTime(stamp);
    q.ParamByName(QStringLiteral("flag"))->SetAsBoolean(true);
    q.ExecSQL();
    QCOMPARE(q.RowsAffected(), 1);

    // The second insert reuses the other parameter values with id 8 and is rolled back, so the
    // SELECT below finds only one row.
    db.StartTransaction();
    q.ParamByName(QStringLiteral("id"))->SetAsInteger(8);
    q.ExecSQL();
    db.Rollback();

    q.SetSQL({QStringLiteral("SELECT * FROM engine_t WHERE id >= :id")});
    q.ParamByName(QStringLiteral("id"))->SetAsInteger(0);
    q.Open();
    QCOMPARE(q.RecordCount(), 1);
    QCOMPARE(q.FieldByName(QStringLiteral("id"))->DataType(), ftInteger);
    QCOMPARE(q.FieldByName(QStringLiteral("name"))->DataType(), ftString);
    // The field size comes from varchar(30).
    QCOMPARE(q.FieldDefs().Find(QStringLiteral("name"))->Size(), 30);
    QCOMPARE(q.FieldByName(QStringLiteral("amount"))->DataType(), ftCurrency);
    QCOMPARE(q.FieldByName(QStringLiteral("stamp"))->DataType(), ftDateTime);
    QCOMPARE(q.FieldByName(QStringLiteral("flag"))->DataType(), ftBoolean);
    QCOMPARE(q.FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("人事薪資"));
    // numeric(19,4) arrives as ftCurrency, and 99.95 survives the round trip exactly.
    QCOMPARE(q.FieldByName(QStringLiteral("amount"))->AsFloat(), 99.95);
    QCOMPARE(q.FieldByName(QStringLiteral("stamp"))->Value().toDateTime(), stamp);
    QCOMPARE(q.FieldByName(QStringLiteral("flag"))->AsBoolean(), true);
    q.Close();

    q.SetSQL({QStringLiteral("SELEC nothing")});
    try {
        // Through the engine, the same syntax error arrives as EDBEngineError with code
        // errSqlError and keeps the server's message.
        q.Open();
        QFAIL("bad SQL ran");
    } catch (const EDBEngineError &e) {
        QCOMPARE(e.ErrorCode(), int(hv::db::errSqlError));
        QVERIFY2(e.Message().contains(QStringLiteral("syntax error")), qPrintable(e.Message()));
    }
}

void TestOdbc::failedLoginThroughEngine()
{
    // Through an alias of the "ODBC" driver, which names the ODBC driver it uses;
    // the password is the database object's own parameter.
    const QString wrong = QStringLiteral("not%1").arg(m_cluster.password());
    // The alias lines from pgParams carry no password; the database object supplies it through its
    // own parameters.
    Session().AddAlias(QStringLiteral("PGALIAS"), QStringLiteral("ODBC"), pgParams());
    TDatabase db;
    db.SetDatabaseName(QStringLiteral("PGWRONG"));
    db.SetAliasName(QStringLiteral("PGALIAS"));
    db.SetParams({QStringLiteral("PASSWORD=%1").arg(wrong)});
    db.SetLoginPrompt(false);
    try {
        db.Open();
        QFAIL("a wrong password logged in");
    } catch (const EDBEngineError &e) {
        QVERIFY2(e.Message().contains(QStringLiteral("password authentication failed")),
                 qPrintable(e.Message()));
        QVERIFY(!e.Message().contains(wrong));
    }
    // A failed open leaves the database disconnected, so the same object can be opened again.
    QVERIFY(!db.Connected());

    // SetParams replaces the wrong PASSWORD line, and the second Open uses the alias lines with
    // the right password.
    db.SetParams({QStringLiteral("PASSWORD=%1").arg(m_cluster.password())});
    db.Open();
    TQuery q;
    q.SetDatabaseName(QStringLiteral("PGWRONG"));
    q.SetSQL({QStringLiteral("SELECT current_user AS who")});
    q.Open();
    // current_user shows that the login used the alias's user name.
    QCOMPARE(q.FieldByName(QStringLiteral("who"))->AsString(), m_cluster.user());
    q.Close();
    db.Close();
    // The alias is removed so it does not carry over into later slots.
    Session().DeleteAlias(QStringLiteral("PGALIAS"));
}

void TestOdbc::mssqlAliasNothingListening()
{
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();

    // The alias as the link launcher makes it: no password among its lines.
    TSession &session = Session();
    session.AddAlias(QStringLiteral("HVLINK"), QStringLiteral("MSSQL"),
                     {QStringLiteral("SERVER NAME=127.0.0.1,%1").arg(port),
                      QStringLiteral("DATABASE NAME=VEZuviDiza"), QStringLiteral("USER NAME=dknkuxm"),
                      QStringLiteral("LANGDRIVER=Paradox Taiwan 950")});
    TDatabase db;
    db.SetAliasName(QStringLiteral("HVLINK"));
    db.SetDatabaseName(QStringLiteral("HVLINK"));
    db.SetLoginPrompt(false);
    // The password comes only from the database object's parameters, since the alias has none.
    db.SetParams({QStringLiteral("PASSWORD=brimtok")});
    QElapsedTimer timer;
    timer.start();
    try {
        db.Open();
        QFAIL("connected where nothing listens");
    } catch (const EDBEngineError &e) {
        QVERIFY2(e.Message().contains(QStringLiteral("Unable to connect")), qPrintable(e.Message()));
        QVERIFY(!e.Message().contains(QStringLiteral("brimtok")));
    }
    // The failed login must return within 30 seconds instead of hanging.
    QVERIFY(timer.elapsed() < 30000);
    session.DeleteAlias(QStringLiteral("HVLINK"));
}

QTEST_GUILESS_MAIN(TestOdbc)
#include "tst_odbc.moc"
