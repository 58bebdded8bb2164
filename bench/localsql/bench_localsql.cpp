// A join of two 3,000-record keyed Paradox tables on their key through local SQL, against
// SQLite joining the same rows in its own tables (a database file in the same folder,
// each table with its key as INTEGER PRIMARY KEY). Each run prepares the statement, runs
// it and reads every row of the result, as a query does; local SQL also opens the two
// tables, which it does for every statement. The join through local SQL is also timed
// with the seeks switched off ("+P.EMP_ID = +E.ID"), as two nested full scans.
// Each figure is the median of repeats; the ratios (local SQL / SQLite) are printed at
// the end. Run with bench/localsql/run.sh.

#include "platform/dbengine/Driver.h"
#include "platform/dbengine/DriverRegistry.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kRecords = 3000;

const char *const kJoin = "SELECT E.ID, E.NAME, P.AMOUNT FROM EMP E JOIN PAY P ON P.EMP_ID = E.ID";
const char *const kNestedScans = "SELECT E.ID, E.NAME, P.AMOUNT FROM EMP E JOIN PAY P ON +P.EMP_ID = +E.ID";

// The same rows for both: EMP(ID, DEPT, NAME) and PAY(EMP_ID, AMOUNT), PAY's keys in the
// opposite order of EMP's.
const char *const kFill[] = {
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
    "INSERT INTO EMP SELECT i, i % 7, '員工' || i FROM n",
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
    "INSERT INTO PAY SELECT 3001 - i, i * 10.5 FROM n",
};

struct Folder {
    QTemporaryDir dir;
    std::unique_ptr<hv::db::Connection> paradox;
    sqlite3 *native = nullptr;
};

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "bench_localsql: %s\n", what);
        std::abort();
    }
}

Folder &folder()
{
    static Folder *f = [] {
        auto *f = new Folder;
        check(f->dir.isValid(), "no temporary folder");
        hv::db::ConnectParams params;
        params.driverName = QStringLiteral("STANDARD");
        params.params.set(QStringLiteral("PATH"), f->dir.path());
        f->paradox = hv::db::DriverRegistry::instance().find(QStringLiteral("STANDARD"))->connect(params);
        TFieldDefs emp, pay;
        emp.Add(TFieldDef(QStringLiteral("ID"), ftInteger, 0, true));
        emp.Add(TFieldDef(QStringLiteral("DEPT"), ftInteger));
        emp.Add(TFieldDef(QStringLiteral("NAME"), ftString, 20));
        pay.Add(TFieldDef(QStringLiteral("EMP_ID"), ftInteger, 0, true));
        pay.Add(TFieldDef(QStringLiteral("AMOUNT"), ftCurrency));
        TIndexDefs empKey, payKey;
        empKey.Add(QString(), QStringLiteral("ID"), ixPrimary | ixUnique);
        payKey.Add(QString(), QStringLiteral("EMP_ID"), ixPrimary | ixUnique);
        f->paradox->createTable(QStringLiteral("EMP"), emp, empKey, ttParadox);
        f->paradox->createTable(QStringLiteral("PAY"), pay, payKey, ttParadox);
        for (const char *fill : kFill) {
            auto statement = f->paradox->prepare(QString::fromUtf8(fill));
            statement->execute();
            check(statement->rowsAffected() == kRecords, "Paradox tables not filled");
        }

        const QByteArray path = QFile::encodeName(f->dir.filePath(QStringLiteral("native.sqlite")));
        check(sqlite3_open(path.constData(), &f->native) == SQLITE_OK, "no SQLite database");
        check(sqlite3_exec(f->native,
                           "CREATE TABLE EMP(ID INTEGER PRIMARY KEY, DEPT INTEGER, NAME TEXT);"
                           "CREATE TABLE PAY(EMP_ID INTEGER PRIMARY KEY, AMOUNT REAL);",
                           nullptr, nullptr, nullptr) == SQLITE_OK,
              "SQLite tables not created");
        for (const char *fill : kFill)
            check(sqlite3_exec(f->native, fill, nullptr, nullptr, nullptr) == SQLITE_OK, "SQLite tables not filled");
        return f;
    }();
    return *f;
}

void joinLocalSql(benchmark::State &state, const char *sql)
{
    Folder &f = folder();
    for (auto _ : state) {
        auto statement = f.paradox->prepare(QString::fromUtf8(sql));
        statement->execute();
        hv::db::Record row;
        int rows = 0;
        double sum = 0;
        while (statement->fetch(row)) {
            ++rows;
            sum += row[2].toDouble();
        }
        if (rows != kRecords)
            state.SkipWithError("wrong number of rows");
        benchmark::DoNotOptimize(sum);
    }
}

void BM_Join_LocalSql(benchmark::State &state)
{
    joinLocalSql(state, kJoin);
}

void BM_Join_LocalSqlNestedScans(benchmark::State &state)
{
    joinLocalSql(state, kNestedScans);
}

void BM_Join_Sqlite(benchmark::State &state)
{
    Folder &f = folder();
    for (auto _ : state) {
        sqlite3_stmt *stmt = nullptr;
        check(sqlite3_prepare_v2(f.native, kJoin, -1, &stmt, nullptr) == SQLITE_OK, "join not prepared");
        int rows = 0;
        double sum = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            ++rows;
            benchmark::DoNotOptimize(sqlite3_column_int64(stmt, 0));
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, 1));
            sum += sqlite3_column_double(stmt, 2);
        }
        sqlite3_finalize(stmt);
        if (rows != kRecords)
            state.SkipWithError("wrong number of rows");
        benchmark::DoNotOptimize(sum);
    }
}

BENCHMARK(BM_Join_LocalSql)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_Join_LocalSqlNestedScans)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_Join_Sqlite)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ReportAggregatesOnly(true);

// Keeps each benchmark's median time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (!run.error_occurred && run.aggregate_name == "median")
                times[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto ratio = [&](const char *title, const std::string &ours, const std::string &peer) {
        const auto mine = reporter.times.find(ours);
        const auto theirs = reporter.times.find(peer);
        if (mine == reporter.times.end() || theirs == reporter.times.end())
            return;
        std::printf("%-58s %9.2f ms / %7.2f ms = %.2f\n", title, mine->second, theirs->second,
                    mine->second / theirs->second);
    };
    std::printf("\nratio (local SQL / SQLite), medians\n");
    ratio("join of two 3,000-record tables on the key / SQLite", "BM_Join_LocalSql", "BM_Join_Sqlite");
    ratio("  the same as two nested full scans / SQLite", "BM_Join_LocalSqlNestedScans", "BM_Join_Sqlite");
    return 0;
}
