#pragma once

#include "platform/dbengine/Driver.h"

#include <QList>
#include <QString>

struct sqlite3_index_info;

namespace hv::sql {

// An index of a table that a scan can seek in: the leading fields of the index for which
// local SQL's comparison of values (SqliteValue::compare with the table's text collation)
// orders records exactly as the index does, so that a binary search over the cursor's
// positions in the index's order finds every matching record.
struct SeekableIndex {
    QString name;      // empty: the primary index, the cursor's base order
    QList<int> fields; // field numbers, at least one
    bool unique = false; // equal values on every field name one record at most

    // The indexes of a table that can serve seeks.
    static QList<SeekableIndex> of(const TIndexDefs &indexes, const TFieldDefs &fields,
                                   hv::db::TableCursor::TextOrder textOrder);
};

// How one scan of a virtual table reaches its rows: the whole table, or the records of
// one seekable index whose leading `equalFields` fields equal given values, optionally
// bounded below and above on the field after them. The scan's arguments come in that
// order: the equal values, then the lower bound, then the upper bound.
//
// SQLite checks every constraint again on the rows a scan yields, so a plan only has to
// yield a superset of the matching rows; it yields exactly the rows in its range.
class EngineIndexPlan
{
public:
    enum Bound { NoBound, Exclusive, Inclusive };

    int index = -1; // into the table's seekable indexes; -1: the whole table
    int equalFields = 0;
    Bound low = NoBound;
    Bound high = NoBound;

    bool scansAll() const { return index < 0; }
    int argumentCount() const { return equalFields + (low != NoBound) + (high != NoBound); }

    // SQLite's idxNum.
    int toNumber() const;
    static EngineIndexPlan fromNumber(int number);

    // xBestIndex: picks the cheapest plan for the constraints SQLite offers, marks the
    // constraints it takes as the scan's arguments and states its cost. `textCollation`
    // is the name of the collation of the table's text columns. A seek reads about two
    // records per halving of the table, then the records in range.
    static void choose(sqlite3_index_info *info, const QList<SeekableIndex> &indexes,
                       const TFieldDefs &fields, const char *textCollation, int recordCount);
};

} // namespace hv::sql
