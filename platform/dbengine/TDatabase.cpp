/*
 * Manages one database connection whose settings (alias or driver, name, session) can change only
 * while closed. SetConnected builds the connection parameters from the session alias, the own
 * Params and OnLogin, then asks the driver registry for a connection. Datasets register here so
 * that closing, rollback and destruction reach them, and the database registers with its session
 * from construction on. Transactions are tracked by a flag that a disconnect clears, so Commit and
 * Rollback use the connection directly.
 */
#include "platform/dbengine/TDatabase.h"

#include "platform/dbengine/Driver.h"
#include "platform/dbengine/DriverRegistry.h"
#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/TDataSet.h"
#include "platform/dbengine/TSession.h"

TDatabase::TDatabase(QObject *owner) : QObject(owner)
{
    m_registeredIn = TDatabase::Session();
    m_registeredIn->RegisterDatabase(this);
}

TDatabase::~TDatabase()
{
    // Close errors are swallowed so destruction always goes on to the dataset and session cleanup.
    try {
        Close();
    } catch (...) {
    }
    // Tells every registered dataset whether or not a connection was open; a copy is walked so the
    // loop holds if the list changes.
    const QList<TDataSet *> sets = m_dataSets;
    for (TDataSet *ds : sets)
        ds->DatabaseDisconnecting();
    if (m_registeredIn)
        m_registeredIn->UnregisterDatabase(this);
}

void TDatabase::checkInactive(const char *what) const
{
    if (Connected())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an open database (%1)")
                                 .arg(QLatin1String(what)));
}

void TDatabase::SetAliasName(const QString &v)
{
    checkInactive("AliasName");
    m_aliasName = v;
    // An alias and a driver name exclude each other: setting one clears the other.
    if (!v.isEmpty())
        m_driverName.clear();
}

void TDatabase::SetDatabaseName(const QString &v)
{
    checkInactive("DatabaseName");
    // The duplicate check is skipped for an empty name or one equal to the current name apart from
    // case.
    if (!v.isEmpty() && v.compare(m_databaseName, Qt::CaseInsensitive) != 0) {
        TDatabase *other = Session()->FindDatabase(v);
        if (other && other != this)
            throw EDatabaseError(QStringLiteral("Duplicate database name '%1'").arg(v));
    }
    m_databaseName = v;
}

void TDatabase::SetDriverName(const QString &v)
{
    checkInactive("DriverName");
    m_driverName = v;
    if (!v.isEmpty())
        m_aliasName.clear();
}

void TDatabase::SetParams(const QStringList &v)
{
    m_params = v;
}

void TDatabase::SetSessionName(const QString &v)
{
    checkInactive("SessionName");
    m_sessionName = v;
    TSession *session = Session();
    // Moves the registration only when the name resolves to a different session.
    if (session != m_registeredIn) {
        if (m_registeredIn)
            m_registeredIn->UnregisterDatabase(this);
        m_registeredIn = session;
        session->RegisterDatabase(this);
    }
}

TSession *TDatabase::Session() const
{
    TSession *s = Sessions().FindSession(m_sessionName);
    if (!s)
        throw EDatabaseError(QStringLiteral("Session name '%1' not found").arg(m_sessionName));
    return s;
}

void TDatabase::Loaded()
{
    if (m_streamedConnected)
        SetConnected(true);
}

void TDatabase::SetConnected(bool v)
{
    // While a form is being read only the wish is stored; Loaded() applies it.
    if (IsLoading()) {
        m_streamedConnected = v;
        return;
    }
    if (v == Connected())
        return;
    if (!v) {
        CloseDataSets();
        // An open transaction is rolled back with errors ignored, so the disconnect always
        // completes.
        if (m_inTransaction) {
            try {
                m_connection->rollback();
            } catch (...) {
            }
            m_inTransaction = false;
        }
        m_connection.reset();
        return;
    }
    TSession *session = Session();
    hv::db::ConnectParams params;
    params.databaseName = m_databaseName;
    QString driverName = m_driverName;
    // Alias parameters go in first, then the own Params as OnLogin may have changed them.
    if (!m_aliasName.isEmpty()) {
        const auto alias = session->FindAlias(m_aliasName);
        if (!alias)
            throw EDBEngineError(hv::db::errUnknownDatabase,
                                 QStringLiteral("Unknown database.\nAlias: %1").arg(m_aliasName));
        driverName = alias->driver;
        params.params.add(alias->params);
    }
    if (driverName.isEmpty())
        throw EDatabaseError(QStringLiteral("Database '%1' names neither an alias nor a driver")
                                 .arg(m_databaseName));
    QStringList own = m_params;
    if (m_loginPrompt && OnLogin)
        OnLogin(this, own);
    params.params.add(own);
    // The parameters carry the upper-cased driver name, while the registry lookup below uses the
    // name as stored.
    params.driverName = driverName.toUpper();
    params.session = session->Context();
    const auto driver = hv::db::DriverRegistry::instance().find(driverName);
    if (!driver)
        throw EDBEngineError(hv::db::errUnknownDatabase,
                             QStringLiteral("Driver '%1' is not installed").arg(driverName));
    m_connection = driver->connect(params);
}

hv::db::Connection &TDatabase::Connection()
{
    // Opens on demand before handing out the connection.
    Open();
    return *m_connection;
}

QString TDatabase::Directory()
{
    return Connection().directory();
}

bool TDatabase::IsSQLBased()
{
    if (Connected())
        return m_connection->isSqlBased();
    // Closed: the driver comes from the alias when it resolves, otherwise from DriverName; only
    // STANDARD and MEMORY count as not SQL-based.
    QString driver = m_driverName;
    if (!m_aliasName.isEmpty()) {
        if (const auto alias = Session()->FindAlias(m_aliasName))
            driver = alias->driver;
    }
    return driver.compare(QStringLiteral("STANDARD"), Qt::CaseInsensitive) != 0
        && driver.compare(QStringLiteral("MEMORY"), Qt::CaseInsensitive) != 0;
}

void TDatabase::StartTransaction()
{
    if (m_inTransaction)
        throw EDatabaseError(QStringLiteral("A transaction is already active"));
    Connection().startTransaction(m_isolation);
    m_inTransaction = true;
}

void TDatabase::Commit()
{
    if (!m_inTransaction)
        throw EDatabaseError(QStringLiteral("No transaction is active"));
    // m_inTransaction can be true only while connected, since a disconnect clears it.
    m_connection->commit();
    m_inTransaction = false;
}

void TDatabase::Rollback()
{
    if (!m_inTransaction)
        throw EDatabaseError(QStringLiteral("No transaction is active"));
    // The flag is cleared before the call, so it is off even if rollback throws.
    m_inTransaction = false;
    m_connection->rollback();
    // Browsing datasets re-read their records after the rollback.
    for (TDataSet *ds : std::as_const(m_dataSets)) {
        if (ds->State() == dsBrowse)
            ds->Refresh();
    }
}

void TDatabase::CloseDataSets()
{
    const QList<TDataSet *> sets = m_dataSets;
    for (TDataSet *ds : sets)
        ds->DatabaseDisconnecting();
}

void TDatabase::GetTableNames(QStringList &list, bool systemTables)
{
    // Asks the connection for the names matching "*"; system tables are not told apart.
    Q_UNUSED(systemTables);
    list = Connection().tableNames(QStringLiteral("*"));
}

void TDatabase::RegisterDataSet(TDataSet *dataSet)
{
    if (!m_dataSets.contains(dataSet))
        m_dataSets.append(dataSet);
}

void TDatabase::UnregisterDataSet(TDataSet *dataSet)
{
    m_dataSets.removeAll(dataSet);
}
