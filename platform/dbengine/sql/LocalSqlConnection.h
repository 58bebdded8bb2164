#pragma once

#include "platform/dbengine/sql/SqlConnection.h"

#include <QStringList>

#include <exception>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace hv::db {
class Connection;
}

namespace hv::sql {

class EngineTableModule;

// Local SQL over the tables of a file-table database (a folder of Paradox
// tables): SQLite runs the statement, and every table the statement names is
// attached as a virtual table that reads and writes through the engine, so
// writes take the engine's record locks and land in the table files.
//
// Values cross into SQLite as: strings and memos as text, integers and
// logicals (0/1) as integers, float, currency and BCD as reals, dates as
// 'yyyy-mm-dd', times as 'hh:mm:ss', time stamps as 'yyyy-mm-dd hh:mm:ss'
// (with '.zzz' when there are milliseconds), so that they compare and sort
// as they should and SQLite's date functions understand them.
class LocalSqlConnection : public SqlConnection
{
public:
    explicit LocalSqlConnection(hv::db::Connection &tables);
    ~LocalSqlConnection() override;

    LocalSqlConnection(const LocalSqlConnection &) = delete;
    LocalSqlConnection &operator=(const LocalSqlConnection &) = delete;

    SqlResult execute(const QString &sql, const QList<SqlParam> &params = {}) override;

    // For the virtual tables: an error of the engine that must reach the
    // caller as it was raised (a record lock keeps its code).
    void setPendingError(std::exception_ptr error) { m_pending = std::move(error); }

private:
    // Prepares one statement, attaching the tables it names.
    sqlite3_stmt *prepare(const QString &text);
    [[noreturn]] void fail(const QString &context);
    void detachTables();

    hv::db::Connection &m_tables;
    sqlite3 *m_db = nullptr;
    std::unique_ptr<EngineTableModule> m_module;
    std::exception_ptr m_pending;
    QStringList m_attached; // the virtual tables of the running statement
};

} // namespace hv::sql
