/*
 * Runs SQL on a server through an ODBC driver manager, using its UTF-16 wide-character calls. open
 * allocates the environment and connection handles and connects without prompting the user.
 * execute parses the named parameters and then runs the text in one of two ways: directly when it
 * has no parameters, or prepared with each parameter bound into a buffer that stays in place until
 * the statement has run. After that, execute either reports the affected row count or describes
 * every column and fetches each row, reading each value by its described type. Transactions switch
 * autocommit off until commit or rollback turns it back on, and close rolls back a transaction
 * still open. Failures become SqlError exceptions built from the driver's diagnostic records;
 * those raised through fail or open have the connection secret masked.
 */
#include "platform/dbengine/sql/OdbcConnection.h"

#include "platform/dbengine/sql/OdbcLibrary.h"
#include "platform/dbengine/sql/SqlError.h"

#include <QDateTime>

#include <cstring>
#include <vector>

namespace hv::sql {

namespace {

// wide() hands QString's UTF-16 buffer straight to the W functions, which is only valid when
// SQLWCHAR is two bytes.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC wide characters are UTF-16");

// The driver manager's entry points. Only code reached through an open connection calls
// them, and a connection opens only once they are loaded.
const OdbcApi &api()
{
    const OdbcApi *odbc = Odbc();
    Q_ASSERT(odbc);
    return *odbc;
}

// SQL_SUCCESS_WITH_INFO counts as success; its warnings are not read.
bool ok(SQLRETURN rc)
{
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// The pointer is valid only while text lives unchanged. The lengths passed along with it count
// UTF-16 units, not bytes.
const SQLWCHAR *wide(const QString &text)
{
    return reinterpret_cast<const SQLWCHAR *>(text.utf16());
}

struct Diagnostics {
    QString message;
    QString sqlState;
    int nativeCode = 0;
};

// Collects diagnostic records 1 to 19, stopping at the first record the driver cannot return. The
// SQLSTATE and native code come from record 1. Messages come from every record; empty and repeated
// ones are dropped, and the rest are joined with newlines.
Diagnostics readDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle)
{
    Diagnostics result;
    QStringList messages;
    for (SQLSMALLINT record = 1; record < 20; ++record) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLWCHAR text[2048] = {};
        SQLSMALLINT length = 0;
        const SQLRETURN rc = api().GetDiagRecW(handleType, handle, record, state, &native, text,
                                            SQLSMALLINT(std::size(text)), &length);
        if (!ok(rc))
            break;
        const QString message = QString::fromUtf16(reinterpret_cast<const char16_t *>(text),
                                                   qMin<qsizetype>(length, std::size(text) - 1));
        if (record == 1) {
            // A SQLSTATE is five characters; the sixth slot is its terminator.
            result.sqlState = QString::fromUtf16(reinterpret_cast<const char16_t *>(state), 5);
            result.nativeCode = native;
        }
        if (!message.isEmpty() && !messages.contains(message))
            messages.append(message);
    }
    result.message = messages.join(u'\n');
    return result;
}

// Matches either the state's two-character class or the whole state. An empty state, as when no
// diagnostic record was read, gives Other.
SqlError::Kind kindOfState(const QString &state)
{
    if (state.startsWith(u"08") || state.startsWith(u"28") || state == u"HYT00")
        return SqlError::ConnectionFailed;
    if (state.startsWith(u"42") || state == u"37000")
        return SqlError::Syntax;
    if (state.startsWith(u"23"))
        return SqlError::Constraint;
    if (state.startsWith(u"07") || state.startsWith(u"22"))
        return SqlError::Parameter;
    return SqlError::Other;
}

// Storage for one bound parameter; it must stay put until the statement ran.
struct ParamBuffer {
    // These are the bytes the driver reads at execute time, so they must not be reallocated after
    // binding.
    QByteArray data;
    // Holds the byte length of the value, or SQL_NULL_DATA. The driver also reads it through its
    // address when the statement executes.
    SQLLEN indicator = 0;
};

[[noreturn]] void badValue(const SqlParam &param)
{
    throw SqlError(SqlError::Parameter,
                   QStringLiteral("Parameter '%1' cannot be bound as %2")
                       .arg(param.name, sqlValueTypeName(param.type)));
}

template<typename T>
QByteArray bytesOf(const T &value)
{
    return QByteArray(reinterpret_cast<const char *>(&value), sizeof(T));
}

// Chooses the C and SQL types from the declared parameter type, fills buffer with the C value and
// binds its address. A null value still gets a placeholder of the right shape, and the indicator
// marks it as NULL. A value that does not convert throws a Parameter error before anything is
// bound.
void bindParameter(SQLHSTMT stmt, SQLUSMALLINT number, const SqlParam &param, ParamBuffer &buffer)
{
    const bool null = param.value.isNull();
    // These are the defaults for text; every case below sets its own types.
    SQLSMALLINT cType = SQL_C_WCHAR;
    SQLSMALLINT sqlType = SQL_WVARCHAR;
    SQLULEN columnSize = 0;
    SQLSMALLINT digits = 0;
    bool converted = true;

    switch (param.type) {
    case SqlValueType::SmallInt: {
        const SQLSMALLINT v = SQLSMALLINT(null ? 0 : param.value.toInt(&converted));
        buffer.data = bytesOf(v);
        cType = SQL_C_SSHORT;
        sqlType = SQL_SMALLINT;
        break;
    }
    case SqlValueType::Integer: {
        const SQLINTEGER v = null ? 0 : param.value.toInt(&converted);
        buffer.data = bytesOf(v);
        cType = SQL_C_SLONG;
        sqlType = SQL_INTEGER;
        break;
    }
    case SqlValueType::LargeInt: {
        const SQLBIGINT v = null ? 0 : param.value.toLongLong(&converted);
        buffer.data = bytesOf(v);
        cType = SQL_C_SBIGINT;
        sqlType = SQL_BIGINT;
        break;
    }
    case SqlValueType::Float: {
        const double v = null ? 0 : param.value.toDouble(&converted);
        buffer.data = bytesOf(v);
        cType = SQL_C_DOUBLE;
        sqlType = SQL_DOUBLE;
        break;
    }
    case SqlValueType::Currency:
    case SqlValueType::Bcd: {
        // Decimal text keeps the cents exact on the way to a NUMERIC column.
        const double v = null ? 0 : param.value.toDouble(&converted);
        // For example, 12.5 becomes "12.5000" plus a terminating NUL, sent as character data for a
        // DECIMAL(19,4) parameter.
        buffer.data = QByteArray::number(v, 'f', 4);
        buffer.data.append('\0');
        cType = SQL_C_CHAR;
        sqlType = SQL_DECIMAL;
        columnSize = 19;
        digits = 4;
        break;
    }
    case SqlValueType::Boolean: {
        // A null binds as 0 here, but the NULL indicator set below is what the driver uses.
        const unsigned char v = (!null && param.value.toBool()) ? 1 : 0;
        buffer.data = bytesOf(v);
        cType = SQL_C_BIT;
        sqlType = SQL_BIT;
        break;
    }
    case SqlValueType::Date: {
        const QDate d = null ? QDate() : param.value.toDate();
        // An invalid date is an error unless the value is null.
        converted = null || d.isValid();
        SQL_DATE_STRUCT v{SQLSMALLINT(d.year()), SQLUSMALLINT(d.month()), SQLUSMALLINT(d.day())};
        buffer.data = bytesOf(v);
        cType = SQL_C_TYPE_DATE;
        sqlType = SQL_TYPE_DATE;
        columnSize = 10;
        break;
    }
    case SqlValueType::Time: {
        const QTime t = null ? QTime() : param.value.toTime();
        converted = null || t.isValid();
        SQL_TIME_STRUCT v{SQLUSMALLINT(t.hour()), SQLUSMALLINT(t.minute()), SQLUSMALLINT(t.second())};
        buffer.data = bytesOf(v);
        cType = SQL_C_TYPE_TIME;
        sqlType = SQL_TYPE_TIME;
        columnSize = 8;
        break;
    }
    case SqlValueType::DateTime: {
        const QDateTime dt = null ? QDateTime() : param.value.toDateTime();
        converted = null || dt.isValid();
        SQL_TIMESTAMP_STRUCT v{};
        if (!null) {
            v.year = SQLSMALLINT(dt.date().year());
            v.month = SQLUSMALLINT(dt.date().month());
            v.day = SQLUSMALLINT(dt.date().day());
            v.hour = SQLUSMALLINT(dt.time().hour());
            v.minute = SQLUSMALLINT(dt.time().minute());
            v.second = SQLUSMALLINT(dt.time().second());
            // Milliseconds become the fraction in nanoseconds: 250 ms becomes 250000000.
            v.fraction = SQLUINTEGER(dt.time().msec()) * 1000000u;
        }
        buffer.data = bytesOf(v);
        cType = SQL_C_TYPE_TIMESTAMP;
        sqlType = SQL_TYPE_TIMESTAMP;
        columnSize = 23;
        // Three fractional digits declare millisecond precision.
        digits = 3;
        break;
    }
    case SqlValueType::Blob: {
        buffer.data = null ? QByteArray() : param.value.toByteArray();
        cType = SQL_C_BINARY;
        // Up to 8000 bytes binds as VARBINARY and anything larger as LONGVARBINARY. The column
        // size is at least 1, so an empty value still declares a length.
        sqlType = buffer.data.size() > 8000 ? SQL_LONGVARBINARY : SQL_VARBINARY;
        columnSize = SQLULEN(qMax<qsizetype>(1, buffer.data.size()));
        break;
    }
    case SqlValueType::Unknown:
    case SqlValueType::String:
    case SqlValueType::Memo: {
        const QString text = null ? QString() : param.value.toString();
        // QString's UTF-16 units are copied as they are: "abc" gives 6 bytes with no terminator,
        // because the indicator carries the length.
        buffer.data = QByteArray(reinterpret_cast<const char *>(text.utf16()),
                                 text.size() * qsizetype(sizeof(SQLWCHAR)));
        cType = SQL_C_WCHAR;
        // Memo parameters, and texts over 4000 characters, bind as long text. "abc" binds as
        // WVARCHAR with column size 3.
        sqlType = (param.type == SqlValueType::Memo || text.size() > 4000) ? SQL_WLONGVARCHAR
                                                                          : SQL_WVARCHAR;
        columnSize = SQLULEN(qMax<qsizetype>(1, text.size()));
        break;
    }
    }
    if (!converted)
        badValue(param);

    // The indicator is taken before the padding below, so an empty value still sends length 0
    // rather than 2.
    buffer.indicator = null ? SQL_NULL_DATA : SQLLEN(buffer.data.size());
    if (buffer.data.isEmpty())
        buffer.data = QByteArray(2, '\0'); // a valid address even for an empty value
    // The driver keeps buffer.data's address and &buffer.indicator until the statement executes,
    // which is why execute sizes the buffers once, before any binding.
    const SQLRETURN rc = api().BindParameter(stmt, number, SQL_PARAM_INPUT, cType, sqlType,
                                          columnSize, digits, buffer.data.data(),
                                          SQLLEN(buffer.data.size()), &buffer.indicator);
    if (!ok(rc)) {
        // The diagnostics for a failed bind are read from the statement handle and carried in the
        // error.
        const Diagnostics d = readDiagnostics(SQL_HANDLE_STMT, stmt);
        throw SqlError(SqlError::Parameter,
                       QStringLiteral("Parameter '%1' cannot be bound: %2").arg(param.name, d.message),
                       d.sqlState, d.nativeCode);
    }
}

// Maps the driver's description of a result column to a SqlColumn. The chosen type also decides
// how readValue fetches each of that column's values.
SqlColumn describeColumn(SQLHSTMT stmt, SQLUSMALLINT number)
{
    SQLWCHAR name[256] = {};
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT type = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    SQLSMALLINT nullable = SQL_NULLABLE_UNKNOWN;
    api().DescribeColW(stmt, number, name, SQLSMALLINT(std::size(name)), &nameLength, &type, &size,
                    &digits, &nullable);

    SqlColumn column;
    column.name = QString::fromUtf16(reinterpret_cast<const char16_t *>(name),
                                     qMin<qsizetype>(nameLength, std::size(name) - 1));
    column.nullable = nullable != SQL_NO_NULLS;
    switch (type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
        // A size of 0 or over 8000 is treated as long text.
        if (size == 0 || size > 8000) {
            column.type = SqlValueType::Memo;
        } else {
            column.type = SqlValueType::String;
            column.size = int(size);
        }
        break;
    case SQL_GUID:
        column.type = SqlValueType::String;
        column.size = 38;
        break;
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
        column.type = SqlValueType::Memo;
        break;
    case SQL_TINYINT:
    case SQL_SMALLINT:
        column.type = SqlValueType::SmallInt;
        break;
    case SQL_INTEGER:
        column.type = SqlValueType::Integer;
        break;
    case SQL_BIGINT:
        column.type = SqlValueType::LargeInt;
        break;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        column.type = SqlValueType::Float;
        break;
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        // A server's money type describes itself as DECIMAL(19,4).
        column.precision = int(size);
        column.scale = digits;
        // DECIMAL(19,4) becomes Currency; DECIMAL(10,2) becomes Bcd with precision 10 and scale 2.
        column.type = (size == 19 && digits == 4) ? SqlValueType::Currency : SqlValueType::Bcd;
        break;
    case SQL_BIT:
        column.type = SqlValueType::Boolean;
        break;
    case SQL_TYPE_DATE:
    case SQL_DATE:
        column.type = SqlValueType::Date;
        break;
    case SQL_TYPE_TIME:
    case SQL_TIME:
        column.type = SqlValueType::Time;
        break;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        column.type = SqlValueType::DateTime;
        break;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        column.type = SqlValueType::Blob;
        // Clamped so that a driver's very large length still fits in an int.
        column.size = int(qMin<SQLULEN>(size, 0x7fffffff));
        break;
    default:
        column.type = SqlValueType::Memo; // shown as the driver's text
        break;
    }
    return column;
}

// Reads column number as a fixed-size C value. false means either NULL or a failed call, and
// readValue returns an empty QVariant for both.
template<typename T>
bool getFixed(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT cType, T &value)
{
    SQLLEN indicator = 0;
    const SQLRETURN rc = api().GetData(stmt, number, cType, &value, sizeof(T), &indicator);
    if (!ok(rc))
        return false;
    return indicator != SQL_NULL_DATA;
}

// Reads a long value in pieces: the driver tells the total only sometimes.
template<typename Append>
bool getPieces(SQLHSTMT stmt, SQLUSMALLINT number, SQLSMALLINT cType, qsizetype terminator,
               Append append)
{
    // Each call fills this buffer with the next part of the value.
    char piece[8192];
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = api().GetData(stmt, number, cType, piece, sizeof(piece), &indicator);
        // SQL_NO_DATA after earlier pieces means the whole value has been read.
        if (rc == SQL_NO_DATA)
            return true;
        if (!ok(rc))
            return false;
        // NULL gives false, so the caller returns an empty QVariant.
        if (indicator == SQL_NULL_DATA)
            return false;
        // Wide text pieces end with a terminator, so 8190 of the 8192 bytes hold data. Binary
        // pieces carry no terminator (terminator 0).
        const qsizetype room = qsizetype(sizeof(piece)) - terminator;
        // When the length left is unknown or larger than the buffer, the buffer is full.
        // SQL_SUCCESS_WITH_INFO then means more follows, while SQL_SUCCESS means this was the last
        // piece.
        if (indicator == SQL_NO_TOTAL || indicator > room) {
            append(piece, room);
            if (rc == SQL_SUCCESS)
                return true;
            continue;
        }
        // Otherwise indicator is the exact byte count of this final piece.
        append(piece, qsizetype(indicator));
        return true;
    }
}

// execute calls this once per column of the fetched row, in ascending column order, choosing the C
// type from the type describeColumn gave the column.
QVariant readValue(SQLHSTMT stmt, SQLUSMALLINT number, const SqlColumn &column)
{
    switch (column.type) {
    case SqlValueType::SmallInt:
    case SqlValueType::Integer: {
        // SmallInt columns are also read as a 32-bit integer, into which the driver converts the
        // value.
        SQLINTEGER v = 0;
        return getFixed(stmt, number, SQL_C_SLONG, v) ? QVariant(int(v)) : QVariant();
    }
    case SqlValueType::LargeInt: {
        SQLBIGINT v = 0;
        return getFixed(stmt, number, SQL_C_SBIGINT, v) ? QVariant(qlonglong(v)) : QVariant();
    }
    case SqlValueType::Float: {
        double v = 0;
        return getFixed(stmt, number, SQL_C_DOUBLE, v) ? QVariant(v) : QVariant();
    }
    case SqlValueType::Currency:
    case SqlValueType::Bcd: {
        char text[64] = {};
        SQLLEN indicator = 0;
        if (!ok(api().GetData(stmt, number, SQL_C_CHAR, text, sizeof(text), &indicator))
            || indicator == SQL_NULL_DATA)
            return QVariant();
        // Decimals arrive as text and are parsed to double; " 12.3400" gives 12.34.
        return QVariant(QByteArray(text).trimmed().toDouble());
    }
    case SqlValueType::Boolean: {
        unsigned char v = 0;
        return getFixed(stmt, number, SQL_C_BIT, v) ? QVariant(v != 0) : QVariant();
    }
    case SqlValueType::Date: {
        SQL_DATE_STRUCT v{};
        if (!getFixed(stmt, number, SQL_C_TYPE_DATE, v))
            return QVariant();
        return QVariant(QDate(v.year, v.month, v.day));
    }
    case SqlValueType::Time: {
        SQL_TIME_STRUCT v{};
        if (!getFixed(stmt, number, SQL_C_TYPE_TIME, v))
            return QVariant();
        return QVariant(QTime(v.hour, v.minute, v.second));
    }
    case SqlValueType::DateTime: {
        SQL_TIMESTAMP_STRUCT v{};
        if (!getFixed(stmt, number, SQL_C_TYPE_TIMESTAMP, v))
            return QVariant();
        return QVariant(QDateTime(QDate(v.year, v.month, v.day),
                                  QTime(v.hour, v.minute, v.second, int(v.fraction / 1000000u))));
    }
    case SqlValueType::Blob: {
        QByteArray bytes;
        bool any = getPieces(stmt, number, SQL_C_BINARY, 0,
                             [&](const char *p, qsizetype n) { bytes.append(p, n); });
        return any ? QVariant(bytes) : QVariant();
    }
    case SqlValueType::Unknown:
    case SqlValueType::String:
    case SqlValueType::Memo: {
        QString text;
        bool any = getPieces(stmt, number, SQL_C_WCHAR, sizeof(SQLWCHAR),
                             [&](const char *p, qsizetype n) {
                                 text.append(QStringView(reinterpret_cast<const char16_t *>(p),
                                                         n / qsizetype(sizeof(SQLWCHAR))));
                             });
        return any ? QVariant(text) : QVariant();
    }
    }
    return QVariant();
}

// Frees a statement handle on every path.
struct StatementHandle {
    SQLHSTMT handle = SQL_NULL_HSTMT;
    ~StatementHandle()
    {
        // Frees the statement on every exit of execute, including a throw from fail or
        // bindParameter.
        if (handle != SQL_NULL_HSTMT)
            api().FreeHandle(SQL_HANDLE_STMT, handle);
    }
};

} // namespace

OdbcConnection::OdbcConnection() = default;

OdbcConnection::~OdbcConnection()
{
    // Closing rolls back a transaction that is still open.
    close();
}

// Uses context when the driver gives no message. Every occurrence of the secret in the message is
// replaced, so a password echoed by a driver is never shown.
void OdbcConnection::fail(short handleType, void *handle, const QString &context) const
{
    Diagnostics d = readDiagnostics(handleType, handle);
    if (d.message.isEmpty())
        d.message = context;
    if (!m_secret.isEmpty())
        d.message.replace(m_secret, QStringLiteral("********"));
    throw SqlError(kindOfState(d.sqlState), d.message, d.sqlState, d.nativeCode);
}

void OdbcConnection::open(const QString &connectionString, int loginTimeoutSeconds,
                          const QString &secret)
{
    // Opening again first closes any earlier connection, which rolls back its open transaction.
    close();
    m_secret = secret;
    // Odbc() gives null when the driver manager is not loaded, and then no handle can be made.
    if (!Odbc())
        throw SqlError(SqlError::ConnectionFailed,
                       QStringLiteral("The ODBC driver manager cannot be loaded: ") + OdbcLoadError());
    SQLHENV env = SQL_NULL_HENV;
    if (!ok(api().AllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        throw SqlError(SqlError::ConnectionFailed, QStringLiteral("The ODBC driver manager cannot start"));
    // Stored straight away, so that close frees the environment if a later step fails.
    m_env = env;
    // ODBC 3 behaviour has to be set on the environment before a connection handle is allocated
    // from it.
    api().SetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);

    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!ok(api().AllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
        close();
        throw SqlError(SqlError::ConnectionFailed, QStringLiteral("The ODBC driver manager cannot start"));
    }
    // Zero or less keeps the driver's own login timeout.
    if (loginTimeoutSeconds > 0) {
        api().SetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(SQLULEN(loginTimeoutSeconds)), 0);
    }

    SQLWCHAR out[1024];
    SQLSMALLINT outLength = 0;
    // The string's length is given in UTF-16 units. The completed connection string that the
    // driver returns in out is not used.
    const SQLRETURN rc = api().DriverConnectW(dbc, nullptr, const_cast<SQLWCHAR *>(wide(connectionString)),
                                           SQLSMALLINT(connectionString.size()), out,
                                           SQLSMALLINT(std::size(out)), &outLength,
                                           SQL_DRIVER_NOPROMPT);
    if (!ok(rc)) {
        Diagnostics d = readDiagnostics(SQL_HANDLE_DBC, dbc);
        // dbc is not yet stored in m_dbc, so it is freed here; close then frees the environment.
        api().FreeHandle(SQL_HANDLE_DBC, dbc);
        close();
        if (d.message.isEmpty())
            d.message = QStringLiteral("Cannot connect to the database server");
        // The secret is masked here the same way fail does it.
        if (!secret.isEmpty())
            d.message.replace(secret, QStringLiteral("********"));
        throw SqlError(SqlError::ConnectionFailed, d.message, d.sqlState, d.nativeCode);
    }
    // Only a connected handle is kept; execute and the transaction calls test m_dbc to know the
    // connection is open.
    m_dbc = dbc;
}

void OdbcConnection::close()
{
    if (m_dbc) {
        // An open transaction is rolled back before disconnecting.
        if (m_inTransaction)
            api().EndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK);
        api().Disconnect(m_dbc);
        api().FreeHandle(SQL_HANDLE_DBC, m_dbc);
        m_dbc = nullptr;
    }
    if (m_env) {
        api().FreeHandle(SQL_HANDLE_ENV, m_env);
        m_env = nullptr;
    }
    // Cleared even when no handle was open, so that a closed connection never reports a
    // transaction.
    m_inTransaction = false;
}

SqlResult OdbcConnection::execute(const QString &sql, const QList<SqlParam> &params)
{
    if (!m_dbc)
        throw SqlError(SqlError::ConnectionFailed, QStringLiteral("The database is not open"));
    const ParameterizedSql parsed = parseSqlParameters(sql);
    const QList<const SqlParam *> order = bindingOrder(parsed, params);

    StatementHandle stmt;
    if (!ok(api().AllocHandle(SQL_HANDLE_STMT, m_dbc, &stmt.handle)))
        fail(SQL_HANDLE_DBC, m_dbc, QStringLiteral("Cannot create a statement"));

    // One buffer per parameter, created before any binding. The driver holds their addresses until
    // Execute, so the vector must not grow.
    std::vector<ParamBuffer> buffers(order.size());
    SQLRETURN rc;
    // Without parameters the text runs directly. With parameters it is prepared first, so each one
    // can be bound before it runs.
    if (order.isEmpty()) {
        rc = api().ExecDirectW(stmt.handle, const_cast<SQLWCHAR *>(wide(parsed.text)),
                            SQLINTEGER(parsed.text.size()));
    } else {
        rc = api().PrepareW(stmt.handle, const_cast<SQLWCHAR *>(wide(parsed.text)),
                         SQLINTEGER(parsed.text.size()));
        if (!ok(rc))
            fail(SQL_HANDLE_STMT, stmt.handle, QStringLiteral("Cannot prepare the statement"));
        for (qsizetype i = 0; i < order.size(); ++i)
            bindParameter(stmt.handle, SQLUSMALLINT(i + 1), *order[i], buffers[size_t(i)]);
        rc = api().Execute(stmt.handle);
    }
    // SQL_NO_DATA means the statement ran but touched no rows, for example an UPDATE that matched
    // nothing, so it is not an error.
    if (!ok(rc) && rc != SQL_NO_DATA)
        fail(SQL_HANDLE_STMT, stmt.handle, QStringLiteral("The statement failed"));

    SqlResult result;
    SQLSMALLINT columnCount = 0;
    api().NumResultCols(stmt.handle, &columnCount);
    if (columnCount <= 0) {
        SQLLEN count = 0;
        // After SQL_NO_DATA nothing was changed, so the count is 0 without asking the driver.
        if (rc != SQL_NO_DATA && ok(api().RowCount(stmt.handle, &count)))
            result.rowsAffected = count;
        else
            result.rowsAffected = 0;
        return result;
    }

    result.hasResultSet = true;
    // All columns are described before the first fetch; readValue uses these descriptions for
    // every row.
    for (SQLSMALLINT c = 1; c <= columnCount; ++c)
        result.columns.append(describeColumn(stmt.handle, SQLUSMALLINT(c)));
    for (;;) {
        rc = api().Fetch(stmt.handle);
        if (rc == SQL_NO_DATA)
            break;
        if (!ok(rc))
            fail(SQL_HANDLE_STMT, stmt.handle, QStringLiteral("Cannot read the result"));
        QVariantList row;
        row.reserve(columnCount);
        for (SQLSMALLINT c = 1; c <= columnCount; ++c)
            row.append(readValue(stmt.handle, SQLUSMALLINT(c), result.columns[c - 1]));
        result.rows.push_back(std::move(row));
    }
    // The statement handle is freed when stmt leaves scope on return.
    return result;
}

// Turns autocommit off, so that statements accumulate until commit or rollback. Starting a second
// transaction while one is active throws.
void OdbcConnection::startTransaction()
{
    if (!m_dbc)
        throw SqlError(SqlError::ConnectionFailed, QStringLiteral("The database is not open"));
    if (m_inTransaction)
        throw SqlError(SqlError::Other, QStringLiteral("A transaction is already active"));
    if (!ok(api().SetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT,
                              reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0)))
        fail(SQL_HANDLE_DBC, m_dbc, QStringLiteral("Cannot start a transaction"));
    m_inTransaction = true;
}

void OdbcConnection::commit()
{
    endTransaction(true);
}

void OdbcConnection::rollback()
{
    endTransaction(false);
}

void OdbcConnection::endTransaction(bool commit)
{
    if (!m_dbc || !m_inTransaction)
        throw SqlError(SqlError::Other, QStringLiteral("No transaction is active"));
    const SQLRETURN rc = api().EndTran(SQL_HANDLE_DBC, m_dbc, commit ? SQL_COMMIT : SQL_ROLLBACK);
    // The flag is cleared and autocommit is restored even when EndTran fails, so the connection is
    // back in autocommit mode before the error is thrown.
    m_inTransaction = false;
    api().SetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    if (!ok(rc))
        fail(SQL_HANDLE_DBC, m_dbc, QStringLiteral("Cannot end the transaction"));
}

} // namespace hv::sql
