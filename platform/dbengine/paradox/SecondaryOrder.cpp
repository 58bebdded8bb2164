/*
 * Keeps one secondary index of a table in memory as a sorted list of natural positions, with each
 * entry's sort key alongside. setFields picks the fields and drops the list. build scans the
 * table, forms each record's key from its fields' stored bytes, sorts the positions by key and
 * then by position, and stores the keys in that order. inserted and removed patch both arrays
 * after the table's own changes, and logical finds a record by binary search. Because the position
 * breaks ties, each (key, position) pair is unique, so a search lands on one place.
 */
#include "platform/dbengine/paradox/SecondaryOrder.h"

#include "platform/dbengine/paradox/TableFile.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace hv::paradox {

void SecondaryOrder::setFields(const QList<int> &fields, bool descending, bool caseInsensitive)
{
    m_fields = fields;
    m_descending = descending;
    m_caseInsensitive = caseInsensitive;
    // With new fields, the parts and width from the last build no longer fit, so everything waits
    // for the next build.
    m_built = false;
    m_positions.clear();
    m_keys.clear();
}

QByteArray SecondaryOrder::makeKey(const QByteArray &record) const
{
    // The key is the order fields' stored bytes joined in field order, m_width bytes in all.
    QByteArray key(m_width, '\0');
    int at = 0;
    for (const Part &p : m_parts) {
        std::memcpy(key.data() + at, record.constData() + p.offset, size_t(p.size));
        if (m_caseInsensitive && p.text) {
            auto *s = reinterpret_cast<unsigned char *>(key.data() + at);
            for (int i = 0; i < p.size; ++i) {
                // Bytes 0x81–0xFE lead a two-byte Big5 character, and its trail byte is skipped so
                // that it is never folded. A lead byte in a field's last byte is treated as a
                // single byte.
                if (s[i] >= 0x81 && s[i] <= 0xFE && i + 1 < p.size) {
                    ++i; // the second byte of a Big5 character
                    continue;
                }
                if (s[i] >= 'a' && s[i] <= 'z')
                    s[i] = uint8_t(s[i] - 'a' + 'A');
            }
        }
        at += p.size;
    }
    return key;
}

QByteArray SecondaryOrder::sortKey(const TableFile &, const QByteArray &record) const
{
    return makeKey(record);
}

int SecondaryOrder::compare(const unsigned char *a, int pa, const unsigned char *b, int pb) const
{
    // Keys compare as raw bytes. Descending order flips only the key result, so equal keys still
    // go in ascending natural position.
    int c = std::memcmp(a, b, size_t(m_width));
    if (m_descending)
        c = -c;
    if (c)
        return c;
    return pa < pb ? -1 : pa > pb ? 1 : 0;
}

void SecondaryOrder::build(const TableFile &table)
{
    m_parts.clear();
    m_width = 0;
    for (int f : m_fields) {
        const FieldDef &d = table.fields()[f];
        // Parts come from the table's field definitions at build time; only Alpha fields are
        // case-folded.
        m_parts.push_back({d.offset, d.storedSize(), d.type == FieldType::Alpha});
        m_width += d.storedSize();
    }
    const int n = table.recordCount();
    // Each key is computed once into a flat buffer, so the sort compares bytes without building
    // keys again.
    std::vector<unsigned char> keys(size_t(n) * size_t(m_width));
    for (int i = 0; i < n; ++i) {
        const QByteArray k = makeKey(table.record(i));
        std::memcpy(keys.data() + size_t(i) * size_t(m_width), k.constData(), size_t(m_width));
    }
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    // Ties are broken by position, so std::sort, which is not stable, still gives one fixed order
    // that lowerBound can search.
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return compare(keys.data() + size_t(a) * size_t(m_width), a, keys.data() + size_t(b) * size_t(m_width), b) < 0;
    });
    m_positions = order;
    m_keys.assign(size_t(n) * size_t(m_width), 0);
    for (int i = 0; i < n; ++i)
        std::memcpy(m_keys.data() + size_t(i) * size_t(m_width), keys.data() + size_t(order[size_t(i)]) * size_t(m_width),
                    size_t(m_width));
    m_built = true;
}

int SecondaryOrder::lowerBound(const unsigned char *key, int physical) const
{
    int lo = 0, hi = size();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        // Searches on the (key, position) pair: the result is where that pair is, or where it
        // would go.
        if (compare(keyAt(mid), m_positions[size_t(mid)], key, physical) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

int SecondaryOrder::logical(int physical, const QByteArray &record) const
{
    const QByteArray key = makeKey(record);
    const int at = lowerBound(reinterpret_cast<const unsigned char *>(key.constData()), physical);
    // It counts as found only when the entry there has the same position. A record whose bytes
    // differ from the indexed ones lands elsewhere and gives -1.
    if (at < size() && m_positions[size_t(at)] == physical)
        return at;
    return -1;
}

int SecondaryOrder::inserted(int physical, const QByteArray &record)
{
    Q_ASSERT(m_built);
    // Positions at or after the new one move up first, so the list agrees with the natural order
    // after the insert. Example: [0, 1, 2] with an insert at 1 becomes [0, 2, 3] before 1 is
    // added.
    for (int &p : m_positions)
        if (p >= physical)
            ++p;
    const QByteArray key = makeKey(record);
    const int at = lowerBound(reinterpret_cast<const unsigned char *>(key.constData()), physical);
    m_positions.insert(m_positions.begin() + at, physical);
    m_keys.insert(m_keys.begin() + ptrdiff_t(size_t(at) * size_t(m_width)), key.constData(), key.constData() + m_width);
    return at;
}

void SecondaryOrder::removed(int physical, const QByteArray &record)
{
    Q_ASSERT(m_built);
    // The bytes passed must be the ones the record was indexed with, or it is not found.
    const int at = logical(physical, record);
    if (at < 0) {
        m_built = false; // not where it should be: build again when next needed
        return;
    }
    m_positions.erase(m_positions.begin() + at);
    m_keys.erase(m_keys.begin() + ptrdiff_t(size_t(at) * size_t(m_width)),
                 m_keys.begin() + ptrdiff_t(size_t(at + 1) * size_t(m_width)));
    // Once the entry is erased, positions after the removed one move down one.
    for (int &p : m_positions)
        if (p > physical)
            --p;
}

} // namespace hv::paradox
