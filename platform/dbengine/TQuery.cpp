#include "platform/dbengine/TQuery.h"

#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/MemoryDriver.h"
#include "platform/dbengine/TDatabase.h"

TQuery::TQuery(QObject *owner) : TDBDataSet(owner) {}

TQuery::~TQuery()
{
    try {
        Close();
    } catch (...) {
    }
    m_statement.reset();
}

void TQuery::SetSQL(const QStringList &v)
{
    Close();
    UnPrepare();
    m_sql = v;
    m_params.ParseSQL(Text());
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
    auto table = hv::db::createMemoryTable(m_statement->fieldDefs());
    hv::db::Record row;
    while (m_statement->fetch(row))
        hv::db::appendMemoryRow(*table, row);
    m_rowsAffected = m_statement->rowsAffected();
    return hv::db::openMemoryCursor(table, false, true);
}

void TQuery::CloseCursorDone()
{
    // A prepared statement keeps the database in use.
    if (!m_statement)
        ReleaseDatabase();
}
