#pragma once
// An X server of the test's own (Xvfb) for the tests that start the built programs on a
// real display and play the user with xdotool. The server ends with the object.
//
//   hvtest::VirtualDisplay display;
//   QVERIFY2(display.start(91, 160), qPrintable(display.failure()));
//   launcher.setProcessEnvironment(display.environment());
//   display.xdotool({"search", "--onlyvisible", "--name", "^HrLink$"});

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace hvtest {

class VirtualDisplay {
public:
    VirtualDisplay() = default;
    ~VirtualDisplay() { stop(); }
    VirtualDisplay(const VirtualDisplay &) = delete;
    VirtualDisplay &operator=(const VirtualDisplay &) = delete;

    // Starts Xvfb on the first display number from `first` to below `last` that nobody
    // uses; another server may take a number between the look and the start, so each is
    // tried in turn. Tests running at the same time give ranges of their own. False,
    // with failure() saying why, when Xvfb is missing or no number could be taken.
    bool start(int first, int last);
    void stop();
    bool isRunning() const { return !m_name.isEmpty(); }
    QString failure() const { return m_failure; }
    // ":171"
    QString name() const { return m_name; }

    // The test's own environment with DISPLAY naming this display.
    QProcessEnvironment environment() const;
    // Runs xdotool on this display and gives what it printed (UTF-8).
    QString xdotool(const QStringList &arguments) const;

private:
    QProcess m_server;
    QString m_name;
    QString m_failure;
};

} // namespace hvtest
