#pragma once
// Starting a file the way a desktop "open" does: an executable file is started as a
// program of its own, any other file is handed to the desktop's opener (xdg-open).

#include <QString>
#include <QStringList>

namespace hv::sys {

struct ShellResult {
    bool started = false; // the program (or the opener) was started
    int error = 0;        // errno when it was not
    qint64 pid = 0;       // process started, when known
};

// Starts `file` detached. For an executable file `parameters` is split into arguments
// as a POSIX shell splits words (blanks separate, single and double quotes and
// backslashes quote; nothing is expanded) and the program runs in `workingDir` (the
// current folder when empty). Any other existing file is opened with xdg-open. A file
// that does not exist is not started (ENOENT). The started program inherits this
// process's environment less the variables named in `withoutVariables`.
ShellResult shellOpen(const QString &file, const QString &parameters, const QString &workingDir,
                      const QStringList &withoutVariables = {});

// The word splitting used by shellOpen. Returns false for an unterminated quote.
bool splitShellWords(const QString &text, QStringList &words);

} // namespace hv::sys
