// The built launcher end to end: copied under the name PayLink into a workstation
// folder with a configuration of its own, a server folder with a client program (a
// script that records its command line and working folder) and an update list, the
// engine configuration in a temporary file. Checks what a user and an administrator
// would see: the files copied, the client started and the alias in the engine's file.

#include "platform/dbengine/EngineConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Runs the built launcher as a separate process against folders made in a temporary directory,
// then reads back what it left. Each run copies the launcher into a workstation folder as PayLink
// and writes its ini file there. A server folder holds a client shell script, dated files and an
// optional update list, and an engine configuration starts with an old PAY alias. The launcher is
// started with environment variables that point its engine file, message log and client record
// into that directory. Checks cover the engine's alias, the client's recorded command line, the
// workstation files, the cleanup of a killed copy, and the libraries the program links.
const qint64 kBase = 1700000000; // an even second

// Creates missing parent folders and replaces the content, then sets access and modification times
// to mtime in whole seconds. A failed check marks the test failed and returns from this helper
// only.
void writeFile(const QString &path, const QByteArray &content, qint64 mtime = kBase)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();
    // The first entry is the access time and the second the modification time; flag 0 follows
    // symlinks.
    const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QString launcherProgram()
{
    // HALVERN_NETLINK_EXE overrides the default path, which is relative to this test binary's
    // folder.
    const QString built = qEnvironmentVariable("HALVERN_NETLINK_EXE");
    if (!built.isEmpty())
        return built;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../../netlink/HalvernNetLink");
}

} // namespace

class TestEndToEndUpdate : public QObject {
    Q_OBJECT

private slots:
    void launcher_data();
    void launcher();
    void killedCopyIsCleanedUpAtNextStart();
    void optionalLibrariesAreNotLinked();
};

void TestEndToEndUpdate::launcher_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<bool>("targetIsFolder");
    QTest::addColumn<bool>("withList");
    // The list is compared in order with the alias's params.
    QTest::addColumn<QStringList>("aliasParams"); // empty: no alias afterwards

    const QStringList sql{QStringLiteral("SERVER NAME=HRSQL01"), QStringLiteral("DATABASE NAME=VEZuviDiza"),
                          QStringLiteral("USER NAME=dknkuxm"), QStringLiteral("LANGDRIVER=Paradox Taiwan 950")};
    QTest::newRow("paradox") << "PARADOX" << false << true << QStringList{"PATH=<data>", "DEFAULT DRIVER=PARADOX"};
    QTest::newRow("mssql") << "MSSQL" << false << true << sql;
    // The expected list is empty, so after the run the engine file must hold no PAY alias at all.
    QTest::newRow("oracle deletes the alias") << "ORACLE" << false << true << QStringList();
    QTest::newRow("no update list") << "PARADOX" << false << false << QStringList{"PATH=<data>", "DEFAULT DRIVER=PARADOX"};
    QTest::newRow("target is a folder") << "PARADOX" << true << true << QStringList{"PATH=<data>", "DEFAULT DRIVER=PARADOX"};
}

void TestEndToEndUpdate::launcher()
{
    QFETCH(QString, driver);
    QFETCH(bool, targetIsFolder);
    QFETCH(bool, withList);
    QFETCH(QStringList, aliasParams);

    const QString program = launcherProgram();
    if (!QFileInfo(program).isExecutable())
        QSKIP("HalvernNetLink is not built");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString server = dir.filePath(QStringLiteral("server/"));
    const QString ws = dir.filePath(QStringLiteral("ws/"));
    const QString data = dir.filePath(QStringLiteral("DataBase"));
    const QString record = dir.filePath(QStringLiteral("record.txt"));
    const QString log = dir.filePath(QStringLiteral("messages.log"));
    const QString engine = dir.filePath(QStringLiteral("engine.ini"));
    QVERIFY(QDir().mkpath(data));
    QVERIFY(QDir().mkpath(ws + QStringLiteral("Reports")));
    QVERIFY(QFile::copy(program, ws + QStringLiteral("PayLink")));

    // The client: server copy differs from the local one in size only.
    const QByteArray client = "#!/bin/sh\n{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; pwd; } > \"$HALVERN_DEMO_RECORD.tmp\"\n"
                              "mv \"$HALVERN_DEMO_RECORD.tmp\" \"$HALVERN_DEMO_RECORD\"\n";
    writeFile(server + QStringLiteral("Client"), client);
    QFile::setPermissions(server + QStringLiteral("Client"), QFile::permissions(server + QStringLiteral("Client")) | QFile::ExeOwner);
    // Same default time as the server copy, so the two clients differ only in content and size.
    writeFile(ws + QStringLiteral("Client"), "#!/bin/sh\nexit 0\n");
    if (targetIsFolder)
        QVERIFY(QDir().mkpath(server + QStringLiteral("Folder")));

    // name, server content and time, local content and time (0: none), copied
    const struct {
        const char *name;
        QByteArray serverContent;
        qint64 serverTime;
        QByteArray localContent;
        qint64 localTime;
        bool copied;
    } files[] = {
        {"size.dll", "new content", kBase, "old", kBase, true},
        {"four.dll", "server", kBase, "local!", kBase + 4, false},
        {"five.dll", "server", kBase + 1, "local!", kBase + 6, true},
        {"newer.dll", "server", kBase, "local!", kBase + 60, true},
        {"readonly.dll", "server", kBase, "loc", kBase, true},
        {"Reports/Pay.rpt", "report", kBase, "", 0, true},
    };
    for (const auto &f : files) {
        writeFile(server + QString::fromUtf8(f.name), f.serverContent, f.serverTime);
        // A localTime of 0 means no local file is made.
        if (f.localTime)
            writeFile(ws + QString::fromUtf8(f.name), f.localContent, f.localTime);
    }
    // Owner may read only; the row still expects the file to be overwritten.
    QVERIFY(QFile::setPermissions(ws + QStringLiteral("readonly.dll"), QFile::ReadOwner));
    if (withList)
        writeFile(server + QStringLiteral("UpdateList.ini"),
                  "[size.dll]\r\n[four.dll]\r\n[ five.dll ]\r\n[newer.dll]\r\n[readonly.dll]\r\n[Reports\\Pay.rpt]\r\n");

    // The [LINK] key is the copy's own name, PayLink, and its value is either the client script or
    // a folder.
    const QString target = server + (targetIsFolder ? QStringLiteral("Folder") : QStringLiteral("Client"));
    QByteArray ini = "[LINK]\r\nPayLink=" + QFile::encodeName(target) + "\r\n[PAY]\r\nDRIVER=" + driver.toLatin1()
                     + "\r\nDATAPATH=" + QFile::encodeName(data) + "\r\nSERVERNAME=HRSQL01\r\n";
    writeFile(ws + QStringLiteral("HalvernNetLink.ini"), ini);
    {
        // Saved and closed before the launcher starts. Every row starts from a STANDARD alias with
        // PATH=/old, so each result shows a replacement or deletion.
        hv::db::EngineConfig config(engine);
        config.addAlias({QStringLiteral("PAY"), QStringLiteral("STANDARD"), {QStringLiteral("PATH=/old")}});
        config.save();
    }

    QProcess launcher;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HALVERN_ENGINE_CONFIG"), engine);
    env.insert(QStringLiteral("HALVERN_PRINTERS"), QStringLiteral("Test Printer"));
    env.insert(QStringLiteral("HALVERN_FORMS_STORE"), dir.filePath(QStringLiteral("forms")));
    env.insert(QStringLiteral("HALVERN_MESSAGE_LOG"), log);
    env.insert(QStringLiteral("HALVERN_DEMO_RECORD"), record);
    launcher.setProcessEnvironment(env);
    launcher.setWorkingDirectory(dir.path());
    // No arguments; the working folder is the temporary directory, not the workstation folder.
    launcher.start(ws + QStringLiteral("PayLink"), {});
    QVERIFY(launcher.waitForFinished(30000));
    QCOMPARE(launcher.exitStatus(), QProcess::NormalExit);
    // A log file exists only if the launcher showed a message, and its text becomes the failure
    // message.
    QVERIFY2(!QFileInfo::exists(log), readFile(log).constData());

    // The alias, as another program reads the engine's file.
    hv::db::EngineConfig config(engine);
    QCOMPARE(config.isAlias(QStringLiteral("PAY")), !aliasParams.isEmpty());
    if (!aliasParams.isEmpty()) {
        aliasParams.replaceInStrings(QStringLiteral("<data>"), data);
        QCOMPARE(config.alias(QStringLiteral("PAY"))->params, aliasParams);
    }

    if (targetIsFolder) {
        // With a folder as target, no client record may appear within 300 ms and nothing may be
        // updated: size.dll keeps "old" and the report stays absent.
        QTest::qWait(300);
        QVERIFY(!QFileInfo::exists(record));
        QCOMPARE(readFile(ws + QStringLiteral("size.dll")), QByteArray("old"));
        QVERIFY(!QFileInfo::exists(ws + QStringLiteral("Reports/Pay.rpt")));
        return;
    }
    // The script writes a .tmp file and renames it, so the record exists only when complete.
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(record); }, 10000));
    // Lines are the arguments (driver, then GENUINE) followed by pwd, so this also checks that the
    // client ran in the workstation folder.
    QCOMPARE(QString::fromUtf8(readFile(record)).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             (QStringList{driver, QStringLiteral("GENUINE"), QFileInfo(ws).canonicalFilePath()}));
    // The local client is replaced by the server's script, which differs only in size.
    QCOMPARE(readFile(ws + QStringLiteral("Client")), client);
    for (const auto &f : files) {
        const bool copied = withList && f.copied;
        // Without an update list nothing is copied. Such a row expects the local content, or
        // "<missing>" where none was written.
        const QByteArray expected = copied ? f.serverContent : (f.localTime ? f.localContent : QByteArray("<missing>"));
        QCOMPARE(readFile(ws + QString::fromUtf8(f.name)), expected);
    }
}

// A launcher killed while it copies a large file leaves its temporary file; the next
// start removes it before it updates.
void TestEndToEndUpdate::killedCopyIsCleanedUpAtNextStart()
{
    const QString program = launcherProgram();
    if (!QFileInfo(program).isExecutable())
        QSKIP("HalvernNetLink is not built");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString server = dir.filePath(QStringLiteral("server/"));
    const QString ws = dir.filePath(QStringLiteral("ws/"));
    QVERIFY(QDir().mkpath(server));
    QVERIFY(QDir().mkpath(ws));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("DataBase"))));
    QVERIFY(QFile::copy(program, ws + QStringLiteral("PayLink")));
    writeFile(server + QStringLiteral("Client"), "#!/bin/sh\nexit 0\n");
    QFile::setPermissions(server + QStringLiteral("Client"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The list names only big.dat, so the single file being copied is the sparse one.
    writeFile(server + QStringLiteral("UpdateList.ini"), "[big.dat]\r\n");
    {
        // Large enough that the copy is still running when it is killed; sparse, so
        // that making it costs nothing.
        QFile big(server + QStringLiteral("big.dat"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(qint64(4) * 1024 * 1024 * 1024));
    }
    writeFile(ws + QStringLiteral("HalvernNetLink.ini"),
              "[LINK]\r\nPayLink=" + QFile::encodeName(server + QStringLiteral("Client")) + "\r\n[PAY]\r\nDRIVER=PARADOX\r\nDATAPATH="
                  + QFile::encodeName(dir.filePath(QStringLiteral("DataBase"))) + "\r\n");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HALVERN_ENGINE_CONFIG"), dir.filePath(QStringLiteral("engine.ini")));
    env.insert(QStringLiteral("HALVERN_PRINTERS"), QStringLiteral("Test Printer"));
    env.insert(QStringLiteral("HALVERN_FORMS_STORE"), dir.filePath(QStringLiteral("forms")));
    env.insert(QStringLiteral("HALVERN_MESSAGE_LOG"), dir.filePath(QStringLiteral("messages.log")));
    // QDir::Hidden is needed because the temporary names begin with a dot.
    const auto temporaries = [&] {
        QStringList found;
        for (const QString &name : QDir(ws).entryList(QDir::Files | QDir::Hidden))
            if (name.startsWith(QLatin1String(".hvcopy-")))
                found << name;
        return found;
    };

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(ws + QStringLiteral("PayLink"), {});
    QVERIFY(first.waitForStarted());
    QVERIFY(QTest::qWaitFor([&] { return !temporaries().isEmpty() || first.state() == QProcess::NotRunning; }, 30000));
    // kill sends SIGKILL, so the launcher gets no chance to remove its temporary.
    first.kill();
    QVERIFY(first.waitForFinished(10000));
    // Exactly one temporary remains, and the target name has not been created yet.
    QCOMPARE(temporaries().size(), 1);
    QVERIFY(!QFileInfo::exists(ws + QStringLiteral("big.dat")));

    // The server's file is a small one now; the next start cleans up and copies it.
    QVERIFY(QFile::remove(server + QStringLiteral("big.dat")));
    // Default time kBase and 9 bytes, differing in size from anything left behind.
    writeFile(server + QStringLiteral("big.dat"), "small now");
    QProcess next;
    next.setProcessEnvironment(env);
    next.start(ws + QStringLiteral("PayLink"), {});
    QVERIFY(next.waitForFinished(30000));
    QCOMPARE(next.exitStatus(), QProcess::NormalExit);
    // The next start must leave no .hvcopy- file, and the small file must be in place.
    QCOMPARE(temporaries(), QStringList());
    QCOMPARE(readFile(ws + QStringLiteral("big.dat")), QByteArray("small now"));
}

// SMB browsing, the print system and ODBC are opened when first used, so a start does
// not load them (nor the Samba, Kerberos, LDAP and TLS libraries behind them).
void TestEndToEndUpdate::optionalLibrariesAreNotLinked()
{
    const QString program = launcherProgram();
    if (!QFileInfo(program).isExecutable())
        QSKIP("HalvernNetLink is not built");
    QProcess readelf;
    // readelf -d prints the dynamic section, where each linked library is a NEEDED entry.
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), program});
    if (!readelf.waitForFinished(30000) || readelf.exitCode() != 0)
        QSKIP("readelf is not available");
    const QString dynamic = QString::fromUtf8(readelf.readAllStandardOutput());
    // Proves the output really lists libraries, so their absence below means something.
    QVERIFY(dynamic.contains(QLatin1String("(NEEDED)")));
    // A substring match also catches versioned names such as libcups.so.2.
    for (const char *library : {"libsmbclient", "libcups", "libodbc"})
        QVERIFY2(!dynamic.contains(QLatin1String(library)), library);
}

// The test process itself needs no GUI; each launcher it starts gets the offscreen platform.
QTEST_GUILESS_MAIN(TestEndToEndUpdate)
#include "tst_endtoend_update.moc"
