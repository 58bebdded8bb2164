// A query's rows come from its statement as the dataset reaches them: the first record
// is shown before the rest are fetched, and a unidirectional query keeps no rows behind
// it. A counting statement shows what is fetched and held; local SQL over a folder of
// Paradox tables shows the same with a real driver.

#include "platform/dbengine/DriverRegistry.h"
#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/TDatabase.h"
#include "platform/dbengine/TField.h"
#include "platform/dbengine/TQuery.h"
#include "platform/dbengine/TTable.h"
#include "platform/dbengine/memory/MemoryDriver.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// A value whose copies are counted: the rows a cursor holds are the live ones.
struct Tracked {
    // Each constructor raises this and the destructor lowers it, so it counts the Tracked values
    // alive right now. Assignment copies n without touching the count, since no object is made.
    // After a query closes it should be back at zero.
    static inline int alive = 0;
    int n = 0;
    Tracked() { ++alive; }
    explicit Tracked(int v) : n(v) { ++alive; }
    Tracked(const Tracked &o) : n(o.n) { ++alive; }
    Tracked &operator=(const Tracked &) = default;
    ~Tracked() { --alive; }
    bool operator==(const Tracked &o) const { return n == o.n; }
};

// Counts the rows handed out by every CountingStatement's fetch. A test resets it before opening a
// query to measure how far the cursor has read.
int g_fetched = 0;

// "SELECT n": n rows of (ID, PAYLOAD), counted as they are fetched.
class CountingStatement : public hv::db::Statement {
public:
    // The row count is the text after the first space, so "SELECT 100000" gives 100000 rows. Text
    // that is not a number gives toInt's 0, and so no rows at all.
    explicit CountingStatement(const QString &sql) : m_rows(sql.section(' ', 1).toInt()) {}
    QStringList paramNames() const override { return {}; }
    void bind(const QString &, const QVariant &, TFieldType) override {}
    // execute rewinds, so fetch numbers rows from 1 again on each run.
    void execute() override { m_next = 0; }
    bool hasResultSet() const override { return true; }
    TFieldDefs fieldDefs() const override
    {
        TFieldDefs defs;
        defs.Add("ID", ftInteger);
        defs.Add("PAYLOAD", ftBlob);
        return defs;
    }
    bool fetch(hv::db::Record &row) override
    {
        // Once m_rows rows have been returned, fetch reports the end without counting another row.
        if (m_next >= m_rows)
            return false;
        ++g_fetched;
        ++m_next;
        // Row k holds ID k and a Tracked(k) in PAYLOAD, so every row the cursor keeps holds one
        // live Tracked.
        row = {m_next, QVariant::fromValue(Tracked(m_next))};
        return true;
    }
    qint64 rowsAffected() const override { return -1; }

private:
    int m_rows;
    int m_next = 0;
};

class CountingConnection : public hv::db::MemoryConnection {
public:
    // The connection reports itself as SQL-based, and prepare gives each SQL text its own
    // CountingStatement.
    bool isSqlBased() const override { return true; }
    std::unique_ptr<hv::db::Statement> prepare(const QString &sql) override
    {
        return std::make_unique<CountingStatement>(sql);
    }
};

class CountingDriver : public hv::db::Driver {
public:
    // initTestCase names this driver in SetDriverName; it must match this string for the registry
    // to find the driver.
    QString name() const override { return QStringLiteral("COUNTINGSQL"); }
    std::unique_ptr<hv::db::Connection> connect(const hv::db::ConnectParams &) override
    {
        return std::make_unique<CountingConnection>();
    }
};

} // namespace

class TestQueryCursor : public QObject {
    Q_OBJECT

    std::unique_ptr<TDatabase> m_db;

    // Builds an unopened query against the COUNTED database opened in initTestCase. Its SQL asks
    // the counting statement for the given number of rows.
    std::unique_ptr<TQuery> query(int rows, bool uniDirectional)
    {
        auto q = std::make_unique<TQuery>();
        q->SetDatabaseName(QStringLiteral("COUNTED"));
        q->SetSQL({QStringLiteral("SELECT %1").arg(rows)});
        q->SetUniDirectional(uniDirectional);
        return q;
    }

private slots:
    void initTestCase()
    {
        // The driver is registered before Open, so the database can find COUNTINGSQL. m_db stays
        // open for the whole run, and every query naming COUNTED goes through it.
        hv::db::DriverRegistry::instance().registerDriver(std::make_shared<CountingDriver>());
        m_db = std::make_unique<TDatabase>();
        m_db->SetDatabaseName(QStringLiteral("COUNTED"));
        m_db->SetDriverName(QStringLiteral("COUNTINGSQL"));
        m_db->SetLoginPrompt(false);
        m_db->Open();
    }

    void firstRecordBeforeTheRest()
    {
        auto q = query(100000, false);
        g_fetched = 0;
        q->Open();
        QCOMPARE(q->FieldByName("ID")->AsInteger(), 1);
        // After Open, row 1 is shown after at most two fetches: the current row and perhaps one
        // looked ahead at.
        QVERIFY2(g_fetched <= 2, qPrintable(QString::number(g_fetched)));
        for (int i = 0; i < 10; ++i)
            q->Next();
        // Ten Next calls from ID 1 reach ID 11. The fetch count stays within one row ahead, at 12
        // or fewer.
        QCOMPARE(q->FieldByName("ID")->AsInteger(), 11);
        QVERIFY2(g_fetched <= 12, qPrintable(QString::number(g_fetched)));
        // Scrollable: back over the rows read, and on to the end when asked.
        q->Prior();
        QCOMPARE(q->FieldByName("ID")->AsInteger(), 10);
        // RecNo counts from 1 here: the record with ID 10 is record 10.
        QCOMPARE(q->RecNo(), 10);
        const TBookmark mark = q->GetBookmark();
        // On a scrollable query, RecordCount reads every remaining row, so g_fetched climbs to the
        // full 100000.
        QCOMPARE(q->RecordCount(), 100000);
        QCOMPARE(g_fetched, 100000);
        q->Last();
        QCOMPARE(q->FieldByName("ID")->AsInteger(), 100000);
        // The bookmark was taken before all rows were fetched, and it still finds ID 10
        // afterwards.
        q->GotoBookmark(mark);
        QCOMPARE(q->FieldByName("ID")->AsInteger(), 10);
        q->Close();
        // Closing releases every held row, so no Tracked copy is left.
        QCOMPARE(Tracked::alive, 0);
    }

    void uniDirectionalHoldsNoRowsBehind()
    {
        auto q = query(50000, true);
        q->Open();
        // mostAlive records the peak number of live Tracked values seen during the walk.
        int expected = 1, mostAlive = 0;
        while (!q->Eof()) {
            QCOMPARE(q->FieldByName("ID")->AsInteger(), expected++);
            mostAlive = std::max(mostAlive, Tracked::alive);
            q->Next();
        }
        // All 50000 rows were visited in order, leaving expected one past the last ID.
        QCOMPARE(expected, 50001);
        // The current row, the one looked ahead at and the dataset's copy of the record.
        QVERIFY2(mostAlive <= 4, qPrintable(QString::number(mostAlive)));
        q->Close();
        QCOMPARE(Tracked::alive, 0);
    }

    void uniDirectionalRefusesToGoBack_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("prior") << "prior";
        QTest::newRow("first after moving") << "first";
        QTest::newRow("record count") << "count";
        QTest::newRow("last") << "last";
    }
    void uniDirectionalRefusesToGoBack()
    {
        QFETCH(QString, operation);
        auto q = query(10, true);
        q->Open();
        // Two Next calls move off the first row, so even First has to go back.
        q->Next();
        q->Next();
        // Each data row tries one operation that this query refuses. The operation must throw an
        // EDatabaseError whose message names unidirectional, and must not return.
        try {
            if (operation == "prior")
                q->Prior();
            else if (operation == "first")
                q->First();
            else if (operation == "count")
                q->RecordCount();
            else
                q->Last();
            QFAIL("a unidirectional query went back");
        } catch (const EDatabaseError &e) {
            QVERIFY2(e.Message().contains(QLatin1String("unidirectional")), qPrintable(e.Message()));
        }
        // Switching an open query back to scrollable is refused as well.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, q->SetUniDirectional(false));
    }

    void execAndUnprepareCloseAnOpenQuery()
    {
        auto q = query(5, false);
        q->Open();
        // UnPrepare on an open query closes it. ExecSQL on a reopened query also leaves it
        // inactive.
        q->UnPrepare();
        QVERIFY(!q->Active());
        q->Open();
        q->ExecSQL();
        QVERIFY(!q->Active());
    }

    // The same with a real driver: local SQL over Paradox tables in a folder.
    void localSqlOverParadox()
    {
        QTemporaryDir dir;
        TDatabase db;
        db.SetDatabaseName(QStringLiteral("PXSQL"));
        db.SetDriverName(QStringLiteral("STANDARD"));
        // The PATH parameter points the STANDARD driver at the temporary folder, where the Paradox
        // tables are created.
        db.SetParams({QStringLiteral("PATH=%1").arg(dir.path())});
        db.SetLoginPrompt(false);
        db.Open();
        {
            TTable t;
            t.SetDatabaseName(QStringLiteral("PXSQL"));
            t.SetTableName(QStringLiteral("EMP"));
            // ID is required and is the primary, unique index key.
            t.FieldDefs().Add(QStringLiteral("ID"), ftInteger, 0, true);
            t.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
            t.IndexDefs().Add(QString(), QStringLiteral("ID"), ixPrimary | ixUnique);
            t.CreateTable();
            t.Open();
            db.StartTransaction();
            // Records are appended from ID 500 down to 1 inside one transaction, so ORDER BY has
            // to sort them rather than return them in file order. The names are not ASCII, which
            // tests that text comes back intact.
            for (int i = 500; i >= 1; --i)
                t.AppendRecord({i, QStringLiteral("員工%1").arg(i)});
            db.Commit();
        }
        for (const bool uni : {false, true}) {
            TQuery q;
            q.SetDatabaseName(QStringLiteral("PXSQL"));
            q.SetSQL({QStringLiteral("SELECT ID, NAME FROM EMP WHERE ID > :LOW ORDER BY ID")});
            // Binding LOW to 100 keeps IDs 101 to 500, which is 400 rows.
            q.ParamByName(QStringLiteral("LOW"))->SetAsInteger(100);
            q.SetUniDirectional(uni);
            q.Open();
            int expected = 101;
            for (; !q.Eof(); q.Next()) {
                QCOMPARE(q.FieldByName(QStringLiteral("ID"))->AsInteger(), expected);
                QCOMPARE(q.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("員工%1").arg(expected));
                ++expected;
            }
            QCOMPARE(expected, 501);
            // After reading to Eof, the unidirectional query refuses Prior, while the scrollable
            // one counts all 400 rows.
            if (uni)
                QVERIFY_THROWS_EXCEPTION(EDatabaseError, q.Prior());
            else
                QCOMPARE(q.RecordCount(), 400);
        }
    }
};

QTEST_GUILESS_MAIN(TestQueryCursor)
#include "tst_querycursor.moc"
