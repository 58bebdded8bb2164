#include "netlink/AliasSetConfirm.h"

#include "library/kwdbctrls/KwDBCtrls.h"
#include "netlink/LinkAlias.h"
#include "platform/dbengine/EngineConfig.h"
#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/TDatabase.h"
#include "platform/dbengine/TSession.h"
#include "platform/system/IniFile.h"
#include "platform/system/NetworkNames.h"

#include <QFileInfo>

namespace hv::netlink {

namespace {

const QString kDriverKey = QStringLiteral("DRIVER");
const QString kDataPathKey = QStringLiteral("DATAPATH");
const QString kServerNameKey = QStringLiteral("SERVERNAME");
const QString kParadox = QStringLiteral("PARADOX");
const QString kMssql = QStringLiteral("MSSQL");

} // namespace

QString PathMissingMessage(const QString &path)
{
    return kPathLabel + path + kPathMissingTail;
}

TAliasSetConfirm::TAliasSetConfirm(TSession &session, TIniFile &configFile, const QString &aliasName)
    : m_session(session)
    , m_config(configFile)
    , m_aliasName(aliasName)
{
}

TAliasSetResult TAliasSetConfirm::Confirm(int kindIndex, const QString &path, const QString &serverName)
{
    switch (kindIndex) {
    case 0:
        return ConfirmParadox(path);
    case 1:
        return ConfirmSqlServer(serverName);
    default:
        return {};
    }
}

TAliasSetResult TAliasSetConfirm::ConfirmParadox(const QString &path)
{
    // A folder typed in universal form is looked for at its share's mount, as the
    // launcher opens it.
    const QString local = hv::sys::localPath(path, MountTable);
    if (path.isEmpty() || !QFileInfo(local).isDir())
        return {false, PathMissingMessage(path), 0};
    m_config.WriteString(m_aliasName, kDriverKey, kParadox);
    m_config.WriteString(m_aliasName, kDataPathKey, hv::sys::universalName(local, MountTable));
    DriverName = kParadox;
    return {true, QString(), 0};
}

TAliasSetResult TAliasSetConfirm::ConfirmSqlServer(const QString &serverName)
{
    m_params = SqlServerAliasParams(serverName);
    {
        // Delete and add under one hold of the configuration's lock, so that a launcher
        // re-creating the alias meanwhile never sees it half made; both are on disk
        // before the test, which opens the alias as any other program would.
        hv::db::EngineConfig::Transaction step(m_session.Config());
        if (m_session.IsAlias(m_aliasName)) {
            m_session.DeleteAlias(m_aliasName);
            m_session.SaveConfigFile();
        }
        m_session.AddAlias(m_aliasName, kMssql, m_params);
        m_session.SaveConfigFile();
        step.commit();
    }

    try {
        TDatabase database;
        database.SetSessionName(m_session.SessionName());
        database.SetLoginPrompt(false);
        database.SetAliasName(m_aliasName);
        database.SetDatabaseName(m_aliasName);
        database.SetParams({QStringLiteral("PASSWORD=") + SqlServerTestPassword()});
        database.Open();
        database.SetConnected(false);
    } catch (const EDBEngineError &error) {
        return {false, error.Message(), error.ErrorCode()};
    } catch (const EDatabaseError &error) {
        return {false, error.Message(), 0};
    }

    m_config.WriteString(m_aliasName, kDriverKey, kMssql);
    m_config.WriteString(m_aliasName, kServerNameKey, serverName);
    DriverName = kMssql;
    return {true, QString(), 0};
}

} // namespace hv::netlink
