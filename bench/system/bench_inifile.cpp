// A form saving its layout to a profile file: 1,000 keys (200 controls with Left, Top,
// Width, Height and Visible) written over the layout saved before, in a file on disk.
//   - through TMemIniFile and one UpdateFile(), against QSettings in ini format with
//     setValue() for each key and one sync();
//   - through TIniFile, one write (lock, rewrite, sync) per key, against QSettings with
//     a sync() after each key.
// QSettings writes its file through a synced temporary file and a rename too, so both
// sides pay for the same durability. Each pair runs in one process on the same keys;
// the ratios are printed at the end. Run with bench/system/run.sh.

#include "platform/system/IniFile.h"
#include "platform/system/MemIniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int kControls = 200;
const char *const kKeys[] = {"Left", "Top", "Width", "Height", "Visible"};

QString controlName(int i)
{
    return QStringLiteral("Label%1").arg(i);
}

// The layout as a previous save left it, written by the library's own class.
void writeInitialLayout(const QString &path)
{
    QFile::remove(path);
    TMemIniFile ini(path);
    for (int c = 0; c < kControls; ++c)
        for (int k = 0; k < 5; ++k)
            ini.WriteInteger(controlName(c), QString::fromLatin1(kKeys[k]), c + k);
    ini.UpdateFile();
}

struct Folder {
    QTemporaryDir dir{QDir::currentPath() + QStringLiteral("/bench-inifile-XXXXXX")};
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
};

void BM_Layout_MemIniFile_UpdateFile(benchmark::State &state)
{
    Folder folder;
    const QString path = folder.path("layout.ini");
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        writeInitialLayout(path);
        ++round;
        state.ResumeTiming();
        TMemIniFile ini(path);
        for (int c = 0; c < kControls; ++c)
            for (int k = 0; k < 5; ++k)
                ini.WriteInteger(controlName(c), QString::fromLatin1(kKeys[k]), c + k + round);
        if (!ini.UpdateFile())
            state.SkipWithError("UpdateFile failed");
    }
}

void BM_Layout_QSettings_OneSync(benchmark::State &state)
{
    Folder folder;
    const QString path = folder.path("layout.ini");
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        writeInitialLayout(path);
        ++round;
        state.ResumeTiming();
        QSettings settings(path, QSettings::IniFormat);
        for (int c = 0; c < kControls; ++c)
            for (int k = 0; k < 5; ++k)
                settings.setValue(controlName(c) + u'/' + QString::fromLatin1(kKeys[k]), c + k + round);
        settings.sync();
        if (settings.status() != QSettings::NoError)
            state.SkipWithError("QSettings failed");
    }
}

void BM_Layout_IniFile_SingleWrites(benchmark::State &state)
{
    Folder folder;
    const QString path = folder.path("layout.ini");
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        writeInitialLayout(path);
        ++round;
        state.ResumeTiming();
        TIniFile ini(path);
        for (int c = 0; c < kControls; ++c)
            for (int k = 0; k < 5; ++k)
                if (!ini.WriteInteger(controlName(c), QString::fromLatin1(kKeys[k]), c + k + round))
                    state.SkipWithError("write failed");
    }
}

void BM_Layout_QSettings_SyncEachKey(benchmark::State &state)
{
    Folder folder;
    const QString path = folder.path("layout.ini");
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        writeInitialLayout(path);
        ++round;
        state.ResumeTiming();
        QSettings settings(path, QSettings::IniFormat);
        for (int c = 0; c < kControls; ++c)
            for (int k = 0; k < 5; ++k) {
                settings.setValue(controlName(c) + u'/' + QString::fromLatin1(kKeys[k]), c + k + round);
                settings.sync();
            }
    }
}

BENCHMARK(BM_Layout_MemIniFile_UpdateFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_Layout_QSettings_OneSync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_Layout_IniFile_SingleWrites)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Layout_QSettings_SyncEachKey)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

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
        std::printf("%-52s %9.2f ms / %9.2f ms = %.2f\n", title, mine->second, theirs->second,
                    mine->second / theirs->second);
    };
    std::printf("\nratio (profile file / QSettings in ini format), 1,000 keys of a layout\n");
    ratio("TMemIniFile + UpdateFile / setValue + one sync", "BM_Layout_MemIniFile_UpdateFile",
          "BM_Layout_QSettings_OneSync");
    ratio("TIniFile, a write per key / setValue + sync per key", "BM_Layout_IniFile_SingleWrites",
          "BM_Layout_QSettings_SyncEachKey");
    ratio("TIniFile, a write per key / setValue + one sync", "BM_Layout_IniFile_SingleWrites",
          "BM_Layout_QSettings_OneSync");
    return 0;
}
