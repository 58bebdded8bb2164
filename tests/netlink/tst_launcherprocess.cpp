// The built launcher, copied under another name into a folder of its own, started on a
// virtual display with a configuration whose client is gone: it tells the user so,
// with its own name as the caption, and ends. Its boxes are answered with xdotool.
// Also the administrator's tool that sets the first run's access code.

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

// Runs the launcher and the access code tool as separate processes; the virtual display is started
// once for both tests and stopped after the last, so missingClient depends on initTestCase having
// succeeded.
class TestLauncherProcess : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void missingClient();
    void accessCodeTool();

private:
    hvtest::VirtualDisplay m_display;
};

void TestLauncherProcess::initTestCase()
{
    // Checked first because missingClient answers the launcher's boxes only through xdotool;
    // without it a box would stay open and the test would fail only at its 20 second deadline.
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty(),
             "xdotool is installed by scripts/install-deps");
    QVERIFY2(m_display.start(91, 160), qPrintable(m_display.failure()));
}

void TestLauncherProcess::cleanupTestCase()
{
    m_display.stop();
}

void TestLauncherProcess::missingClient()
{
    const QString built = qEnvironmentVariable("HALVERN_NETLINK_EXE");
    QVERIFY2(QFileInfo(built).isExecutable(), qPrintable("launcher not built: " + built));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The copy is named HrLink so that its caption, the prefix of each logged message and the
    // ^HrLink$ window search all come from this name rather than from the built file's.
    const QString program = dir.filePath(QStringLiteral("HrLink"));
    QVERIFY(QFile::copy(built, program));
    QFile ini(dir.filePath(QStringLiteral("HalvernNetLink.ini")));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    // The LINK entry names server/HrClient inside the temporary folder, which is never created, so
    // the launcher takes the missing-client path; the file uses CRLF line ends.
    ini.write("[LINK]\r\nHrLink=" + dir.filePath(QStringLiteral("server/HrClient")).toLocal8Bit()
              + "\r\n[HR]\r\nDRIVER=PARADOX\r\n");
    ini.close();

    const QString log = dir.filePath(QStringLiteral("messages.log"));
    QProcessEnvironment env = m_display.environment();
    // xcb makes the boxes real X windows on the virtual display, where xdotool can find them; the
    // log, forms store and configuration home all point into the temporary folder.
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
    const QDeadlineTimer deadline(20000);
    // waitForFinished(300) doubles as the polling interval: each pass that finds the process still
    // running sends Return to every visible window named exactly HrLink, until the process ends or
    // 20 seconds pass.
    while (!launcher.waitForFinished(300) && !deadline.hasExpired()) {
        const QStringList windows = m_display.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                       QStringLiteral("--name"), QStringLiteral("^HrLink$")})
                                        .split(u'\n', Qt::SkipEmptyParts);
        for (const QString &window : windows)
            m_display.xdotool({QStringLiteral("windowfocus"), window, QStringLiteral("key"), QStringLiteral("Return")});
    }
    // A launcher still running at the deadline is killed and reaped before QFAIL, which leaves the
    // test at once.
    if (launcher.state() != QProcess::NotRunning) {
        launcher.kill();
        launcher.waitForFinished(3000);
        QFAIL("the launcher did not end");
    }
    QCOMPARE(launcher.exitStatus(), QProcess::NormalExit);

    QFile messages(log);
    QVERIFY(messages.open(QIODevice::ReadOnly));
    // Each log line is the caption, a tab and the message; the empty piece after the final newline
    // is dropped.
    QStringList lines = QString::fromUtf8(messages.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // Without a printer the library's warning comes first.
    if (lines.size() == 2)
        QCOMPARE(lines.takeFirst(), QStringLiteral("HrLink\t警告！未裝印表機會導致印表錯誤！"));
    // With the optional warning taken off, the missing-client message must be the only line left;
    // any other count or text fails here.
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
    // The code is read from standard input; closing the write channel ends that input so the tool
    // can finish.
    run.write(QStringLiteral("人事 2024\n").toUtf8());
    run.closeWriteChannel();
    QVERIFY(run.waitForFinished(10000));
    QCOMPARE(run.exitCode(), 0);
    const hv::netlink::TAccessCode code = hv::netlink::TAccessCode::Load(file);
    QVERIFY(code.IsValid());
    // Matches is checked against the exact typed text and against a code one digit off.
    QVERIFY(code.Matches(QStringLiteral("人事 2024")));
    QVERIFY(!code.Matches(QStringLiteral("人事 2025")));

    // Without a code nothing is written.
    QProcess empty;
    // No input at all: the tool must exit with 2 and create no file.
    empty.start(tool, {QStringLiteral("--file"), dir.filePath(QStringLiteral("other.access"))});
    QVERIFY(empty.waitForStarted(5000));
    empty.closeWriteChannel();
    QVERIFY(empty.waitForFinished(10000));
    QCOMPARE(empty.exitCode(), 2);
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("other.access"))));
}

QTEST_GUILESS_MAIN(TestLauncherProcess)
#include "tst_launcherprocess.moc"
