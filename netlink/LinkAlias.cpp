#include "netlink/LinkAlias.h"

#include "platform/dbengine/TSession.h"

#include <QtGlobal>

std::function<void()> AliasStepPause;

void RecreateAlias(const QString &AliasName, const QString &DriverKind, const QString &DataPath,
                   const QString &ServerName)
{
    TSession &session = Session();
    // Launchers of one alias start at the same moment on a busy morning. Under the
    // configuration's lock no other launcher can save between the delete and the add,
    // and the saves below reach the file together, only when the alias really changed.
    hv::db::EngineConfig::Transaction step(session.Config());
    if (session.IsAlias(AliasName)) {
        session.DeleteAlias(AliasName);
        session.SaveConfigFile();
    }
    if (AliasStepPause)
        AliasStepPause();
    if (DriverKind == QLatin1String("PARADOX")) {
        session.AddStandardAlias(AliasName, DataPath, QStringLiteral("PARADOX"));
        session.SaveConfigFile();
    } else if (DriverKind == QLatin1String("MSSQL")) {
        session.AddAlias(AliasName, QStringLiteral("MSSQL"), SqlServerAliasParams(ServerName));
        session.SaveConfigFile();
    }
    step.commit();
}

QStringList SqlServerAliasParams(const QString &ServerName)
{
    return {
        QStringLiteral("SERVER NAME=") + ServerName,
        QStringLiteral("DATABASE NAME=VEZuviDiza"),
        QStringLiteral("USER NAME=dknkuxm"),
        QStringLiteral("LANGDRIVER=Paradox Taiwan 950"),
    };
}

QString SqlServerTestPassword()
{
    if (qEnvironmentVariableIsSet("HALVERN_SQL_TEST_PASSWORD"))
        return qEnvironmentVariable("HALVERN_SQL_TEST_PASSWORD");
    return QStringLiteral("brimtok");
}
