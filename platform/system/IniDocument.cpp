/*
 * Keeps an INI file as its byte lines, so that an edit changes only the lines it touches and every
 * other byte comes back as it was read. fromBytes() splits the data into Lines and classify()
 * gives each one a kind, a name and a value range. Readers find a section through a cached,
 * case-folded index, in which the first header of a name wins, and find a key by scanning that
 * section's lines. Writers build their lines with makeLine() and go through insertLines() and
 * removeLines(), which invalidate the index. Text is decoded by the syntax's encoding, and pure
 * ASCII as Latin-1.
 */
#include "platform/system/IniDocument.h"

#include "platform/system/CodePage.h"

#include <QByteArrayList>
#include <QSet>

namespace hv::sys {

namespace {

// True when no byte has its high bit set; such bytes read the same under Latin-1, UTF-8 and CP950,
// so decode() takes the cheap path.
bool isAscii(const QByteArray &b)
{
    for (char c : b)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// '\n' is left out because lines are already split on it; '\r' is in, so the end of a CRLF line is
// trimmed away like any blank.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Strips one pair of matching quotes: "\"a b\"" gives a b, but 'x" is kept whole, and so is a
// single quote character alone.
QString unquote(QString value)
{
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

// Written names and values must pass this, so text put into the file cannot break a line.
bool hasLineBreak(const QString &text)
{
    for (const QChar c : text)
        if (c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x85))
            return true;
    return false;
}

} // namespace

IniDocument::IniDocument(IniSyntax syntax) : m_syntax(syntax) {}

IniDocument IniDocument::fromBytes(const QByteArray &data, IniSyntax syntax)
{
    IniDocument doc(syntax);
    if (data.isEmpty())
        return doc;
    // A trailing newline yields an empty last part, dropped here and remembered in m_finalNewline
    // so that toBytes() restores it: "a\nb\n" gives ["a","b"].
    QByteArrayList raw = data.split('\n');
    doc.m_finalNewline = data.endsWith('\n');
    if (doc.m_finalNewline)
        raw.removeLast();
    // New lines take the end of the file's first line, which is where a change of an
    // existing line cannot move the choice.
    const qsizetype firstEnd = data.indexOf('\n');
    // A file without a newline, or whose first line is empty, counts as LF.
    doc.m_crlf = firstEnd > 0 && data.at(firstEnd - 1) == '\r';
    doc.m_lines.reserve(raw.size());
    for (QByteArray &bytes : raw) {
        Line line;
        line.raw = std::move(bytes);
        doc.classify(line);
        doc.m_lines.append(std::move(line));
    }
    return doc;
}

// Each '\r' stays inside its line's raw bytes, so joining with '\n' alone gives CRLF lines back
// unchanged; the last line gets '\n' only when m_finalNewline is set.
QByteArray IniDocument::toBytes() const
{
    qsizetype total = 0;
    for (const Line &line : m_lines)
        total += line.raw.size() + 1;
    QByteArray data;
    data.reserve(total);
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        data.append(m_lines[i].raw);
        if (i + 1 < m_lines.size() || m_finalNewline)
            data.append('\n');
    }
    return data;
}

QString IniDocument::decode(const QByteArray &bytes) const
{
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    return m_syntax.encoding == IniEncoding::Cp950 ? hv::cp950::decode(bytes) : QString::fromUtf8(bytes);
}

QByteArray IniDocument::encode(const QString &text) const
{
    return m_syntax.encoding == IniEncoding::Cp950 ? hv::cp950::encode(text) : text.toUtf8();
}

// Works on the bytes: the characters that give a line its shape ('[', ';', '=') never
// occur inside a double-byte character at the places looked at here, and only the
// names are decoded.
void IniDocument::classify(Line &line) const
{
    const QByteArray &raw = line.raw;
    qsizetype begin = 0, end = raw.size();
    while (begin < end && isBlank(raw[begin]))
        ++begin;
    while (end > begin && isBlank(raw[end - 1]))
        --end;
    if (begin == end) {
        line.kind = Line::Blank;
        return;
    }
    // A header's name runs to the first ']' or, when there is none, to the trimmed end: "[abc"
    // gives abc. Anything after the ']' is ignored.
    if (raw[begin] == '[') {
        // ']' can be the second byte of a Big5 character: walk whole characters.
        const bool cp950 = m_syntax.encoding == IniEncoding::Cp950;
        qsizetype i = begin + 1;
        while (i < end && raw[i] != ']')
            i += cp950 && hv::cp950::isLeadByte(static_cast<unsigned char>(raw[i])) ? 2 : 1;
        line.kind = Line::Section;
        line.name = decode(raw.mid(begin + 1, qMin(i, end) - begin - 1)).trimmed();
        return;
    }
    if (raw[begin] == ';' || (m_syntax.hashComments && raw[begin] == '#')) {
        line.kind = Line::Comment;
        return;
    }
    // Only a '=' inside the trimmed range with a nonempty name before it makes a Key; any other
    // line keeps Line's default kind.
    const qsizetype eq = raw.indexOf('=', begin);
    if (eq < 0 || eq >= end)
        return;
    line.name = decode(raw.mid(begin, eq - begin)).trimmed();
    if (line.name.isEmpty())
        return;
    line.kind = Line::Key;
    // The range excludes the trailing blanks and '\r', but not the blanks after '='; valueOf()
    // trims those after decoding.
    line.valueBegin = eq + 1;
    line.valueEnd = end;
}

QString IniDocument::valueOf(const Line &line) const
{
    const QString text = decode(line.raw.mid(line.valueBegin, line.valueEnd - line.valueBegin)).trimmed();
    return m_syntax.unquoteValues ? unquote(text) : text;
}

// The '\r' is added before classify(), which trims it, so it never reaches a name or a value
// range.
IniDocument::Line IniDocument::makeLine(const QByteArray &bytes, bool crlf) const
{
    Line line;
    line.raw = bytes;
    if (crlf)
        line.raw.append('\r');
    classify(line);
    return line;
}

// The index is rebuilt on the first lookup after a change; names are trimmed and case-folded, so "
// main " finds "[Main]".
qsizetype IniDocument::findSection(const QString &section) const
{
    if (!m_indexValid) {
        m_index.clear();
        // From the end, so that the first header of a name is the one left in the index.
        for (qsizetype i = m_lines.size() - 1; i >= 0; --i)
            if (m_lines[i].kind == Line::Section)
                m_index.insert(m_lines[i].name.toCaseFolded(), i);
        m_indexValid = true;
    }
    return m_index.value(section.trimmed().toCaseFolded(), -1);
}

qsizetype IniDocument::sectionEnd(qsizetype header) const
{
    qsizetype i = header + 1;
    while (i < m_lines.size() && m_lines[i].kind != Line::Section)
        ++i;
    return i;
}

// Blank and comment lines at the end of a section are left out, as they belong to the gap before
// the next header; the result is never below header + 1.
qsizetype IniDocument::bodyEnd(qsizetype header) const
{
    qsizetype end = sectionEnd(header);
    while (end > header + 1 && (m_lines[end - 1].kind == Line::Blank || m_lines[end - 1].kind == Line::Comment))
        --end;
    return end;
}

// The first comment in that gap: for key, blank, ";c", blank, next header it is ";c", so the blank
// before it goes with the section while the comment and what follows are kept.
qsizetype IniDocument::keptTrailingBegin(qsizetype header) const
{
    const qsizetype end = sectionEnd(header);
    for (qsizetype i = bodyEnd(header); i < end; ++i)
        if (m_lines[i].kind == Line::Comment)
            return i;
    return end;
}

// Only the section starting at header is searched, and the first match wins; later duplicates, and
// keys in later sections of the same name, are not seen.
qsizetype IniDocument::findKey(qsizetype header, const QString &key) const
{
    const QString k = key.trimmed();
    const qsizetype end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i)
        if (m_lines[i].kind == Line::Key && m_lines[i].name.compare(k, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void IniDocument::insertLines(qsizetype at, const QList<Line> &lines)
{
    Q_ASSERT(at >= 0 && at <= m_lines.size());
    // Lines appended at the end leave the file ending with a newline.
    if (at == m_lines.size())
        m_finalNewline = true;
    for (qsizetype i = 0; i < lines.size(); ++i)
        m_lines.insert(at + i, lines[i]);
    invalidateIndex();
}

void IniDocument::removeLines(qsizetype at, qsizetype count)
{
    Q_ASSERT(at >= 0 && count >= 0 && at + count <= m_lines.size());
    m_lines.remove(at, count);
    invalidateIndex();
}

bool IniDocument::hasSection(const QString &section) const
{
    return findSection(section) >= 0;
}

QStringList IniDocument::sectionNames() const
{
    QStringList names;
    // Each name is listed once, in its first spelling and in file order.
    QSet<QString> seen; // case-folded, so that long lists stay linear
    for (const Line &line : m_lines)
        if (line.kind == Line::Section && !seen.contains(line.name.toCaseFolded())) {
            seen.insert(line.name.toCaseFolded());
            names.append(line.name);
        }
    return names;
}

QStringList IniDocument::keyNames(const QString &section) const
{
    QStringList keys;
    const qsizetype header = findSection(section);
    if (header < 0)
        return keys;
    QSet<QString> seen;
    const qsizetype end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i)
        if (m_lines[i].kind == Line::Key && !seen.contains(m_lines[i].name.toCaseFolded())) {
            seen.insert(m_lines[i].name.toCaseFolded());
            keys.append(m_lines[i].name);
        }
    return keys;
}

std::optional<QString> IniDocument::value(const QString &section, const QString &key) const
{
    const qsizetype header = findSection(section);
    if (header < 0)
        return std::nullopt;
    const qsizetype at = findKey(header, key);
    if (at < 0)
        return std::nullopt;
    return valueOf(m_lines[at]);
}

QList<std::pair<QString, QString>> IniDocument::entries(const QString &section) const
{
    QList<std::pair<QString, QString>> result;
    const qsizetype header = findSection(section);
    if (header < 0)
        return result;
    const qsizetype end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i)
        if (m_lines[i].kind == Line::Key)
            result.append({m_lines[i].name, valueOf(m_lines[i])});
    return result;
}

bool IniDocument::isWritableSection(const QString &section) const
{
    const QString s = section.trimmed();
    return !s.isEmpty() && !s.contains(u']') && !hasLineBreak(s);
}

bool IniDocument::isWritableKey(const QString &key) const
{
    const QString k = key.trimmed();
    if (k.isEmpty() || k.contains(u'=') || hasLineBreak(k))
        return false;
    const QChar first = k.front();
    return first != u'[' && first != u';' && !(m_syntax.hashComments && first == u'#');
}

// Callers check isWritableSection() and isWritableKey() first; the assertion only checks this in
// debug builds. A missing section is appended at the end of the file, with the key as its only
// line.
void IniDocument::setValue(const QString &section, const QString &key, const QString &value)
{
    Q_ASSERT(isWritableSection(section) && isWritableKey(key) && !hasLineBreak(value));
    const QString s = section.trimmed();
    const QString k = key.trimmed();
    const QByteArray encodedValue = encode(value);

    const qsizetype header = findSection(s);
    if (header < 0) {
        insertLines(m_lines.size(), {makeLine('[' + encode(s) + ']'), makeLine(encode(k) + '=' + encodedValue)});
        return;
    }
    const qsizetype at = findKey(header, k);
    if (at >= 0) {
        // The key keeps its spelling and its line end as they stand in the file.
        m_lines[at] = makeLine(encode(m_lines[at].name) + '=' + encodedValue, m_lines[at].raw.endsWith('\r'));
        return;
    }
    // A new key goes after the last key of the section, ahead of any blank lines or
    // comments that separate it from the next section.
    const qsizetype end = sectionEnd(header);
    qsizetype insertAt = header + 1;
    for (qsizetype i = header + 1; i < end; ++i)
        if (m_lines[i].kind == Line::Key || m_lines[i].kind == Line::Other)
            insertAt = i + 1;
    insertLines(insertAt, {makeLine(encode(k) + '=' + encodedValue)});
}

bool IniDocument::deleteKey(const QString &section, const QString &key)
{
    const qsizetype header = findSection(section);
    if (header < 0)
        return false;
    bool changed = false;
    // Searched again after each removal because the indexes shift; every duplicate of the key in
    // the first section of that name goes.
    for (qsizetype at = findKey(header, key); at >= 0; at = findKey(header, key)) {
        removeLines(at, 1);
        changed = true;
    }
    return changed;
}

IniDocument::Place IniDocument::eraseSection(const QString &section, TrailingComments trailing)
{
    Place first;
    // After a removal, findSection() finds the next section of the same name. The returned Place
    // holds the first header's position and line end, for putSection(); it stays unset when there
    // was no such section.
    for (qsizetype header = findSection(section); header >= 0; header = findSection(section)) {
        if (first.line < 0) {
            first.line = header;
            first.crlf = m_lines[header].raw.endsWith('\r');
        }
        // With Keep, the lines from the first trailing comment on stay in the file.
        const qsizetype end = trailing == TrailingComments::Keep ? keptTrailingBegin(header) : sectionEnd(header);
        removeLines(header, end - header);
    }
    return first;
}

void IniDocument::putSection(const QString &section, const QList<QByteArray> &body, const Place &place,
                             bool blankAfterNew)
{
    Q_ASSERT(isWritableSection(section));
    const QString s = section.trimmed();
    const qsizetype header = findSection(s);
    // The line end comes from the existing header, else from the erased section's Place, else from
    // the file's first line.
    const bool crlf = header >= 0 ? m_lines[header].raw.endsWith('\r') : place.line >= 0 ? place.crlf : m_crlf;
    QList<Line> lines;
    lines.reserve(body.size() + 3);
    lines.append(makeLine('[' + encode(s) + ']', crlf));
    for (const QByteArray &bytes : body)
        lines.append(makeLine(bytes, crlf));

    if (header >= 0) {
        // Later sections of the same name go first, from the last one, so that the
        // indexes of those before stay valid.
        QList<qsizetype> later;
        // Steps from header to header, since sectionEnd() of a header is the next header or the
        // end of the file.
        for (qsizetype i = sectionEnd(header); i < m_lines.size(); i = sectionEnd(i))
            if (m_lines[i].name.compare(s, Qt::CaseInsensitive) == 0)
                later.append(i);
        for (auto it = later.crbegin(); it != later.crend(); ++it)
            removeLines(*it, keptTrailingBegin(*it) - *it);
        // Only the body goes, so the first section's trailing blanks and comments stay where they
        // are, after the new lines.
        removeLines(header, bodyEnd(header) - header);
        insertLines(header, lines);
        return;
    }
    if (blankAfterNew)
        lines.append(makeLine(QByteArray(), crlf));
    // A place beyond the last line is ignored and the section is appended; a blank separator goes
    // before it only when it is appended and the file does not already end in a blank line.
    const bool atPlace = place.line >= 0 && place.line <= m_lines.size();
    if (!atPlace && blankAfterNew && !m_lines.isEmpty() && m_lines.last().kind != Line::Blank)
        lines.prepend(makeLine(QByteArray(), crlf)); // a blank line between sections
    insertLines(atPlace ? place.line : m_lines.size(), lines);
}

} // namespace hv::sys
