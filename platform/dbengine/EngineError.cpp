/*
 * Builds the engine's exceptions. EDatabaseError keeps the message as a QString and a std::string
 * converted once, at construction. EDBEngineError carries a list of TDBError entries and uses
 * their messages, one per line, as its message. The single-error constructor supplies
 * EngineMessage(code) when no message is given.
 */
#include "platform/dbengine/EngineError.h"

EDatabaseError::EDatabaseError(const QString &message)
    : m_message(message), m_utf8(message.toStdString())
{
}

// An empty message is replaced by the standard text, so code errKeyViolation with "" reads "Key
// violation.".
EDBEngineError::EDBEngineError(int code, const QString &message, int nativeError)
    : EDBEngineError(QList<TDBError>{
          TDBError(code, message.isEmpty() ? EngineMessage(code) : message, nativeError)})
{
}

// Two entries "Key violation." and "Table is busy." give "Key violation.\nTable is busy.".
static QString stackMessage(const QList<TDBError> &errors)
{
    QStringList lines;
    for (const TDBError &e : errors)
        lines.append(e.Message());
    return lines.join(QLatin1Char('\n'));
}

EDBEngineError::EDBEngineError(const QList<TDBError> &errors)
    : EDatabaseError(stackMessage(errors)), m_errors(errors)
{
}

QString EDBEngineError::EngineMessage(int code)
{
    using namespace hv::db;
    switch (code) {
    case errBOF: return QStringLiteral("At beginning of table.");
    case errEOF: return QStringLiteral("At end of table.");
    case errKeyOrRecordDeleted: return QStringLiteral("Record/Key deleted.");
    case errNoCurrentRecord: return QStringLiteral("No current record.");
    case errCorruptHeader: return QStringLiteral("Corrupt table/index header.");
    case errTooManyOpenFiles: return QStringLiteral("Too many open files.");
    case errKeyViolation: return QStringLiteral("Key violation.");
    case errRequiredValue: return QStringLiteral("Field value required.");
    case errNoSuchTable: return QStringLiteral("Table does not exist.");
    case errCorruptFile: return QStringLiteral("Corrupt file - other than header.");
    case errRecordLocked: return QStringLiteral("Record locked by another user.");
    case errTableBusy: return QStringLiteral("Table is busy.");
    case errTableLocked: return QStringLiteral("Table is locked.");
    case errRecordChanged:
        return QStringLiteral("Couldn't perform the edit because another user changed the record.");
    case errInvalidPassword: return QStringLiteral("Insufficient table rights or invalid password.");
    case errUnknownDatabase: return QStringLiteral("Unknown database.");
    case errNetFileConflict: return QStringLiteral("Directory is controlled by other .NET file.");
    case errIndexOutOfDate: return QStringLiteral("Index is out of date.");
    case errNotSupported: return QStringLiteral("Capability not supported.");
    case errSqlError: return QStringLiteral("General SQL error.");
    case errRecordDeletedByOther: return QStringLiteral("Record deleted by another user.");
    // Codes not listed get a generic text; 42 gives "Engine error 42.".
    default: return QStringLiteral("Engine error %1.").arg(code);
    }
}
