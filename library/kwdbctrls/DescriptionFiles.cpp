/*
 * Locates, reads and parses the hand-edited description files. folderFor cuts a net file folder
 * before its DATABASE component, and tablePath and indexPath join that folder with each file name.
 * readLines decodes a file line by line from code page 950, and lineFor picks one table's line by
 * the name before its "=". parseTableLine and parseIndexLine turn that line into field or index
 * descriptions; both split the name off with splitName. Field types come from typeOfCode, and
 * defaultFor keeps a default only when it fits the type.
 */
#include "library/kwdbctrls/DescriptionFiles.h"

#include "platform/system/CodePage.h"

#include <QFile>
#include <cmath>

namespace {

// Accepts at most nine digits, so the toInt in typeOfCode cannot overflow an int. An empty tail,
// as in a bare "A" or "M", is rejected and falls through to the later branches.
bool allDigits(QStringView text)
{
    if (text.isEmpty() || text.size() > 9)
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// The name before the first "=", trimmed; the rest after it in `value`.
bool splitName(const QString &line, QString &name, QString &value)
{
    // eq <= 0 rejects both a line with no "=" and one that starts with it. A name of only blanks
    // passes this test but trims to empty and fails the final check. Example: '  EMPLOYEE = "x" '
    // gives name EMPLOYEE and value "x" with its quotes.
    const QString trimmed = line.trimmed();
    const qsizetype eq = trimmed.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return false;
    name = trimmed.left(eq).trimmed();
    value = trimmed.mid(eq + 1).trimmed();
    return !name.isEmpty();
}

// A string default keeps only a leading T or F, as one character; other text gives no default. The
// text is not trimmed before that test, so " T" gives none. Numbers are trimmed and parsed by Qt,
// so "12 " gives 12 but "12a" gives an invalid QVariant, and a float that is not finite is
// dropped. Memo, date and every other type never get a default.
QVariant defaultFor(TFieldType type, const QString &text)
{
    bool ok = false;
    switch (type) {
    case ftString:
        if (text.startsWith(QLatin1Char('T')) || text.startsWith(QLatin1Char('F')))
            return text.left(1);
        return {};
    case ftInteger: {
        const int v = text.trimmed().toInt(&ok);
        return ok ? QVariant(v) : QVariant();
    }
    case ftFloat:
    case ftCurrency: {
        const double v = text.trimmed().toDouble(&ok);
        return ok && std::isfinite(v) ? QVariant(v) : QVariant();
    }
    default:
        return {};
    }
}

// A backslash anywhere in the path selects "\"; otherwise "/" is used, also for an empty path.
QChar separatorOf(const QString &path)
{
    return path.contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
}

} // namespace

// Trailing separators are stripped, but a lone "/" is kept by the size > 1 test. The marker is
// matched as a prefix, so a component such as DATABASEX cuts too. Example: "C:\APP\Database\Net\"
// loses its last "\", finds "\DATABASE" at 6 and becomes "C:\APP".
QString DescriptionFiles::folderFor(const QString &netFileDir)
{
    QString dir = netFileDir;
    const QChar sep = separatorOf(dir);
    while (dir.size() > 1 && (dir.endsWith(QLatin1Char('/')) || dir.endsWith(QLatin1Char('\\'))))
        dir.chop(1);
    const QString marker = QString(sep) + QStringLiteral("DATABASE");
    const qsizetype at = dir.indexOf(marker, 0, Qt::CaseInsensitive);
    if (at >= 0)
        dir.truncate(at);
    return dir;
}

QString DescriptionFiles::tablePath(const QString &netFileDir)
{
    // The separator comes from the same argument that folderFor used for its marker.
    return folderFor(netFileDir) + separatorOf(netFileDir) + tableFileName();
}

QString DescriptionFiles::indexPath(const QString &netFileDir)
{
    return folderFor(netFileDir) + separatorOf(netFileDir) + indexFileName();
}

// The raw bytes are split on LF before decoding, so each line is decoded on its own, and the CR of
// a CRLF ending is dropped. Only the empty entry after a final newline is removed; blank lines
// inside the file are kept.
std::optional<QStringList> DescriptionFiles::readLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringList lines;
    for (QByteArray line : f.readAll().split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        lines.append(hv::cp950::decode(line));
    }
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Returns the whole line, untrimmed, of the first match, so a table named twice uses its first
// line. Lines without a valid name are skipped.
QString DescriptionFiles::lineFor(const QStringList &lines, const QString &tableName)
{
    for (const QString &line : lines) {
        QString name, value;
        if (splitName(line, name, value) && name.compare(tableName, Qt::CaseInsensitive) == 0)
            return line;
    }
    return {};
}

// The tests are case-sensitive prefixes, and their order matters: "DT" is tested before "D". Only
// A or M followed by 1 to 9 digits carries a size. Examples: "A16" gives ftString with size 16,
// "N10" gives ftFloat, "a16" gives ftString with size 0, and a bare "M" falls through to ftString
// with size 0.
void DescriptionFiles::typeOfCode(const QString &code, TFieldType &type, int &size)
{
    size = 0;
    if (code.startsWith(QLatin1Char('N'))) {
        type = ftFloat;
    } else if (code.startsWith(QLatin1Char('I'))) {
        type = ftInteger;
    } else if (code.startsWith(QLatin1Char('A')) && allDigits(QStringView(code).mid(1))) {
        type = ftString;
        size = code.mid(1).toInt();
    } else if (code.startsWith(QLatin1Char('M')) && allDigits(QStringView(code).mid(1))) {
        type = ftMemo;
        size = code.mid(1).toInt();
    } else if (code.startsWith(QLatin1Char('$'))) {
        type = ftCurrency;
    } else if (code.startsWith(QLatin1String("DT"))) {
        type = ftDateTime;
    } else if (code.startsWith(QLatin1Char('G'))) {
        type = ftGraphic;
    } else if (code.startsWith(QLatin1Char('T'))) {
        type = ftTime;
    } else if (code.startsWith(QLatin1Char('D'))) {
        type = ftDate;
    } else {
        type = ftString;
    }
}

// The value must end with a quote. After that every quoted item is collected in order, and text
// between items is ignored. An opening quote with no partner gives nullopt. Each item after the
// first is split on commas into name, type code and an optional default. Example: "SALARY,$,0"
// gives SALARY, ftCurrency and the default 0.0. An item with no comma has an empty code and so
// becomes a string of size 0.
std::optional<DescribedTable> DescriptionFiles::parseTableLine(const QString &line)
{
    DescribedTable table;
    QString value;
    if (!splitName(line, table.tableName, value))
        return std::nullopt;
    if (!value.endsWith(QLatin1Char('"')))
        return std::nullopt;
    QStringList items;
    qsizetype at = 0;
    for (;;) {
        const qsizetype open = value.indexOf(QLatin1Char('"'), at);
        if (open < 0)
            break;
        const qsizetype close = value.indexOf(QLatin1Char('"'), open + 1);
        if (close < 0)
            return std::nullopt;
        items.append(value.mid(open + 1, close - open - 1));
        at = close + 1;
    }
    if (items.isEmpty())
        return std::nullopt;
    // The first quoted item is never read as a field, so a line with only that item gives a table
    // with no fields.
    for (qsizetype i = 1; i < items.size(); ++i) {
        const QStringList parts = items[i].split(QLatin1Char(','));
        DescribedField field;
        field.name = parts.value(0).trimmed();
        field.typeCode = parts.value(1).trimmed();
        typeOfCode(field.typeCode, field.type, field.size);
        if (parts.size() > 2)
            field.defaultValue = defaultFor(field.type, parts[2]);
        table.fields.append(field);
    }
    return table;
}

// Each opening quote is removed from the text that is left, and the item ends at the next quote.
// Unlike parseTableLine, a line with no quote at all yields no indexes rather than nullopt. An
// item reads NAME=FIELDS|FLAGS. Example: "BYNAME=EM_NAME;EM_NO|m" gives name BYNAME, fields
// EM_NAME and EM_NO, and ixNonMaintained.
std::optional<DescribedIndexes> DescriptionFiles::parseIndexLine(const QString &line)
{
    DescribedIndexes result;
    QString value;
    if (!splitName(line, result.tableName, value))
        return std::nullopt;
    QString rest = value;
    for (;;) {
        // The first quote of what is left opens the item; what stands before it (a blank
        // between two items) stays and leads the item's name.
        const qsizetype open = rest.indexOf(QLatin1Char('"'));
        if (open < 0)
            break;
        rest.remove(open, 1);
        const qsizetype close = rest.indexOf(QLatin1Char('"'));
        if (close < 0)
            return std::nullopt;
        const QString item = rest.left(close);
        rest = rest.mid(close + 1);

        DescribedIndex index;
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        const QString definition = eq >= 0 ? item.mid(eq + 1) : item;
        // An item without "=" has an empty name unless it covers one field.
        index.name = eq >= 0 ? item.left(eq) : QString();
        const qsizetype bar = definition.indexOf(QLatin1Char('|'));
        const QString fields = bar >= 0 ? definition.left(bar) : definition;
        if (bar >= 0) {
            for (QChar flag : definition.mid(bar + 1)) {
                switch (flag.toLower().unicode()) {
                case 'p': index.options |= ixPrimary; break;
                case 'u': index.options |= ixUnique; break;
                case 'd': index.options |= ixDescending; break;
                case 'm': index.options |= ixNonMaintained; break;
                default: break; // "c" and anything else add nothing
                }
            }
        }
        index.fields = fields.split(QLatin1Char(';'));
        for (QString &f : index.fields)
            f = f.trimmed();
        // The trimmed field replaces any name, so a blank-led name such as " PK" from "PK=EM_NO|p"
        // also becomes EM_NO.
        if (index.fields.size() == 1)
            index.name = index.fields.first();
        result.indexes.append(index);
    }
    return result;
}
