#pragma once
// A database: a Paradox folder or an SQL server, reached by alias or by driver and
// parameters, through a driver connection (Driver.h).

#include "platform/component/Component.h"
#include "platform/dbengine/DbTypes.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TSession;
class TDataSet;
namespace hv::db {
class Connection;
}

class TDatabase : public QObject, public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString AliasName READ AliasName WRITE SetAliasName)
    Q_PROPERTY(QString DatabaseName READ DatabaseName WRITE SetDatabaseName)
    Q_PROPERTY(QString DriverName READ DriverName WRITE SetDriverName)
    Q_PROPERTY(QStringList Params READ Params WRITE SetParams)
    Q_PROPERTY(bool LoginPrompt READ LoginPrompt WRITE SetLoginPrompt)
    Q_PROPERTY(bool Connected READ Connected WRITE SetConnected)
    Q_PROPERTY(QString SessionName READ SessionName WRITE SetSessionName)
    Q_PROPERTY(bool KeepConnection READ KeepConnection WRITE SetKeepConnection)
    Q_PROPERTY(TTransIsolation TransIsolation READ TransIsolation WRITE SetTransIsolation)

public:
    explicit TDatabase(QObject *owner = nullptr);
    ~TDatabase() override;

    QString AliasName() const { return m_aliasName; }
    void SetAliasName(const QString &v);
    QString DatabaseName() const { return m_databaseName; }
    void SetDatabaseName(const QString &v);
    QString DriverName() const { return m_driverName; }
    void SetDriverName(const QString &v);
    QStringList Params() const { return m_params; }
    void SetParams(const QStringList &v);
    bool LoginPrompt() const { return m_loginPrompt; }
    void SetLoginPrompt(bool v) { m_loginPrompt = v; }
    QString SessionName() const { return m_sessionName; }
    void SetSessionName(const QString &v);
    bool KeepConnection() const { return m_keepConnection; }
    void SetKeepConnection(bool v) { m_keepConnection = v; }
    TTransIsolation TransIsolation() const { return m_isolation; }
    void SetTransIsolation(TTransIsolation v) { m_isolation = v; }

    bool Connected() const { return m_connection != nullptr; }
    // Connected read from a design connects in Loaded(), once the whole form is read.
    void SetConnected(bool v);
    void Open() { SetConnected(true); }
    // Closes the datasets first.
    void Close() { SetConnected(false); }

    // With LoginPrompt on, asked before connecting; it may add "USER NAME=" and
    // "PASSWORD=" lines. There is no built-in login dialog in the engine.
    std::function<void(TDatabase *Database, QStringList &LoginParams)> OnLogin;

    TSession *Session() const;
    // The folder of a file-table database; empty for servers. Opens the database.
    QString Directory();
    bool IsSQLBased();
    // Made by the session for a dataset that named an alias or a folder directly.
    bool Temporary() const { return m_temporary; }
    void SetTemporary(bool v) { m_temporary = v; }

    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return m_inTransaction; }

    int DataSetCount() const { return int(m_dataSets.size()); }
    TDataSet *DataSets(int i) const { return m_dataSets.at(i); }
    void CloseDataSets();
    void GetTableNames(QStringList &list, bool systemTables = false);

    // For the dataset layer: the open connection (opens the database).
    hv::db::Connection &Connection();
    void RegisterDataSet(TDataSet *dataSet);
    void UnregisterDataSet(TDataSet *dataSet);

protected:
    void Loaded() override;

private:
    void checkInactive(const char *what) const;

    QString m_aliasName;
    QString m_databaseName;
    QString m_driverName;
    QStringList m_params;
    bool m_loginPrompt = true;
    QString m_sessionName;
    bool m_keepConnection = true;
    TTransIsolation m_isolation = tiReadCommitted;
    bool m_temporary = false;
    bool m_inTransaction = false;
    bool m_streamedConnected = false;
    // The session may go first (a form frees its components in creation order).
    QPointer<TSession> m_registeredIn;
    std::unique_ptr<hv::db::Connection> m_connection;
    QList<TDataSet *> m_dataSets;
};
