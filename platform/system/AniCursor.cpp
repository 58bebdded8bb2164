/*
 * Reads animated cursors from RIFF "ACON" data. readAniCursor(path) checks the file size and
 * passes the bytes to readAniCursor(data), which walks the top-level chunks. It takes the header
 * from "anih" and keeps the "rate" and "seq " chunks for later. It decodes each "icon" inside a
 * "LIST" of type "fram" through readIconResource, which uses Qt's ICO reader. After the walk, it
 * builds the step order and timing, falling back to one step per frame and to the header's display
 * rate. The limits below make oversized or inconsistent files fail with nullopt instead of
 * allocating without bound.
 */
#include "platform/system/AniCursor.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace hv::sys {
namespace {

// Files larger than this are not cursors.
constexpr qsizetype maxFileSize = 16 * 1024 * 1024;
// maxFrames and maxIconSide reject a file that exceeds them, while maxSteps only caps the step
// count.
constexpr int maxFrames = 4096;
constexpr int maxSteps = 65536;
constexpr int maxIconSide = 256;

// Little-endian read with no bounds check, so the caller must ensure `at + 4 <= d.size()`; for
// example, bytes 01 02 00 00 give 513.
quint32 u32(const QByteArray &d, qsizetype at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(d.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint16 u16(const QByteArray &d, qsizetype at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(d.constData() + at);
    return quint16(p[0] | p[1] << 8);
}

struct Chunk {
    QByteArray id;
    qsizetype data; // offset of the chunk's data
    qsizetype size;
};

// The chunks between `begin` and `end`; chunk data is padded to an even length.
// A chunk whose stated size runs past `end` is cut to what is there.
QList<Chunk> chunks(const QByteArray &d, qsizetype begin, qsizetype end)
{
    QList<Chunk> list;
    qsizetype at = begin;
    while (at + 8 <= end) {
        Chunk c;
        c.id = d.mid(at, 4);
        c.data = at + 8;
        // A stated size is clamped to the bytes left: at 12 with end 100 and a stated 200, the
        // data starts at 20 and its size becomes 80.
        c.size = qMin<qsizetype>(u32(d, at + 4), end - c.data);
        list.append(c);
        // Odd sizes skip one pad byte: data at 20 with size 5 puts the next chunk at 26.
        at = c.data + c.size + (c.size & 1);
    }
    return list;
}

// Returns at most `count` values, fewer when the chunk holds fewer whole dwords; each value is
// clamped to INT_MAX, so a stored 0xFFFFFFFF never turns negative.
QList<int> readDwords(const QByteArray &d, const Chunk &c, int count)
{
    QList<int> values;
    const qsizetype available = c.size / 4;
    const qsizetype n = qMin<qsizetype>(count, available);
    values.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        values.append(int(qMin<quint32>(u32(d, c.data + 4 * i), quint32(std::numeric_limits<int>::max()))));
    return values;
}

} // namespace

std::optional<CursorFrame> readIconResource(const QByteArray &data)
{
    // ICONDIR: reserved 0, type 1 (icon) or 2 (cursor), count; then 16-byte entries.
    if (data.size() < 6 + 16 || u16(data, 0) != 0)
        return std::nullopt;
    const quint16 type = u16(data, 2);
    const quint16 count = u16(data, 4);
    if ((type != 1 && type != 2) || count == 0 || 6 + qsizetype(count) * 16 > data.size())
        return std::nullopt;
    // The first entry: the same one the platform shows for a cursor of its own size.
    const qsizetype entry = 6;
    const quint32 bytes = u32(data, entry + 8);
    const quint32 offset = u32(data, entry + 12);
    // The image must start after the directory and fit inside the data; comparing against `size -
    // offset` only after `offset <= size` is known avoids wrapping that `offset + bytes` could
    // cause.
    if (offset < 6 + quint32(count) * 16 || offset > quint32(data.size()) || bytes > quint32(data.size()) - offset)
        return std::nullopt;

    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ICO");
    // The header size is checked before decoding so an oversized image is refused without being
    // allocated; when the reader cannot tell the size, only the check after read() applies.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > maxIconSide || size.height() > maxIconSide))
        return std::nullopt;
    CursorFrame frame;
    if (!reader.read(&frame.image) || frame.image.isNull())
        return std::nullopt;
    if (frame.image.width() > maxIconSide || frame.image.height() > maxIconSide)
        return std::nullopt;
    // A cursor entry stores the hot spot at offsets 4 and 6; an icon uses its centre, (16,16) for
    // a 32×32 image.
    if (type == 2)
        frame.hotSpot = QPoint(u16(data, entry + 4), u16(data, entry + 6));
    else
        frame.hotSpot = QPoint(frame.image.width() / 2, frame.image.height() / 2);
    // The hot spot is kept inside the image: x 40 on a 32-wide frame becomes 31.
    frame.hotSpot.setX(qBound(0, frame.hotSpot.x(), frame.image.width() - 1));
    frame.hotSpot.setY(qBound(0, frame.hotSpot.y(), frame.image.height() - 1));
    return frame;
}

std::optional<AnimatedCursor> readAniCursor(const QByteArray &d)
{
    if (d.size() < 12 || d.size() > maxFileSize || !d.startsWith("RIFF") || d.mid(8, 4) != "ACON")
        return std::nullopt;
    // The RIFF size counts from byte 8 and is clamped to the data, so a truncated file is read as
    // far as it goes.
    const qsizetype end = qMin<qsizetype>(d.size(), qsizetype(8) + u32(d, 4));

    AnimatedCursor cursor;
    bool haveHeader = false;
    quint32 headerFrames = 0, headerSteps = 0, flags = 0;
    std::optional<Chunk> rate, seq;
    // A repeated "anih", "rate" or "seq " chunk overrides an earlier one, while frames from every
    // "fram" list accumulate.
    for (const Chunk &c : chunks(d, 12, end)) {
        if (c.id == "anih") {
            // cbSize, nFrames, nSteps, cx, cy, bit count, planes, display rate, flags
            if (c.size < 36)
                return std::nullopt;
            headerFrames = u32(d, c.data + 4);
            headerSteps = u32(d, c.data + 8);
            cursor.displayRate = int(qMin<quint32>(u32(d, c.data + 28), quint32(std::numeric_limits<int>::max())));
            flags = u32(d, c.data + 32);
            haveHeader = true;
        } else if (c.id == "rate") {
            rate = c;
        } else if (c.id == "seq ") {
            seq = c;
        } else if (c.id == "LIST" && c.size >= 4 && d.mid(c.data, 4) == "fram") {
            for (const Chunk &icon : chunks(d, c.data + 4, c.data + c.size)) {
                if (icon.id != "icon")
                    continue;
                if (cursor.frames.size() >= maxFrames)
                    return std::nullopt;
                // Any icon that fails to decode rejects the whole cursor.
                const auto frame = readIconResource(d.mid(icon.data, icon.size));
                if (!frame)
                    return std::nullopt;
                cursor.frames.append(*frame);
            }
        }
    }
    // Frames stored as raw bitmaps (without the icon flag) are not supported.
    if (!haveHeader || !(flags & 1) || cursor.frames.isEmpty())
        return std::nullopt;
    // A header frame count smaller than the frames found truncates them: a count of 3 with 5 icons
    // keeps the first 3; a larger count changes nothing.
    if (headerFrames != 0 && headerFrames < quint32(cursor.frames.size()))
        cursor.frames.resize(headerFrames);

    const bool sequenced = flags & 2;
    // The step count is capped at maxSteps, and 0 means one step per frame.
    int steps = int(qMin<quint32>(headerSteps, maxSteps));
    if (steps == 0)
        steps = int(cursor.frames.size());
    if (sequenced && seq) {
        // A short "seq " chunk yields fewer steps than the header states; a single index outside
        // the frames rejects the file.
        cursor.sequence = readDwords(d, *seq, steps);
        for (int index : std::as_const(cursor.sequence))
            if (index < 0 || index >= cursor.frames.size())
                return std::nullopt;
    }
    // Without a usable sequence the frames play in order, limited to the step count: 4 frames with
    // 6 header steps give 0,1,2,3.
    if (cursor.sequence.isEmpty()) {
        steps = qMin(steps, int(cursor.frames.size()));
        for (int i = 0; i < steps; ++i)
            cursor.sequence.append(i);
    }
    if (rate)
        cursor.ratesJiffies = readDwords(d, *rate, int(cursor.sequence.size()));
    // Steps the "rate" chunk does not cover use displayRate.
    while (cursor.ratesJiffies.size() < cursor.sequence.size())
        cursor.ratesJiffies.append(cursor.displayRate);
    return cursor;
}

std::optional<AnimatedCursor> readAniCursor(const QString &path)
{
    QFile file(path);
    // The size is checked before readAll() so an oversized file is never loaded into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxFileSize)
        return std::nullopt;
    return readAniCursor(file.readAll());
}

} // namespace hv::sys
