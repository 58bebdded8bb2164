#pragma once

#include "platform/dbengine/Driver.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>

struct sqlite3;

namespace hv::sql {

// The collation local SQL gives a table's text columns, so that SQLite compares text as
// the table's primary index orders it: ORDER BY on a key field then agrees with the key
// order, and a key can be sought by binary search with the same comparison.
//
// CP950 compares the code page 950 bytes of the texts (Paradox's "ascii" sort order);
// UTF16 compares UTF-16 code units (compareValues, the memory tables' order). Texts that
// compare equal in those terms but differ (two characters the code page lacks both
// become '?') are ordered by their UTF-8 bytes, so that only equal texts are equal and
// the order stays total.
class TextCollation
{
public:
    explicit TextCollation(hv::db::TableCursor::TextOrder order);

    TextCollation(const TextCollation &) = delete;
    TextCollation &operator=(const TextCollation &) = delete;

    // The name SQL uses for it ("CP950", "UTF16").
    const char *name() const;
    hv::db::TableCursor::TextOrder order() const { return m_order; }

    // Registers it with `db`; the object must outlive the connection.
    void install(sqlite3 *db);

    // <0, 0, >0 for two UTF-8 texts.
    int compare(QByteArrayView a, QByteArrayView b);

private:
    // A sort keeps comparing the same few texts: their code page bytes are kept.
    const QByteArray &cp950Bytes(QByteArrayView utf8);

    hv::db::TableCursor::TextOrder m_order;
    QHash<QByteArray, QByteArray> m_encoded;
};

} // namespace hv::sql
