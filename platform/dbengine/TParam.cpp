/*
 * Holds query parameters and finds their names in SQL text. sqlParamNames scans the text once,
 * skipping quoted text, quoted names, comments and casts. TParams::ParseSQL turns that list into
 * one TParam per distinct name, reusing existing objects so their values survive a change of SQL.
 * SetValue infers a parameter's type from its first valid value when no type was set.
 */
#include "platform/dbengine/TParam.h"

#include "platform/dbengine/EngineError.h"

void TParam::SetValue(const QVariant &v)
{
    m_value = v;
    // The type is inferred only once: after SetValue(5) the type is ftInteger, and a later
    // SetValue("x") leaves it ftInteger. An invalid variant sets the value but no type.
    if (m_dataType != ftUnknown || !v.isValid())
        return;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong: m_dataType = ftInteger; break;
    case QMetaType::Double: m_dataType = ftFloat; break;
    case QMetaType::Bool: m_dataType = ftBoolean; break;
    case QMetaType::QDate: m_dataType = ftDate; break;
    case QMetaType::QTime: m_dataType = ftTime; break;
    case QMetaType::QDateTime: m_dataType = ftDateTime; break;
    case QMetaType::QByteArray: m_dataType = ftBlob; break;
    // Strings and any type not listed end up as ftString.
    default: m_dataType = ftString; break;
    }
}

TParam *TParams::FindParam(const QString &name) const
{
    for (const auto &p : m_items) {
        if (p->Name().compare(name, Qt::CaseInsensitive) == 0)
            return p.get();
    }
    return nullptr;
}

TParam *TParams::ParamByName(const QString &name) const
{
    TParam *p = FindParam(name);
    if (!p)
        throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
    return p;
}

TParam *TParams::CreateParam(const QString &name)
{
    m_items.append(std::make_shared<TParam>(name));
    return m_items.last().get();
}

void TParams::ParseSQL(const QString &sql)
{
    QList<std::shared_ptr<TParam>> items;
    // Example: with parameters A and B and the SQL ":b, :c, :B", the result is the old B object
    // with its value, then a new C; A is dropped.
    for (const QString &name : hv::db::sqlParamNames(sql)) {
        bool seen = false;
        for (const auto &p : items)
            seen = seen || p->Name().compare(name, Qt::CaseInsensitive) == 0;
        if (seen)
            continue;
        std::shared_ptr<TParam> kept;
        // When several existing parameters share the name, the last of them is the one kept.
        for (const auto &p : m_items) {
            if (p->Name().compare(name, Qt::CaseInsensitive) == 0)
                kept = p;
        }
        items.append(kept ? kept : std::make_shared<TParam>(name));
    }
    m_items = items;
}

namespace hv::db {

static bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

QStringList sqlParamNames(const QString &sql)
{
    QStringList names;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('[')
            || c == QLatin1Char('`')) {
            // Skips a quoted string or quoted name up to its closing mark; an unclosed one runs to
            // the end of the text.
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            ++i;
            while (i < n) {
                if (sql.at(i) == close) {
                    // A doubled quote stands for one quote inside the text.
                    if (close != QLatin1Char(']') && i + 1 < n && sql.at(i + 1) == close) {
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            // Steps past the closing mark; for unclosed text this leaves i past n, which also ends
            // the outer loop.
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            while (i < n && sql.at(i) != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char(':')) {
            if (i + 1 < n && sql.at(i + 1) == QLatin1Char(':')) {
                i += 2; // a cast, not a parameter
                continue;
            }
            // :"two words" yields the name two words; an empty :"" yields none, and an unclosed
            // quote ends the scan.
            if (i + 1 < n && sql.at(i + 1) == QLatin1Char('"')) {
                const qsizetype end = sql.indexOf(QLatin1Char('"'), i + 2);
                if (end > i + 2)
                    names.append(sql.mid(i + 2, end - i - 2));
                i = end < 0 ? n : end + 1;
                continue;
            }
            // Names run over letters, digits and underscores, so "id = :id2," gives id2, and a
            // lone colon before a space gives nothing.
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql.at(j)))
                ++j;
            if (j > i + 1)
                names.append(sql.mid(i + 1, j - i - 1));
            i = j;
        } else {
            ++i;
        }
    }
    return names;
}

} // namespace hv::db
