/*
 * Splits ";"-separated field lists and keeps the field and index definition lists of a table's
 * structure. Both lists keep insertion order. Name lookups compare case-insensitively and return
 * the first match, and Find hands back a pointer into the list, or null when there is no match.
 * Choosing an index by fields runs splitFieldNames on both the request and each index's Fields().
 */
#include "platform/dbengine/DbTypes.h"

namespace hv::db {

QStringList splitFieldNames(const QString &fields)
{
    QStringList out;
    for (const QString &part : fields.split(QLatin1Char(';'))) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            out.append(name);
    }
    return out;
}

} // namespace hv::db

void TFieldDefs::Add(const QString &name, TFieldType type, int size, bool required)
{
    Add(TFieldDef(name, type, size, required));
}

void TFieldDefs::Add(const TFieldDef &def)
{
    m_items.append(def);
    // A def added with FieldNo 0 takes its 1-based place, so the third def added gets 3; a def
    // that already has a number keeps it.
    if (m_items.last().FieldNo() == 0)
        m_items.last().SetFieldNo(int(m_items.size()));
}

int TFieldDefs::IndexOf(const QString &name) const
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).Name().compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

const TFieldDef *TFieldDefs::Find(const QString &name) const
{
    const int i = IndexOf(name);
    return i < 0 ? nullptr : &m_items.at(i);
}

QStringList TIndexDef::FieldList() const
{
    return hv::db::splitFieldNames(m_fields);
}

void TIndexDefs::Add(const QString &name, const QString &fields, TIndexOptions options)
{
    m_items.append(TIndexDef(name, fields, options));
}

int TIndexDefs::IndexOf(const QString &name) const
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).Name().compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

const TIndexDef *TIndexDefs::Find(const QString &name) const
{
    const int i = IndexOf(name);
    return i < 0 ? nullptr : &m_items.at(i);
}

const TIndexDef *TIndexDefs::GetIndexForFields(const QString &fields, bool caseInsensitive) const
{
    const QStringList wanted = hv::db::splitFieldNames(fields);
    // A request such as ";;" names no fields and finds no index.
    if (wanted.isEmpty())
        return nullptr;
    for (const TIndexDef &def : m_items) {
        // The index's case-insensitive flag must equal the requested mode exactly, or the index is
        // skipped.
        if (caseInsensitive != bool(def.Options() & ixCaseInsensitive))
            continue;
        const QStringList have = def.FieldList();
        // Only the leading fields must agree: "Name" finds an index on "Name;City", but
        // "Name;City" skips an index on "Name" alone.
        if (have.size() < wanted.size())
            continue;
        bool match = true;
        for (int i = 0; i < wanted.size() && match; ++i)
            match = have.at(i).compare(wanted.at(i), Qt::CaseInsensitive) == 0;
        if (match)
            return &def;
    }
    return nullptr;
}

const TIndexDef *TIndexDefs::Primary() const
{
    for (const TIndexDef &def : m_items) {
        if (def.Options() & ixPrimary)
            return &def;
    }
    return nullptr;
}
