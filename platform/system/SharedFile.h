#pragma once
// Files that several programs read and rewrite at the same time: profile files, the
// engine's configuration. The pieces they share:
//
// - A stamp that tells whether a file changed since it was read, without reading it
//   again. Size, time stamps and the file's identity (device, inode) are compared. A
//   time stamp only moves when the clock ticks, so a change made within the same tick
//   as the read could keep every field of the stamp; a stamp taken while the file's
//   last change is that recent is not trusted (the next look reads the file again).
//   Readers that keep the file open are not needed: a file replaced by a rename gets a
//   new inode, and an inode reused later comes with a later time stamp.
//
// - The path a write goes to. A symbolic link is written through: the new content
//   replaces the link's target, beside the target, and the link stays a link.
//
// - The replacement itself: the new content goes to a temporary file beside the target,
//   which gets the old file's permission bits and (where the writer may give it) its
//   owner and group, is synced and renamed over the target. A reader sees the old file
//   or the new one, never a mixture, and a crash leaves one of the two.

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

namespace hv::sys {

struct FileStamp {
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    // False when the file changed so shortly before the stamp was taken that a later
    // change may leave the same stamp.
    bool settled = false;

    // `takenAtNs`: the wall-clock time (nanoseconds since the epoch) read before the
    // file's content was read.
    static FileStamp fromStat(const struct stat &st, qint64 takenAtNs);
    static FileStamp missing(qint64 takenAtNs);
    // The stamp of the file at `path` now (symbolic links followed).
    static FileStamp ofPath(const QByteArray &nativePath);

    // True when `now` (a fresh stamp of the same path) shows the file this stamp was
    // taken of, unchanged, and this stamp can be trusted for it.
    bool unchangedIn(const FileStamp &now) const;
};

// Wall-clock time in nanoseconds since the epoch.
qint64 currentTimeNs();

// `path` with the symbolic links of its last component followed (a chain of links,
// relative targets taken from the link's folder). A path that is no link comes back
// unchanged; a link whose target is missing gives the target's path, so that the file
// is created there.
QString resolveSymLinks(const QString &path);

// Reads the whole of an open file from its start.
bool readWholeFile(int fd, QByteArray &data);

// Makes the names in `folder` durable: renames and new files in it reach the disk
// before the call returns (a folder that cannot be opened is left as it is).
void syncFolder(const QString &folder);

enum class FolderSync { No, Yes };

// Replaces the content of `target` (a path from resolveSymLinks, no link) with `data`
// as described above. `existing`: the target's stat when it exists, else nullptr (the
// new file then gets the mode 0666 less the umask). With FolderSync::Yes the folder is
// synced after the rename too, so the new name is on disk when the call returns;
// without it the file's content is on disk and the rename reaches the disk with the
// file system's next commit. When the folder does not let the writer create a file but
// the target itself is writable, the target is rewritten in place. On failure returns
// false with errno set; the target is then unchanged. `written`, when given, receives
// the stat of the file that holds the new content.
bool replaceFileContent(const QString &target, const QByteArray &data, const struct stat *existing,
                        FolderSync folderSync, struct stat *written = nullptr);

} // namespace hv::sys
