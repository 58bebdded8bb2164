#pragma once
// Sessions: the default session Session() and named ones. A session holds the table
// passwords, its private folder, the net file folder, the aliases it sees (the
// configuration file's and its own session-only ones) and its open databases.

#include "platform/component/Component.h"
#include "platform/dbengine/DbTypes.h"
#include "platform/dbengine/EngineConfig.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TDatabase;
namespace hv::db {
struct SessionContext;
}

class TSession : public QObject, public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString SessionName READ SessionName WRITE SetSessionName)
    Q_PROPERTY(QString NetFileDir READ NetFileDir WRITE SetNetFileDir)
    Q_PROPERTY(QString PrivateDir READ ChosenPrivateDir WRITE SetPrivateDir)
    Q_PROPERTY(bool KeepConnections READ KeepConnections WRITE SetKeepConnections)
    Q_PROPERTY(bool Active READ Active WRITE SetActive)

public:
    explicit TSession(QObject *owner = nullptr);
    ~TSession() override;

    QString SessionName() const { return m_name; }
    void SetSessionName(const QString &v);
    QString NetFileDir() const { return m_netFileDir; }
    void SetNetFileDir(const QString &v) { m_netFileDir = v; }
    // Folder for the session's temporary tables; a folder of its own under the system's
    // temporary folder until one is set.
    QString PrivateDir() const;
    void SetPrivateDir(const QString &v)
    {
        m_privateDir = v;
        m_privateDirChosen = !v.isEmpty();
    }
    // The folder set for the session (what a design keeps); empty until one is set, also
    // when PrivateDir() made one of its own.
    QString ChosenPrivateDir() const { return m_privateDirChosen ? m_privateDir : QString(); }
    bool KeepConnections() const { return m_keepConnections; }
    void SetKeepConnections(bool v) { m_keepConnections = v; }
    bool Active() const { return m_active; }
    void SetActive(bool v) { m_active = v; }
    void Open() { SetActive(true); }
    void Close();

    // Table passwords, in the order they were added.
    void AddPassword(const QString &password);
    void RemovePassword(const QString &password);
    void RemoveAllPasswords();
    QStringList Passwords() const { return m_passwords; }
    // Asked when no password of the list opens a table; Continue = true retries.
    std::function<void(QObject *Sender, bool &Continue)> OnPassword;

    // Aliases.
    TConfigMode ConfigMode() const { return m_configMode; }
    void SetConfigMode(TConfigMode v) { m_configMode = v; }
    bool IsAlias(const QString &name);
    void DeleteAlias(const QString &name);
    void AddStandardAlias(const QString &name, const QString &path, const QString &defaultDriver);
    void AddAlias(const QString &name, const QString &driver, const QStringList &params);
    void ModifyAlias(const QString &name, const QStringList &params);
    void GetAliasParams(const QString &name, QStringList &list);
    void GetAliasNames(QStringList &list);
    QString GetAliasDriverName(const QString &name);
    void GetDriverNames(QStringList &list);
    // Writes the configuration file; session-only aliases stay out of it.
    void SaveConfigFile();
    // The file this session's persistent aliases live in (EngineConfig::global() unless
    // one is set, which tests use).
    hv::db::EngineConfig &Config();
    void SetConfig(hv::db::EngineConfig *config) { m_config = config; }

    // Databases.
    int DatabaseCount() const { return int(m_databases.size()); }
    TDatabase *Databases(int i) const { return m_databases.at(i); }
    TDatabase *FindDatabase(const QString &name) const;
    // The named database, opened; a temporary one (by alias or, for a folder, the
    // STANDARD driver) when the session has none of that name.
    TDatabase *OpenDatabase(const QString &name);
    // Closes a temporary database when its last user lets go.
    void CloseDatabase(TDatabase *database);
    void GetDatabaseNames(QStringList &list);
    void GetTableNames(const QString &databaseName, const QString &pattern, bool extensions,
                       bool systemTables, QStringList &list);

    // The user's login name as the engine reports it: at most 14 characters.
    QString NetUserName() const;

    // For the database layer.
    std::optional<hv::db::AliasInfo> FindAlias(const QString &name);
    hv::db::SessionContext Context();
    void RegisterDatabase(TDatabase *database);
    void UnregisterDatabase(TDatabase *database);

private:
    int findSessionAlias(const QString &name) const;

    QString m_name;
    QString m_netFileDir;
    mutable QString m_privateDir;
    bool m_privateDirChosen = false;
    bool m_keepConnections = true;
    bool m_active = true;
    QStringList m_passwords;
    TConfigMode m_configMode = cmAll;
    QList<hv::db::AliasInfo> m_sessionAliases;
    hv::db::EngineConfig *m_config = nullptr;
    QList<TDatabase *> m_databases;
};

// The default session, "Default".
TSession &Session();

// All sessions of the program.
class TSessionList {
public:
    int Count() const;
    TSession *Sessions(int i) const;
    // Empty name or "Default": the default session.
    TSession *FindSession(const QString &name) const;
    // The named session, created when there is none.
    TSession *OpenSession(const QString &name);

    void add(TSession *session);
    void remove(TSession *session);

private:
    QList<TSession *> m_sessions;
};
TSessionList &Sessions();
