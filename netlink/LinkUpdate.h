#pragma once
// Keeping the local client in step with the server and starting it.
//
// The server folder is the folder of the client program on the server (the target
// path); the local folder is the launcher's own. The server's UpdateList.ini names, by
// its section names, the files beside the client to keep up to date; the client program
// itself is always checked last.

#include <QString>
#include <QStringList>

// Copies the files of the update list (and the client program) that differ from the
// local copies into `LocalDir`, counting them in a progress window, then starts the
// local client with "<DriverKind> GENUINE " as its parameters and `LocalDir` as its
// working folder. A target path in universal form (//server/share/...) is first
// resolved to the share's mount (hv::sys::localPath). A target path that is not an
// existing file (a folder, or nothing) copies and starts nothing. A failed copy shows
// "檔案複製失敗(<errno>)：" and the two paths and the next file is copied. An entry that
// is absolute or that would leave the local folder ("..") is never copied and is
// reported the same way, with EINVAL. Temporary files that interrupted updates left in
// the local folders go first. The client gets the launcher's environment without its
// secret settings (SecretSettings()).
void UpdateAndStartClient(const QString &TargetPath, const QString &LocalDir, const QString &DriverKind);

// True when both files are found, their sizes are equal (lower 32 bits) and their
// modification times, each taken at the two-second resolution of the old file date
// format in local time, are less than 5 seconds apart.
bool SameFileVersion(const QString &Source, const QString &Destination);

namespace hv::link {

// The entries to check, in order: the update list's section names, trimmed, in file
// order, then the client's own file name. A missing list gives only the client.
QStringList UpdateEntries(const QString &ServerDir, const QString &ClientFileName);

// True for an entry that names a file inside its folder: not absolute (no leading
// slash or backslash, no drive letter) and without a ".." component.
bool IsSafeEntry(const QString &Entry);

// The entries that are to be copied: those whose source is an existing file that is
// not the same version as its destination, in list order. Entries that are not safe
// (IsSafeEntry) are kept, so that copying reports them.
QStringList ChangedEntries(const QString &ServerDir, const QString &LocalDir, QStringList Entries);

// Copies each entry from the server folder to the local folder under the progress
// window "訊息" / "檔案更新中........", in order; a failure shows its message box and
// the next entry is copied. An unsafe entry is not copied and is reported with EINVAL.
// No window opens for an empty list.
//
// The window is painted before the first byte is copied. The copies run on a worker
// thread (hv::sys::FolderCopy: never outside the local folder, only regular files, each
// written whole to a temporary file); the user-interface thread keeps the window
// painted and shows the failure boxes, above the progress window, while the worker
// waits. Copies are committed in batches of CommitBatch: the batch's files are synced,
// renamed into place in list order and their folders synced. A failure to stage a copy
// is reported at once, one at its commit (rare: a rename refused) when the batch ends.
void CopyEntries(const QString &ServerDir, const QString &LocalDir, const QStringList &Entries);

// How many copies are synced and renamed together.
constexpr int CommitBatch = 512;

// Deletes the temporary files of interrupted copies in the local folder and in the
// subfolders the entries name.
void RemoveInterruptedCopies(const QString &LocalDir, const QStringList &Entries);

// Names of the variables of this process's environment that hold the launcher's
// secrets (the HALVERN_ settings whose names hold PASSWORD or SECRET), which the started
// client does not inherit.
QStringList SecretSettings();

} // namespace hv::link
