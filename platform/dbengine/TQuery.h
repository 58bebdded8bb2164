#pragma once
// An SQL statement on a database, with typed :name parameters. Open() runs a statement
// that returns rows and shows them as a read-only dataset; ExecSQL() runs any statement.
// Parameter values are bound by the driver, never pasted into the SQL text.

#include "platform/dbengine/TDBDataSet.h"
#include "platform/dbengine/TParam.h"

#include <QStringList>

class TQuery : public TDBDataSet {
    Q_OBJECT
    Q_PROPERTY(QStringList SQL READ SQL WRITE SetSQL)
    Q_PROPERTY(bool RequestLive READ RequestLive WRITE SetRequestLive)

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

    TParams &Params() { return m_params; }
    TParam *ParamByName(const QString &name) { return m_params.ParamByName(name); }
    int ParamCount() const { return m_params.Count(); }

    void Prepare();
    void UnPrepare();
    bool Prepared() const { return m_statement != nullptr; }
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
    TParams m_params;
    std::unique_ptr<hv::db::Statement> m_statement;
    qint64 m_rowsAffected = -1;
};
