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

const qint64 kBase = 1700000000; // an even second

void writeFile(const QString &path, const QByteArray &content, qint64 mtime = kBase)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();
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
};

void TestEndToEndUpdate::launcher_data()
{
    QTest::addColumn<QString>("driver");
    QTest::addColumn<bool>("targetIsFolder");
    QTest::addColumn<bool>("withList");
    QTest::addColumn<QStringList>("aliasParams"); // empty: no alias afterwards

    const QStringList sql{QStringLiteral("SERVER NAME=HRSQL01"), QStringLiteral("DATABASE NAME=VEZuviDiza"),
                          QStringLiteral("USER NAME=dknkuxm"), QStringLiteral("LANGDRIVER=Paradox Taiwan 950")};
    QTest::newRow("paradox") << "PARADOX" << false << true << QStringList{"PATH=<data>", "DEFAULT DRIVER=PARADOX"};
    QTest::newRow("mssql") << "MSSQL" << false << true << sql;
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
        if (f.localTime)
            writeFile(ws + QString::fromUtf8(f.name), f.localContent, f.localTime);
    }
    QVERIFY(QFile::setPermissions(ws + QStringLiteral("readonly.dll"), QFile::ReadOwner));
    if (withList)
        writeFile(server + QStringLiteral("UpdateList.ini"),
                  "[size.dll]\r\n[four.dll]\r\n[ five.dll ]\r\n[newer.dll]\r\n[readonly.dll]\r\n[Reports\\Pay.rpt]\r\n");

    const QString target = server + (targetIsFolder ? QStringLiteral("Folder") : QStringLiteral("Client"));
    QByteArray ini = "[LINK]\r\nPayLink=" + QFile::encodeName(target) + "\r\n[PAY]\r\nDRIVER=" + driver.toLatin1()
                     + "\r\nDATAPATH=" + QFile::encodeName(data) + "\r\nSERVERNAME=HRSQL01\r\n";
    writeFile(ws + QStringLiteral("HalvernNetLink.ini"), ini);
    {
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
    launcher.start(ws + QStringLiteral("PayLink"), {});
    QVERIFY(launcher.waitForFinished(30000));
    QCOMPARE(launcher.exitStatus(), QProcess::NormalExit);
    QVERIFY2(!QFileInfo::exists(log), readFile(log).constData());

    // The alias, as another program reads the engine's file.
    hv::db::EngineConfig config(engine);
    QCOMPARE(config.isAlias(QStringLiteral("PAY")), !aliasParams.isEmpty());
    if (!aliasParams.isEmpty()) {
        aliasParams.replaceInStrings(QStringLiteral("<data>"), data);
        QCOMPARE(config.alias(QStringLiteral("PAY"))->params, aliasParams);
    }

    if (targetIsFolder) {
        QTest::qWait(300);
        QVERIFY(!QFileInfo::exists(record));
        QCOMPARE(readFile(ws + QStringLiteral("size.dll")), QByteArray("old"));
        QVERIFY(!QFileInfo::exists(ws + QStringLiteral("Reports/Pay.rpt")));
        return;
    }
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(record); }, 10000));
    QCOMPARE(QString::fromUtf8(readFile(record)).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             (QStringList{driver, QStringLiteral("GENUINE"), QFileInfo(ws).canonicalFilePath()}));
    QCOMPARE(readFile(ws + QStringLiteral("Client")), client);
    for (const auto &f : files) {
        const bool copied = withList && f.copied;
        const QByteArray expected = copied ? f.serverContent : (f.localTime ? f.localContent : QByteArray("<missing>"));
        QCOMPARE(readFile(ws + QString::fromUtf8(f.name)), expected);
    }
}

QTEST_GUILESS_MAIN(TestEndToEndUpdate)
#include "tst_endtoend_update.moc"
