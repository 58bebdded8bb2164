// A launcher's first run on a desktop, end to end: the built launcher, copied as DemoLink
// into a workstation folder with nothing configured, runs as a real process on a virtual
// display with a window manager. The administrator's part is played with xdotool, by
// keys where the form takes keys: the access code, the client program in the file
// dialog, then the database setting form (Enter to the path edit, the demo's data folder
// typed over the preset, a click on 確定). The launcher then re-creates the alias DEMO for
// that folder, copies the demo client into the workstation folder and starts it; the
// client opens the database through the alias, appends a record with its form and ends.
//
// The launcher is the one built for this test with its own access code file (the place
// is fixed when a launcher is built), so that the test can set the code without touching
// the machine's.

#include "netlink/AccessCode.h"
#include "platform/dbengine/EngineConfig.h"
#include "platform/system/IniFile.h"

#include "VirtualDisplay.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <signal.h>

namespace {

const QString kCode = QStringLiteral("rosebud-7");

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestFirstRunProcess : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void firstRunThroughTheSettingForm();

private:
    // Runs xdotool on the virtual display; its standard output.
    QString xdotool(const QStringList &args) const;
    // The visible windows of process `pid`, with their titles.
    QList<QPair<QString, QString>> windowsOf(qint64 pid) const;
    static void stop(QProcess &process);

    hvtest::VirtualDisplay m_display;
    QProcess m_windowManager;
};

void TestFirstRunProcess::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        QSKIP("Xvfb is not installed (scripts/install-deps installs it): no virtual display");
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(),
             "xdotool is installed by scripts/install-deps");
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    QVERIFY2(!openbox.isEmpty(), "openbox is installed by scripts/install-deps");
    if (!m_display.start(241, 320))
        QSKIP(qPrintable(m_display.failure()));

    m_windowManager.setProcessEnvironment(m_display.environment());
    // The window manager is there once it announces its desktops. On a busy machine it
    // may reach the new display before the server takes clients and give up: it is
    // started again then.
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired() && xdotool({QStringLiteral("get_num_desktops")}).trimmed().toInt() < 1) {
        if (m_windowManager.state() == QProcess::NotRunning) {
            m_windowManager.start(openbox, {QStringLiteral("--sm-disable")});
            QVERIFY(m_windowManager.waitForStarted(5000));
        }
        m_windowManager.waitForFinished(50); // notices a window manager that gave up
    }
    QVERIFY2(xdotool({QStringLiteral("get_num_desktops")}).trimmed().toInt() >= 1, "the window manager did not start");
}

void TestFirstRunProcess::stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

void TestFirstRunProcess::cleanupTestCase()
{
    stop(m_windowManager);
    m_display.stop();
}

QString TestFirstRunProcess::xdotool(const QStringList &args) const
{
    return m_display.xdotool(args);
}

QList<QPair<QString, QString>> TestFirstRunProcess::windowsOf(qint64 pid) const
{
    QList<QPair<QString, QString>> windows;
    const QStringList ids = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                     QString::number(pid)})
                                .split(u'\n', Qt::SkipEmptyParts);
    for (const QString &id : ids)
        windows.append({id, xdotool({QStringLiteral("getwindowname"), id}).trimmed()});
    return windows;
}

void TestFirstRunProcess::firstRunThroughTheSettingForm()
{
    const QString built = qEnvironmentVariable("HALVERN_FIRSTRUN_LAUNCHER_EXE");
    const QString codeFile = qEnvironmentVariable("HALVERN_FIRSTRUN_ACCESS_CODE_FILE");
    const QString demoClient = qEnvironmentVariable("HALVERN_DEMO_CLIENT_EXE");
    const QString demoData = qEnvironmentVariable("HALVERN_DEMO_DATA_EXE");
    QVERIFY2(QFileInfo(built).isExecutable(), qPrintable("launcher not built: " + built));
    QVERIFY2(QFileInfo(demoClient).isExecutable(), qPrintable("demo client not built: " + demoClient));
    QVERIFY2(QFileInfo(demoData).isExecutable(), qPrintable("demo data tool not built: " + demoData));
    QString error;
    QVERIFY2(hv::netlink::WriteAccessCodeFile(codeFile, kCode, &error), qPrintable(error));

    // The demo installation: the server share with the client, its update list and the
    // data folder; a workstation folder with only the launcher copy.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString server = dir.filePath(QStringLiteral("server/Client"));
    const QString data = dir.filePath(QStringLiteral("server/DataBase"));
    const QString ws = dir.filePath(QStringLiteral("workstation"));
    QVERIFY(QDir().mkpath(server));
    QVERIFY(QDir().mkpath(ws));
    const QString client = server + QStringLiteral("/HalvernDemoClient");
    QVERIFY(QFile::copy(demoClient, client));
    QFile list(server + QStringLiteral("/UpdateList.ini"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write("[ReadMe.txt]\r\n");
    list.close();
    QFile readMe(server + QStringLiteral("/ReadMe.txt"));
    QVERIFY(readMe.open(QIODevice::WriteOnly));
    readMe.write("Halvern demo installation\n");
    readMe.close();
    QCOMPARE(QProcess::execute(demoData, {data}), 0);
    const QString program = ws + QStringLiteral("/DemoLink");
    QVERIFY(QFile::copy(built, program));
    const QString engineConfig = dir.filePath(QStringLiteral("engine.ini"));
    const QString log = dir.filePath(QStringLiteral("messages.log"));
    const QString record = dir.filePath(QStringLiteral("client-record.txt"));

    QProcessEnvironment env = m_display.environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HALVERN_ENGINE_CONFIG"), engineConfig);
    env.insert(QStringLiteral("HALVERN_MESSAGE_LOG"), log);
    env.insert(QStringLiteral("HALVERN_PRINTERS"), QStringLiteral("Test Printer"));
    env.insert(QStringLiteral("HALVERN_FORMS_STORE"), dir.filePath(QStringLiteral("forms")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("HALVERN_DEMO_RECORD"), record);
    env.insert(QStringLiteral("HALVERN_DEMO_SCRIPT"), QStringLiteral("A0009,王小明,D01"));

    QProcess launcher;
    launcher.setProcessEnvironment(env);
    launcher.setWorkingDirectory(ws);
    // The client inherits the launcher's output and outlives it: files, not pipes that
    // close with the launcher.
    launcher.setStandardOutputFile(dir.filePath(QStringLiteral("output.txt")));
    launcher.setStandardErrorFile(dir.filePath(QStringLiteral("errors.txt")));
    launcher.start(program, {});
    QVERIFY(launcher.waitForStarted(5000));

    // Each of the three windows is answered once, in the order the first run shows them.
    QStringList answered;
    const QString formCaption = QStringLiteral("資料庫設定");
    const QDeadlineTimer deadline(60000);
    while (!launcher.waitForFinished(200) && !deadline.hasExpired()) {
        for (const auto &[id, title] : windowsOf(launcher.processId())) {
            if (title == QLatin1String("DemoLink") && answered.isEmpty()) {
                xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
                xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), kCode});
                xdotool({QStringLiteral("key"), QStringLiteral("Return")});
                answered << QStringLiteral("code");
            } else if (title != QLatin1String("DemoLink") && title != formCaption && answered.size() == 1) {
                // The file dialog: the client's path typed into its name box.
                xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
                QThread::msleep(300);
                xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), client});
                QThread::msleep(300);
                xdotool({QStringLiteral("key"), QStringLiteral("Return")});
                answered << QStringLiteral("file: ") + title;
            } else if (title == formCaption && answered.size() == 2) {
                xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
                QThread::msleep(200);
                // Enter leaves the kind (PARADOX) for the path edit; the data folder
                // replaces the preset there.
                xdotool({QStringLiteral("key"), QStringLiteral("Return")});
                QThread::msleep(200);
                xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
                xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), data});
                QThread::msleep(200);
                // 確定 at 128,144 (105 x 30) in the form.
                xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), id, QStringLiteral("180"),
                         QStringLiteral("159"), QStringLiteral("click"), QStringLiteral("1")});
                answered << QStringLiteral("form");
            }
        }
    }
    if (launcher.state() != QProcess::NotRunning) {
        stop(launcher);
        QFAIL(qPrintable(QStringLiteral("the launcher did not end; answered: ") + answered.join(u'|')
                         + QStringLiteral("; messages: ") + QString::fromUtf8(readFile(log))));
    }
    QCOMPARE(launcher.exitStatus(), QProcess::NormalExit);
    QCOMPARE(launcher.exitCode(), 0);
    QCOMPARE(answered.size(), 3);
    QCOMPARE(QString::fromUtf8(readFile(log)), QString()); // no message box

    // The client was started and works its form on the database the alias names; it ends
    // by itself once it has reported.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(record + QStringLiteral(".form")), 30000);
    const qint64 clientPid = readFile(record + QStringLiteral(".pid")).trimmed().toLongLong();
    QTRY_VERIFY_WITH_TIMEOUT(clientPid <= 0 || ::kill(pid_t(clientPid), 0) != 0, 10000);

    // What the form wrote, and what the launcher made of it.
    const TIniFile config(ws + QStringLiteral("/HalvernNetLink.ini"));
    QCOMPARE(config.ReadString(QStringLiteral("LINK"), QStringLiteral("DemoLink"), QString()), client);
    QCOMPARE(config.ReadString(QStringLiteral("DEMO"), QStringLiteral("DRIVER"), QString()), QStringLiteral("PARADOX"));
    QCOMPARE(config.ReadString(QStringLiteral("DEMO"), QStringLiteral("DATAPATH"), QString()), data);
    hv::db::EngineConfig engine(engineConfig);
    const std::optional<hv::db::AliasInfo> alias = engine.alias(QStringLiteral("DEMO"));
    QVERIFY(alias);
    QCOMPARE(alias->driver, QStringLiteral("STANDARD"));
    QVERIFY2(alias->params.contains(QStringLiteral("PATH=") + data), qPrintable(alias->params.join(u'|')));
    // Copied into the workstation folder and started there with the kind chosen.
    QVERIFY(QFileInfo(ws + QStringLiteral("/HalvernDemoClient")).isExecutable());
    QCOMPARE(readFile(ws + QStringLiteral("/ReadMe.txt")), QByteArray("Halvern demo installation\n"));
    QCOMPARE(QString::fromUtf8(readFile(record)).split(u'\n', Qt::SkipEmptyParts),
             QStringList({QStringLiteral("PARADOX"), QStringLiteral("GENUINE"), QFileInfo(ws).canonicalFilePath()}));
    const QString report = QString::fromUtf8(readFile(record + QStringLiteral(".form")));
    QVERIFY2(report.contains(QStringLiteral("A0009")) && report.contains(QStringLiteral("王小明")), qPrintable(report));
}

QTEST_GUILESS_MAIN(TestFirstRunProcess)
#include "tst_firstrunprocess.moc"
