/*
 * Numbers the records of a TableCursor inside a window that runs from low up to high, or to the
 * cursor's end. It optionally applies a filter, and maps cursor positions to 1-based record
 * numbers and back. Without a filter the mapping is arithmetic. With one, scan asks the filter in
 * position order and caches the accepted positions in m_accepted. m_scanned is the first position
 * not yet asked, and m_complete marks the window as fully scanned. reset and setFilter drop the
 * cache through invalidate.
 */
#include "platform/dbengine/RecordNumbering.h"

#include <algorithm>
#include <limits>

namespace hv::db {

namespace {
constexpr int kMaxInt = std::numeric_limits<int>::max();
}

void RecordNumbering::reset(TableCursor *cursor, int low, int high)
{
    m_cursor = cursor;
    // low is clamped to 0 and high to at least low, so reset(c, 5, 2) gives an empty window at 5.
    // With ToEnd, m_high is not consulted.
    m_low = std::max(0, low);
    m_toEnd = high == ToEnd;
    m_high = m_toEnd ? m_low : std::max(m_low, high);
    invalidate();
}

void RecordNumbering::clear()
{
    m_filter = {};
    reset(nullptr, 0, ToEnd);
}

void RecordNumbering::setFilter(Filter filter)
{
    m_filter = std::move(filter);
    invalidate();
}

void RecordNumbering::invalidate()
{
    m_accepted.clear();
    m_scanned = m_low;
    m_complete = false;
}

int RecordNumbering::end()
{
    if (!m_cursor)
        return m_low;
    // The cursor's count, never below m_low, and capped by m_high for a bounded window.
    const int n = std::max(m_low, m_cursor->recordCount());
    return m_toEnd ? n : std::min(m_high, n);
}

bool RecordNumbering::inRange(int pos)
{
    if (!m_cursor || pos < m_low || (!m_toEnd && pos >= m_high))
        return false;
    return m_cursor->hasRecord(pos);
}

bool RecordNumbering::isShown(int pos)
{
    if (!inRange(pos))
        return false;
    if (!m_filter)
        return true;
    if (asked(pos))
        return std::binary_search(m_accepted.cbegin(), m_accepted.cend(), pos);
    return m_filter(pos);
}

// Returns the first shown position at or after pos when step is positive, and otherwise the last
// one at or before pos. Returns -1 when there is none.
int RecordNumbering::next(int pos, int step)
{
    if (!m_cursor)
        return -1;
    if (step > 0) {
        pos = std::max(pos, m_low);
        if (!m_filter)
            return inRange(pos) ? pos : -1;
        if (pos <= m_scanned) {
            // Go on from what the filter said, asking it about further records only
            // where that ends.
            const auto it = std::lower_bound(m_accepted.cbegin(), m_accepted.cend(), pos);
            if (it != m_accepted.cend())
                return *it;
            while (!m_complete) {
                const int known = int(m_accepted.size());
                // Extends the scan until one more position is accepted or the window ends, so a
                // forward step asks the filter no further than needed.
                scan(known + 1, -1);
                if (m_accepted.size() > known)
                    return m_accepted.last();
            }
            return -1;
        }
        // Ahead of what is known (after a jump): ask directly, keeping the known part
        // contiguous from the start of the range.
        for (int p = pos; inRange(p); ++p)
            if (m_filter(p))
                return p;
        return -1;
    }

    if (pos < m_low)
        return -1;
    if (!inRange(pos)) {
        const int e = end();
        if (e <= m_low)
            return -1;
        // A position past the end is pulled back to the last record, so a large pos with step -1
        // finds the last shown record.
        pos = std::min(pos, e - 1);
    }
    if (!m_filter)
        return pos;
    // Positions from m_scanned upward are not cached yet, so they are asked directly. For example,
    // with m_scanned 10 and pos 15, the filter sees 15 down to 10, and then m_accepted gives the
    // last accepted position below 10.
    for (int p = pos; p >= m_scanned; --p)
        if (m_filter(p))
            return p;
    const auto it = std::upper_bound(m_accepted.cbegin(), m_accepted.cend(), pos);
    return it == m_accepted.cbegin() ? -1 : *(it - 1);
}

int RecordNumbering::last()
{
    const int e = end();
    return e > m_low ? next(e - 1, -1) : -1;
}

int RecordNumbering::countUpTo(int limit)
{
    if (!m_cursor || limit <= 0)
        return 0;
    if (!m_filter) {
        // A bounded count reads a streaming cursor only as far as the limit.
        if (limit < kMaxInt && limit - 1 <= kMaxInt - m_low && inRange(m_low + limit - 1))
            return limit;
        // The guard above keeps m_low + limit - 1 from overflowing. When that record is missing,
        // or limit is kMaxInt, the result is the window's size capped at limit.
        return std::min(limit, end() - m_low);
    }
    // Scans only until limit positions are accepted, so countUpTo(1) stops at the first match.
    scan(limit, -1);
    return std::min(limit, int(m_accepted.size()));
}

int RecordNumbering::count()
{
    return countUpTo(kMaxInt);
}

bool RecordNumbering::countKnown()
{
    if (!m_cursor)
        return true;
    if (m_filter)
        return m_complete;
    // Without a filter, a bounded window counts as known even when the cursor's total is not.
    return !m_toEnd || m_cursor->countIsKnown();
}

int RecordNumbering::positionOf(int recNo)
{
    if (recNo < 1)
        return -1;
    if (!m_filter) {
        // Guards m_low + recNo - 1 against int overflow; record number 1 is position m_low.
        if (recNo - 1 > kMaxInt - m_low)
            return -1;
        const int pos = m_low + recNo - 1;
        return inRange(pos) ? pos : -1;
    }
    scan(recNo, -1);
    return recNo <= m_accepted.size() ? m_accepted.at(recNo - 1) : -1;
}

int RecordNumbering::recNoOf(int pos)
{
    if (!inRange(pos))
        return 0;
    if (!m_filter)
        return pos - m_low + 1;
    // Scanning through pos decides it. Its index in m_accepted plus one is its record number, and
    // 0 means the filter rejected it.
    scan(0, pos);
    const auto it = std::lower_bound(m_accepted.cbegin(), m_accepted.cend(), pos);
    return it != m_accepted.cend() && *it == pos ? int(it - m_accepted.cbegin()) + 1 : 0;
}

void RecordNumbering::scan(int accepted, int pos)
{
    Q_ASSERT(m_filter);
    // Runs until the window ends or both goals are met: at least `accepted` positions accepted and
    // pos asked. scan(n, -1) has no position goal and scan(0, pos) has no count goal.
    while (!m_complete && (m_accepted.size() < accepted || m_scanned <= pos)) {
        const int p = m_scanned;
        if (!inRange(p)) {
            m_complete = true;
            break;
        }
        // A filter that throws leaves the position to be asked again.
        const bool take = m_filter(p);
        if (take)
            m_accepted.append(p);
        m_scanned = p + 1;
    }
    checkInvariants();
}

void RecordNumbering::checkInvariants() const
{
    // m_accepted stays ascending and inside [m_low, m_scanned). Since scan only appends, checking
    // the last two entries covers each new one.
    Q_ASSERT(m_scanned >= m_low);
    Q_ASSERT(m_accepted.isEmpty() || (m_accepted.first() >= m_low && m_accepted.last() < m_scanned));
    Q_ASSERT(m_accepted.size() < 2 || m_accepted.at(m_accepted.size() - 2) < m_accepted.last());
}

} // namespace hv::db
