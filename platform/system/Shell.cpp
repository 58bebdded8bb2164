#include "platform/system/Shell.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace hv::sys {

bool splitShellWords(const QString &text, QStringList &words)
{
    words.clear();
    QString word;
    bool inWord = false;
    enum { Plain, Single, Double } state = Plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        switch (state) {
        case Plain:
            if (c == u' ' || c == u'\t' || c == u'\n') {
                if (inWord)
                    words.append(word);
                word.clear();
                inWord = false;
            } else if (c == u'\'') {
                state = Single;
                inWord = true;
            } else if (c == u'"') {
                state = Double;
                inWord = true;
            } else if (c == u'\\') {
                inWord = true;
                if (i + 1 < text.size()) {
                    ++i;
                    if (text[i] != u'\n') // backslash-newline joins lines
                        word.append(text[i]);
                }
            } else {
                word.append(c);
                inWord = true;
            }
            break;
        case Single:
            if (c == u'\'')
                state = Plain;
            else
                word.append(c);
            break;
        case Double:
            if (c == u'"') {
                state = Plain;
            } else if (c == u'\\' && i + 1 < text.size()
                       && (text[i + 1] == u'"' || text[i + 1] == u'\\' || text[i + 1] == u'$'
                           || text[i + 1] == u'`' || text[i + 1] == u'\n')) {
                ++i;
                if (text[i] != u'\n')
                    word.append(text[i]);
            } else {
                word.append(c);
            }
            break;
        }
    }
    if (state != Plain)
        return false;
    if (inWord)
        words.append(word);
    return true;
}

ShellResult shellOpen(const QString &file, const QString &parameters, const QString &workingDir,
                      const QStringList &withoutVariables)
{
    ShellResult result;
    struct stat st {};
    const QString absolute = QFileInfo(file).absoluteFilePath();
    if (file.isEmpty() || ::stat(QFile::encodeName(absolute).constData(), &st) != 0) {
        result.error = file.isEmpty() ? ENOENT : errno;
        return result;
    }
    if (!workingDir.isEmpty() && !QFileInfo(workingDir).isDir()) {
        result.error = ENOENT;
        return result;
    }

    const bool executable = S_ISREG(st.st_mode) && ::access(QFile::encodeName(absolute).constData(), X_OK) == 0;
    QString program;
    QStringList arguments;
    if (executable) {
        if (!splitShellWords(parameters, arguments)) {
            result.error = EINVAL;
            return result;
        }
        program = absolute;
    } else {
        program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (program.isEmpty()) {
            result.error = ENOENT;
            return result;
        }
        // An absolute path can never be taken for an option of the opener.
        arguments << absolute;
    }

    // posix_spawn rather than QProcess::startDetached: the latter forks this whole
    // process twice, and copying its page tables (and the copy-on-write faults after)
    // cost the launcher more than the rest of its start-up work together.
    std::vector<QByteArray> words;
    words.push_back(QFile::encodeName(program));
    for (const QString &argument : arguments)
        words.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    std::vector<char *> envp;
    for (char **entry = environ; *entry; ++entry) {
        const char *equals = std::strchr(*entry, '=');
        const QString name = QFile::decodeName(equals ? QByteArray(*entry, equals - *entry) : QByteArray(*entry));
        if (!withoutVariables.contains(name))
            envp.push_back(*entry);
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    const QByteArray directory = QFile::encodeName(workingDir);
    if (!workingDir.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, directory.constData());
    // A session of its own, so that it outlives the terminal or desktop session that
    // started the launcher; default signal handling and no blocked signals, whatever
    // this process set for itself.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGCHLD, SIGINT, SIGQUIT, SIGTERM, SIGHUP})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, argv.front(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        result.error = error;
        return result;
    }
    result.started = true;
    result.pid = pid;
    // The program is this process's child: a thread waits for its end, so that a host
    // that lives on (the setup launcher) keeps no finished process behind. A process
    // that ends first leaves it to the system.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return result;
}

} // namespace hv::sys
