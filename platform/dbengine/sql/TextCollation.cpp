#include "platform/dbengine/sql/TextCollation.h"

#include "platform/system/CodePage.h"

#include <QString>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace hv::sql {

namespace {

int compareBytes(QByteArrayView a, QByteArrayView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    if (n > 0) {
        const int c = std::memcmp(a.data(), b.data(), size_t(n));
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

int collate(void *self, int aLength, const void *a, int bLength, const void *b)
{
    return static_cast<TextCollation *>(self)->compare(
        QByteArrayView(static_cast<const char *>(a), aLength),
        QByteArrayView(static_cast<const char *>(b), bLength));
}

} // namespace

TextCollation::TextCollation(hv::db::TableCursor::TextOrder order) : m_order(order) {}

const char *TextCollation::name() const
{
    return m_order == hv::db::TableCursor::TextOrder::Cp950Bytes ? "CP950" : "UTF16";
}

void TextCollation::install(sqlite3 *db)
{
    sqlite3_create_collation_v2(db, name(), SQLITE_UTF8, this, collate, nullptr);
}

const QByteArray &TextCollation::cp950Bytes(QByteArrayView utf8)
{
    const QByteArray key = utf8.toByteArray();
    auto it = m_encoded.find(key);
    if (it == m_encoded.end()) {
        if (m_encoded.size() >= 8192)
            m_encoded.clear(); // bounded: the texts of one sort or seek, not of a table
        it = m_encoded.insert(key, hv::cp950::encode(QString::fromUtf8(utf8)));
    }
    return it.value();
}

int TextCollation::compare(QByteArrayView a, QByteArrayView b)
{
    // ASCII reads the same in UTF-8, code page 950 and UTF-16: the common prefix of
    // ASCII bytes decides most comparisons without converting anything.
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype i = 0;
    while (i < n && a[i] == b[i] && static_cast<unsigned char>(a[i]) < 0x80)
        ++i;
    if (i == n) // one text starts the other: the shorter comes first in every order
        return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
    if (i < n && static_cast<unsigned char>(a[i]) < 0x80 && static_cast<unsigned char>(b[i]) < 0x80)
        return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;

    // The first difference involves other characters; `i` is a character boundary in
    // both texts, since everything before it is ASCII.
    const QByteArrayView restA = a.sliced(i), restB = b.sliced(i);
    int c = 0;
    if (m_order == hv::db::TableCursor::TextOrder::Cp950Bytes) {
        const QByteArray x = cp950Bytes(restA); // a copy: the next call may clear the cache
        c = compareBytes(x, cp950Bytes(restB));
    } else {
        c = QString::compare(QString::fromUtf8(restA), QString::fromUtf8(restB), Qt::CaseSensitive);
        c = c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    return c != 0 ? c : compareBytes(restA, restB);
}

} // namespace hv::sql
