/*
 * Runs a private Xvfb server on a free display number and stops it, then lets tests run child
 * processes against it. start tries numbers one by one and keeps the first server whose socket
 * appears while it is still running. stop clears the name before ending the process. environment
 * and xdotool both take DISPLAY from that name, so they only point at a display after start has
 * succeeded.
 */
#include "VirtualDisplay.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QStandardPaths>

namespace hvtest {

bool VirtualDisplay::start(int first, int last)
{
    // m_server holds a single process, so start needs a stop in between.
    Q_ASSERT(!isRunning());
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        m_failure = QStringLiteral("Xvfb is not installed (scripts/install-deps installs it)");
        return false;
    }
    // last is excluded: start(91, 94) tries :91, :92 and :93.
    for (int number = first; number < last; ++number) {
        // Either a lock file or a socket means another server already holds this number.
        if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number))
            || QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
            continue;
        const QString display = QStringLiteral(":%1").arg(number);
        m_server.start(xvfb, {display, QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                              QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1024x768x24")});
        if (!m_server.waitForStarted(5000)) {
            m_failure = QStringLiteral("Xvfb does not start: %1").arg(m_server.errorString());
            return false;
        }
        // The server is there once its socket is; one that ends lost the number. Waiting
        // on the process (not sleeping) is what notices that it ended.
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
        const QDeadlineTimer deadline(20000);
        // The loop stops on the deadline, once the socket appears, or once the server exits.
        while (!deadline.hasExpired() && !QFileInfo::exists(socket) && !m_server.waitForFinished(50)) {
        }
        // Both are checked again because the loop may have ended by timeout or by exit.
        if (m_server.state() == QProcess::Running && QFileInfo::exists(socket)) {
            m_name = display;
            return true;
        }
        // Ends a server that never made its socket before the next number is tried.
        stop();
    }
    m_failure = QStringLiteral("no virtual display could be started on :%1 to :%2").arg(first).arg(last - 1);
    return false;
}

void VirtualDisplay::stop()
{
    // Cleared first, so isRunning turns false even when the process has already ended.
    m_name.clear();
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.terminate();
    // Kill is used only if the server ignores terminate for three seconds.
    if (!m_server.waitForFinished(3000)) {
        m_server.kill();
        m_server.waitForFinished(3000);
    }
}

QProcessEnvironment VirtualDisplay::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_name);
    return env;
}

QString VirtualDisplay::xdotool(const QStringList &arguments) const
{
    QProcessEnvironment env = environment();
    // Window titles are read as UTF-8 whatever the test's own locale.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    QProcess run;
    run.setProcessEnvironment(env);
    run.start(QStringLiteral("xdotool"), arguments);
    run.waitForFinished(5000);
    return QString::fromUtf8(run.readAllStandardOutput());
}

} // namespace hvtest
