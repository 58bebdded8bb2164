#pragma once
// The rollback journal that makes a post all-or-nothing. Before a commit overwrites any
// byte of the table's files it writes the old bytes (and the old file lengths) into
// <TABLE>.JNL and syncs it; then it writes the files, syncs them and empties the journal.
// A process killed part-way leaves a complete journal behind, and the next opener puts
// the old bytes back: the post is then either wholly there or not at all. A journal that
// was not completely written means the files were never touched, and it is ignored.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace hv::paradox {

class Journal
{
public:
    struct Write
    {
        int file = 0; // index into the fds given to commit()/recover()
        int64_t offset = 0;
        QByteArray bytes;
    };

    // Applies the writes durably. `fds` are open read/write descriptors.
    static void commit(const QString &journalPath, const std::vector<int> &fds,
                       const std::vector<Write> &writes, bool sync = true);
    // Rolls back an interrupted commit. Returns true when one was rolled back.
    static bool recover(const QString &journalPath, const std::vector<int> &fds);
    // True when the journal holds an interrupted commit.
    static bool pending(const QString &journalPath);
};

} // namespace hv::paradox
