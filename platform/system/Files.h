#pragma once
// File services with the meaning the library gives them: existence, the read-only,
// hidden and system attributes, copying, listing by a wildcard mask and deleting.
//
// Attributes on this platform: read-only = the file has no write permission bit;
// hidden = its name starts with "."; system: never set. A call that fails leaves the
// reason as an errno value, read with lastError().

#include <QString>
#include <QStringList>

namespace hv::sys {

struct FileAttributes {
    bool exists = false;
    bool readOnly = false;
    bool hidden = false;
    bool system = false;
    bool directory = false;
};

// True for an existing file that is not a directory (symbolic links are followed).
bool fileExists(const QString &path);
// True for an existing file or directory.
bool pathExists(const QString &path);
FileAttributes attributes(const QString &path);

// Read-only clears every write permission bit; writable adds the owner's write bit.
bool setReadOnly(const QString &path, bool readOnly);

// Copies `from` to `to` (see FolderCopy, whose rules it follows for the folder of
// `to`). With failIfExists the copy fails (EEXIST) when `to` exists; otherwise it
// replaces `to` even when `to` is read-only, and a symbolic link at `to` is replaced,
// not written through. Only a regular file is copied (a folder gives EISDIR, a FIFO,
// socket or device EINVAL). The copy gets the source's permission bits and
// modification time. The new content is synced and appears at `to` whole, by a rename,
// so a program running from the old file keeps running. Returns false with lastError()
// set on failure.
bool copyFile(const QString &from, const QString &to, bool failIfExists);

enum class ListEntries { FilesOnly, AllEntries };

// Names (without folder) of the entries of `folder` whose names match `mask`: `*` stands
// for any run of characters, `?` for one character, letter case is ignored, and "*.*"
// matches every name. "." and ".." are never listed; other names starting with "."
// are (lock files often do). The names are sorted by name, letter case counting. A
// folder that does not exist gives an empty list.
QStringList listFiles(const QString &folder, const QString &mask,
                      ListEntries entries = ListEntries::FilesOnly);

// True when `name` matches the wildcard `mask` as listFiles() matches it.
bool matchesMask(const QString &name, const QString &mask);

bool deleteFile(const QString &path);

// errno of the last failed call of this module in the calling thread.
int lastError();

} // namespace hv::sys
