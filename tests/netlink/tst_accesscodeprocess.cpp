// The built launcher's first run against what a workstation user can change: the
// environment it is started with and the files of its own folder. The access code is
// read only from the file the launcher was built with, so neither a code file of the
// user's own (named by HALVERN_ACCESS_CODE_FILE or laid beside the launcher) nor the
// absence of one lets the user past the prompt. The launcher runs on a virtual display;
// its windows are answered with xdotool.

#include "netlink/AccessCode.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

class TestAccessCodeProcess : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void userCannotSwitchTheCodeOff_data();
    void userCannotSwitchTheCodeOff();

private:
    QString m_display;
    QProcess m_xvfb;
};

void TestAccessCodeProcess::initTestCase()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    QVERIFY2(!xvfb.isEmpty(), "Xvfb is installed by scripts/install-deps");
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(),
             "xdotool is installed by scripts/install-deps");
    // A display number nobody uses; another server may take it first, so try a few.
    for (int number = 171; number < 240 && m_display.isEmpty(); ++number) {
        if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number))
            || QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
            continue;
        const QString display = QStringLiteral(":%1").arg(number);
        m_xvfb.start(xvfb, {display, QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                            QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1024x768x24")});
        QVERIFY(m_xvfb.waitForStarted(5000));
        const QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired() && m_xvfb.state() == QProcess::Running
               && !QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
            QThread::msleep(50);
        if (m_xvfb.state() == QProcess::Running)
            m_display = display;
        else
            m_xvfb.waitForFinished(1000);
    }
    QVERIFY2(!m_display.isEmpty(), "no virtual display could be started");
}

void TestAccessCodeProcess::cleanupTestCase()
{
    if (m_xvfb.state() != QProcess::NotRunning) {
        m_xvfb.terminate();
        if (!m_xvfb.waitForFinished(3000)) {
            m_xvfb.kill();
            m_xvfb.waitForFinished(3000);
        }
    }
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
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (ownFile == "variable") {
        QVERIFY(hv::netlink::WriteAccessCodeFile(dir.filePath(QStringLiteral("mine.access")), code));
        env.insert(QStringLiteral("HALVERN_ACCESS_CODE_FILE"), dir.filePath(QStringLiteral("mine.access")));
    } else if (ownFile == "beside") {
        QVERIFY(hv::netlink::WriteAccessCodeFile(dir.filePath(QStringLiteral("HalvernNetLink.access")), code));
    } else if (ownFile == "missing") {
        env.insert(QStringLiteral("HALVERN_ACCESS_CODE_FILE"), QStringLiteral("/missing"));
    }

    const QString log = dir.filePath(QStringLiteral("messages.log"));
    env.insert(QStringLiteral("DISPLAY"), m_display);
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
    QProcessEnvironment xenv = QProcessEnvironment::systemEnvironment();
    xenv.insert(QStringLiteral("DISPLAY"), m_display);
    const auto xdotool = [&xenv](const QStringList &args) {
        QProcess run;
        run.setProcessEnvironment(xenv);
        run.start(QStringLiteral("xdotool"), args);
        run.waitForFinished(5000);
        return QString::fromLatin1(run.readAllStandardOutput());
    };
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
