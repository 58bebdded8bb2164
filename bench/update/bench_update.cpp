// The launcher's client update against the usual tools on the same files:
//   update pass: 10,000 unchanged files of an update list, compared with the local
//     copies, against `rsync -rt --modify-window=4 --dry-run` over the same folders;
//   copy: 1,000 changed files (16 KiB each) copied under the progress window (each
//     written to a temporary file, synced, renamed into place), against `rsync -t`,
//     which also writes a temporary file and renames it (but syncs nothing), and
//     against `cp -p`, which writes the files in place.
// Each pair runs in one process on one file set; the ratios (ours / peer) are printed
// at the end. Run with bench/update/run.sh.

#include "netlink/LinkUpdate.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr int kUnchangedFiles = 10000;
constexpr int kChangedFiles = 1000;

struct FileSet {
    QTemporaryDir dir;
    QString server, local;
    QStringList entries;
};

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        std::abort();
    file.close();
    const struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

// server/ holds `count` files and an UpdateList.ini naming them (and the client);
// local/ holds identical copies when `copies`.
std::unique_ptr<FileSet> makeFileSet(int count, int size, bool copies)
{
    auto set = std::make_unique<FileSet>();
    set->server = set->dir.filePath(QStringLiteral("server/"));
    set->local = set->dir.filePath(QStringLiteral("local/"));
    QDir().mkpath(set->server);
    QDir().mkpath(set->local);
    QByteArray list;
    const QByteArray content(size, 'x');
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("file%1.dat").arg(i, 5, 10, QLatin1Char('0'));
        set->entries.append(name);
        list += '[' + name.toUtf8() + "]\r\n";
        writeFile(set->server + name, content);
        if (copies)
            writeFile(set->local + name, content);
    }
    writeFile(set->server + QStringLiteral("UpdateList.ini"), list);
    if (copies)
        writeFile(set->local + QStringLiteral("UpdateList.ini"), list);
    return set;
}

void run(const QString &command)
{
    if (std::system(command.toLocal8Bit().constData()) != 0)
        std::abort();
}

void clearLocal(const FileSet &set)
{
    QDir(set.local).removeRecursively();
    QDir().mkpath(set.local);
}

FileSet &unchangedSet()
{
    static auto set = makeFileSet(kUnchangedFiles, 512, true);
    return *set;
}

FileSet &changedSet()
{
    static auto set = makeFileSet(kChangedFiles, 16 * 1024, false);
    return *set;
}

void BM_UpdatePass_Halvern(benchmark::State &state)
{
    FileSet &set = unchangedSet();
    for (auto _ : state) {
        const QStringList changed = hv::link::ChangedEntries(
            set.server, set.local, hv::link::UpdateEntries(set.server, QStringLiteral("UpdateList.ini")));
        if (!changed.isEmpty())
            state.SkipWithError("files counted as changed");
    }
}

// The comparison alone, on the entries already read from the list.
void BM_UpdatePass_CompareOnly(benchmark::State &state)
{
    FileSet &set = unchangedSet();
    for (auto _ : state) {
        if (!hv::link::ChangedEntries(set.server, set.local, set.entries).isEmpty())
            state.SkipWithError("files counted as changed");
    }
}

void BM_UpdatePass_Rsync(benchmark::State &state)
{
    FileSet &set = unchangedSet();
    const QString command = QStringLiteral("rsync -rt --modify-window=4 --dry-run '%1' '%2' >/dev/null")
                                .arg(set.server, set.local);
    for (auto _ : state)
        run(command);
}

void BM_Copy_Halvern(benchmark::State &state)
{
    FileSet &set = changedSet();
    for (auto _ : state) {
        state.PauseTiming();
        clearLocal(set);
        state.ResumeTiming();
        hv::link::CopyEntries(set.server, set.local, set.entries);
    }
    if (!hv::link::ChangedEntries(set.server, set.local, set.entries).isEmpty())
        state.SkipWithError("copies differ from the server's files");
}

void BM_Copy_Cp(benchmark::State &state)
{
    FileSet &set = changedSet();
    QString command = QStringLiteral("cd '%1' && cp -p").arg(set.server);
    for (const QString &entry : set.entries)
        command += QLatin1Char(' ') + entry;
    command += QStringLiteral(" '%1'").arg(set.local);
    for (auto _ : state) {
        state.PauseTiming();
        clearLocal(set);
        state.ResumeTiming();
        run(command);
    }
}

void BM_Copy_RsyncT(benchmark::State &state)
{
    FileSet &set = changedSet();
    QString command = QStringLiteral("cd '%1' && rsync -t").arg(set.server);
    for (const QString &entry : set.entries)
        command += QLatin1Char(' ') + entry;
    command += QStringLiteral(" '%1'").arg(set.local);
    for (auto _ : state) {
        state.PauseTiming();
        clearLocal(set);
        state.ResumeTiming();
        run(command);
    }
}

BENCHMARK(BM_UpdatePass_Halvern)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_UpdatePass_CompareOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_UpdatePass_Rsync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_Copy_Halvern)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Copy_RsyncT)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Copy_Cp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Keeps each benchmark's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
            if (!run.error_occurred)
                times[run.benchmark_name().substr(0, run.benchmark_name().find('/'))] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto ratio = [&](const char *title, const std::string &ours, const std::string &peer) {
        const auto mine = reporter.times.find(ours);
        const auto theirs = reporter.times.find(peer);
        if (mine == reporter.times.end() || theirs == reporter.times.end())
            return;
        std::printf("%-48s %8.2f ms / %8.2f ms = %.2f\n", title, mine->second, theirs->second,
                    mine->second / theirs->second);
    };
    std::printf("\nratio (launcher / peer)\n");
    ratio("update pass, 10,000 unchanged files / rsync -n", "BM_UpdatePass_Halvern", "BM_UpdatePass_Rsync");
    ratio("  of it the comparison alone / rsync -n", "BM_UpdatePass_CompareOnly", "BM_UpdatePass_Rsync");
    ratio("copy of 1,000 changed files / rsync -t", "BM_Copy_Halvern", "BM_Copy_RsyncT");
    ratio("copy of 1,000 changed files / cp -p", "BM_Copy_Halvern", "BM_Copy_Cp");
    return 0;
}
