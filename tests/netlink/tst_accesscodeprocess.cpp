// The built launcher's first run against what a workstation user can change: the
// environment it is started with and the files of its own folder. The access code is
// read only from the file the launcher was built with, so neither a code file of the
// user's own (named by HALVERN_ACCESS_CODE_FILE or laid beside the launcher) nor the
// absence of one lets the user past the prompt. The launcher runs on a virtual display;
// its windows are answered with xdotool.

#include "netlink/AccessCode.h"

#include "VirtualDisplay.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class TestAccessCodeProcess : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void userCannotSwitchTheCodeOff_data();
    void userCannotSwitchTheCodeOff();

private:
    hvtest::VirtualDisplay m_display;
};

void TestAccessCodeProcess::initTestCase()
{
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(),
             "xdotool is installed by scripts/install-deps");
    QVERIFY2(m_display.start(171, 240), qPrintable(m_display.failure()));
}

void TestAccessCodeProcess::cleanupTestCase()
{
    m_display.stop();
}

void TestAccessCodeProcess::userCannotSwitchTheCodeOff_data()
{
    // Where the user's own code file lies: named by the environment variable, beside
    // the launcher, or nowhere (a code file the user deleted from the folder).
    QTest::addColumn<QString>("ownFile");
    QTest::newRow("environment variable") << "variable";
    QTest::newRow("file beside the launcher") << "beside";
    QTest::newRow("no file anywhere") << "none";
    QTest::newRow("variable naming a missing file") << "missing";
}

void TestAccessCodeProcess::userCannotSwitchTheCodeOff()
{
    QFETCH(QString, ownFile);
    const QString built = qEnvironmentVariable("HALVERN_NETLINK_EXE");
    QVERIFY2(QFileInfo(built).isExecutable(), qPrintable("launcher not built: " + built));
    // The users' code: one the administrator's file (if this machine has one) does not
    // hold.
    const QString code = QStringLiteral("user%1").arg(QDateTime::currentMSecsSinceEpoch());
    QVERIFY(!hv::netlink::TAccessCode::Load(hv::netlink::AccessCodeFilePath()).Matches(code));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString program = dir.filePath(QStringLiteral("PayLink"));
    QVERIFY(QFile::copy(built, program));
    QProcessEnvironment env = m_display.environment();
    if (ownFile == "variable") {
        QVERIFY(hv::netlink::WriteAccessCodeFile(dir.filePath(QStringLiteral("mine.access")), code));
        env.insert(QStringLiteral("HALVERN_ACCESS_CODE_FILE"), dir.filePath(QStringLiteral("mine.access")));
    } else if (ownFile == "beside") {
        QVERIFY(hv::netlink::WriteAccessCodeFile(dir.filePath(QStringLiteral("HalvernNetLink.access")), code));
    } else if (ownFile == "missing") {
        env.insert(QStringLiteral("HALVERN_ACCESS_CODE_FILE"), QStringLiteral("/missing"));
    }

    const QString log = dir.filePath(QStringLiteral("messages.log"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HALVERN_MESSAGE_LOG"), log);
    env.insert(QStringLiteral("HALVERN_PRINTERS"), QStringLiteral("Test Printer"));
    env.insert(QStringLiteral("HALVERN_FORMS_STORE"), dir.filePath(QStringLiteral("forms")));
    env.insert(QStringLiteral("HALVERN_ENGINE_CONFIG"), dir.filePath(QStringLiteral("engine.ini")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));

    QProcess launcher;
    launcher.setProcessEnvironment(env);
    launcher.setWorkingDirectory(dir.path());
    launcher.start(program, {});
    QVERIFY(launcher.waitForStarted(5000));

    // Every window titled PayLink (the code prompt, then the message box) gets the
    // code typed and Return. A file dialog (the step after a right code) has another
    // title and would be left open: the launcher would not end.
    const auto xdotool = [this](const QStringList &args) { return m_display.xdotool(args); };
    int answered = 0;
    const QDeadlineTimer deadline(20000);
    while (!launcher.waitForFinished(300) && !deadline.hasExpired()) {
        const QStringList windows = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--name"), QStringLiteral("^PayLink$")})
                                        .split(u'\n', Qt::SkipEmptyParts);
        for (const QString &window : windows) {
            xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window, QStringLiteral("type"),
                     QStringLiteral("--delay"), QStringLiteral("20"), code});
            xdotool({QStringLiteral("windowfocus"), window, QStringLiteral("key"), QStringLiteral("Return")});
            ++answered;
        }
    }
    if (launcher.state() != QProcess::NotRunning) {
        launcher.kill();
        launcher.waitForFinished(3000);
        QFAIL("the launcher did not end: the code was taken");
    }
    QCOMPARE(launcher.exitStatus(), QProcess::NormalExit);
    QVERIFY(answered >= 2);

    QFile messages(log);
    QVERIFY(messages.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(messages.readAll()), QStringLiteral("PayLink\t存取碼錯誤！\n"));
    // Nothing was bound: the configuration file has no LINK entry.
    QFile ini(dir.filePath(QStringLiteral("HalvernNetLink.ini")));
    QVERIFY(!ini.open(QIODevice::ReadOnly) || !ini.readAll().contains("PayLink="));
}

QTEST_GUILESS_MAIN(TestAccessCodeProcess)
#include "tst_accesscodeprocess.moc"
