// The built launcher, copied under another name into a folder of its own, started on a
// virtual display with a configuration whose client is gone: it tells the user so,
// with its own name as the caption, and ends. Its boxes are answered with xdotool.
// Also the administrator's tool that sets the first run's access code.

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

class TestLauncherProcess : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void missingClient();
    void accessCodeTool();

private:
    QString m_display;
    QProcess m_xvfb;
};

void TestLauncherProcess::initTestCase()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    QVERIFY2(!xvfb.isEmpty(), "Xvfb is installed by scripts/install-deps");
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(),
             "xdotool is installed by scripts/install-deps");

    // A display number nobody uses; another server may take it first, so try a few.
    for (int number = 91; number < 160 && m_display.isEmpty(); ++number) {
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

void TestLauncherProcess::cleanupTestCase()
{
    if (m_xvfb.state() != QProcess::NotRunning) {
        m_xvfb.terminate();
        if (!m_xvfb.waitForFinished(3000)) {
            m_xvfb.kill();
            m_xvfb.waitForFinished(3000);
        }
    }
}

void TestLauncherProcess::missingClient()
{
    const QString built = qEnvironmentVariable("HALVERN_NETLINK_EXE");
    QVERIFY2(QFileInfo(built).isExecutable(), qPrintable("launcher not built: " + built));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString program = dir.filePath(QStringLiteral("HrLink"));
    QVERIFY(QFile::copy(built, program));
    QFile ini(dir.filePath(QStringLiteral("HalvernNetLink.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[LINK]\r\nHrLink=" + dir.filePath(QStringLiteral("server/HrClient")).toLocal8Bit()
              + "\r\n[HR]\r\nDRIVER=PARADOX\r\n");
    ini.close();

    const QString log = dir.filePath(QStringLiteral("messages.log"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HALVERN_MESSAGE_LOG"), log);
    env.insert(QStringLiteral("HALVERN_FORMS_STORE"), dir.filePath(QStringLiteral("forms")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));

    QProcess launcher;
    launcher.setProcessEnvironment(env);
    launcher.setWorkingDirectory(dir.path());
    launcher.start(program, {});
    QVERIFY(launcher.waitForStarted(5000));

    // Press Return in every box the launcher shows until it ends.
    QProcessEnvironment xenv = QProcessEnvironment::systemEnvironment();
    xenv.insert(QStringLiteral("DISPLAY"), m_display);
    const QDeadlineTimer deadline(20000);
    while (!launcher.waitForFinished(300) && !deadline.hasExpired()) {
        QProcess search;
        search.setProcessEnvironment(xenv);
        search.start(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                      QStringLiteral("^HrLink$")});
        search.waitForFinished(3000);
        const QStringList windows = QString::fromLatin1(search.readAllStandardOutput())
                                        .split(u'\n', Qt::SkipEmptyParts);
        for (const QString &window : windows) {
            QProcess press;
            press.setProcessEnvironment(xenv);
            press.start(QStringLiteral("xdotool"),
                        {QStringLiteral("windowfocus"), window, QStringLiteral("key"),
                         QStringLiteral("Return")});
            press.waitForFinished(3000);
        }
    }
    if (launcher.state() != QProcess::NotRunning) {
        launcher.kill();
        launcher.waitForFinished(3000);
        QFAIL("the launcher did not end");
    }
    QCOMPARE(launcher.exitStatus(), QProcess::NormalExit);

    QFile messages(log);
    QVERIFY(messages.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(messages.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // Without a printer the library's warning comes first.
    if (lines.size() == 2)
        QCOMPARE(lines.takeFirst(), QStringLiteral("HrLink\t警告！未裝印表機會導致印表錯誤！"));
    QCOMPARE(lines, QStringList{QStringLiteral("HrLink\t執行檔案不存在！")});
}

void TestLauncherProcess::accessCodeTool()
{
    const QString tool = qEnvironmentVariable("HALVERN_ACCESS_CODE_TOOL");
    QVERIFY2(QFileInfo(tool).isExecutable(), qPrintable("tool not built: " + tool));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("HalvernNetLink.access"));
    QProcess run;
    run.start(tool, {QStringLiteral("--file"), file});
    QVERIFY(run.waitForStarted(5000));
    run.write(QStringLiteral("人事 2024\n").toUtf8());
    run.closeWriteChannel();
    QVERIFY(run.waitForFinished(10000));
    QCOMPARE(run.exitCode(), 0);
    const hv::netlink::TAccessCode code = hv::netlink::TAccessCode::Load(file);
    QVERIFY(code.IsValid());
    QVERIFY(code.Matches(QStringLiteral("人事 2024")));
    QVERIFY(!code.Matches(QStringLiteral("人事 2025")));

    // Without a code nothing is written.
    QProcess empty;
    empty.start(tool, {QStringLiteral("--file"), dir.filePath(QStringLiteral("other.access"))});
    QVERIFY(empty.waitForStarted(5000));
    empty.closeWriteChannel();
    QVERIFY(empty.waitForFinished(10000));
    QCOMPARE(empty.exitCode(), 2);
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("other.access"))));
}

QTEST_GUILESS_MAIN(TestLauncherProcess)
#include "tst_launcherprocess.moc"
