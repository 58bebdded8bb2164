#pragma once
// The BLOb file of a table (.MB): memos, binary, formatted memo, OLE and graphic values
// longer than their field's leader.
//
// Reading understands both block kinds of the format (single-BLOb blocks and suballocated
// blocks). Writing always puts a value into a single-BLOb block of its own at the end of
// the file: simple, and safe for a journal, since nothing live is overwritten. A replaced
// or deleted value's block becomes a free block; restructuring the table compacts the file.

#include "platform/dbengine/paradox/Journal.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <map>
#include <vector>

namespace hv::paradox {

class MemoFile
{
public:
    static constexpr int UnitSize = 4096;

    MemoFile() = default;
    ~MemoFile();
    MemoFile(const MemoFile &) = delete;
    MemoFile &operator=(const MemoFile &) = delete;

    // The content of a new, empty BLOb file (unscrambled).
    static QByteArray emptyFile(uint16_t counter = 1);

    void open(const QString &path, uint32_t key, bool writable);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // Re-reads the header after another process committed.
    void reload();
    // Bytes read are patched with a pending journal's images (a reader's view of a table
    // whose writer died); null for none. The overlay must outlive its use here.
    void setOverlay(const Journal::Overlay *overlay) { m_overlay = overlay; }

    // The stored value (for graphic and OLE values with their 8-byte prefix).
    // Throws ParadoxError(CorruptMemo) when the locator does not lead to it.
    QByteArray read(uint32_t locator, uint32_t length) const;

    // Queues a new value; returns its locator and sets its modification number.
    uint32_t add(const QByteArray &payload, uint16_t &modification);
    // Queues freeing the single-BLOb block at `locator` (suballocated slots are left alone).
    void release(uint32_t locator);

    bool hasPending() const { return !m_pending.empty(); }
    std::vector<Journal::Write> pendingWrites(int fileIndex) const;
    void clearPending(); // after a commit
    void discardPending(); // after a cancel

private:
    QByteArray readBytes(int64_t offset, int64_t length) const;

    int m_fd = -1;
    QString m_path;
    uint32_t m_key = 0;
    int64_t m_end = 0; // file length including queued blocks
    int64_t m_diskEnd = 0;
    uint16_t m_counter = 1;
    uint16_t m_diskCounter = 1;
    std::map<int64_t, QByteArray> m_pending; // offset -> unscrambled bytes
    const Journal::Overlay *m_overlay = nullptr;
};

} // namespace hv::paradox
