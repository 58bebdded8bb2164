#pragma once
// The records a dataset shows, numbered from 1: the positions of its cursor in a range
// (a key range, or the whole cursor) that its filter takes.
//
// A filter is asked about each position at most once between two changes. The positions
// it took are kept in order as they are found, from the start of the range on and only as
// far as a caller needs: the first rows of a grid ask for the first records, a record
// count for all of them. So a grid scrolled from the first to the last record of a
// filtered table asks the filter about each record once, whatever it reads in between.
// Any change of the records, the range or the filter's criteria drops what was found
// (invalidate()); the dataset calls it after every post, delete and refresh.
//
// Without a filter nothing is kept: a record number is a position in the range. A range
// that runs to the end of the cursor (ToEnd) is read live, so that a cursor that streams
// its rows (a query's result) is read only as far as a caller goes.
//
// Invariants, while filtering: m_accepted is strictly increasing; every entry lies in
// [m_low, m_scanned); every position of [m_low, m_scanned) that is not in it was refused;
// m_complete means m_scanned is the end of the range.

#include "platform/dbengine/Driver.h"

#include <QVector>

#include <functional>

namespace hv::db {

class RecordNumbering {
public:
    using Filter = std::function<bool(int pos)>;
    static constexpr int ToEnd = -1;

    // The range [low, high) of `cursor`; high ToEnd: as far as the cursor goes.
    void reset(TableCursor *cursor, int low, int high);
    void clear();
    // An empty filter shows every position of the range.
    void setFilter(Filter filter);
    bool filtering() const { return bool(m_filter); }
    // Forgets what the filter said.
    void invalidate();

    int low() const { return m_low; }
    // One past the last position of the range (a streaming cursor is read to its end).
    int end();
    // Whether `pos` lies in the range, whatever the filter says.
    bool inRange(int pos);
    // Whether `pos` lies in the range and the filter takes it.
    bool isShown(int pos);

    // The first shown position at or after `pos` (step 1) or at or before it (step -1);
    // -1 when there is none.
    int next(int pos, int step);
    int first() { return next(m_low, 1); }
    int last();

    // The number of records shown, counting no further than `limit`.
    int countUpTo(int limit);
    int count();
    // Whether count() is known without reading further records.
    bool countKnown();
    // The position of record `recNo`, -1 when there is none; the number of the record at
    // `pos`, 0 when it is not shown.
    int positionOf(int recNo);
    int recNoOf(int pos);

private:
    // Asks the filter about further positions until `accepted` positions are known or
    // the positions up to `pos` have been asked about, or the range ends.
    void scan(int accepted, int pos);
    bool asked(int pos) const { return pos >= m_low && pos < m_scanned; }
    void checkInvariants() const;

    TableCursor *m_cursor = nullptr;
    int m_low = 0;
    int m_high = 0;
    bool m_toEnd = true;
    Filter m_filter;
    QVector<int> m_accepted;
    int m_scanned = 0;
    bool m_complete = false;
};

} // namespace hv::db
