#pragma once
// A secondary index of a Paradox table, kept in memory: the records' positions in the
// table's natural order, sorted by the index fields. The sort keys are the fields' stored
// bytes, which order every type as the table does (text in code page 950 byte order, the
// ascii sort order); a case-insensitive index folds ASCII letters (never the second byte
// of a Big5 character), a descending one reverses the order. Records with equal keys keep
// their natural order.
//
// The order is built once (a scan of the table) and then kept up to date by each change
// an open table makes itself: an insert goes into its place, a delete comes out, and the
// positions after them move by one. Other programs' changes make it build again.
//
// Memory: one position and one sort key per record, as an index needs.

#include <QByteArray>
#include <QList>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace hv::paradox {

class TableFile;

class SecondaryOrder
{
public:
    void setFields(const QList<int> &fields, bool descending, bool caseInsensitive);
    bool isBuilt() const { return m_built; }
    void invalidate() { m_built = false; }
    void build(const TableFile &table);

    int size() const { return int(m_positions.size()); }
    int physical(int position) const { return m_positions[size_t(position)]; }
    // The place in the order of the record at natural position `physical` whose bytes
    // are `record`; -1 when it is not there.
    int logical(int physical, const QByteArray &record) const;

    // The table's own changes, with the record's natural position and bytes.
    int inserted(int physical, const QByteArray &record);
    void removed(int physical, const QByteArray &record);

    QByteArray sortKey(const TableFile &table, const QByteArray &record) const;

private:
    int lowerBound(const unsigned char *key, int physical) const;
    int compare(const unsigned char *a, int pa, const unsigned char *b, int pb) const;
    const unsigned char *keyAt(int i) const { return m_keys.data() + size_t(i) * size_t(m_width); }
    QByteArray makeKey(const QByteArray &record) const;

    QList<int> m_fields;
    bool m_descending = false;
    bool m_caseInsensitive = false;
    bool m_built = false;
    // Filled by build(): where each order field is in the record, and whether it is text.
    struct Part { int offset; int size; bool text; };
    std::vector<Part> m_parts;
    int m_width = 0;
    std::vector<int> m_positions;
    std::vector<unsigned char> m_keys; // m_width bytes per entry, parallel to m_positions
};

} // namespace hv::paradox
