/*
 * Gives the driver interface its shared behaviour. Parameter lines are kept by upper-cased name.
 * Values are compared and matched over QVariant. The default TableCursor searches are linear and
 * built on recordCount and readRecord. The Connection defaults either do nothing, report nothing,
 * or throw errNotSupported. The searches assume that positions run in the cursor's current order,
 * and prepare hands file-table connections to the registry's local SQL provider.
 */
#include "platform/dbengine/Driver.h"

#include "platform/dbengine/DriverRegistry.h"
#include "platform/dbengine/EngineError.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace hv::db {

// Only the first "=" splits a line, so "A=B=C" gives name A and value "B=C". A line without "="
// becomes a name with an empty value.
void ParamList::add(const QStringList &lines)
{
    for (const QString &line : lines) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            set(line.trimmed(), QString());
        else
            set(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
}

void ParamList::set(const QString &name, const QString &value)
{
    // A repeated name keeps its first spelling and place in m_names but takes the new value, so
    // "Path=a" followed by "PATH=b" gives the line "Path=b". An empty name is dropped.
    const QString key = name.toUpper();
    if (key.isEmpty())
        return;
    if (!m_values.contains(key))
        m_names.append(name);
    m_values.insert(key, value);
}

QString ParamList::value(const QString &name, const QString &fallback) const
{
    return m_values.value(name.toUpper(), fallback);
}

bool ParamList::contains(const QString &name) const
{
    return m_values.contains(name.toUpper());
}

QStringList ParamList::lines() const
{
    QStringList out;
    for (const QString &name : m_names)
        out.append(name + QLatin1Char('=') + m_values.value(name.toUpper()));
    return out;
}

static bool isNull(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

int compareValues(const QVariant &a, const QVariant &b, bool caseInsensitive)
{
    // Two nulls are equal: (null, 5) gives -1 and (5, null) gives 1.
    const bool an = isNull(a), bn = isNull(b);
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    // The branch follows a's type alone, and b is converted to it by the matching toX call.
    switch (a.typeId()) {
    case QMetaType::QString: {
        return QString::compare(a.toString(), b.toString(),
                                caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
    }
    case QMetaType::Bool:
        return int(a.toBool()) - int(b.toBool());
    case QMetaType::QDate: {
        const QDate x = a.toDate(), y = b.toDate();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    case QMetaType::QTime: {
        const QTime x = a.toTime(), y = b.toTime();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    case QMetaType::QDateTime: {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    case QMetaType::QByteArray: {
        const QByteArray x = a.toByteArray(), y = b.toByteArray();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // An integer against a double falls through to the double comparison, so 2 against 2.5
        // gives -1 instead of converting 2.5 to an integer.
        if (b.typeId() != QMetaType::Double) {
            const qlonglong x = a.toLongLong(), y = b.toLongLong();
            return x < y ? -1 : (y < x ? 1 : 0);
        }
        [[fallthrough]];
    default: {
        // Compares as numbers when both sides convert to double; otherwise compares as text.
        bool okA = false, okB = false;
        const double x = a.toDouble(&okA), y = b.toDouble(&okB);
        if (okA && okB)
            return x < y ? -1 : (y < x ? 1 : 0);
        return QString::compare(a.toString(), b.toString(),
                                caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
    }
    }
}

bool matchValue(const QVariant &fieldValue, const QVariant &wanted, TLocateOptions options)
{
    const bool ci = options & loCaseInsensitive;
    if (isNull(wanted))
        return isNull(fieldValue);
    if (isNull(fieldValue))
        return false;
    // A text field is compared whole, or as a prefix with loPartialKey ("Smithson" matches "Smi"),
    // under the case option. When only wanted is text, the code goes on to convert wanted to the
    // field's type.
    if (fieldValue.typeId() == QMetaType::QString || wanted.typeId() == QMetaType::QString) {
        if (fieldValue.typeId() == QMetaType::QString) {
            const QString text = fieldValue.toString();
            const QString key = wanted.toString();
            const Qt::CaseSensitivity cs = ci ? Qt::CaseInsensitive : Qt::CaseSensitive;
            if (options & loPartialKey)
                return text.startsWith(key, cs);
            return text.compare(key, cs) == 0;
        }
    }
    QVariant converted = wanted;
    if (converted.typeId() != fieldValue.typeId() && converted.canConvert(fieldValue.metaType()))
        converted.convert(fieldValue.metaType());
    return compareValues(fieldValue, converted, ci) == 0;
}

TableCursor::~TableCursor() = default;

int TableCursor::compareKey(const Record &values, const Record &key, int keyCount, bool partial)
{
    // Natural order has no order fields, so every record then compares equal to any key.
    const QList<int> order = orderFields();
    for (int i = 0; i < keyCount && i < order.size() && i < key.size(); ++i) {
        const QVariant &v = values.at(order.at(i));
        // With partial, a text last field that starts with the key's text counts as equal; this
        // prefix test is case-sensitive.
        if (partial && i == keyCount - 1 && v.typeId() == QMetaType::QString
            && v.toString().startsWith(key.at(i).toString()))
            return 0;
        const int c = compareValues(v, key.at(i));
        if (c != 0)
            return c;
    }
    return 0;
}

// Stops at the first record at or above the key. With keys 10, 20, 30, seeking 25 gives 2 with
// nearest and -1 without. Seeking 40 with nearest gives 2, the last position, and an empty table
// gives -1.
int TableCursor::seek(const Record &key, int keyCount, bool partial, bool nearest)
{
    const int count = recordCount();
    Record r;
    for (int pos = 0; pos < count; ++pos) {
        readRecord(pos, r);
        const int c = compareKey(r, key, keyCount, partial);
        if (c == 0)
            return pos;
        if (c > 0)
            return nearest ? pos : -1;
    }
    return nearest && count > 0 ? count - 1 : -1;
}

// Reads every record; with keys 10, 20, 20, 30 and low = high = 20 the result is (1, 3), and with
// no match it is (0, 0).
std::pair<int, int> TableCursor::keyRange(const Record &low, const Record &high, int keyCount)
{
    const int count = recordCount();
    Record r;
    int first = -1, last = -1;
    for (int pos = 0; pos < count; ++pos) {
        readRecord(pos, r);
        if (compareKey(r, low, keyCount, false) < 0 || compareKey(r, high, keyCount, false) > 0)
            continue;
        if (first < 0)
            first = pos;
        last = pos + 1;
    }
    return first < 0 ? std::pair(0, 0) : std::pair(first, last);
}

int TableCursor::locate(const QList<int> &fields, const Record &values, TLocateOptions options,
                        int from, int to)
{
    Record r;
    // values.value(i) gives a null QVariant past the end, so a short values list matches only
    // records whose remaining fields are null.
    for (int pos = from; pos < to; ++pos) {
        readRecord(pos, r);
        bool match = true;
        for (int i = 0; i < fields.size() && match; ++i)
            match = matchValue(r.at(fields.at(i)), values.value(i), options);
        if (match)
            return pos;
    }
    return -1;
}

Statement::~Statement() = default;
Connection::~Connection() = default;
Driver::~Driver() = default;

[[noreturn]] static void notSupported()
{
    throw EDBEngineError(errNotSupported);
}

void Connection::startTransaction(TTransIsolation) {}
void Connection::commit() {}
void Connection::rollback() {}
std::unique_ptr<TableCursor> Connection::openTable(const TableOpenRequest &) { notSupported(); }
void Connection::createTable(const QString &, const TFieldDefs &, const TIndexDefs &, TTableType)
{
    notSupported();
}
void Connection::emptyTable(const QString &) { notSupported(); }
void Connection::deleteTable(const QString &) { notSupported(); }
bool Connection::tableExists(const QString &) { return false; }
QStringList Connection::tableNames(const QString &) { return {}; }
void Connection::addIndex(const QString &, const TIndexDef &) { notSupported(); }
void Connection::deleteIndex(const QString &, const QString &) { notSupported(); }
void Connection::setTablePasswords(const QString &, const QString &, const QList<AuxPassword> &)
{
    notSupported();
}
QList<AuxPassword> Connection::auxiliaryPasswords(const QString &) { notSupported(); }
void Connection::setFieldDefault(const QString &, const QString &, const QVariant &)
{
    notSupported();
}

std::unique_ptr<Statement> Connection::prepare(const QString &sql)
{
    const LocalSqlProvider &provider = DriverRegistry::localSqlProvider();
    // A SQL-based connection must override prepare. Reaching this default on one, or on a file
    // connection with no provider set, throws errNotSupported.
    if (isSqlBased() || !provider)
        notSupported();
    return provider(*this, sql);
}

TableCheck Connection::verify(const QString &, const TableProgressCallback &) { notSupported(); }
TableCheck Connection::rebuild(const QString &, const QString &, const TableProgressCallback &)
{
    notSupported();
}

} // namespace hv::db
