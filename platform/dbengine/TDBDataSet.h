#pragma once
// A dataset that lives in a database of a session (by DatabaseName and SessionName).
// Base of TTable and TQuery.

#include "platform/dbengine/TDataSet.h"
#include "platform/dbengine/TDatabase.h"

#include <QPointer>

class TDBDataSet : public TDataSet {
    Q_OBJECT
    Q_PROPERTY(QString DatabaseName READ DatabaseName WRITE SetDatabaseName)
    Q_PROPERTY(QString SessionName READ SessionName WRITE SetSessionName)

public:
    explicit TDBDataSet(QObject *owner = nullptr);
    ~TDBDataSet() override;

    QString DatabaseName() const { return m_databaseName; }
    void SetDatabaseName(const QString &v);
    QString SessionName() const { return m_sessionName; }
    void SetSessionName(const QString &v);

    // The database the dataset is open in (null while closed).
    TDatabase *Database() const override { return m_database; }
    TSession *DBSession() const override;
    // Opens the database of DatabaseName in the session (used by the open itself).
    TDatabase *OpenDatabase();

protected:
    void CloseCursorDone() override;
    // Unregisters from the database (and lets the session close a temporary one).
    void ReleaseDatabase();

private:
    QString m_databaseName;
    QString m_sessionName;
    QPointer<TDatabase> m_database;
};
