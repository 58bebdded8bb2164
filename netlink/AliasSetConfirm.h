#pragma once
// What the database setting form (TAliasSetForm) does when its confirm button is
// pressed, apart from the form: the chosen database is checked and, when it is
// accepted, written into the alias's section of HalvernNetLink.ini.
//
//   Paradox (kind 0): the path must be an existing folder, else nothing is written and
//     the message "路徑" + path + "不存在！" is returned. Otherwise DRIVER=PARADOX and
//     DATAPATH = the folder in universal form (//server/share/... on a network mount,
//     else the full path) are written. No alias is made here: the alias step does that
//     at every start.
//   SQL server (kind 1): the alias is made again at once (an old one deleted; driver
//     MSSQL with the parameter lines of SqlServerAliasParams) and saved, then a database
//     is opened on it without a login prompt, with the SQL test password
//     (SqlServerTestPassword) as its own parameter. Only when that connection succeeds
//     are DRIVER=MSSQL and SERVERNAME written. When it fails the engine's error is
//     returned, the configuration file is as it was, and the alias stays in the
//     engine's configuration.
// On success DriverName becomes the kind written. An engine configuration that cannot
// be saved is an error of its own (EDatabaseError), not an answer of the test.

#include <QString>
#include <QStringList>

class TIniFile;
class TSession;

namespace hv::netlink {

inline const QString kPathLabel = QStringLiteral("路徑");
inline const QString kPathMissingTail = QStringLiteral("不存在！");

// "路徑" + path + "不存在！" (an empty path gives 路徑不存在！).
QString PathMissingMessage(const QString &path);

struct TAliasSetResult {
    // The choice was written; the form closes with OK.
    bool Accepted = false;
    // Why not, as the user is told: the missing path, or the engine's error.
    QString Message;
    // The engine's error code when the connection test failed (0 otherwise).
    int EngineErrorCode = 0;
};

class TAliasSetConfirm {
public:
    // The session whose aliases are edited, the open HalvernNetLink.ini, and the alias
    // (also the name of the section written).
    TAliasSetConfirm(TSession &session, TIniFile &configFile, const QString &aliasName);

    // The mount table for universal names (the system's own unless a test names another).
    QString MountTable = QStringLiteral("/proc/self/mountinfo");

    // The form's confirm: kind 0 checks `path`, kind 1 tests `serverName`; any other
    // kind does nothing (not accepted, no message).
    TAliasSetResult Confirm(int kindIndex, const QString &path, const QString &serverName);
    TAliasSetResult ConfirmParadox(const QString &path);
    TAliasSetResult ConfirmSqlServer(const QString &serverName);

    // The parameter lines of the last SQL-server alias made (the form shows them in its
    // scratch list).
    QStringList SqlServerParams() const { return m_params; }

private:
    TSession &m_session;
    TIniFile &m_config;
    QString m_aliasName;
    QStringList m_params;
};

} // namespace hv::netlink
