// Insert and scan of 100,000 records through the engine's STANDARD driver against a plain
// pxlib loop on the same data, printed as ratios (pxlib time / engine time: above 1 means
// the engine is faster).
//
// The engine's inserts run inside one transaction: outside a transaction every post is
// synced to disk on its own, which measures the disk, not the code. The scan reads every
// field of every record through the cursor (decoded to values); pxlib's scan reads every
// record and decodes every field too.

#include "platform/dbengine/Driver.h"
#include "platform/dbengine/paradox/FieldDef.h"
#include "platform/dbengine/paradox/StandardDriver.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
extern "C" {
#include <paradox.h>
}

using namespace hv::db;

namespace {

constexpr int Records = 100000;

struct Row
{
    int id;
    QByteArray name;
    double amount;
    int day;
};

std::vector<Row> makeRows()
{
    std::vector<Row> rows;
    rows.reserve(Records);
    for (int i = 0; i < Records; ++i)
        rows.push_back({i + 1, QByteArray("Employee ") + QByteArray::number(i), i * 1.25, 720000 + i % 5000});
    return rows;
}

double engineInsert(const QString &dir, const std::vector<Row> &rows)
{
    ConnectParams p;
    p.driverName = QStringLiteral("STANDARD");
    p.params.set(QStringLiteral("PATH"), dir);
    p.session.passwords = [] { return QStringList(); };
    auto c = hv::paradox::StandardDriver().connect(p);
    TFieldDefs fields;
    fields.Add(QStringLiteral("ID"), ftInteger);
    fields.Add(QStringLiteral("NAME"), ftString, 20);
    fields.Add(QStringLiteral("AMOUNT"), ftCurrency);
    fields.Add(QStringLiteral("BORN"), ftDate);
    c->createTable(QStringLiteral("ENGINE"), fields, {}, ttParadox);
    TableOpenRequest r;
    r.tableName = QStringLiteral("ENGINE");
    auto cursor = c->openTable(r);
    QElapsedTimer timer;
    timer.start();
    c->startTransaction(tiReadCommitted);
    Record rec(4);
    for (const Row &row : rows) {
        rec[0] = row.id;
        rec[1] = QString::fromLatin1(row.name);
        rec[2] = row.amount;
        rec[3] = hv::paradox::dateFromDayNumber(row.day);
        cursor->insertRecord(rec, -1);
    }
    c->commit();
    return timer.nsecsElapsed() / 1e9;
}

double engineScan(const QString &dir)
{
    ConnectParams p;
    p.driverName = QStringLiteral("STANDARD");
    p.params.set(QStringLiteral("PATH"), dir);
    p.session.passwords = [] { return QStringList(); };
    auto c = hv::paradox::StandardDriver().connect(p);
    TableOpenRequest r;
    r.tableName = QStringLiteral("ENGINE");
    QElapsedTimer timer;
    timer.start();
    auto cursor = c->openTable(r);
    Record rec;
    double sum = 0;
    const int n = cursor->recordCount();
    for (int i = 0; i < n; ++i) {
        cursor->readRecord(i, rec);
        sum += rec[2].toDouble();
    }
    benchmark::DoNotOptimize(sum);
    return timer.nsecsElapsed() / 1e9;
}

double pxlibInsert(const QString &path, const std::vector<Row> &rows)
{
    QElapsedTimer timer;
    timer.start();
    auto *f = static_cast<pxfield_t *>(std::malloc(sizeof(pxfield_t) * 4));
    const char *names[4] = {"ID", "NAME", "AMOUNT", "BORN"};
    const char types[4] = {pxfLong, pxfAlpha, pxfCurrency, pxfDate};
    const int sizes[4] = {4, 20, 8, 4};
    for (int i = 0; i < 4; ++i) {
        f[i].px_fname = strdup(names[i]);
        f[i].px_ftype = types[i];
        f[i].px_flen = sizes[i];
        f[i].px_fdc = 0;
    }
    pxdoc_t *doc = PX_new();
    PX_create_file(doc, f, 4, QFile::encodeName(path).constData(), pxfFileTypNonIndexDB);
    char buf[36];
    for (const Row &row : rows) {
        std::memset(buf, 0, sizeof buf);
        PX_put_data_long(doc, buf, 4, row.id);
        QByteArray name = row.name;
        PX_put_data_alpha(doc, buf + 4, 20, name.data());
        PX_put_data_double(doc, buf + 24, 8, row.amount);
        PX_put_data_long(doc, buf + 32, 4, row.day);
        PX_put_record(doc, buf);
    }
    PX_close(doc);
    PX_delete(doc);
    return timer.nsecsElapsed() / 1e9;
}

double pxlibScan(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    pxdoc_t *doc = PX_new();
    PX_open_file(doc, QFile::encodeName(path).constData());
    char buf[36];
    double sum = 0;
    const int n = PX_get_num_records(doc);
    for (int i = 0; i < n; ++i) {
        PX_get_record(doc, i, buf);
        long id, day;
        double amount;
        char *name = nullptr;
        PX_get_data_long(doc, buf, 4, &id);
        if (PX_get_data_alpha(doc, buf + 4, 20, &name) > 0)
            std::free(name);
        PX_get_data_double(doc, buf + 24, 8, &amount);
        PX_get_data_long(doc, buf + 32, 4, &day);
        sum += amount;
    }
    benchmark::DoNotOptimize(sum);
    PX_close(doc);
    PX_delete(doc);
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    PX_boot();
    QTemporaryDir dir;
    const std::vector<Row> rows = makeRows();
    const double pxIns = pxlibInsert(dir.filePath(QStringLiteral("PXLIB.DB")), rows);
    const double enIns = engineInsert(dir.path(), rows);
    const double pxScan = pxlibScan(dir.filePath(QStringLiteral("PXLIB.DB")));
    const double enScan = engineScan(dir.path());
    std::printf("%d records\n", Records);
    std::printf("insert: engine %.3f s (%.0f/s), pxlib %.3f s (%.0f/s), engine is %.1fx as fast\n", enIns,
                Records / enIns, pxIns, Records / pxIns, pxIns / enIns);
    std::printf("scan:   engine %.3f s (%.0f/s), pxlib %.3f s (%.0f/s), engine is %.1fx as fast\n", enScan,
                Records / enScan, pxScan, Records / pxScan, pxScan / enScan);
    PX_shutdown();
    return 0;
}
