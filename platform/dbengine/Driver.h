#pragma once
// Driver interface of the database engine.
//
// For driver writers: what to implement
// =====================================
// The public classes (TSession, TDatabase, TTable, TQuery, TField ...) never touch files
// or servers; every TDatabase holds one hv::db::Connection made by the Driver registered
// under its driver name ("STANDARD" for Paradox folders, "MSSQL", "ODBC", "SQLITE",
// "MEMORY"). A driver implements:
//
//  1. Driver: name() and connect(ConnectParams). ConnectParams holds the alias's and the
//     database's parameter lines as a case-insensitive map (PATH, DEFAULT DRIVER,
//     SERVER NAME, DATABASE NAME, USER NAME, PASSWORD, LANGDRIVER ...) and the session's
//     context (private folder, net file folder, password list and password callback).
//     Registration: the registry registers the built-in drivers on first use. The
//     Paradox folder provides paradox/StandardDriver.h declaring
//       namespace hv::db::paradox { void registerDriver(hv::db::DriverRegistry &); }
//     and the SQL folder sql/SqlDrivers.h declaring
//       namespace hv::db::sql { void registerDrivers(hv::db::DriverRegistry &); }
//     (the registry's built-in list, BuiltinDrivers.cpp, calls them; register into the
//     registry passed in, do not call DriverRegistry::instance() from there). The SQL
//     part also calls setLocalSqlProvider on that registry. A driver folder is a target
//     of its own that links only the driver interface (halvern_dbdriver).
//
//  2. Connection (one per open TDatabase): isSqlBased(), directory(), transactions, and
//     - for table drivers: openTable(TableOpenRequest) -> TableCursor, createTable,
//       emptyTable, deleteTable, tableExists, tableNames, addIndex, deleteIndex;
//       the Paradox restructures (master/auxiliary passwords, field default) and
//       auxiliaryPasswords are optional (the defaults raise errNotSupported);
//     - for query drivers: prepare(sql) -> Statement. Local SQL over a file-table
//       connection goes through the provider set with
//       DriverRegistry::setLocalSqlProvider (the SQL part sets it).
//
//  3. TableCursor (one per open TTable): the table seen in one order.
//     - fieldDefs(), indexDefs(), setOrder(index name or field list) -> false when no
//       index fits (the dataset then raises "No index for fields ..."),
//     - recordCount(), readRecord(pos, Record&) with pos 0-based in the current order;
//       readValue(pos, field, QVariant&) for one field, optional (it speeds up filters),
//     - insertRecord / updateRecord return the record's new position in the current
//       order; deleteRecord(pos),
//     - bookmark(pos) / positionOf(bookmark): a bookmark names the record itself and
//       survives edits, inserts and deletes of other records, by this user or others
//       (local SQL resolves its row ids through bookmarks); positionOf gives -1 when the
//       record is gone,
//     - lockRecord / unlockRecord: another user's lock raises EDBEngineError
//       errRecordLocked (10241),
//     - updateRecord and deleteRecord reach the record the caller was shown at that
//       position even when other users moved it since; they hold the record's lock
//       while they change it (taking it when the caller has not: another user's lock
//       raises errRecordLocked), and raise errKeyOrRecordDeleted (8708) when another user
//       deleted the record, errRecordChanged (10259) when another user changed it,
//     - refresh(): take in changes of other users (returns true when anything changed;
//       the dataset then re-finds its record by bookmark), flush(): buffers to disk,
//     - seek / keyRange / locate have correct (linear) defaults built on readRecord;
//       override them with index searches for speed,
//     - hasRecord / countIsKnown only for cursors that stream their rows.
//     Errors: throw EDBEngineError with the engine code (see EngineError.h).
//
//  4. Statement (one per prepared TQuery): the SQL text as the user wrote it with :name
//     parameters (paramNames() lists them in order of appearance, a name repeats when it
//     is used twice); bind values by name (never paste them into SQL text), execute(),
//     then fieldDefs()/fetch() for a result set and rowsAffected().
//
// Values: a Record holds one QVariant per field, in field order. A null value is an
// invalid or null QVariant. Types by field type: ftString/ftMemo/ftFmtMemo -> QString;
// ftSmallint/ftInteger/ftWord/ftAutoInc -> int; ftFloat/ftCurrency/ftBCD -> double;
// ftBoolean -> bool; ftDate -> QDate; ftTime -> QTime; ftDateTime -> QDateTime;
// ftBytes/ftVarBytes/ftBlob/ftGraphic/ftParadoxOle/ftTypedBinary -> QByteArray.
// Text conversion to and from code page 950 is the driver's business.

#include "platform/dbengine/DbTypes.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>

namespace hv::db {

using Record = QVector<QVariant>;

// Parameter lines as a map with upper-cased names; keeps the lines for drivers that
// pass them on.
class ParamList {
public:
    ParamList() = default;
    explicit ParamList(const QStringList &lines) { add(lines); }
    // "NAME=value" lines; a later line of the same name replaces the earlier value.
    void add(const QStringList &lines);
    void set(const QString &name, const QString &value);
    QString value(const QString &name, const QString &fallback = {}) const;
    bool contains(const QString &name) const;
    QStringList lines() const;

private:
    QStringList m_names;             // as written, in order
    QMap<QString, QString> m_values; // upper-cased name -> value
};

// What a session gives the drivers of its databases.
struct SessionContext {
    QString sessionName;
    QString privateDir;
    QString netFileDir;
    // The session's passwords in order; called anew each time so that a driver sees
    // passwords added by the password event.
    std::function<QStringList()> passwords;
    // Called when no password of the list opens a table: runs the session's password
    // event; true when the caller should try again with passwords().
    std::function<bool()> passwordNeeded;
};

struct ConnectParams {
    QString databaseName; // the TDatabase's name (alias name or a folder path)
    QString driverName;   // upper-cased
    ParamList params;     // alias parameters, then the database's own
    SessionContext session;
};

struct TableOpenRequest {
    QString tableName;   // as the TTable holds it: may carry a folder and an extension
    // A bulk job (an import, a work copy) opens its table exclusively and puts its posts
    // in a connection transaction: they are then written and synced once, at commit.
    bool exclusive = false;
    bool readOnly = false;
    TTableType tableType = ttDefault;
};

// A table opened by one dataset. Positions are 0-based in the current order.
class TableCursor {
public:
    virtual ~TableCursor();

    virtual TFieldDefs fieldDefs() const = 0;
    virtual TIndexDefs indexDefs() const = 0;
    // Order by an index named `indexName`, or by an index whose leading fields are
    // `fields` (";"-separated) when indexName is empty; both empty: the primary index
    // or natural order. False when no such index exists.
    virtual bool setOrder(const QString &indexName, const QString &fields) = 0;
    // Field indexes (0-based) of the current order's key, empty for natural order.
    virtual QList<int> orderFields() const = 0;

    virtual int recordCount() = 0;
    virtual void readRecord(int pos, Record &out) = 0;
    // One field of the record at `pos` (0-based field index), as readRecord gives it,
    // without decoding the others: a filter handler looks at a field or two of every
    // record. False when the cursor reads whole records only (the caller then uses
    // readRecord); the default.
    virtual bool readValue(int pos, int field, QVariant &out)
    {
        Q_UNUSED(pos);
        Q_UNUSED(field);
        Q_UNUSED(out);
        return false;
    }
    // `beforePos` is where the user inserted (-1: append); keyed orders ignore it.
    virtual int insertRecord(const Record &values, int beforePos) = 0;
    virtual int updateRecord(int pos, const Record &values) = 0;
    virtual void deleteRecord(int pos) = 0;

    virtual QByteArray bookmark(int pos) = 0;
    virtual int positionOf(const QByteArray &bookmark) = 0;

    virtual void lockRecord(int pos) = 0;
    virtual void unlockRecord(int pos) = 0;

    virtual bool refresh() = 0;
    virtual void flush() = 0;

    // Inside a connection transaction: makes what the cursor reads from here on current
    // and keeps it so until the transaction ends. The Paradox driver takes the table's
    // commit lock (other programs' posts wait) and takes in their changes first. A
    // statement that reads and then writes the same table (UPDATE ... SET N = N + 1) calls
    // it before its first read, so that it computes from the records as they are. The
    // default does nothing.
    virtual void beginWrite() {}

    // First position whose leading `keyCount` order fields equal `key` (partial: string
    // prefix on the last one); nearest: first position not below the key. -1: none.
    virtual int seek(const Record &key, int keyCount, bool partial, bool nearest);
    // [first, last) of the records whose leading order fields equal `key` (the range of
    // a detail table for its master record); compares with `compareKey`.
    virtual std::pair<int, int> keyRange(const Record &low, const Record &high, int keyCount);
    // First position in [from, to) whose fields equal the values; -1 when none.
    virtual int locate(const QList<int> &fields, const Record &values, TLocateOptions options,
                       int from, int to);
    // Compares the first `keyCount` order fields of `values` with `key`: <0, 0, >0, in
    // the order the cursor keeps. The default compares values as compareValues does.
    virtual int compareKey(const Record &values, const Record &key, int keyCount, bool partial);

    // For cursors that read their rows as they go (a query's result): whether a record
    // stands at `pos`, reading no further than that; and whether recordCount() knows the
    // count without reading on. Table cursors know their count and keep the defaults.
    virtual bool hasRecord(int pos) { return pos >= 0 && pos < recordCount(); }
    virtual bool countIsKnown() { return true; }

    // How the table's primary index orders text: by the bytes of the text in code page
    // 950, as a Paradox table with the "ascii" sort order keeps its keys (the default), or
    // by Unicode code units, as compareValues does. Local SQL compares the table's text
    // columns the same way, so that ORDER BY agrees with the key order and a key can be
    // sought by binary search.
    enum class TextOrder { Cp950Bytes, Unicode };
    virtual TextOrder textOrder() const { return TextOrder::Cp950Bytes; }
};

// A prepared SQL statement.
class Statement {
public:
    virtual ~Statement();
    virtual QStringList paramNames() const = 0;
    virtual void bind(const QString &name, const QVariant &value, TFieldType type) = 0;
    virtual void execute() = 0;
    // After execute: whether rows can be fetched, their fields, the rows, affected rows.
    virtual bool hasResultSet() const = 0;
    virtual TFieldDefs fieldDefs() const = 0;
    virtual bool fetch(Record &row) = 0;
    virtual qint64 rowsAffected() const = 0;
};

// The table utility (file-table drivers): a problem found in a table's files, with the
// engine's error code and where it is, so that tools can list them without knowing the
// file format.
struct TableProblem {
    int code = 0;       // 8961 header, 8962 data block, 8963 BLOb file, 12034 index,
                        // 10038 another file of the table (.VAL ...)
    QString file;       // the file's name (EMPLOYEE.DB, EMPLOYEE.PX ...)
    int block = 0;      // block number in that file; 0 for its header or the file whole
    qint64 offset = -1; // byte offset in the file; -1 when the problem is not one place
    QString message;
};

// Where a long verify or rebuild is: its phase ("header", "blocks", "index", "BLObs",
// "companion files", "writing"), and how far within it.
struct TableProgress {
    QString phase;
    qint64 done = 0;
    qint64 total = 0;
};
using TableProgressCallback = std::function<void(const TableProgress &)>;

struct TableCheck {
    qint64 recordsClaimed = 0; // what the header says
    qint64 recordsFound = 0;   // readable records
    qint64 recordsWritten = 0; // rebuild: records in the new table
    int blocksRead = 0;
    QList<TableProblem> problems;
    bool isSound() const { return problems.isEmpty(); }
};

// What SetTablePasswords and the table rescue write into a Paradox table.
struct AuxPassword {
    QString password;
    int tableRights = 0;
    int familyRights = 0;
    QByteArray fieldRights; // one byte per field slot
};

class Connection {
public:
    virtual ~Connection();

    virtual bool isSqlBased() const = 0;
    // The folder of a file-table database; empty for servers.
    virtual QString directory() const { return {}; }

    virtual void startTransaction(TTransIsolation isolation);
    virtual void commit();
    virtual void rollback();

    virtual std::unique_ptr<TableCursor> openTable(const TableOpenRequest &request);
    virtual void createTable(const QString &tableName, const TFieldDefs &fields,
                             const TIndexDefs &indexes, TTableType type);
    virtual void emptyTable(const QString &tableName);
    virtual void deleteTable(const QString &tableName);
    virtual bool tableExists(const QString &tableName);
    // `pattern` is a wildcard such as "*.DB"; names as they would open the table.
    virtual QStringList tableNames(const QString &pattern);
    virtual void addIndex(const QString &tableName, const TIndexDef &index);
    virtual void deleteIndex(const QString &tableName, const QString &indexName);

    // Paradox restructures. The table must not be open elsewhere.
    virtual void setTablePasswords(const QString &tableName, const QString &masterPassword,
                                   const QList<AuxPassword> &aux);
    virtual QList<AuxPassword> auxiliaryPasswords(const QString &tableName);
    virtual void setFieldDefault(const QString &tableName, const QString &fieldName,
                                 const QVariant &value);

    // SQL. The default hands file-table connections to the local SQL provider.
    virtual std::unique_ptr<Statement> prepare(const QString &sql);

    // True between startTransaction() and the commit() or rollback() that ends it, for
    // drivers that keep transactions; local SQL then leaves the transaction to its owner.
    virtual bool inTransaction() const { return false; }

    // Table utility. verify reads every block of the table on its own (a damaged block
    // never stops it) and lists every problem; the table is not changed. rebuild writes
    // the readable records into a new table `newTableName` of the same structure (keys,
    // passwords, validity checks, indexes) and reports what it could not carry over.
    // Both need the table free of exclusive opens; the defaults raise errNotSupported.
    virtual TableCheck verify(const QString &tableName, const TableProgressCallback &progress = {});
    virtual TableCheck rebuild(const QString &tableName, const QString &newTableName,
                               const TableProgressCallback &progress = {});
};

class Driver {
public:
    virtual ~Driver();
    virtual QString name() const = 0;
    virtual std::unique_ptr<Connection> connect(const ConnectParams &params) = 0;
};

// Compare two values of one field type: <0, 0, >0. Nulls sort first. Strings compare
// case-sensitively unless caseInsensitive.
int compareValues(const QVariant &a, const QVariant &b, bool caseInsensitive = false);
// Locate's match of one value: partial = string prefix.
bool matchValue(const QVariant &fieldValue, const QVariant &wanted, TLocateOptions options);

} // namespace hv::db
