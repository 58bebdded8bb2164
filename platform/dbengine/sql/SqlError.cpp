/*
 * A UTF-8 copy of the message backs the pointer what() returns.
 */
#include "platform/dbengine/sql/SqlError.h"

namespace hv::sql {

SqlError::SqlError(Kind kind, const QString &message, const QString &sqlState, int nativeCode)
    : m_kind(kind), m_message(message), m_sqlState(sqlState), m_nativeCode(nativeCode),
      m_utf8(message.toUtf8())
{
}

} // namespace hv::sql
