#pragma once
// Copies into one folder that never write outside it, never leave a half-written file
// in place and reach the disk before they count as done.
//
// A copy is first written whole to a temporary file beside its destination
// (".hvcopy-" and six random characters: short, so that any name up to the file
// system's limit can be copied). commit() then syncs the temporary files, renames each
// over its destination and syncs every folder that got a file. A program that still has
// the old file open (a running client) keeps it; a copy that fails or is interrupted
// leaves the destination as it was.
//
// Staying inside the folder: destinations are names relative to it. Their subfolders
// are resolved beneath the folder, so a symbolic link that leads out of it is refused
// (EXDEV); a destination that is itself a symbolic link is replaced, never written
// through; its read-only bit is cleared on the file itself, and only when the file has
// no other hard link. Only regular files are copied: a folder is refused with EISDIR,
// a FIFO, socket or device with EINVAL, without waiting on it.
//
// Interrupted copies: a temporary file is locked (an open-file-description lock) while
// its copy runs. removeInterruptedCopies() deletes the ones whose lock is free, which
// are those whose program died; another program's copy in progress is left alone.

#include <QHash>
#include <QList>
#include <QString>

namespace hv::sys {

class FolderCopy {
public:
    // The folder copies go into; isOpen() tells whether it could be opened.
    explicit FolderCopy(const QString &folder);
    // Staged copies not yet committed are abandoned: their temporary files go.
    ~FolderCopy();
    FolderCopy(const FolderCopy &) = delete;
    FolderCopy &operator=(const FolderCopy &) = delete;

    bool isOpen() const { return m_folderFd >= 0; }
    // errno of opening the folder.
    int openError() const { return m_openError; }

    // Writes `source` (a regular file; symbolic links on the source side are followed)
    // to a temporary file for the destination `name`, a path relative to the folder with
    // '/' between its parts. The file gets the source's permission bits (without set-id
    // bits) and times. With failIfExists, commit() will not replace an existing file
    // (EEXIST, checked now and again at the rename). False, with *error set to an errno
    // value, when the copy cannot be made; nothing is staged then. `id` names the copy
    // in commit()'s failures.
    bool stage(const QString &source, const QString &name, bool failIfExists, int id, int *error);
    qsizetype stagedCount() const { return m_staged.size(); }

    struct Failure {
        int id = 0;
        int error = 0;
    };
    // Syncs the staged copies (each file on its own when there is one, else the file
    // systems holding them in one call each), renames them into place in the order they
    // were staged and syncs the folders that received them. Returns the copies that
    // failed, in that order; every other copy is in place and on disk.
    QList<Failure> commit();

    // Deletes the temporary files of interrupted copies in `subfolder` (relative to the
    // folder; empty for the folder itself). Returns how many went.
    int removeInterruptedCopies(const QString &subfolder = QString());

    // True for a name this class gives its temporary files.
    static bool isTemporaryName(const QByteArray &name);

private:
    struct Staged {
        int id = 0;
        int dirFd = -1;   // owned by m_dirs
        int fd = -1;      // the temporary file, locked
        QByteArray temporary;
        QByteArray name;
        bool failIfExists = false;
    };

    // The folder (relative to ours) opened beneath ours, cached; -1 with *error set.
    int subfolder(const QString &relative, int *error);
    void abandon(Staged &staged);

    int m_folderFd = -1;
    int m_openError = 0;
    QHash<QString, int> m_dirs;
    QList<Staged> m_staged;
};

} // namespace hv::sys
