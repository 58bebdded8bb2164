/*
 * Runs SQL through one prepared statement kept between executions. Prepare creates it on the
 * query's database, bindParams copies the TParams values into it before each run, and CreateCursor
 * wraps the executed statement in a StatementCursor that reads from it, so the statement must stay
 * alive while the query is open.
 */
#include "platform/dbengine/TQuery.h"

#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/StatementCursor.h"
#include "platform/dbengine/TDatabase.h"

TQuery::TQuery(QObject *owner) : TDBDataSet(owner) {}

TQuery::~TQuery()
{
    try {
        Close();
    } catch (...) {
    }
    // Reset only after Close, as the open cursor reads from this statement.
    m_statement.reset();
}

void TQuery::SetSQL(const QStringList &v)
{
    Close();
    // The prepared statement belongs to the old text, so it is dropped before the text changes.
    UnPrepare();
    m_sql = v;
    m_params.ParseSQL(Text());
}

void TQuery::SetUniDirectional(bool v)
{
    if (Active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    m_uniDirectional = v;
}

void TQuery::Prepare()
{
    if (m_statement)
        return;
    if (Text().trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("%1: No SQL statement available").arg(objectName()));
    TDatabase *db = OpenDatabase();
    m_statement = db->Connection().prepare(Text());
}

void TQuery::UnPrepare()
{
    Close();
    m_statement.reset();
    if (!Active())
        ReleaseDatabase();
}

void TQuery::DatabaseDisconnecting()
{
    Close();
    UnPrepare();
}

void TQuery::bindParams()
{
    QStringList done;
    // A name that appears several times in the statement is bound once; a parameter with a set
    // type but a null value binds as null.
    for (const QString &name : m_statement->paramNames()) {
        if (done.contains(name, Qt::CaseInsensitive))
            continue;
        done.append(name);
        TParam *p = m_params.FindParam(name);
        if (!p || (p->DataType() == ftUnknown && p->IsNull()))
            throw EDatabaseError(QStringLiteral("No value for parameter '%1'").arg(name));
        m_statement->bind(name, p->Value(), p->DataType());
    }
}

void TQuery::ExecSQL()
{
    Close();
    Prepare();
    bindParams();
    m_statement->execute();
    m_rowsAffected = m_statement->rowsAffected();
}

std::unique_ptr<hv::db::TableCursor> TQuery::CreateCursor()
{
    Prepare();
    bindParams();
    m_statement->execute();
    if (!m_statement->hasResultSet())
        throw EDatabaseError(QStringLiteral("%1: The statement returns no rows; use ExecSQL").arg(objectName()));
    m_rowsAffected = m_statement->rowsAffected();
    return std::make_unique<hv::db::StatementCursor>(*m_statement, m_uniDirectional);
}

void TQuery::CloseCursorDone()
{
    // A prepared statement keeps the database in use.
    if (!m_statement)
        ReleaseDatabase();
}
