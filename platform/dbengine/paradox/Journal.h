#pragma once
// The rollback journal that makes a post all-or-nothing, <TABLE>.JNL.
//
// A commit writes the old bytes of every region it is about to overwrite (and the old
// file lengths) into the journal and syncs it; then it writes the table's files, syncs
// the .DB, and marks the journal done. A post thus costs two data syncs: the journal,
// then the table.
//
// The .PX and .MB writes of a commit are not synced by it. Their new bytes go into the
// journal as well (as redo images), and every later commit copies the redo images still
// unsynced into its own journal, so that they stay durable until a commit syncs those
// files, which it does when the carried images grow past a limit. A journal whose
// commit finished keeps them (state Complete) for the next commit; a writer that finds
// such a journal written before the system last started puts the images back (the writes
// may have been lost with the machine), syncs and empties it.
//
// An unsynced commit (a bulk job on a table it holds exclusively) syncs nothing, writes
// no redo images and carries none: it promises nothing across a system crash, and the
// old bytes undo it after a killed process. Its journal is left Complete and marked
// unsynced; the first synced commit after it syncs the .PX and .MB instead of carrying,
// and so does the first unsynced commit after synced ones (whose images it would drop).
//
// A process killed part-way leaves a Pending journal. Whoever finds it next decides by
// the .DB alone: when every .DB region already holds its new bytes the commit reached
// the table and the redo images finish it; otherwise the old bytes put everything back.
// Either way the table is wholly before or wholly after the commit. A journal that was
// not completely written (its checksum fails) means the files were never touched, and
// it is ignored.
//
// The journal is outside input like the table: before anything is written back, every
// entry is checked against the journal's own size and the table files' real lengths (a
// real journal never makes a file longer); one that does not fit is refused with a
// corrupt-file error and left in place for the table rescue.
//
// Layout (integers little-endian):
//   header, 80 bytes: "HVPXJNL2", u8 state (0 empty, 1 pending, 2 complete), u8 flags
//     (1: the commit was not synced), 2 bytes 0,
//     u32 entry count, u64 body length, i64 old length of .DB, .PX and .MB (-1: the
//     commit does not touch the file), u64 checksum (Journal::hash of bytes 12..47,
//     chained over the body), 16 bytes: the writing system's boot id, 8 bytes 0
//   body: per entry u8 file (0 .DB, 1 .PX, 2 .MB), u8 flags (1: a redo image follows),
//     u16 0, u32 old byte count, u32 new byte count, u32 0, i64 offset, u64 Journal::hash
//     of the new bytes; then the old bytes, then the redo image when flagged.
// Bytes after the body are left over from longer journals and ignored: the journal is
// rewritten in place, so that syncing it needs no change of its length.

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace hv::paradox {

class Journal
{
public:
    enum FileIndex { DbFile = 0, PxFile = 1, MbFile = 2, FileCount = 3 };
    enum class State : uint8_t { Empty = 0, Pending = 1, Complete = 2 };
    using Files = std::array<int, FileCount>; // open descriptors, -1 for a missing file

    struct Write
    {
        int file = 0;
        int64_t offset = 0;
        QByteArray bytes;
    };

    struct Entry
    {
        int file = 0;
        int64_t offset = 0;
        QByteArray before;
        uint32_t length = 0;    // bytes the commit writes at offset
        uint64_t afterHash = 0;
        QByteArray redo;        // the new bytes, for .PX and .MB writes not yet synced
        bool hasRedo = false;
    };

    // A journal as read and checked.
    struct Image
    {
        State state = State::Empty;
        bool sameBoot = false; // written since the system last started
        std::array<int64_t, FileCount> oldSizes{{-1, -1, -1}};
        std::vector<Entry> entries;
    };

    // The bytes a reader sees in place of the table's files while a pending journal waits
    // for a writer: the old bytes (or, when the commit reached the .DB, the redo images)
    // over the file, and each file's length as the journal makes it.
    class Overlay
    {
    public:
        bool isEmpty() const { return m_regions.empty() && m_sizes.empty(); }
        // Patches `length` bytes read from `file` at `offset` into `data`; bytes past the
        // visible length become zero. Returns the visible length of the file, or -1 when
        // the overlay leaves it as it is.
        int64_t apply(int file, int64_t offset, unsigned char *data, int64_t length) const;
        int64_t visibleSize(int file, int64_t actual) const;

    private:
        friend class Journal;
        struct Region { int file; int64_t offset; QByteArray bytes; };
        std::vector<Region> m_regions; // in the order they apply
        std::map<int, int64_t> m_sizes;
    };

    struct CommitOptions
    {
        bool sync = true;
        // Redo images carried over from earlier commits beyond which the .PX and .MB are
        // synced by this commit instead.
        int64_t carryLimit = 512 * 1024;
    };

    // Writes `writes` durably (see the header comment); `recordChanges` (which records the
    // commit in the lock file) runs between the journal and the table files. The caller
    // holds the commit lock and the files lock exclusively.
    static void commit(const QString &journalPath, const Files &fds, const std::vector<Write> &writes,
                       const std::function<void()> &recordChanges, const CommitOptions &options);

    // Syncs the .PX and .MB whose redo images a Complete journal carries, and empties it.
    // Used at the end of a bulk job that committed without syncs. Caller holds both locks.
    static void syncCarried(const QString &journalPath, const Files &fds);

    // The state byte alone (Empty when there is no journal or it is not ours).
    static State state(const QString &journalPath);
    // True when the journal holds an interrupted commit.
    static bool pending(const QString &journalPath);
    // Whether recover() has anything to do: a pending journal, or a complete one written
    // before the system last started. Reads the header alone.
    static bool needsRecovery(const QString &journalPath);

    // Reads the journal and checks every entry against the journal's size and the
    // files' lengths. A journal that was not completely written reads as Empty. Throws
    // ParadoxError(CorruptFile) naming the journal and the entry when it does not fit.
    static Image read(const QString &journalPath, const Files &fds);
    // Whether a pending commit reached the .DB whole.
    static bool reachedTable(const Image &image, const Files &fds);
    // What a reader sees while `image` waits; empty when nothing is pending.
    static Overlay overlay(const Image &image, const Files &fds);

    // Finishes or rolls back an interrupted commit, or puts back the redo images of a
    // complete one written before the system last started; then empties the journal. A
    // complete journal of this boot is left for the next commit to carry on. Caller holds
    // the commit lock and the files lock exclusively. Returns true when anything was
    // written back.
    static bool recover(const QString &journalPath, const Files &fds);
    // Empties the journal, for callers that replace the table's files whole.
    static void reset(const QString &journalPath);

    // Test-only: called with 1, 2, 3 ... at every write and sync of a commit, so that a
    // test can end the process at each of them. Never set by the engine.
    static void setStepHook(std::function<void(int)> hook);

    // The 64-bit hash the journal uses (taken eight bytes at a time); chained through
    // `seed` for data in pieces (the checksum: the header's bytes 12..47, then the body).
    static constexpr uint64_t HashSeed = 14695981039346656037ull;
    static uint64_t hash(const char *data, qsizetype length, uint64_t seed = HashSeed);

private:
    static Image parse(const QString &journalPath, const QByteArray &bytes, const Files &fds);
};

} // namespace hv::paradox
