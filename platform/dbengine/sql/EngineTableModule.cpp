#include "platform/dbengine/sql/EngineTableModule.h"

#include "platform/dbengine/Driver.h"
#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/sql/EngineIndexPlan.h"
#include "platform/dbengine/sql/LocalSqlConnection.h"
#include "platform/dbengine/sql/SqliteValue.h"

#include <QElapsedTimer>
#include <QHash>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace hv::sql {

struct EngineVirtualTable {
    sqlite3_vtab base{};
    EngineTableModule *module = nullptr;
    std::unique_ptr<hv::db::TableCursor> cursor;
    TFieldDefs fields;
    QList<SeekableIndex> indexes;
    TextCollation *collation = nullptr; // of the text columns
    // The cursor's order: a seekable index's name (empty: the base order), unknown
    // while no scan or change has chosen one.
    std::optional<QString> order;
    bool refreshed = false;
    bool writing = false; // beginWrite() was called: the statement writes this table
    bool written = false;
    // Records this statement inserted, changed or deleted. A scan never runs while its
    // own table changes: SQLite finds every row of an UPDATE or DELETE before it changes
    // one, and an INSERT that reads its own table reads a copy of it.
    int changes = 0;
    // SQLite wants a 64-bit row id; each bookmark it has seen gets a number, so that a
    // row id names the record however other records move.
    QHash<QByteArray, sqlite3_int64> ids;
    std::vector<QByteArray> bookmarks; // row id - 1 -> bookmark
    std::vector<sqlite3_int64> pendingDeletes;
    // The keys the first steps of a seek's binary search read. Over the same records in
    // the same order every search starts with the same middle records: step k of a
    // search reads slot 2^k + (the turns taken so far), so the slots name positions as
    // long as the order (`probeOrder`), the records (`probeChanges`) and their number
    // (`probeCount`) stay.
    std::vector<std::optional<QList<SqliteValue>>> probes;
    QString probeOrder;
    int probeChanges = -1;
    int probeCount = -1;

    sqlite3_int64 idOf(const QByteArray &bookmark)
    {
        const auto it = ids.constFind(bookmark);
        if (it != ids.constEnd())
            return it.value();
        bookmarks.push_back(bookmark);
        const sqlite3_int64 id = sqlite3_int64(bookmarks.size());
        ids.insert(bookmark, id);
        return id;
    }

    // The record's position in the current order, or -1 when it is gone.
    int positionOf(sqlite3_int64 id)
    {
        if (id < 1 || size_t(id) > bookmarks.size())
            return -1;
        return cursor->positionOf(bookmarks[size_t(id - 1)]);
    }

    // The record moved (its key changed): its row id follows it.
    void moved(sqlite3_int64 id, const QByteArray &bookmark)
    {
        Q_ASSERT(id >= 1 && size_t(id) <= bookmarks.size());
        ids.remove(bookmarks[size_t(id - 1)]);
        bookmarks[size_t(id - 1)] = bookmark;
        ids.insert(bookmark, id);
    }

    // Puts the cursor in a seekable index's order (empty name: the base order).
    bool useOrder(const QString &name)
    {
        if (order && *order == name)
            return true;
        order.reset();
        if (!cursor->setOrder(name, QString()))
            return false;
        order = name;
        return true;
    }
};

namespace {

using hv::db::Record;

struct EngineVirtualCursor {
    sqlite3_vtab_cursor base{};
    // The order `pos` counts in. Scans of one table (a self-join, a subquery) share its
    // cursor: each puts it back in its own order before it reads.
    QString order;
    int pos = 0;
    int end = 0; // the scan stops here at the latest
    Record current; // the record at pos, while pos < end
    // A key range: the records of an index whose leading fields equal `equal`, within
    // the bounds on the field after them.
    const SeekableIndex *index = nullptr;
    EngineIndexPlan plan;
    QList<SqliteValue> equal;
    SqliteValue low, high;
    int changesAtStart = 0;
};

EngineVirtualTable *tableOf(sqlite3_vtab *vtab)
{
    return reinterpret_cast<EngineVirtualTable *>(vtab);
}

EngineVirtualCursor *cursorOf(sqlite3_vtab_cursor *cursor)
{
    return reinterpret_cast<EngineVirtualCursor *>(cursor);
}

QString quotedName(const QString &name)
{
    QString quoted = name;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

bool isText(TFieldType type)
{
    return type == ftString || type == ftMemo || type == ftFmtMemo;
}

// Keeps an engine error for the caller and gives SQLite its text.
int reportError(sqlite3_vtab *vtab, EngineTableModule *module)
{
    QString message;
    try {
        throw;
    } catch (const EDatabaseError &e) {
        message = e.Message();
    } catch (const std::exception &e) {
        message = QString::fromUtf8(e.what());
    }
    module->owner().setPendingError(std::current_exception());
    sqlite3_free(vtab->zErrMsg);
    vtab->zErrMsg = sqlite3_mprintf("%s", message.toUtf8().constData());
    return SQLITE_ERROR;
}

int xConnect(sqlite3 *db, void *aux, int argc, const char *const *argv, sqlite3_vtab **out,
             char **error)
{
    auto *module = static_cast<EngineTableModule *>(aux);
    if (argc < 3)
        return SQLITE_ERROR;
    auto table = std::make_unique<EngineVirtualTable>();
    table->module = module;
    try {
        hv::db::TableOpenRequest request;
        request.tableName = QString::fromUtf8(argv[2]);
        table->cursor = module->tables().openTable(request);
        table->fields = table->cursor->fieldDefs();
        const hv::db::TableCursor::TextOrder textOrder = table->cursor->textOrder();
        table->collation = &module->collation(textOrder);
        table->indexes = SeekableIndex::of(table->cursor->indexDefs(), table->fields, textOrder);
    } catch (...) {
        EngineVirtualTable scratch;
        const int rc = reportError(&scratch.base, module);
        *error = scratch.base.zErrMsg;
        return rc;
    }

    QStringList columns;
    for (const TFieldDef &field : table->fields.List()) {
        QString column = quotedName(field.Name()) + u' ' + SqliteValue::declaredType(field);
        if (isText(field.DataType()))
            column += QStringLiteral(" COLLATE ") + QString::fromLatin1(table->collation->name());
        columns.append(column);
    }
    const QByteArray declaration = QStringLiteral("CREATE TABLE x(%1)").arg(columns.join(u',')).toUtf8();
    const int rc = sqlite3_declare_vtab(db, declaration.constData());
    if (rc != SQLITE_OK) {
        *error = sqlite3_mprintf("%s", sqlite3_errmsg(db));
        return rc;
    }
    module->registerTable(table.get());
    *out = &table.release()->base;
    return SQLITE_OK;
}

int xDisconnect(sqlite3_vtab *vtab)
{
    EngineVirtualTable *table = tableOf(vtab);
    table->module->unregisterTable(table);
    if (table->written) {
        try {
            table->cursor->flush();
        } catch (...) {
        }
    }
    delete table;
    return SQLITE_OK;
}

int xBestIndex(sqlite3_vtab *vtab, sqlite3_index_info *info)
{
    EngineVirtualTable *table = tableOf(vtab);
    int records = 1000;
    try {
        records = table->cursor->recordCount();
    } catch (...) {
    }
    EngineIndexPlan::choose(info, table->indexes, table->fields, table->collation->name(), records);
    return SQLITE_OK;
}

int xOpen(sqlite3_vtab *, sqlite3_vtab_cursor **out)
{
    *out = &(new EngineVirtualCursor)->base;
    return SQLITE_OK;
}

int xClose(sqlite3_vtab_cursor *cursor)
{
    delete cursorOf(cursor);
    return SQLITE_OK;
}

// The values of an index's fields in a record, as SQLite holds them.
QList<SqliteValue> keyOf(EngineVirtualTable *table, const SeekableIndex &index, const Record &record)
{
    QList<SqliteValue> key;
    key.reserve(index.fields.size());
    for (const int field : index.fields)
        key.append(SqliteValue::ofField(record.value(field), table->fields.Items(field).DataType()));
    return key;
}

// The key of the record at a position of the index's order; `slot` names the step of
// the binary search that reads it (0: a step too deep to keep).
QList<SqliteValue> probeKey(EngineVirtualTable *table, const SeekableIndex &index, int pos, size_t slot)
{
    if (slot < table->probes.size() && table->probes[slot])
        return *table->probes[slot];
    Record record;
    table->cursor->readRecord(pos, record);
    QList<SqliteValue> key = keyOf(table, index, record);
    if (slot > 0 && slot < table->probes.size())
        table->probes[slot] = key;
    return key;
}

// One field of a key against a value SQLite gave, as SQLite would compare them.
int compareKeyField(EngineVirtualTable *table, const EngineVirtualCursor *cursor,
                    const QList<SqliteValue> &key, int i, const SqliteValue &value)
{
    const TFieldType type = table->fields.Items(cursor->index->fields[i]).DataType();
    return SqliteValue::compare(key[i], value, isText(type) ? table->collation : nullptr);
}

// The equal fields of a key range against a key: <0 when the key comes before.
int compareEqual(EngineVirtualTable *table, const EngineVirtualCursor *cursor, const QList<SqliteValue> &key)
{
    for (int i = 0; i < cursor->equal.size(); ++i) {
        const int c = compareKeyField(table, cursor, key, i, cursor->equal[i]);
        if (c != 0)
            return c;
    }
    return 0;
}

bool beforeRange(EngineVirtualTable *table, const EngineVirtualCursor *cursor, const QList<SqliteValue> &key)
{
    const int c = compareEqual(table, cursor, key);
    if (c != 0 || cursor->plan.low == EngineIndexPlan::NoBound)
        return c < 0;
    const int b = compareKeyField(table, cursor, key, cursor->plan.equalFields, cursor->low);
    return cursor->plan.low == EngineIndexPlan::Inclusive ? b < 0 : b <= 0;
}

bool afterRange(EngineVirtualTable *table, const EngineVirtualCursor *cursor, const QList<SqliteValue> &key)
{
    const int c = compareEqual(table, cursor, key);
    if (c != 0 || cursor->plan.high == EngineIndexPlan::NoBound)
        return c > 0;
    const int b = compareKeyField(table, cursor, key, cursor->plan.equalFields, cursor->high);
    return cursor->plan.high == EngineIndexPlan::Inclusive ? b > 0 : b >= 0;
}

// Puts the table's cursor back in the order the scan counts in.
void follow(EngineVirtualTable *table, EngineVirtualCursor *cursor)
{
    if (!table->useOrder(cursor->order))
        throw EDatabaseError(QStringLiteral("The order of a scan cannot be restored"));
}

// Reads the record at the scan's position, ending the scan past its range.
void settle(EngineVirtualTable *table, EngineVirtualCursor *cursor)
{
    if (cursor->pos >= cursor->end)
        return;
    follow(table, cursor);
    table->cursor->readRecord(cursor->pos, cursor->current);
    if (cursor->index && afterRange(table, cursor, keyOf(table, *cursor->index, cursor->current)))
        cursor->end = cursor->pos;
}

// Sets up a key range scan; false when the values or the cursor do not allow one.
bool startRange(EngineVirtualTable *table, EngineVirtualCursor *cursor, int argc, sqlite3_value **argv)
{
    const EngineIndexPlan plan = cursor->plan;
    if (plan.scansAll() || plan.index >= table->indexes.size() || argc != plan.argumentCount())
        return false;
    const SeekableIndex &index = table->indexes[plan.index];
    if (plan.equalFields > index.fields.size()
        || (plan.equalFields == index.fields.size() && (plan.low || plan.high)))
        return false;
    QList<SqliteValue> values;
    for (int i = 0; i < argc; ++i)
        values.append(SqliteValue::of(argv[i]));
    for (int i = 0; i < argc; ++i) {
        const int field = index.fields[std::min(i, plan.equalFields)];
        if (values[i].isNull()) {
            // Nothing equals NULL nor lies beyond it.
            cursor->pos = cursor->end = 0;
            return true;
        }
        // A value of another kind would be converted by the column's affinity first.
        if (!values[i].comparesWith(table->fields.Items(field).DataType()))
            return false;
    }
    if (!table->useOrder(index.name))
        return false;
    const QList<int> order = table->cursor->orderFields();
    if (order.size() < index.fields.size() || order.mid(0, index.fields.size()) != index.fields) {
        table->order.reset();
        return false;
    }
    const int count = table->cursor->recordCount();
    if (table->probeOrder != index.name || table->probeChanges != table->changes || table->probeCount != count) {
        table->probes.assign(size_t(1) << 12, std::nullopt); // the first twelve steps
        table->probeOrder = index.name;
        table->probeChanges = table->changes;
        table->probeCount = count;
    }

    cursor->index = &index;
    cursor->order = index.name;
    cursor->equal = values.mid(0, plan.equalFields);
    int next = plan.equalFields;
    if (plan.low != EngineIndexPlan::NoBound)
        cursor->low = values[next++];
    if (plan.high != EngineIndexPlan::NoBound)
        cursor->high = values[next++];

    // The first record not before the range.
    int first = 0, last = count;
    size_t slot = 1;
    while (first < last) {
        const int middle = first + (last - first) / 2;
        const bool before = beforeRange(table, cursor, probeKey(table, index, middle, slot));
        if (before)
            first = middle + 1;
        else
            last = middle;
        const size_t next = 2 * slot + (before ? 1 : 0);
        slot = slot != 0 && next < table->probes.size() ? next : 0;
    }
    cursor->pos = first;
    cursor->end = count;
    return true;
}

int xFilter(sqlite3_vtab_cursor *vcursor, int idxNum, const char *, int argc, sqlite3_value **argv)
{
    EngineVirtualCursor *cursor = cursorOf(vcursor);
    EngineVirtualTable *table = tableOf(vcursor->pVtab);
    try {
        // A table the statement writes was brought up to date by beginWrite(); another
        // takes in what other users changed once, so that the statement sees one state.
        if (!table->writing && !table->refreshed) {
            table->cursor->refresh();
            table->refreshed = true;
        }
        cursor->changesAtStart = table->changes;
        cursor->index = nullptr;
        cursor->plan = EngineIndexPlan::fromNumber(idxNum);
        if (!startRange(table, cursor, argc, argv)) {
            // The whole table, in whatever order the cursor is in.
            if (!table->order)
                table->useOrder(QString());
            cursor->index = nullptr;
            cursor->order = table->order.value_or(QString());
            cursor->pos = 0;
            cursor->end = table->cursor->recordCount();
        }
        settle(table, cursor);
    } catch (...) {
        return reportError(vcursor->pVtab, table->module);
    }
    return SQLITE_OK;
}

int xNext(sqlite3_vtab_cursor *vcursor)
{
    EngineVirtualCursor *cursor = cursorOf(vcursor);
    EngineVirtualTable *table = tableOf(vcursor->pVtab);
    Q_ASSERT(cursor->changesAtStart == table->changes);
    try {
        ++cursor->pos;
        settle(table, cursor);
    } catch (...) {
        return reportError(vcursor->pVtab, table->module);
    }
    return SQLITE_OK;
}

int xEof(sqlite3_vtab_cursor *vcursor)
{
    EngineVirtualCursor *cursor = cursorOf(vcursor);
    return cursor->pos >= cursor->end;
}

int xColumn(sqlite3_vtab_cursor *vcursor, sqlite3_context *context, int column)
{
    EngineVirtualCursor *cursor = cursorOf(vcursor);
    EngineVirtualTable *table = tableOf(vcursor->pVtab);
    if (column < 0 || column >= cursor->current.size()) {
        sqlite3_result_null(context);
        return SQLITE_OK;
    }
    SqliteValue::ofField(cursor->current[column], table->fields.Items(column).DataType()).setResult(context);
    return SQLITE_OK;
}

int xRowid(sqlite3_vtab_cursor *vcursor, sqlite3_int64 *rowid)
{
    EngineVirtualCursor *cursor = cursorOf(vcursor);
    EngineVirtualTable *table = tableOf(vcursor->pVtab);
    try {
        follow(table, cursor);
        *rowid = table->idOf(table->cursor->bookmark(cursor->pos));
    } catch (...) {
        return reportError(vcursor->pVtab, table->module);
    }
    return SQLITE_OK;
}

Record recordOf(EngineVirtualTable *table, sqlite3_value **values)
{
    Record record(table->fields.Count());
    for (int i = 0; i < table->fields.Count(); ++i) {
        const TFieldDef &field = table->fields.Items(i);
        record[i] = SqliteValue::fieldValue(values[i], field.DataType());
    }
    return record;
}

// A statement of another program lets go of its record locks just after its commit,
// which is when this statement gets the table: a record lock is waited for this long
// before the record counts as locked by another user.
constexpr int recordLockWaitMs = 250;

// The position of the record a row id names, locked for this statement.
int lockedPosition(EngineVirtualTable *table, sqlite3_int64 id)
{
    // Changes go through the base order: a change never makes the cursor rebuild the
    // order of another index.
    table->useOrder(QString());
    const int pos = table->positionOf(id);
    if (pos < 0)
        throw EDBEngineError(hv::db::errRecordDeletedByOther);
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        try {
            table->cursor->lockRecord(pos);
            return pos;
        } catch (const EDBEngineError &e) {
            if (e.ErrorCode() != hv::db::errRecordLocked || waited.elapsed() >= recordLockWaitMs)
                throw;
        }
        QThread::msleep(2);
    }
}

int xUpdate(sqlite3_vtab *vtab, int argc, sqlite3_value **argv, sqlite3_int64 *rowid)
{
    EngineVirtualTable *table = tableOf(vtab);
    hv::db::TableCursor &cursor = *table->cursor;
    try {
        if (argc == 1) {
            const sqlite3_int64 id = sqlite3_value_int64(argv[0]);
            lockedPosition(table, id);
            table->pendingDeletes.push_back(id);
        } else if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
            if (sqlite3_value_type(argv[1]) != SQLITE_NULL)
                throw EDatabaseError(QStringLiteral("A row id cannot be given to a new record"));
            const int pos = cursor.insertRecord(recordOf(table, argv + 2), -1);
            ++table->changes;
            *rowid = table->idOf(cursor.bookmark(pos));
        } else {
            const sqlite3_int64 id = sqlite3_value_int64(argv[0]);
            if (id != sqlite3_value_int64(argv[1]))
                throw EDatabaseError(QStringLiteral("The row id of a record cannot be changed"));
            const int pos = lockedPosition(table, id);
            const int moved = cursor.updateRecord(pos, recordOf(table, argv + 2));
            ++table->changes;
            table->moved(id, cursor.bookmark(moved));
        }
        table->written = true;
    } catch (...) {
        return reportError(vtab, table->module);
    }
    return SQLITE_OK;
}

int xBegin(sqlite3_vtab *vtab)
{
    EngineVirtualTable *table = tableOf(vtab);
    try {
        table->cursor->beginWrite();
        table->writing = true;
    } catch (...) {
        return reportError(vtab, table->module);
    }
    return SQLITE_OK;
}

// Before SQLite commits the statement: the deletes it asked for, from the last
// position to the first.
int xSync(sqlite3_vtab *vtab)
{
    EngineVirtualTable *table = tableOf(vtab);
    if (table->pendingDeletes.empty())
        return SQLITE_OK;
    try {
        table->useOrder(QString());
        std::vector<int> positions;
        positions.reserve(table->pendingDeletes.size());
        for (const sqlite3_int64 id : table->pendingDeletes) {
            const int pos = table->positionOf(id);
            if (pos < 0)
                throw EDBEngineError(hv::db::errRecordDeletedByOther);
            positions.push_back(pos);
        }
        std::sort(positions.begin(), positions.end(), std::greater<int>());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        for (const int pos : positions) {
            table->cursor->deleteRecord(pos);
            ++table->changes;
        }
        table->pendingDeletes.clear();
    } catch (...) {
        return reportError(vtab, table->module);
    }
    return SQLITE_OK;
}

int xCommit(sqlite3_vtab *vtab)
{
    tableOf(vtab)->writing = false;
    return SQLITE_OK;
}

int xRollback(sqlite3_vtab *vtab)
{
    EngineVirtualTable *table = tableOf(vtab);
    table->pendingDeletes.clear();
    table->writing = false;
    return SQLITE_OK;
}

int xRename(sqlite3_vtab *vtab, const char *)
{
    sqlite3_free(vtab->zErrMsg);
    vtab->zErrMsg = sqlite3_mprintf("tables cannot be renamed through SQL");
    return SQLITE_ERROR;
}

sqlite3_module makeModule()
{
    sqlite3_module module{};
    module.iVersion = 1;
    module.xCreate = xConnect;
    module.xConnect = xConnect;
    module.xBestIndex = xBestIndex;
    module.xDisconnect = xDisconnect;
    module.xDestroy = xDisconnect;
    module.xOpen = xOpen;
    module.xClose = xClose;
    module.xFilter = xFilter;
    module.xNext = xNext;
    module.xEof = xEof;
    module.xColumn = xColumn;
    module.xRowid = xRowid;
    module.xUpdate = xUpdate;
    module.xBegin = xBegin;
    module.xSync = xSync;
    module.xCommit = xCommit;
    module.xRollback = xRollback;
    module.xRename = xRename;
    return module;
}

const sqlite3_module engineModule = makeModule();

} // namespace

EngineTableModule::EngineTableModule(sqlite3 *db, hv::db::Connection &tables, LocalSqlConnection &owner)
    : m_tables(tables), m_owner(owner)
{
    sqlite3_create_module_v2(db, moduleName(), &engineModule, this, nullptr);
    m_cp950.install(db);
    m_utf16.install(db);
}

EngineTableModule::~EngineTableModule() = default;

TextCollation &EngineTableModule::collation(hv::db::TableCursor::TextOrder order)
{
    return order == hv::db::TableCursor::TextOrder::Unicode ? m_utf16 : m_cp950;
}

void EngineTableModule::flushWritten()
{
    for (EngineVirtualTable *table : std::as_const(m_open)) {
        if (table->written) {
            table->cursor->flush();
            table->written = false;
        }
    }
}

} // namespace hv::sql
