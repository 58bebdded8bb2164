// Verify and rebuild of a 100,000-record keyed table with a memo field, as
// administrators run them (halvern-db verify, halvern-db rebuild), each timed against
// reading the same table whole with halvern-db dump: all three are one process of the
// same tool reading every block, so the ratio is what the checking and the rewriting
// cost over a plain read. Each figure is the median of five runs.
//
//   bench_tableutility [RECORDS]      (HALVERN_DB_TOOL names the halvern-db program)

#include "platform/dbengine/DriverRegistry.h"
#include "platform/dbengine/paradox/TableFamily.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace hv::db;

namespace {

void makeTable(const QString &folder, int records)
{
    ConnectParams p;
    p.driverName = QStringLiteral("STANDARD");
    p.params.set(QStringLiteral("PATH"), folder);
    p.session.passwords = [] { return QStringList(); };
    auto c = DriverRegistry::instance().find(QStringLiteral("STANDARD"))->connect(p);
    TFieldDefs fields;
    fields.Add(QStringLiteral("ID"), ftInteger);
    fields.Add(QStringLiteral("NAME"), ftString, 30);
    fields.Add(QStringLiteral("SALARY"), ftCurrency);
    fields.Add(QStringLiteral("BIRTH"), ftDate);
    fields.Add(QStringLiteral("NOTE"), ftMemo, 10);
    TIndexDefs indexes;
    indexes.Add(QString(), QStringLiteral("ID"), ixPrimary);
    c->createTable(QStringLiteral("BIG"), fields, indexes, ttParadox);
    TableOpenRequest r;
    r.tableName = QStringLiteral("BIG");
    r.exclusive = true;
    auto cursor = c->openTable(r);
    c->startTransaction(tiReadCommitted);
    for (int id = 1; id <= records; ++id) {
        const QString note = id % 7 == 0 ? QStringLiteral("備註 %1 ").arg(id).repeated(8) : QStringLiteral("短 %1").arg(id);
        cursor->insertRecord({id, QStringLiteral("員工 %1").arg(id), id * 10.5, QDate(1960, 1, 1).addDays(id % 15000), note},
                             cursor->recordCount());
    }
    c->commit();
    cursor->flush();
}

double runTool(const QString &tool, const QStringList &args, const QString &tempDir)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tempDir);
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(tool, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit) {
        std::fprintf(stderr, "%s %s failed\n", qPrintable(tool), qPrintable(args.join(u' ')));
        std::exit(1);
    }
    return double(t.nsecsElapsed()) / 1e6;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int records = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const QString tool = qEnvironmentVariable("HALVERN_DB_TOOL");
    if (tool.isEmpty() || !QFile::exists(tool)) {
        std::fputs("HALVERN_DB_TOOL must name the halvern-db program\n", stderr);
        return 2;
    }
    QTemporaryDir dir;
    const QString original = dir.filePath(QStringLiteral("orig"));
    const QString work = dir.filePath(QStringLiteral("work"));
    QDir().mkpath(original);
    QDir().mkpath(work);
    const QString temp = dir.filePath(QStringLiteral("tmp"));
    QDir().mkpath(temp);
    makeTable(original, records);
    const QString source = QDir(original).filePath(QStringLiteral("BIG.DB"));
    const QString table = QDir(work).filePath(QStringLiteral("BIG.DB"));
    hv::paradox::TableFamily::copy(source, table);

    QList<double> dump, verify, rebuild;
    for (int round = 0; round < 5; ++round) {
        dump.append(runTool(tool, {QStringLiteral("dump"), table}, temp));
        verify.append(runTool(tool, {QStringLiteral("verify"), table}, temp));
        // Each rebuild starts from the same original family; the copy is not timed.
        hv::paradox::TableFamily::remove(table);
        hv::paradox::TableFamily::copy(source, table);
        rebuild.append(runTool(tool, {QStringLiteral("rebuild"), table}, temp));
        // The tool keeps the original files in its temporary folder: not part of the run.
        QDir(temp).removeRecursively();
        QDir().mkpath(temp);
    }
    const double d = median(dump), v = median(verify), r = median(rebuild);
    std::printf("%d records, median of 5 runs\n", records);
    std::printf("halvern-db dump     %9.1f ms\n", d);
    std::printf("halvern-db verify   %9.1f ms   %.2f x dump\n", v, v / d);
    std::printf("halvern-db rebuild  %9.1f ms   %.2f x dump\n", r, r / d);
    return 0;
}
