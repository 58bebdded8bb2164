/*
 * Turns an engine alias into a DSN-less ODBC connection string. odbcLogin reads the alias's
 * NAME=VALUE lines and picks the ODBC driver, either from mssqlOdbcDriver for MSSQL or from an
 * ODBC DRIVER line. It writes each key through odbcConnectionItem, which braces any value that
 * could end its item or start another. The result also carries the login timeout and the password
 * actually used.
 */
#include "platform/dbengine/sql/OdbcConnectionString.h"

#include "platform/dbengine/sql/SqlError.h"

#include <QList>
#include <QPair>

namespace hv::sql {

QString odbcConnectionItem(const QString &key, const QString &value)
{
    // An empty value, or one that starts or ends with a blank, is braced; isEmpty() is tested
    // first, so front() and back() are never called on an empty string.
    bool brace = value.isEmpty() || value.front().isSpace() || value.back().isSpace();
    for (QChar c : value) {
        if (c == u';' || c == u'{' || c == u'}' || c == u'=' || c == u'\0')
            brace = true;
    }
    QString clean = value;
    clean.remove(QChar(u'\0'));
    if (!brace)
        return key + u'=' + clean + u';';
    // Inside braces a closing brace is written twice, so the value a;b} becomes Key={a;b}}};.
    clean.replace(QStringLiteral("}"), QStringLiteral("}}"));
    return key + QStringLiteral("={") + clean + QStringLiteral("};");
}

QString mssqlOdbcDriver()
{
    const QString setting = qEnvironmentVariable("HALVERN_MSSQL_ODBC_DRIVER").trimmed();
    return setting.isEmpty() ? QStringLiteral("FreeTDS") : setting;
}

OdbcLogin odbcLogin(const QString &engineDriver, const QStringList &params, const QString &password)
{
    const bool mssql = engineDriver.compare(u"MSSQL", Qt::CaseInsensitive) == 0;
    QString odbcDriver = mssql ? mssqlOdbcDriver() : QString();
    QString server, database, user, langDriver;
    QString pwd = password;
    OdbcLogin login;
    QList<QPair<QString, QString>> extra;

    for (const QString &line : params) {
        // Lines with no '=', or with '=' as the first character, have no name and are skipped.
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString name = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        const QString upper = name.toUpper();
        if (upper == u"ODBC DRIVER")
            odbcDriver = value;
        else if (upper == u"SERVER NAME")
            server = value;
        else if (upper == u"DATABASE NAME")
            database = value;
        else if (upper == u"USER NAME")
            user = value;
        else if (upper == u"PASSWORD") {
            // A password passed in by the caller wins over the alias's line, and the line's value
            // is kept untrimmed.
            if (pwd.isEmpty())
                pwd = line.mid(eq + 1); // a password keeps its blanks
        } else if (upper == u"LANGDRIVER")
            langDriver = value;
        else if (upper == u"LOGIN TIMEOUT") {
            bool isNumber = false;
            const int seconds = value.toInt(&isNumber);
            // Only a positive whole number replaces the default of 5 seconds; 0, negatives and
            // text leave the default in place.
            if (isNumber && seconds > 0)
                login.loginTimeoutSeconds = seconds;
        } else if (!name.contains(u' ') && !name.isEmpty())
            extra.append({name, value});
    }
    // An ODBC DRIVER line with an empty value also clears the MSSQL default, and that case ends
    // here too.
    if (odbcDriver.isEmpty())
        throw SqlError(SqlError::ConnectionFailed,
                       QStringLiteral("No ODBC driver is named for the driver %1").arg(engineDriver));

    const bool freeTds = odbcDriver.contains(u"FreeTDS", Qt::CaseInsensitive)
        || odbcDriver.contains(u"tdsodbc", Qt::CaseInsensitive);
    QString port;
    // "host,port" is how SQL Server clients name a port; FreeTDS wants it apart.
    const qsizetype comma = server.lastIndexOf(u',');
    // A comma at position 0 is not treated as a split; db1,1433 gives Server=db1; followed by
    // Port=1433;.
    if (comma > 0) {
        port = server.mid(comma + 1).trimmed();
        server = server.left(comma).trimmed();
    }

    QString text = odbcConnectionItem(QStringLiteral("Driver"), odbcDriver);
    if (!server.isEmpty())
        text += odbcConnectionItem(QStringLiteral("Server"), server);
    if (!port.isEmpty())
        text += odbcConnectionItem(QStringLiteral("Port"), port);
    if (!database.isEmpty())
        text += odbcConnectionItem(QStringLiteral("Database"), database);
    if (!user.isEmpty())
        text += odbcConnectionItem(QStringLiteral("UID"), user);
    if (!pwd.isEmpty())
        text += odbcConnectionItem(QStringLiteral("PWD"), pwd);
    // ClientCharset is a FreeTDS key, so it is added only when the driver name looks like FreeTDS.
    if (freeTds && langDriver.contains(u"950"))
        text += odbcConnectionItem(QStringLiteral("ClientCharset"), QStringLiteral("CP950"));
    // Pass-through keys come after the engine's own keys; they are compared through toUpper, so
    // pwd or Uid is dropped as well.
    for (const auto &[key, value] : extra) {
        const QString upper = key.toUpper();
        if (upper == u"DRIVER" || upper == u"DSN" || upper == u"FILEDSN" || upper == u"PWD"
            || upper == u"UID" || upper == u"SERVER" || upper == u"DATABASE")
            continue; // those come from the engine's own parameters only
        text += odbcConnectionItem(key, value);
    }
    login.connectionString = text;
    // This is the password actually used, from the argument or from the alias, so that the
    // connection can blank it out of its messages.
    login.password = pwd;
    return login;
}

} // namespace hv::sql
