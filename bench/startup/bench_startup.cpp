// The launcher's start when nothing changed (its configuration read, the client and
// the data folder found, the alias re-created, the client compared and started)
// against a minimal Qt Widgets program that starts and ends, both as processes on the
// offscreen platform. Each is run alternately; the medians of wall time and processor
// time (user + system of the process itself) are printed with their ratios, and the
// shared libraries each program loads. Run with bench/startup/run.sh.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

namespace {

struct Sample {
    double wallMs = 0;
    double cpuMs = 0;
};

double msOf(const timeval &t)
{
    return t.tv_sec * 1e3 + t.tv_usec / 1e3;
}

Sample runOnce(const QByteArray &program, const std::vector<QByteArray> &environment)
{
    std::vector<char *> env;
    for (const QByteArray &e : environment)
        env.push_back(const_cast<char *>(e.constData()));
    env.push_back(nullptr);
    char *argv[] = {const_cast<char *>(program.constData()), nullptr};
    timespec start {}, end {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.constData(), nullptr, nullptr, argv, env.data()) != 0)
        std::abort();
    int status = 0;
    rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status))
        std::abort();
    clock_gettime(CLOCK_MONOTONIC, &end);
    Sample s;
    s.wallMs = (end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6;
    s.cpuMs = msOf(usage.ru_utime) + msOf(usage.ru_stime);
    return s;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int librariesOf(const QString &program, const QStringList &environment)
{
    QProcess ldd;
    QProcessEnvironment env;
    for (const QString &e : environment)
        env.insert(e.section(QLatin1Char('='), 0, 0), e.section(QLatin1Char('='), 1));
    ldd.setProcessEnvironment(env);
    ldd.start(QStringLiteral("ldd"), {program});
    ldd.waitForFinished();
    return int(ldd.readAllStandardOutput().count("=>"));
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        std::abort();
    file.close();
    const timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 21;

    // A workstation where nothing changed: the client the same version as the
    // server's, the data folder there.
    QTemporaryDir dir;
    const QString server = dir.filePath(QStringLiteral("server/"));
    const QString ws = dir.filePath(QStringLiteral("ws/"));
    QDir().mkpath(server);
    QDir().mkpath(ws);
    QDir().mkpath(dir.filePath(QStringLiteral("DataBase")));
    const QByteArray client = "#!/bin/sh\nexit 0\n";
    for (const QString &path : {server + QStringLiteral("Client"), ws + QStringLiteral("Client")}) {
        writeFile(path, client);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    writeFile(server + QStringLiteral("UpdateList.ini"), "[Pay.dll]\r\n");
    writeFile(server + QStringLiteral("Pay.dll"), "code");
    writeFile(ws + QStringLiteral("Pay.dll"), "code");
    writeFile(ws + QStringLiteral("HalvernNetLink.ini"),
              "[LINK]\r\nPayLink=" + QFile::encodeName(server + QStringLiteral("Client")) + "\r\n[PAY]\r\nDRIVER=PARADOX\r\nDATAPATH="
                  + QFile::encodeName(dir.filePath(QStringLiteral("DataBase"))) + "\r\n");
    if (!QFile::copy(QStringLiteral(HALVERN_NETLINK_EXE), ws + QStringLiteral("PayLink")))
        std::abort();

    const QStringList environment = {
        QStringLiteral("PATH=") + qEnvironmentVariable("PATH"),
        QStringLiteral("HOME=") + dir.path(),
        QStringLiteral("QT_QPA_PLATFORM=offscreen"),
        QStringLiteral("HALVERN_ENGINE_CONFIG=") + dir.filePath(QStringLiteral("engine.ini")),
        QStringLiteral("HALVERN_FORMS_STORE=") + dir.filePath(QStringLiteral("forms")),
        // A printer, so that the start shows no warning (this computer may run no print
        // scheduler); the launcher then installs its paper forms for it, as on a desk.
        QStringLiteral("HALVERN_PRINTERS=Office Printer"),
    };
    std::vector<QByteArray> env;
    for (const QString &e : environment)
        env.push_back(QFile::encodeName(e));
    const QByteArray launcher = QFile::encodeName(ws + QStringLiteral("PayLink"));
    const QByteArray minimal = QByteArrayLiteral(HALVERN_MINIMAL_QT_EXE);

    // One of each first, so that both start from warm caches.
    runOnce(launcher, env);
    runOnce(minimal, env);
    std::vector<double> launcherWall, launcherCpu, minimalWall, minimalCpu;
    for (int i = 0; i < runs; ++i) {
        const Sample l = runOnce(launcher, env);
        const Sample m = runOnce(minimal, env);
        launcherWall.push_back(l.wallMs);
        launcherCpu.push_back(l.cpuMs);
        minimalWall.push_back(m.wallMs);
        minimalCpu.push_back(m.cpuMs);
    }
    std::printf("%d runs each, medians\n", runs);
    std::printf("%-36s %8s %8s %6s\n", "", "launcher", "minimal", "ratio");
    std::printf("%-36s %8.1f %8.1f %6.2f\n", "wall time, ms", median(launcherWall), median(minimalWall),
                median(launcherWall) / median(minimalWall));
    std::printf("%-36s %8.1f %8.1f %6.2f\n", "processor time (user + system), ms", median(launcherCpu),
                median(minimalCpu), median(launcherCpu) / median(minimalCpu));
    std::printf("%-36s %8d %8d\n", "shared libraries (ldd)", librariesOf(QString::fromLocal8Bit(launcher), environment),
                librariesOf(QString::fromLocal8Bit(minimal), environment));
    return 0;
}
