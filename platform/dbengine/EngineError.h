#pragma once
// Errors of the database layer.
//
// EDatabaseError: a data error of the class library (not in edit mode, field not found,
// no index for fields ...), carrying only a message.
// EDBEngineError: an error of the engine itself; it carries the stack of engine errors
// (code + message each, the first one the most specific) as the engine reported them.
// Callers react to Errors(0).ErrorCode() (10241 record locked, 11270 ...).

#include <QList>
#include <QString>

#include <exception>
#include <string>

namespace hv::db {

// Engine error codes. The values the library reacts to are fixed; the others are this
// engine's own choice and only need to stay stable.
enum EngineErrorCode : int {
    errNone = 0,
    errBOF = 8705,                   // 0x2201 at the beginning of the table
    errEOF = 8706,                   // 0x2202 at the end of the table
    errKeyOrRecordDeleted = 8708,    // 0x2204 key or record deleted by another user
    errNoCurrentRecord = 8709,       // 0x2205
    errCorruptHeader = 8961,         // 0x2301 corrupt table or index header
    errTooManyOpenFiles = 9478,      // 0x2506 more open files than the engine allows
    errKeyViolation = 9729,          // 0x2601 key violation
    errRequiredValue = 9732,         // 0x2604 field value required
    errNoSuchTable = 10024,          // 0x2728 table does not exist
    errCorruptFile = 10038,          // 0x2736 corrupt file (header) other than the table's
    errRecordLocked = 10241,         // 0x2801 record locked by another user
    errTableBusy = 10243,            // 0x2803 table in use (opened exclusively elsewhere)
    errTableLocked = 10245,          // 0x2805 table locked (exclusive open refused)
    errRecordChanged = 10259,        // 0x2813 record changed by another user
    errInvalidPassword = 10753,      // 0x2A01 password missing or not valid for the table
    errUnknownDatabase = 10498,      // 0x2902 alias or database unknown
    errNetFileConflict = 11270,      // 0x2C06 directory controlled by another net file
    errIndexOutOfDate = 12034,       // 0x2F02 index out of date
    errNotSupported = 12289,         // 0x3001 capability not supported by the driver
    errSqlError = 13059,             // 0x3303 general SQL error (server message follows)
    errRecordDeletedByOther = 1026,  // 0x0402 record deleted by another user
};

} // namespace hv::db

class EDatabaseError : public std::exception {
public:
    explicit EDatabaseError(const QString &message);
    QString Message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

// One entry of an engine error's stack.
class TDBError {
public:
    TDBError(int code, const QString &message, int nativeError = 0)
        : m_code(code), m_message(message), m_native(nativeError) {}
    int ErrorCode() const { return m_code; }
    int Category() const { return (m_code >> 8) & 0xFF; }
    int SubCode() const { return m_code & 0xFF; }
    QString Message() const { return m_message; }
    // The SQL server's own error number, 0 for file tables.
    int NativeError() const { return m_native; }

private:
    int m_code;
    QString m_message;
    int m_native;
};

class EDBEngineError : public EDatabaseError {
public:
    // A single error; `message` empty takes the engine's text for the code.
    explicit EDBEngineError(int code, const QString &message = {}, int nativeError = 0);
    explicit EDBEngineError(const QList<TDBError> &errors);

    int ErrorCount() const { return int(m_errors.size()); }
    const TDBError &Errors(int i) const { return m_errors.at(i); }
    // Errors(0).ErrorCode(), or 0 for an empty stack.
    int ErrorCode() const { return m_errors.isEmpty() ? 0 : m_errors.first().ErrorCode(); }

    // The engine's text for a code (English, as the engine reports it).
    static QString EngineMessage(int code);

private:
    QList<TDBError> m_errors;
};
