/*
 * Rewrites named parameters into positional markers in one left-to-right scan. Quoted runs and
 * comments are copied untouched, so a colon inside them is never read as a parameter.
 */
#include "platform/dbengine/sql/SqlParameterParser.h"

namespace hv::sql {

namespace {

bool isNameStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// Copies a quoted run starting at sql[i] (the opening quote) up to and with
// its closing quote; a doubled closing quote stands for itself. Returns the
// index after the run. An unterminated run takes the rest of the text, and
// the server reports it.
qsizetype copyQuoted(const QString &sql, qsizetype i, QChar close, bool backslashEscapes,
                     QString &out)
{
    const qsizetype n = sql.size();
    // The opening quote is copied before the loop so it is not taken as the closing one.
    out += sql[i++];
    while (i < n) {
        const QChar c = sql[i];
        // With backslash escapes on, the backslash and the character after it go out as a pair, so
        // an escaped quote does not end the run.
        if (backslashEscapes && c == u'\\' && i + 1 < n) {
            out += c;
            out += sql[i + 1];
            i += 2;
            continue;
        }
        out += c;
        ++i;
        if (c == close) {
            // Example: in 'it''s' the doubled quote is copied and scanning goes on, so the run
            // ends only at the last quote.
            if (i < n && sql[i] == close && close != u']') {
                out += sql[i++];
                continue;
            }
            break;
        }
    }
    return i;
}

} // namespace

ParameterizedSql parseSqlParameters(const QString &sql)
{
    ParameterizedSql result;
    QString &out = result.text;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        const QChar next = i + 1 < n ? sql[i + 1] : QChar();
        if (c == u'\'') {
            // E'...' is PostgreSQL's literal with backslash escapes.
            const bool escaped = i > 0 && (sql[i - 1] == u'E' || sql[i - 1] == u'e')
                && (i < 2 || !isNameChar(sql[i - 2]));
            // The E prefix counts only when the letter before the quote does not end a longer
            // name, so a quote right after a word ending in E gets no backslash escapes.
            i = copyQuoted(sql, i, u'\'', escaped, out);
        } else if (c == u'"') {
            i = copyQuoted(sql, i, u'"', false, out);
        } else if (c == u'`') {
            i = copyQuoted(sql, i, u'`', false, out);
        } else if (c == u'[') {
            i = copyQuoted(sql, i, u']', false, out);
        } else if (c == u'-' && next == u'-') {
            // A line comment runs up to the newline, which is left for the plain path to copy.
            // Without a newline, the comment takes the rest of the text.
            const qsizetype end = sql.indexOf(u'\n', i);
            const qsizetype stop = end < 0 ? n : end;
            out += QStringView(sql).mid(i, stop - i);
            i = stop;
        } else if (c == u'/' && next == u'*') {
            // An unterminated block comment takes the rest of the text.
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            out += QStringView(sql).mid(i, stop - i);
            i = stop;
        } else if (c == u':' && next == u':') {
            out += QStringLiteral("::");
            i += 2;
        } else if (c == u':' && isNameStart(next)) {
            // Example: ':id1 ' yields the name id1 and one '?'. ':1' is copied as it stands, since
            // a name must start with a letter or an underscore.
            qsizetype end = i + 1;
            while (end < n && isNameChar(sql[end]))
                ++end;
            // A name used twice appears twice, one entry per marker.
            result.names.append(sql.mid(i + 1, end - i - 1));
            out += u'?';
            i = end;
        } else {
            out += c;
            ++i;
        }
    }
    return result;
}

QStringList sqlParameterNames(const QString &sql)
{
    QStringList names;
    for (const QString &name : parseSqlParameters(sql).names) {
        // Example: ':Id' followed by ':ID' gives just Id, keeping the first spelling.
        if (!names.contains(name, Qt::CaseInsensitive))
            names.append(name);
    }
    return names;
}

} // namespace hv::sql
