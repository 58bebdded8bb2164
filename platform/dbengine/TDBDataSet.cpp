/*
 * Ties a dataset to a database opened through a named session. OpenDatabase registers the dataset
 * with the database the session hands out. ReleaseDatabase unregisters it and asks the session to
 * close that database; it runs when the cursor closes and again in the destructor. Both names can
 * change only while the dataset is closed.
 */
#include "platform/dbengine/TDBDataSet.h"

#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/TDatabase.h"
#include "platform/dbengine/TSession.h"

TDBDataSet::TDBDataSet(QObject *owner) : TDataSet(owner) {}

TDBDataSet::~TDBDataSet()
{
    ReleaseDatabase();
}

void TDBDataSet::SetDatabaseName(const QString &v)
{
    if (Active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    m_databaseName = v;
}

void TDBDataSet::SetSessionName(const QString &v)
{
    if (Active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    m_sessionName = v;
}

TSession *TDBDataSet::DBSession() const
{
    return Sessions().FindSession(m_sessionName);
}

TDatabase *TDBDataSet::OpenDatabase()
{
    TSession *session = DBSession();
    if (!session)
        throw EDatabaseError(QStringLiteral("Session name '%1' not found").arg(m_sessionName));
    TDatabase *db = session->OpenDatabase(m_databaseName);
    // A different database from an earlier open is released first, so the dataset is never
    // registered with two databases.
    if (m_database && m_database != db)
        ReleaseDatabase();
    db->RegisterDataSet(this);
    m_database = db;
    return db;
}

void TDBDataSet::ReleaseDatabase()
{
    if (!m_database)
        return;
    TDatabase *db = m_database;
    // Cleared before unregistering, so a second call (close, then destruction) returns at once.
    m_database = nullptr;
    db->UnregisterDataSet(this);
    // The database's own session is asked, not the current SessionName.
    if (TSession *session = Sessions().FindSession(db->SessionName()))
        session->CloseDatabase(db);
}

void TDBDataSet::CloseCursorDone()
{
    ReleaseDatabase();
}
