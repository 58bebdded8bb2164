#pragma once
// A STANDARD database: the folder named by the PATH parameter (or by the database name
// when that is a folder). Tables are TABLE.DB files in it; a table name may also carry
// its own folder.
//
// New tables get blocks of BLOCK SIZE bytes (a parameter of the alias or database:
// 1024 to 32768, a multiple of 1024) or, without it, blocks of at least 4 KB large
// enough that the format's 65,535 blocks hold a million records.
//
// Transactions: between startTransaction() and commit() the posts of every table opened
// through this connection are kept in memory, each table holding its commit lock, and
// written together at commit(), each table with two syncs; rollback() drops them.
// Outside a transaction every post is written and synced before it returns. A bulk job
// on a table opened exclusively (imports, the rescue's work copies) thus defers its
// syncs to the commit of a transaction it opens.

#include "platform/dbengine/Driver.h"
#include "platform/dbengine/paradox/TableFile.h"

#include <QList>
#include <memory>

namespace hv::paradox {

class ParadoxCursor;

class StandardConnection : public hv::db::Connection
{
public:
    explicit StandardConnection(const hv::db::ConnectParams &params);
    ~StandardConnection() override;

    bool isSqlBased() const override { return false; }
    QString directory() const override { return m_directory; }

    void startTransaction(TTransIsolation isolation) override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override { return m_inTransaction; }

    std::unique_ptr<hv::db::TableCursor> openTable(const hv::db::TableOpenRequest &request) override;
    void createTable(const QString &tableName, const TFieldDefs &fields, const TIndexDefs &indexes,
                     TTableType type) override;
    void emptyTable(const QString &tableName) override;
    void deleteTable(const QString &tableName) override;
    bool tableExists(const QString &tableName) override;
    QStringList tableNames(const QString &pattern) override;
    void addIndex(const QString &tableName, const TIndexDef &index) override;
    void deleteIndex(const QString &tableName, const QString &indexName) override;
    void setTablePasswords(const QString &tableName, const QString &masterPassword,
                           const QList<hv::db::AuxPassword> &aux) override;
    QList<hv::db::AuxPassword> auxiliaryPasswords(const QString &tableName) override;
    void setFieldDefault(const QString &tableName, const QString &fieldName,
                         const QVariant &value) override;
    hv::db::TableCheck verify(const QString &tableName, const hv::db::TableProgressCallback &progress) override;
    hv::db::TableCheck rebuild(const QString &tableName, const QString &newTableName,
                               const hv::db::TableProgressCallback &progress) override;

    // The .DB path of a table name.
    QString tablePath(const QString &tableName) const;
    // Opens a table file with the session's passwords, asking the session's password
    // event when none fits.
    void openFile(TableFile &file, const QString &path, TableFile::OpenMode mode);
    const hv::db::SessionContext &session() const { return m_session; }

    void attach(ParadoxCursor *cursor) { m_cursors.append(cursor); }
    void detach(ParadoxCursor *cursor) { m_cursors.removeAll(cursor); }

private:
    // Rewrites a table with a changed description, keeping its records.
    void restructure(const QString &path, const std::function<void(TableDescription &)> &change);
    QList<QByteArray> passwords() const;
    // Runs `f` with the session's passwords, asking the session's password event when
    // none fits.
    template<typename F> auto withPasswords(F f) -> decltype(f(QList<QByteArray>()));

    QString m_directory;
    hv::db::SessionContext m_session;
    int m_blockSize = 0; // the BLOCK SIZE parameter; 0: chosen by the table's record size
    bool m_inTransaction = false;
    QList<ParadoxCursor *> m_cursors;
};

// Field types between the engine and the format.
FieldDef toFieldDef(const TFieldDef &def);
TFieldDef fromFieldDef(const FieldDef &field, int fieldNo);

// Runs `f`, turning format errors into the engine's errors.
template<typename F>
auto translateErrors(F &&f) -> decltype(f());

} // namespace hv::paradox

#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/paradox/ParadoxError.h"

template<typename F>
auto hv::paradox::translateErrors(F &&f) -> decltype(f())
{
    try {
        return f();
    } catch (const hv::paradox::ParadoxError &e) {
        throw EDBEngineError(e.code(), e.message());
    }
}
