#include "platform/system/Shell.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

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

    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    if (!withoutVariables.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString &name : withoutVariables)
            environment.remove(name);
        process.setProcessEnvironment(environment);
    }
    qint64 pid = 0;
    errno = 0;
    result.started = process.startDetached(&pid);
    result.pid = pid;
    if (!result.started)
        result.error = errno ? errno : ENOEXEC;
    return result;
}

} // namespace hv::sys
