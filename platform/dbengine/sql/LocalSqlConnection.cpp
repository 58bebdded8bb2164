/*
 * Runs one SQL statement at a time through an in-memory SQLite database whose tables are engine
 * tables, attached only when a statement names them. execute parses the named parameters, and
 * prepare compiles the text: each time SQLite reports "no such table", prepare creates a virtual
 * table of the EngineTableModule module for that name and tries again. The values are then bound
 * in the text forms that bindParameter chooses, the statement is stepped, and each column becomes
 * a typed value. A statement that writes runs in an engine transaction of its own. The local Run
 * guard finalizes the statement, drops the attached tables and rolls back, in that order, on every
 * exit. Errors go through fail, which first rethrows any engine error that a virtual table parked
 * with setPendingError.
 */
#include "platform/dbengine/sql/LocalSqlConnection.h"

#include "platform/dbengine/Driver.h"
#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/sql/EngineTableModule.h"
#include "platform/dbengine/sql/SqlEngineTypes.h"
#include "platform/dbengine/sql/SqlError.h"
#include "platform/dbengine/sql/SqliteValue.h"

#include <QDateTime>
#include <QSet>

#include <utility>

#include <sqlite3.h>

namespace hv::sql {

namespace {

// Finalizes a statement on every path.
struct StatementHandle {
    sqlite3_stmt *handle = nullptr;
    StatementHandle() = default;
    explicit StatementHandle(sqlite3_stmt *h) : handle(h) {}
    // Copying is deleted so that each prepared statement is finalized exactly once.
    StatementHandle(const StatementHandle &) = delete;
    StatementHandle &operator=(const StatementHandle &) = delete;
    // sqlite3_finalize does nothing for a null pointer, so an empty handle can be destroyed.
    ~StatementHandle() { sqlite3_finalize(handle); }
};

QString timeText(const QTime &time)
{
    // Milliseconds appear only when they are nonzero: 13:05:00.000 gives "13:05:00" and
    // 13:05:00.250 gives "13:05:00.250". These are the two forms that typedValue reads back.
    return time.toString(time.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
}

void bindText(sqlite3_stmt *stmt, int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because the UTF-8 buffer is freed when this
    // function returns.
    sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

[[noreturn]] void badValue(const SqlParam &param)
{
    throw SqlError(SqlError::Parameter, QStringLiteral("Parameter '%1' cannot be bound as %2")
                                            .arg(param.name, sqlValueTypeName(param.type)));
}

// Binds one value at SQLite's 1-based index. A null value binds SQL NULL whatever its declared
// type. A value that does not convert to its declared type throws a Parameter error through
// badValue.
void bindParameter(sqlite3_stmt *stmt, int index, const SqlParam &param)
{
    const QVariant &value = param.value;
    if (value.isNull()) {
        sqlite3_bind_null(stmt, index);
        return;
    }
    bool ok = true;
    switch (param.type) {
    case SqlValueType::SmallInt:
    case SqlValueType::Integer:
    case SqlValueType::LargeInt: {
        const qlonglong v = value.toLongLong(&ok);
        if (!ok)
            badValue(param);
        sqlite3_bind_int64(stmt, index, v);
        return;
    }
    case SqlValueType::Float:
    case SqlValueType::Currency:
    case SqlValueType::Bcd: {
        const double v = value.toDouble(&ok);
        if (!ok)
            badValue(param);
        sqlite3_bind_double(stmt, index, v);
        return;
    }
    case SqlValueType::Boolean:
        // Any QVariant converts to bool, so this case never reaches badValue.
        sqlite3_bind_int(stmt, index, value.toBool() ? 1 : 0);
        return;
    case SqlValueType::Date: {
        const QDate d = value.toDate();
        if (!d.isValid())
            badValue(param);
        bindText(stmt, index, d.toString(QStringLiteral("yyyy-MM-dd")));
        return;
    }
    case SqlValueType::Time: {
        const QTime t = value.toTime();
        if (!t.isValid())
            badValue(param);
        bindText(stmt, index, timeText(t));
        return;
    }
    case SqlValueType::DateTime: {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid())
            badValue(param);
        // At midnight the date alone, so that it equals a date field's value.
        QString text = dt.date().toString(QStringLiteral("yyyy-MM-dd"));
        // A stamp at exactly midnight binds "yyyy-MM-dd" only, while one at 08:30:15 binds
        // "yyyy-MM-dd 08:30:15".
        if (dt.time() != QTime(0, 0))
            text += u' ' + timeText(dt.time());
        bindText(stmt, index, text);
        return;
    }
    case SqlValueType::Blob: {
        const QByteArray bytes = value.toByteArray();
        sqlite3_bind_blob(stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        return;
    }
    // Unknown, String and Memo all bind the value's string form as text.
    case SqlValueType::Unknown:
    case SqlValueType::String:
    case SqlValueType::Memo:
        bindText(stmt, index, value.toString());
        return;
    }
}

// Picks the conversion from the storage class of this row's value, not from the column's
// declaration: INTEGER gives qlonglong, FLOAT gives double, TEXT gives a QString, BLOB gives a
// QByteArray, and NULL gives an invalid QVariant.
QVariant columnValue(sqlite3_stmt *stmt, int column)
{
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER: return qlonglong(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT: return sqlite3_column_double(stmt, column);
    case SQLITE_TEXT:
        // The text is fetched before its byte count, the order in which sqlite3_column_bytes
        // reports the length of that UTF-8 text.
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
                                 sqlite3_column_bytes(stmt, column));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, column)),
                          sqlite3_column_bytes(stmt, column));
    default: return QVariant();
    }
}

// A value of a declared column in the form its type keeps.
QVariant typedValue(const QVariant &value, SqlValueType type)
{
    // A null stays null for every type, so a NULL column never turns into 0 or into an invalid
    // date.
    if (value.isNull())
        return value;
    // Only dates, times and texts are read from their text.
    const auto text = [&value] { return value.toString(); };
    switch (type) {
    case SqlValueType::SmallInt:
    case SqlValueType::Integer: return value.toInt();
    case SqlValueType::LargeInt: return value.toLongLong();
    case SqlValueType::Float:
    case SqlValueType::Currency:
    case SqlValueType::Bcd: return value.toDouble();
    case SqlValueType::Boolean: return value.toLongLong() != 0;
    // left(10) keeps only the date part, so a stamp stored in a date column still reads as its
    // date.
    case SqlValueType::Date: return QDate::fromString(text().left(10), QStringLiteral("yyyy-MM-dd"));
    case SqlValueType::Time: {
        const QString time = text();
        const QTime t = QTime::fromString(time, QStringLiteral("HH:mm:ss.zzz"));
        // The millisecond form is tried first and then the whole-second form. Text in neither form
        // gives an invalid QTime.
        return t.isValid() ? t : QTime::fromString(time, QStringLiteral("HH:mm:ss"));
    }
    case SqlValueType::DateTime: {
        const QString stamp = text();
        const QDate d = QDate::fromString(stamp.left(10), QStringLiteral("yyyy-MM-dd"));
        // The time starts after the 10-character date and its separating space.
        const QString rest = stamp.mid(11);
        QTime t = QTime::fromString(rest, QStringLiteral("HH:mm:ss.zzz"));
        if (!t.isValid())
            t = QTime::fromString(rest, QStringLiteral("HH:mm:ss"));
        // A missing or unreadable time falls back to midnight, which matches the date-only text
        // that bindParameter writes for a midnight stamp.
        return QDateTime(d, t.isValid() ? t : QTime(0, 0));
    }
    case SqlValueType::String:
    case SqlValueType::Memo:
    case SqlValueType::Unknown: return text();
    case SqlValueType::Blob: return value.toByteArray();
    }
    // Reached only for a type value outside the enumerators listed above.
    return value;
}

// A computed column has no declared type: its values tell.
void inferColumn(SqlColumn &column, std::vector<QVariantList> &rows, int index)
{
    // A single pass records which storage classes occur and the longest text. The widest class
    // wins: any blob gives Blob; otherwise any text gives String or Memo; otherwise any real, or
    // any integer outside int range, gives Float; otherwise the column is Integer.
    bool anyText = false, anyFloat = false, anyBlob = false, anyLarge = false;
    int longest = 0;
    for (const QVariantList &row : rows) {
        const QVariant &v = row[index];
        switch (v.typeId()) {
        case QMetaType::QString:
            anyText = true;
            longest = qMax(longest, int(v.toString().size()));
            break;
        case QMetaType::Double: anyFloat = true; break;
        case QMetaType::QByteArray: anyBlob = true; break;
        case QMetaType::LongLong:
            // An integer such as 3000000000 does not fit the int that Integer holds, so the column
            // becomes Float.
            if (v.toLongLong() > INT_MAX || v.toLongLong() < INT_MIN)
                anyLarge = true;
            break;
        default: break;
        }
    }
    if (anyBlob) {
        column.type = SqlValueType::Blob;
    } else if (anyText) {
        // A longest text of 300 characters gives Memo, and one of 12 characters gives String with
        // size 12. The size is never below 1.
        column.type = longest > 255 ? SqlValueType::Memo : SqlValueType::String;
        column.size = qMax(1, longest);
    } else if (anyFloat || anyLarge) {
        column.type = SqlValueType::Float;
    } else {
        // Only integers and nulls are left at this point. An all-null or empty result becomes
        // String of size 1; otherwise the column is Integer.
        bool anyValue = false;
        for (const QVariantList &row : rows)
            anyValue = anyValue || !row[index].isNull();
        column.type = anyValue ? SqlValueType::Integer : SqlValueType::String;
        column.size = anyValue ? 0 : 1;
    }
    // Every value is rewritten to the chosen type; for example, qlonglong 5 in a Float column
    // becomes the double 5.0.
    for (QVariantList &row : rows)
        row[index] = typedValue(row[index], column.type);
}

} // namespace

LocalSqlConnection::LocalSqlConnection(hv::db::Connection &tables) : m_tables(tables)
{
    // The database holds no data of its own, only the virtual tables that read and write through
    // the engine.
    if (sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        // sqlite3_open_v2 can return a handle even when it fails, and that handle must still be
        // closed.
        sqlite3_close(m_db);
        m_db = nullptr;
        throw SqlError(SqlError::Other, QStringLiteral("Local SQL cannot start"));
    }
    // The module is given the open handle, so it can only be made after the open has succeeded.
    m_module = std::make_unique<EngineTableModule>(m_db, m_tables, *this);
}

LocalSqlConnection::~LocalSqlConnection()
{
    sqlite3_close_v2(m_db); // disconnects the virtual tables, which still use the module
    // The module is reset only after the close, because closing disconnects the virtual tables,
    // which still call into it.
    m_module.reset();
}

// An engine exception stored by a virtual table wins and is rethrown unchanged. m_pending is
// cleared first, so a later failure cannot rethrow it. Otherwise SQLite's code picks the kind:
// CONSTRAINT gives Constraint, RANGE and MISMATCH give Parameter, plain ERROR gives Syntax, and
// anything else gives Other. The context text is used only when SQLite gives no message.
void LocalSqlConnection::fail(const QString &context)
{
    if (m_pending) {
        std::exception_ptr pending = std::move(m_pending);
        m_pending = nullptr;
        std::rethrow_exception(pending);
    }
    const int code = sqlite3_errcode(m_db);
    QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
    if (message.isEmpty())
        message = context;
    SqlError::Kind kind = SqlError::Other;
    if (code == SQLITE_CONSTRAINT)
        kind = SqlError::Constraint;
    else if (code == SQLITE_RANGE || code == SQLITE_MISMATCH)
        kind = SqlError::Parameter;
    else if (code == SQLITE_ERROR)
        kind = SqlError::Syntax;
    throw SqlError(kind, message, QString(), code);
}

// Each pass either returns the prepared handle, or attaches the one table that SQLite reported
// missing and tries again. The loop therefore runs once per named table, plus once more.
sqlite3_stmt *LocalSqlConnection::prepare(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QSet<QString> attached;
    for (;;) {
        // A new handle is made on each pass. A handle that was prepared but then refused below is
        // finalized when it leaves scope.
        StatementHandle prepared;
        const char *tail = nullptr;
        const int rc = sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()),
                                          &prepared.handle, &tail);
        if (rc == SQLITE_OK) {
            // Anything after the first statement other than whitespace or a lone ";" is a second
            // statement, and it is refused.
            if (tail && !QByteArray(tail).trimmed().isEmpty()
                && QByteArray(tail).trimmed() != ";")
                throw SqlError(SqlError::Syntax,
                               QStringLiteral("Only one SQL statement can run at a time"));
            // Text that holds only whitespace or comments prepares to a null handle.
            if (!prepared.handle)
                throw SqlError(SqlError::Syntax, QStringLiteral("The SQL text holds no statement"));
            // Ownership passes to the caller. The guard's copy is cleared so that the guard does
            // not finalize the handle.
            return std::exchange(prepared.handle, nullptr);
        }
        // Tables are attached as the statement names them: only those are opened.
        static const QString missing = QStringLiteral("no such table: ");
        const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
        // Any other prepare error is reported as it stands.
        if (!message.startsWith(missing))
            fail(QStringLiteral("The statement cannot be prepared"));
        QString name = message.mid(missing.size());
        // A name qualified as "main.X" is looked up as given first; if no such table exists, the
        // prefix is removed and it is looked up as "X".
        if (name.startsWith(u"main.", Qt::CaseInsensitive) && !m_tables.tableExists(name))
            name = name.mid(5);
        // Names compare case-insensitively. If SQLite still misses a name that was already
        // attached, retrying would loop forever, so that case throws errNoSuchTable as well.
        if (attached.contains(name.toUpper()) || !m_tables.tableExists(name))
            throw EDBEngineError(hv::db::errNoSuchTable,
                                 QStringLiteral("Table does not exist: %1").arg(name));
        attached.insert(name.toUpper());
        // Recorded so that detachTables drops the table when the statement ends.
        m_attached.append(name);
        QString quoted = name;
        // Double quotes inside the name are doubled, so the name stays one quoted identifier.
        quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        const QByteArray create = QStringLiteral("CREATE VIRTUAL TABLE \"%1\" USING %2")
                                      .arg(quoted, QString::fromLatin1(EngineTableModule::moduleName()))
                                      .toUtf8();
        char *error = nullptr;
        if (sqlite3_exec(m_db, create.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            // The text from sqlite3_exec is freed unused; fail reads the message from the
            // connection instead.
            sqlite3_free(error);
            fail(QStringLiteral("The table cannot be opened"));
        }
    }
}

// Runs from Run's destructor, so errors from DROP are ignored. The list is emptied so the next
// statement starts with no tables attached.
void LocalSqlConnection::detachTables()
{
    // Dropping a virtual table closes its engine cursor; the table files stay.
    for (const QString &name : std::as_const(m_attached)) {
        QString quoted = name;
        quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        const QByteArray drop = QStringLiteral("DROP TABLE \"%1\"").arg(quoted).toUtf8();
        sqlite3_exec(m_db, drop.constData(), nullptr, nullptr, nullptr);
    }
    m_attached.clear();
}

SqlResult LocalSqlConnection::execute(const QString &sql, const QList<SqlParam> &params)
{
    // Clears a pending error left by an earlier statement, so that fail cannot rethrow it for this
    // one.
    m_pending = nullptr;
    const ParameterizedSql parsed = parseSqlParameters(sql);
    // order[i] is bound at SQLite index i + 1 in the loop below.
    const QList<const SqlParam *> order = bindingOrder(parsed, params);
    // The tables stay open only while the statement runs, so that a query that is
    // merely prepared never keeps another user from opening one exclusively. However the
    // statement ends, it is finalized before its tables close, and they close before a
    // transaction it failed in is rolled back: closing drops what the statement changed
    // and lets go of the tables, so that the rollback finds no lock of ours in its way.
    struct Run {
        LocalSqlConnection *connection;
        StatementHandle statement;
        bool inTransaction = false;
        // Runs on a normal return and on every exception, including one thrown by prepare after
        // some tables were already attached.
        ~Run()
        {
            sqlite3_finalize(std::exchange(statement.handle, nullptr));
            connection->detachTables();
            if (inTransaction) {
                try {
                    connection->m_tables.rollback();
                } catch (...) {
                    // The statement's own error is the one to report.
                }
            }
        }
    } run{this, {}};
    run.statement.handle = prepare(parsed.text);
    sqlite3_stmt *stmt = run.statement.handle;

    // A statement that writes runs in a transaction of its own: it takes effect whole or
    // not at all. Inside the caller's transaction its changes would stay in cursors that
    // close with the statement, and be lost: it is refused instead.
    const bool writes = !sqlite3_stmt_readonly(stmt);
    if (writes) {
        if (m_tables.inTransaction())
            throw SqlError(SqlError::Other,
                           QStringLiteral("Local SQL cannot change tables while the database has a "
                                          "transaction open; commit or roll it back first"));
        // The transaction is opened before any step, so it is already in place when SQLite begins
        // writing the table.
        m_tables.startTransaction(tiReadCommitted);
        // From here on, the guard rolls back unless the commit below clears this flag.
        run.inTransaction = true;
    }

    for (qsizetype i = 0; i < order.size(); ++i)
        bindParameter(stmt, int(i + 1), *order[i]);

    SqlResult result;
    // Columns are described before the first step, from their declared types. A computed column
    // has no declared type and is typed later from its values.
    const int columnCount = sqlite3_column_count(stmt);
    QList<bool> declared;
    for (int c = 0; c < columnCount; ++c) {
        SqlColumn column;
        column.name = QString::fromUtf8(sqlite3_column_name(stmt, c));
        const char *decl = sqlite3_column_decltype(stmt, c);
        int size = 0;
        const TFieldType type = decl ? SqliteValue::typeOfDeclaration(QString::fromUtf8(decl), &size)
                                     : ftUnknown;
        column.type = type == ftUnknown ? SqlValueType::Unknown : sqlValueTypeOf(type, QVariant());
        if (type == ftString)
            column.size = size;
        // For BCD the declared number becomes the scale, and the precision is fixed at 32.
        if (type == ftBCD) {
            column.scale = size;
            column.precision = 32;
        }
        declared.append(type != ftUnknown);
        result.columns.append(column);
    }

    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            break;
        // Any result other than a row or done is an error. fail prefers a pending engine error,
        // such as a record lock, over SQLite's message.
        if (rc != SQLITE_ROW)
            fail(QStringLiteral("The statement failed"));
        QVariantList row;
        row.reserve(columnCount);
        for (int c = 0; c < columnCount; ++c) {
            const QVariant raw = columnValue(stmt, c);
            // Declared columns are converted now. Computed columns keep SQLite's raw value until
            // inferColumn types them.
            row.append(declared[c] ? typedValue(raw, result.columns[c].type) : raw);
        }
        result.rows.push_back(std::move(row));
    }
    // The commit comes only after every row has been stepped, so a statement that fails midway
    // takes no effect.
    if (run.inTransaction) {
        m_tables.commit();
        run.inTransaction = false;
    }
    // Reached only after a successful commit. A failure before this point skips the flush, and the
    // guard rolls back.
    m_module->flushWritten();

    // A statement with result columns reports a result set even when no rows came back. One
    // without result columns reports sqlite3_changes, the count of rows changed by the latest
    // INSERT, UPDATE or DELETE.
    if (columnCount > 0) {
        result.hasResultSet = true;
        for (int c = 0; c < columnCount; ++c) {
            if (!declared[c])
                inferColumn(result.columns[c], result.rows, c);
        }
    } else {
        result.rowsAffected = sqlite3_changes(m_db);
    }
    return result;
}

} // namespace hv::sql
