/*
 * Tests two functions that need no server: parseSqlParameters, which replaces each :name marker
 * with ? and lists the names in order, and odbcLogin, which turns engine parameter lines and a
 * password into an ODBC connection string, login timeout and password. The parser cases check that
 * markers inside literals, quoted identifiers, comments and :: casts stay as they are. The login
 * cases check the FreeTDS mapping for MSSQL, the bracing of values with special characters, and
 * that other drivers need an ODBC DRIVER line.
 */
#include "platform/dbengine/sql/OdbcConnectionString.h"
#include "platform/dbengine/sql/SqlError.h"
#include "platform/dbengine/sql/SqlParameterParser.h"

#include <QTest>

using namespace hv::sql;

class TestSqlParameters : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void mssqlAlias();
    void valuesCannotAddKeys_data();
    void valuesCannotAddKeys();
    void otherDriverNeedsOdbcDriver();
};

void TestSqlParameters::parse_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("plain") << "SELECT * FROM EMP WHERE ID = :pID"
                           << "SELECT * FROM EMP WHERE ID = ?" << QStringList{"pID"};
    // Each occurrence gets its own ?, so a name repeats in names as often as it appears in the
    // text.
    QTest::newRow("repeated") << "SELECT :a, :b, :a" << "SELECT ?, ?, ?"
                              << QStringList{"a", "b", "a"};
    // Colons inside single-quoted literals are left alone, and a doubled '' keeps the literal
    // open.
    QTest::newRow("in literal") << "SELECT ':x', 'it''s :y', :z" << "SELECT ':x', 'it''s :y', ?"
                                << QStringList{"z"};
    // In an E'' string the backslash escapes the quote, so \' does not end the literal and :no
    // stays text.
    QTest::newRow("escaped literal") << "SELECT E'\\' :no', :yes" << "SELECT E'\\' :no', ?"
                                     << QStringList{"yes"};
    // Double-quoted and bracketed identifiers are skipped like literals.
    QTest::newRow("quoted identifier") << "SELECT \"a:b\", [c:d] FROM t WHERE x=:v"
                                       << "SELECT \"a:b\", [c:d] FROM t WHERE x=?"
                                       << QStringList{"v"};
    QTest::newRow("line comment") << "SELECT 1 -- :no\n, :yes" << "SELECT 1 -- :no\n, ?"
                                  << QStringList{"yes"};
    QTest::newRow("block comment") << "SELECT /* :no */ :yes" << "SELECT /* :no */ ?"
                                   << QStringList{"yes"};
    // The :: cast after :v is not read as a second parameter.
    QTest::newRow("cast") << "SELECT :v::integer" << "SELECT ?::integer" << QStringList{"v"};
    QTest::newRow("time literal") << "SELECT '12:30'" << "SELECT '12:30'" << QStringList{};
    QTest::newRow("chinese name") << "SELECT :姓名" << "SELECT ?" << QStringList{"姓名"};
    // An unclosed literal runs to the end of the text, so nothing after it is treated as a
    // parameter.
    QTest::newRow("unterminated") << "SELECT 'abc :x" << "SELECT 'abc :x" << QStringList{};
}

void TestSqlParameters::parse()
{
    QFETCH(QString, sql);
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    const ParameterizedSql parsed = parseSqlParameters(sql);
    QCOMPARE(parsed.text, text);
    QCOMPARE(parsed.names, names);
}

void TestSqlParameters::mssqlAlias()
{
    const OdbcLogin login = odbcLogin(QStringLiteral("MSSQL"),
                                      {QStringLiteral("SERVER NAME=HRSERVER"),
                                       QStringLiteral("DATABASE NAME=VEZuviDiza"),
                                       QStringLiteral("USER NAME=dknkuxm"),
                                       QStringLiteral("LANGDRIVER=Paradox Taiwan 950")},
                                      QStringLiteral("secret"));
    // The parameter lines become the keys Driver, Server, Database, UID, PWD and ClientCharset in
    // that order; the LANGDRIVER line becomes ClientCharset=CP950, and the timeout defaults to 5
    // seconds.
    QCOMPARE(login.connectionString,
             QStringLiteral("Driver=FreeTDS;Server=HRSERVER;Database=VEZuviDiza;UID=dknkuxm;"
                            "PWD=secret;ClientCharset=CP950;"));
    QCOMPARE(login.password, QStringLiteral("secret"));
    QCOMPARE(login.loginTimeoutSeconds, 5);

    // The "host,port" server name is split into Server and Port, LOGIN TIMEOUT sets the timeout,
    // and with no password no PWD item is written.
    const OdbcLogin withPort = odbcLogin(QStringLiteral("MSSQL"),
                                         {QStringLiteral("SERVER NAME=127.0.0.1,1499"),
                                          QStringLiteral("LOGIN TIMEOUT=2")});
    QCOMPARE(withPort.connectionString, QStringLiteral("Driver=FreeTDS;Server=127.0.0.1;Port=1499;"));
    QCOMPARE(withPort.loginTimeoutSeconds, 2);
}

void TestSqlParameters::valuesCannotAddKeys_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("item");
    // Values with ; or } or blank edges are wrapped in braces with each } doubled, for example
    // x}y;z becomes {x}}y;z}, so a value cannot end its item early and add a key.
    QTest::newRow("semicolon") << "a;Driver=Evil" << "PWD={a;Driver=Evil};";
    QTest::newRow("brace") << "x}y;z" << "PWD={x}}y;z};";
    QTest::newRow("blank edge") << " pw " << "PWD={ pw };";
}

void TestSqlParameters::valuesCannotAddKeys()
{
    QFETCH(QString, password);
    QFETCH(QString, item);
    const OdbcLogin login = odbcLogin(QStringLiteral("MSSQL"),
                                      {QStringLiteral("SERVER NAME=h;Driver=Other")}, password);
    QVERIFY2(login.connectionString.contains(item), qPrintable(login.connectionString));
    // The server value is braced the same way, and Driver=FreeTDS stays the first item.
    QVERIFY(login.connectionString.contains(QStringLiteral("Server={h;Driver=Other};")));
    QVERIFY(login.connectionString.startsWith(QStringLiteral("Driver=FreeTDS;")));
}

void TestSqlParameters::otherDriverNeedsOdbcDriver()
{
    // A driver other than MSSQL with no ODBC DRIVER line throws a SqlError.
    QVERIFY_THROWS_EXCEPTION(SqlError, odbcLogin(QStringLiteral("PGSQL"), {}));
    const OdbcLogin login = odbcLogin(QStringLiteral("PGSQL"),
                                      {QStringLiteral("ODBC DRIVER=PostgreSQL Unicode"),
                                       QStringLiteral("SERVER NAME=127.0.0.1"),
                                       QStringLiteral("Port=5433"),
                                       QStringLiteral("Driver=Sneaky"),
                                       QStringLiteral("DATABASE NAME=postgres")});
    // The ODBC DRIVER line becomes Driver, the stray Driver=Sneaky line is dropped, and Port is
    // written after Database even though it was given before it.
    QCOMPARE(login.connectionString,
             QStringLiteral("Driver=PostgreSQL Unicode;Server=127.0.0.1;Database=postgres;Port=5433;"));
}

QTEST_GUILESS_MAIN(TestSqlParameters)
#include "tst_sqlparameters.moc"
