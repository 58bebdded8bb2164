// Sessions, databases and queries as the engine core sees them: passwords, named
// sessions, databases by alias or by driver and parameters, what reaches the driver,
// transactions, temporary databases, and query parameters bound rather than pasted.

#include "platform/dbengine/DriverRegistry.h"
#include "platform/dbengine/EngineConfig.h"
#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/memory/MemoryDriver.h"
#include "platform/dbengine/TDatabase.h"
#include "platform/dbengine/TParam.h"
#include "platform/dbengine/TQuery.h"
#include "platform/dbengine/TSession.h"
#include "platform/dbengine/TTable.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// A driver that writes down what it is given: the connection parameters, the statements
// and their bound values. Its tables are memory tables.
struct Recorded {
    // Parameters of the latest RecordingDriver::connect call, overwritten on each connect (even
    // one that then throws), so the tests read what the driver was last given.
    hv::db::ConnectParams params;
    // Text of the latest prepared statement; each RecordingStatement constructor overwrites it.
    QString sql;
    // Values bound to the latest statement, in bind order; cleared when a statement is
    // constructed, so earlier bindings are forgotten.
    QList<std::pair<QString, QVariant>> bound;
    // Transaction calls of every RecordingConnection, appended and never cleared here, so a test
    // clears it before checking the sequence.
    QStringList transactions;
};
// A single instance shared by the driver, connections, statements and every test slot; only the
// most recent statement is ever visible.
Recorded g_recorded;

class RecordingStatement : public hv::db::Statement {
public:
    // Constructing a statement records its SQL and drops the previous statement's bound values.
    explicit RecordingStatement(const QString &sql) : m_sql(sql) { g_recorded.sql = sql; g_recorded.bound.clear(); }
    // Uses the same sqlParamNames that sqlParameterNames checks, so the names a query asks for
    // follow those rows.
    QStringList paramNames() const override { return hv::db::sqlParamNames(m_sql); }
    void bind(const QString &name, const QVariant &value, TFieldType) override
    {
        // Appends in call order and keeps duplicates; the field type is ignored.
        g_recorded.bound.append({name, value});
    }
    // Resets the row cursor so that fetch replays the bound values from the first one.
    void execute() override { m_row = 0; }
    // Only text starting with SELECT (after trimming, any case) yields rows; the INSERT in
    // queryBindsParameters therefore reports rows affected instead.
    bool hasResultSet() const override { return m_sql.trimmed().startsWith("SELECT", Qt::CaseInsensitive); }
    TFieldDefs fieldDefs() const override
    {
        // The columns are fixed, whatever the SQL: NAME as a string of 10 and N as an integer.
        TFieldDefs defs;
        defs.Add("NAME", ftString, 10);
        defs.Add("N", ftInteger);
        return defs;
    }
    bool fetch(hv::db::Record &row) override
    {
        // Yields one row per bound value, read from the shared list rather than a copy. With
        // "HOST" and a typed null bound, it yields two rows, the first with NAME "HOST" and N 0.
        if (m_row >= g_recorded.bound.size())
            return false;
        row = {g_recorded.bound.at(m_row).second.toString(), m_row};
        ++m_row;
        return true;
    }
    // -1 for a result set; otherwise a fixed 3, which queryBindsParameters compares against
    // RowsAffected.
    qint64 rowsAffected() const override { return hasResultSet() ? -1 : 3; }

private:
    QString m_sql;
    int m_row = 0;
};

// Inherits from the memory connection so tables opened through a RECORDING database behave as
// memory tables, while statements and transactions are recorded.
class RecordingConnection : public hv::db::MemoryConnection {
public:
    RecordingConnection() : MemoryConnection(QStringLiteral("recording")) {}
    // Makes TDatabase::IsSQLBased true for databases on this driver.
    bool isSqlBased() const override { return true; }
    // These only log; whether a transaction is open is tracked by TDatabase, as the exceptions in
    // transactionsAndDataSets show.
    void startTransaction(TTransIsolation) override { g_recorded.transactions << "start"; }
    void commit() override { g_recorded.transactions << "commit"; }
    void rollback() override { g_recorded.transactions << "rollback"; }
    std::unique_ptr<hv::db::Statement> prepare(const QString &sql) override
    {
        // Each prepare yields a new statement, which resets the recorded SQL and bound values.
        return std::make_unique<RecordingStatement>(sql);
    }
};

class RecordingDriver : public hv::db::Driver {
public:
    QString name() const override { return QStringLiteral("RECORDING"); }
    std::unique_ptr<hv::db::Connection> connect(const hv::db::ConnectParams &params) override
    {
        // Recorded before the password check, so a refused open still leaves its parameters
        // behind.
        g_recorded.params = params;
        // A PASSWORD of exactly "wrong" is refused with errInvalidPassword; any other value, or
        // none, connects.
        if (params.params.value("PASSWORD") == "wrong")
            throw EDBEngineError(hv::db::errInvalidPassword);
        return std::make_unique<RecordingConnection>();
    }
};

} // namespace

class TestDatabase : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Config file kept in the temporary directory and handed to the default session, which every
    // slot shares.
    hv::db::EngineConfig *m_config = nullptr;

private slots:
    void initTestCase()
    {
        // The driver must be registered before any database names RECORDING as its driver.
        hv::db::DriverRegistry::instance().registerDriver(std::make_shared<RecordingDriver>());
        m_config = new hv::db::EngineConfig(m_dir.filePath("engine.ini"));
        // Every slot uses this one default session, so each slot removes the aliases and passwords
        // it adds.
        Session().SetConfig(m_config);
    }

    void passwordsInOrder()
    {
        TSession &s = Session();
        // "old" is added and then everything is removed, so the list starts empty whatever came
        // before.
        s.AddPassword("old");
        s.RemoveAllPasswords();
        s.AddPassword("PeRuMiTo");
        s.AddPassword("QRT73918024");
        s.AddPassword("PeRuMiTo");
        // Passwords keep their insertion order, and duplicates are kept.
        QCOMPARE(s.Passwords(), (QStringList{"PeRuMiTo", "QRT73918024", "PeRuMiTo"}));
        s.RemovePassword("QRT73918024");
        QCOMPARE(s.Passwords(), (QStringList{"PeRuMiTo", "PeRuMiTo"}));

        // A driver that finds no fitting password asks the session's event.
        const auto ctx = s.Context();
        // With no OnPassword handler the request fails at once.
        QVERIFY(!ctx.passwordNeeded()); // no event: give up
        // The handler adds a password and asks for a retry. The context taken earlier still sees
        // the new password, so it reads the session's list rather than a copy.
        s.OnPassword = [&](QObject *sender, bool &retry) {
            QCOMPARE(sender, static_cast<QObject *>(&s));
            s.AddPassword("asked");
            retry = true;
        };
        QVERIFY(ctx.passwordNeeded());
        QCOMPARE(ctx.passwords().last(), QString("asked"));
        // The handler and passwords are cleared because later slots share the session.
        s.OnPassword = nullptr;
        s.RemoveAllPasswords();
    }

    void namedSessions()
    {
        // An empty name and "default" both find the default session, whose own name is "Default".
        QCOMPARE(Sessions().FindSession(""), &Session());
        QCOMPARE(Sessions().FindSession("default"), &Session());
        QCOMPARE(Session().SessionName(), QString("Default"));
        QVERIFY(!Sessions().FindSession("FromSession"));
        TSession *from = Sessions().OpenSession("FromSession");
        // Session names match regardless of case, and opening an existing name returns the same
        // session.
        QCOMPARE(Sessions().FindSession("fromsession"), from);
        QCOMPARE(Sessions().OpenSession("FromSession"), from);
        TSession other;
        // Renaming another session to a taken name in other case is refused.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, other.SetSessionName("FROMSESSION"));
        from->SetPrivateDir(m_dir.path());
        QCOMPARE(from->PrivateDir(), m_dir.path());
        // A session with no private directory set still reports one that exists.
        QVERIFY(QFileInfo(other.PrivateDir()).isDir());
        QVERIFY(!Session().NetUserName().isEmpty());
        // The user name is non-empty and at most 14 characters.
        QVERIFY(Session().NetUserName().size() <= 14);
        // Deleting the session removes it from the list, as the following lookup shows.
        delete from;
        QVERIFY(!Sessions().FindSession("FromSession"));
    }

    void databaseByAliasWithOwnParameters()
    {
        // The alias carries the driver and server parameters; the database adds the password.
        Session().AddAlias("PAYSQL", "RECORDING", {"SERVER NAME=HQ", "USER NAME=dknkuxm"});
        TDatabase db;
        db.SetDatabaseName("PAYSQL");
        db.SetAliasName("PAYSQL");
        db.SetLoginPrompt(false);
        db.SetParams({"PASSWORD=secret"});
        bool asked = false;
        db.OnLogin = [&](TDatabase *, QStringList &) { asked = true; };
        db.Open();
        // With the login prompt off, OnLogin is not called.
        QVERIFY(!asked);
        QVERIFY(db.Connected());
        QCOMPARE(g_recorded.params.driverName, QString("RECORDING"));
        QCOMPARE(g_recorded.params.databaseName, QString("PAYSQL"));
        // The lower-case key still finds the alias's SERVER NAME, and the database's PASSWORD is
        // merged in.
        QCOMPARE(g_recorded.params.params.value("server name"), QString("HQ"));
        QCOMPARE(g_recorded.params.params.value("PASSWORD"), QString("secret"));
        QCOMPARE(g_recorded.params.session.sessionName, QString("Default"));
        QVERIFY(db.IsSQLBased());
        // An open database is registered in its session under its name, found regardless of case.
        QCOMPARE(Session().FindDatabase("paysql"), &db);
        // The password stays the database's: the alias never holds it.
        QStringList aliasParams;
        Session().GetAliasParams("PAYSQL", aliasParams);
        QVERIFY(!aliasParams.join(' ').contains("PASSWORD"));
        // The alias cannot be changed while the database is connected.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, db.SetAliasName("OTHER"));
        db.Close();

        // With the login prompt on, the login event may supply the password.
        db.SetParams({});
        db.SetLoginPrompt(true);
        db.OnLogin = [&](TDatabase *, QStringList &params) {
            asked = true;
            params << "PASSWORD=wrong";
        };
        QVERIFY_THROWS_EXCEPTION(EDBEngineError, db.Open());
        QVERIFY(asked);
        QVERIFY(!db.Connected());
        // Removed because the alias would otherwise stay in the shared session.
        Session().DeleteAlias("PAYSQL");
    }

    void unknownAliasOrDriver()
    {
        TDatabase db;
        db.SetDatabaseName("NOWHERE");
        db.SetAliasName("NOWHERE");
        try {
            db.Open();
            QFAIL("opened an unknown alias");
        } catch (const EDBEngineError &e) {
            // An alias unknown to the session fails with errUnknownDatabase as the first error.
            QCOMPARE(e.Errors(0).ErrorCode(), int(hv::db::errUnknownDatabase));
        }
        db.SetDriverName("NO SUCH DRIVER");
        // A driver name not in the registry also fails to open.
        QVERIFY_THROWS_EXCEPTION(EDBEngineError, db.Open());
        TDatabase twin;
        // The unopened db still holds the name NOWHERE in the session, so a second database cannot
        // take it in any case.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, twin.SetDatabaseName("nowhere"));
    }

    void transactionsAndDataSets()
    {
        TDatabase db;
        db.SetDatabaseName("RECDB");
        db.SetDriverName("RECORDING");
        g_recorded.transactions.clear();
        // Before StartTransaction the database is not connected.
        QVERIFY(!db.InTransaction());
        // StartTransaction connects an unopened database first.
        db.StartTransaction();
        QVERIFY(db.Connected());
        QVERIFY(db.InTransaction());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, db.StartTransaction());
        db.Commit();
        QVERIFY(!db.InTransaction());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, db.Commit());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, db.Rollback());
        db.StartTransaction();
        db.Rollback();
        db.StartTransaction();
        db.Close(); // closing rolls back what is open
        // The second rollback comes from Close, which ends the transaction left open.
        QCOMPARE(g_recorded.transactions, (QStringList{"start", "commit", "start", "rollback", "start", "rollback"}));

        TTable t;
        // The table names the existing RECDB, so it opens through db and its memory connection.
        t.SetDatabaseName("RECDB");
        t.SetTableName("ITEMS");
        t.FieldDefs().Add("N", ftInteger);
        t.CreateTable();
        t.Open();
        // An open table is counted among the database's datasets.
        QCOMPARE(db.DataSetCount(), 1);
        QCOMPARE(db.DataSets(0), static_cast<TDataSet *>(&t));
        QCOMPARE(t.Database(), &db);
        // Closing the database closes its tables and empties its dataset list.
        db.Close();
        QVERIFY(!t.Active());
        QCOMPARE(db.DataSetCount(), 0);
    }

    void temporaryDatabaseForAnAlias()
    {
        // No TDatabase is named MEMTEMP; the table names the alias directly.
        Session().AddAlias("MEMTEMP", "MEMORY", {"PATH=temp"});
        const int before = Session().DatabaseCount();
        TTable t;
        t.SetDatabaseName("MEMTEMP");
        t.SetTableName("T");
        t.FieldDefs().Add("N", ftInteger);
        t.CreateTable();
        QVERIFY(t.Exists());
        t.Open();
        // Opening the table made the session create one database for the alias.
        QCOMPARE(Session().DatabaseCount(), before + 1);
        TDatabase *db = Session().FindDatabase("MEMTEMP");
        // That database is found under the alias name and is marked temporary.
        QVERIFY(db && db->Temporary());
        QCOMPARE(t.Database(), db);
        QStringList names;
        // The listing is made through the alias and shows the one table created.
        Session().GetTableNames("MEMTEMP", "*", false, false, names);
        QCOMPARE(names, QStringList{"T"});
        t.Close();
        t.DeleteTable();
        QVERIFY(!t.Exists());
        // Only the alias is removed here; the test does not check whether the temporary database
        // is freed.
        Session().DeleteAlias("MEMTEMP");
    }

    void sqlParameterNames_data()
    {
        // Each row gives SQL text and the parameter names expected, in order and with repeats.
        // Colons inside quotes or comments, a doubled colon, and a colon followed by a space or
        // nothing start no parameter.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("plain") << "INSERT INTO ACTIONLOG(ACT_DATE, UID) VALUES (:pACT_DATE, :pUID)"
                               << QStringList{"pACT_DATE", "pUID"};
        QTest::newRow("repeated") << "SELECT * FROM T WHERE A=:x OR B=:x" << QStringList{"x", "x"};
        QTest::newRow("quoted text") << "SELECT ':no' FROM T WHERE A = 'it''s :no' AND B=:yes" << QStringList{"yes"};
        QTest::newRow("double quoted") << "SELECT \"a:b\" FROM T WHERE C=:c" << QStringList{"c"};
        QTest::newRow("comments") << "SELECT 1 -- :no\nFROM T /* :no */ WHERE D=:d" << QStringList{"d"};
        QTest::newRow("cast") << "SELECT a::text FROM T WHERE E=:e" << QStringList{"e"};
        // A quoted name may hold spaces; the name is returned without its quotes.
        QTest::newRow("quoted name") << "SELECT * FROM T WHERE F=:\"my param\"" << QStringList{"my param"};
        QTest::newRow("lone colon") << "SELECT ': ' , : FROM T" << QStringList{};
    }
    void sqlParameterNames()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, names);
        QCOMPARE(hv::db::sqlParamNames(sql), names);
    }

    void queryBindsParameters()
    {
        TDatabase db;
        db.SetDatabaseName("QDB");
        db.SetDriverName("RECORDING");
        TQuery q;
        q.SetDatabaseName("QDB");
        // The two lines are joined with a newline, as the recorded SQL shows.
        q.SetSQL({"INSERT INTO ACTIONLOG (MNAME, ACTIONS) VALUES ", "(:pMNAME, :pACTIONS)"});
        QCOMPARE(q.ParamCount(), 2);
        QCOMPARE(q.Params().Items(0)->Name(), QString("pMNAME"));
        // Executing with parameters that have no value or type is refused.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.ExecSQL()); // no values yet
        const QString hostile = "x'); DROP TABLE ACTIONLOG; --";
        q.ParamByName("pMNAME")->SetAsString("HOST");
        // The text is bound as a value, so it reaches the driver unchanged while the SQL text
        // keeps its placeholders.
        q.ParamByName("pACTIONS")->SetAsString(hostile);
        q.ExecSQL();
        QCOMPARE(q.RowsAffected(), 3);
        QCOMPARE(g_recorded.sql, QString("INSERT INTO ACTIONLOG (MNAME, ACTIONS) VALUES \n(:pMNAME, :pACTIONS)"));
        QCOMPARE(g_recorded.bound.size(), 2);
        QCOMPARE(g_recorded.bound.at(1).second.toString(), hostile);
        // An unknown parameter name throws rather than returning null.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.ParamByName("nope"));

        // New SQL keeps the values of parameters that stay; a null with a type is a value.
        q.SetSQL({"SELECT NAME FROM X WHERE A=:pMNAME AND B=:pNEW"});
        QCOMPARE(q.ParamByName("pMNAME")->AsString(), QString("HOST"));
        // Giving pNEW a type without a value is enough for Open to accept it as a typed null.
        q.ParamByName("pNEW")->SetDataType(ftInteger);
        q.Open();
        // Two rows, because RecordingStatement returns one row per bound value and two values were
        // bound.
        QCOMPARE(q.RecordCount(), 2);
        QCOMPARE(q.FieldByName("NAME")->AsString(), QString("HOST"));
        QVERIFY(!q.CanModify());
        // A query's result cannot be modified, so Edit is refused.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.Edit());
        // Closing the database closes the query and unprepares it.
        db.Close(); // closes and unprepares the query
        QVERIFY(!q.Active());
        QVERIFY(!q.Prepared());
    }
};

// Runs the slots without a GUI application.
QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
