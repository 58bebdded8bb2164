#pragma once

#include <QString>

#include <exception>

namespace hv::sql {

// A failure reported by an SQL connection: the driver's or server's own
// message, the SQLSTATE when the driver gave one and the native error code.
// The engine turns it into its own error types at the database boundary.
class SqlError : public std::exception
{
public:
    enum Kind {
        ConnectionFailed, // could not connect or log in
        Syntax,           // the statement was not understood
        Parameter,        // a parameter is missing or cannot be bound
        Constraint,       // a key or constraint refused the change
        Other,
    };

    SqlError(Kind kind, const QString &message, const QString &sqlState = QString(),
             int nativeCode = 0);

    Kind kind() const { return m_kind; }
    QString message() const { return m_message; }
    QString sqlState() const { return m_sqlState; }
    int nativeCode() const { return m_nativeCode; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    Kind m_kind;
    QString m_message;
    QString m_sqlState;
    int m_nativeCode;
    QByteArray m_utf8;
};

} // namespace hv::sql
