// The grid model over a Paradox table against QSqlQueryModel over the same rows in a
// native SQLite table, in one process on one machine:
//   first paint: open the table (the query), make the model and a 900 x 600 QTableView,
//     show it and paint it once;
//   scroll through: every cell of every row read as a view scrolling from the first to
//     the last row reads it (fetchMore as the view does at the bottom);
//   filtered scroll through: the same over the records of one department (a filter
//     handler here, WHERE there).
// 100,000 records of ID, NAME (Chinese text), DEPT, SALARY. Each figure is the median of
// five runs; the ratios (model / QSqlQueryModel, below 1: the model is faster) are
// printed at the end. Run with bench/dbengine/run.sh (Release build, offscreen).
//
// --runs N takes the median of N runs instead of 5; --cpu measures the thread's processor
// time instead of the time passed (a fairer comparison while other work shares the
// machine).
// --breakdown also prints where the first paint's time goes, step by step (medians):
// the database, the table's open (or the query), the model, the view's show and paint.
// --repeat PHASE N runs one phase (paint, scroll, filtered) N times and nothing else, for
// a profiler.

#include "platform/dbengine/TDataSetModel.h"
#include "platform/dbengine/TDatabase.h"
#include "platform/dbengine/TField.h"
#include "platform/dbengine/TTable.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kRecords = 100000;
constexpr int kDept = 3;

QString nameOf(int id)
{
    return QStringLiteral("員工%1").arg(id, 6, 10, QLatin1Char('0'));
}

void fail(const QString &what)
{
    std::fprintf(stderr, "%s\n", qPrintable(what));
    std::exit(1);
}

void makeParadox(const QString &dir)
{
    TDatabase db;
    db.SetDatabaseName(QStringLiteral("BENCHSETUP"));
    db.SetDriverName(QStringLiteral("STANDARD"));
    db.SetParams({QStringLiteral("PATH=%1").arg(dir)});
    db.SetLoginPrompt(false);
    TTable t;
    t.SetDatabaseName(QStringLiteral("BENCHSETUP"));
    t.SetTableName(QStringLiteral("EMP"));
    t.FieldDefs().Add(QStringLiteral("ID"), ftInteger, 0, true);
    t.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
    t.FieldDefs().Add(QStringLiteral("DEPT"), ftSmallint);
    t.FieldDefs().Add(QStringLiteral("SALARY"), ftCurrency);
    t.IndexDefs().Add(QString(), QStringLiteral("ID"), ixPrimary | ixUnique);
    t.CreateTable();
    t.Open();
    t.DisableControls();
    db.StartTransaction();
    for (int id = 1; id <= kRecords; ++id)
        t.AppendRecord({id, nameOf(id), id % 10, 30000 + id % 5000});
    db.Commit();
}

void makeSqlite(const QString &file)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("setup"));
    db.setDatabaseName(file);
    if (!db.open())
        fail(db.lastError().text());
    QSqlQuery q(db);
    q.exec(QStringLiteral("CREATE TABLE EMP (ID INTEGER PRIMARY KEY, NAME TEXT, DEPT INTEGER, SALARY REAL)"));
    db.transaction();
    q.prepare(QStringLiteral("INSERT INTO EMP VALUES (?, ?, ?, ?)"));
    for (int id = 1; id <= kRecords; ++id) {
        q.addBindValue(id);
        q.addBindValue(nameOf(id));
        q.addBindValue(id % 10);
        q.addBindValue(double(30000 + id % 5000));
        if (!q.exec())
            fail(q.lastError().text());
    }
    db.commit();
}

// A view shown and painted once.
void firstPaint(QAbstractItemModel *model)
{
    QTableView view;
    view.resize(900, 600);
    view.setModel(model);
    view.show();
    view.grab();
}

// Every cell of every row, fetching more at the bottom as a view does; the rows seen.
int scrollThrough(QAbstractItemModel *model)
{
    qint64 chars = 0;
    const int columns = model->columnCount();
    int row = 0;
    for (; row < model->rowCount(); ++row) {
        if (row == model->rowCount() - 1 && model->canFetchMore({}))
            model->fetchMore({});
        for (int c = 0; c < columns; ++c)
            chars += model->index(row, c).data().toString().size();
    }
    if (chars == 0)
        fail(QStringLiteral("nothing was shown"));
    return row;
}

// The steps of a first paint, in seconds.
struct Steps {
    double database = 0, open = 0, model = 0, view = 0;
};

double seconds(const std::function<void()> &work);

struct Engine {
    std::unique_ptr<TDatabase> db;
    std::unique_ptr<TTable> table;
    std::unique_ptr<TDataSetModel> model;

    explicit Engine(const QString &dir, bool filtered, Steps *steps = nullptr)
    {
        Steps ignored;
        Steps &s = steps ? *steps : ignored;
        s.database = seconds([&] {
            db = std::make_unique<TDatabase>();
            db->SetDatabaseName(QStringLiteral("BENCH"));
            db->SetDriverName(QStringLiteral("STANDARD"));
            db->SetParams({QStringLiteral("PATH=%1").arg(dir)});
            db->SetLoginPrompt(false);
            db->Open();
        });
        table = std::make_unique<TTable>();
        table->SetDatabaseName(QStringLiteral("BENCH"));
        table->SetTableName(QStringLiteral("EMP"));
        if (filtered) {
            table->SetOnFilterRecord([](TDataSet *ds, bool &accept) {
                accept = ds->Fields(2)->AsInteger() == kDept;
            });
            table->SetFiltered(true);
        }
        s.open = seconds([&] { table->Open(); });
        s.model = seconds([&] {
            model = std::make_unique<TDataSetModel>();
            model->SetDataSet(table.get());
        });
    }
};

struct Peer {
    QSqlDatabase db;
    std::unique_ptr<QSqlQueryModel> model;

    Peer(const QString &file, bool filtered, Steps *steps = nullptr)
    {
        Steps ignored;
        Steps &s = steps ? *steps : ignored;
        s.database = seconds([&] {
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peer"));
            db.setDatabaseName(file);
            if (!db.open())
                fail(db.lastError().text());
        });
        s.open = seconds([&] {
            model = std::make_unique<QSqlQueryModel>();
            const QString where = filtered ? QStringLiteral(" WHERE DEPT = %1").arg(kDept) : QString();
            model->setQuery(QStringLiteral("SELECT ID, NAME, DEPT, SALARY FROM EMP%1 ORDER BY ID").arg(where), db);
            if (model->lastError().isValid())
                fail(model->lastError().text());
        });
    }
    ~Peer()
    {
        model.reset();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("peer"));
    }
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

bool g_cpuTime = false;

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double seconds(const std::function<void()> &work)
{
    if (g_cpuTime) {
        const double start = threadCpuSeconds();
        work();
        return threadCpuSeconds() - start;
    }
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

void printBreakdown(const char *who, const std::vector<Steps> &runs)
{
    auto med = [&](double Steps::*step) {
        std::vector<double> v;
        for (const Steps &s : runs)
            v.push_back(s.*step);
        return median(v) * 1e3;
    };
    std::printf("  %-15s database %6.2f ms   open %6.2f ms   model %6.2f ms   view %6.2f ms\n", who,
                med(&Steps::database), med(&Steps::open), med(&Steps::model), med(&Steps::view));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                     : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool breakdown = args.contains(QStringLiteral("--breakdown"));
    g_cpuTime = args.contains(QStringLiteral("--cpu"));
    int runs = 5;
    if (const qsizetype at = args.indexOf(QStringLiteral("--runs")); at >= 0 && at + 1 < args.size())
        runs = std::max(1, args.at(at + 1).toInt());
    QString repeatPhase;
    int repeatCount = 0;
    if (const qsizetype at = args.indexOf(QStringLiteral("--repeat")); at >= 0) {
        if (at + 2 >= args.size())
            fail(QStringLiteral("usage: --repeat paint|scroll|filtered N"));
        repeatPhase = args.at(at + 1);
        repeatCount = args.at(at + 2).toInt();
    }
    QTemporaryDir dir;
    makeParadox(dir.path());
    const QString sqliteFile = dir.filePath(QStringLiteral("peer.sqlite"));
    makeSqlite(sqliteFile);

    if (!repeatPhase.isEmpty()) {
        for (int i = 0; i < repeatCount; ++i) {
            if (repeatPhase == QLatin1String("paint")) {
                Engine e(dir.path(), false);
                firstPaint(e.model.get());
            } else if (repeatPhase == QLatin1String("scroll") || repeatPhase == QLatin1String("filtered")) {
                Engine e(dir.path(), repeatPhase == QLatin1String("filtered"));
                scrollThrough(e.model.get());
            } else {
                fail(QStringLiteral("unknown phase %1").arg(repeatPhase));
            }
        }
        return 0;
    }

    struct Figure {
        const char *what;
        std::vector<double> engine, peer;
    };
    Figure paint{"first paint", {}, {}}, scroll{"scroll through", {}, {}},
        filtered{"filtered scroll through", {}, {}};
    std::vector<Steps> engineSteps, peerSteps;
    int engineRows = 0, peerRows = 0;
    for (int run = 0; run < runs; ++run) {
        paint.engine.push_back(seconds([&] {
            Steps steps;
            Engine e(dir.path(), false, &steps);
            steps.view = seconds([&] { firstPaint(e.model.get()); });
            engineSteps.push_back(steps);
        }));
        paint.peer.push_back(seconds([&] {
            Steps steps;
            Peer p(sqliteFile, false, &steps);
            steps.view = seconds([&] { firstPaint(p.model.get()); });
            peerSteps.push_back(steps);
        }));
        {
            Engine e(dir.path(), false);
            scroll.engine.push_back(seconds([&] { engineRows = scrollThrough(e.model.get()); }));
        }
        {
            Peer p(sqliteFile, false);
            scroll.peer.push_back(seconds([&] { peerRows = scrollThrough(p.model.get()); }));
        }
        if (engineRows != kRecords || peerRows != kRecords)
            fail(QStringLiteral("rows shown: %1 and %2").arg(engineRows).arg(peerRows));
        {
            Engine e(dir.path(), true);
            filtered.engine.push_back(seconds([&] { engineRows = scrollThrough(e.model.get()); }));
        }
        {
            Peer p(sqliteFile, true);
            filtered.peer.push_back(seconds([&] { peerRows = scrollThrough(p.model.get()); }));
        }
        if (engineRows != kRecords / 10 || peerRows != kRecords / 10)
            fail(QStringLiteral("filtered rows shown: %1 and %2").arg(engineRows).arg(peerRows));
    }

    std::printf("%d records, median of %d runs%s\n", kRecords, runs, g_cpuTime ? ", processor time" : "");
    for (const Figure *f : {&paint, &scroll, &filtered}) {
        const double e = median(f->engine), p = median(f->peer);
        std::printf("%-24s model %8.1f ms   QSqlQueryModel %8.1f ms   ratio %.2f\n", f->what, e * 1e3, p * 1e3, e / p);
    }
    if (breakdown) {
        std::printf("first paint by step:\n");
        printBreakdown("model", engineSteps);
        printBreakdown("QSqlQueryModel", peerSteps);
    }
    return 0;
}
