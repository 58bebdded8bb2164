#pragma once
// An SQL statement on a database, with typed :name parameters. Open() runs a statement
// that returns rows and shows them as a read-only dataset; ExecSQL() runs any statement.
// Parameter values are bound by the driver, never pasted into the SQL text.
//
// The rows are fetched from the statement as the dataset reaches them (StatementCursor):
// the first is shown before the rest are read. With UniDirectional the query moves only
// forward and keeps no rows behind it, for exports of results of any size.

#include "platform/dbengine/TDBDataSet.h"
#include "platform/dbengine/TParam.h"

#include <QStringList>

class TQuery : public TDBDataSet {
    Q_OBJECT
    Q_PROPERTY(QStringList SQL READ SQL WRITE SetSQL)
    Q_PROPERTY(bool RequestLive READ RequestLive WRITE SetRequestLive)
    Q_PROPERTY(bool UniDirectional READ UniDirectional WRITE SetUniDirectional)

public:
    explicit TQuery(QObject *owner = nullptr);
    ~TQuery() override;

    QStringList SQL() const { return m_sql; }
    // Closes the query and reads the parameter names anew; values of names that stay
    // are kept.
    void SetSQL(const QStringList &v);
    QString Text() const { return m_sql.join(QLatin1Char('\n')); }
    bool RequestLive() const { return m_requestLive; }
    void SetRequestLive(bool v) { m_requestLive = v; }
    // Only First (before moving) and Next; no record count, Last, bookmarks or moves back.
    bool UniDirectional() const { return m_uniDirectional; }
    void SetUniDirectional(bool v);

    TParams &Params() { return m_params; }
    TParam *ParamByName(const QString &name) { return m_params.ParamByName(name); }
    int ParamCount() const { return m_params.Count(); }

    void Prepare();
    // Closes the query first: its rows come from the prepared statement.
    void UnPrepare();
    bool Prepared() const { return m_statement != nullptr; }
    // Runs the statement; an open query is closed first, as its rows would be lost.
    void ExecSQL();
    qint64 RowsAffected() const { return m_rowsAffected; }

    bool CanModify() const override { return false; }
    void DatabaseDisconnecting() override;

protected:
    std::unique_ptr<hv::db::TableCursor> CreateCursor() override;
    void CloseCursorDone() override;

private:
    void bindParams();

    QStringList m_sql;
    bool m_requestLive = false;
    bool m_uniDirectional = false;
    TParams m_params;
    std::unique_ptr<hv::db::Statement> m_statement;
    qint64 m_rowsAffected = -1;
};
