#include "platform/dbengine/sql/EngineTableModule.h"

#include "platform/dbengine/Driver.h"
#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/sql/LocalSqlConnection.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>

#include <sqlite3.h>

#include <memory>
#include <vector>

namespace hv::sql {

struct EngineVirtualTable {
    sqlite3_vtab base{};
    EngineTableModule *module = nullptr;
    std::unique_ptr<hv::db::TableCursor> cursor;
    TFieldDefs fields;
    // SQLite wants a 64-bit row id that stays put while records move in a
    // keyed table; the engine's bookmarks do, so each bookmark gets a number.
    QHash<QByteArray, sqlite3_int64> ids;
    std::vector<QByteArray> bookmarks; // row id - 1 -> bookmark
    bool written = false;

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

    // The record's position now, or -1 when it is gone; `hint` is where it was.
    int positionOf(sqlite3_int64 id, int hint)
    {
        if (id < 1 || size_t(id) > bookmarks.size())
            return -1;
        const QByteArray &bookmark = bookmarks[size_t(id - 1)];
        if (hint >= 0 && hint < cursor->recordCount() && cursor->bookmark(hint) == bookmark)
            return hint;
        return cursor->positionOf(bookmark);
    }
};

namespace {

struct EngineVirtualCursor {
    sqlite3_vtab_cursor base{};
    std::vector<std::pair<sqlite3_int64, int>> rows; // row id, position when the scan began
    size_t index = 0;
    hv::db::Record current;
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
    } catch (...) {
        EngineVirtualTable scratch;
        const int rc = reportError(&scratch.base, module);
        *error = scratch.base.zErrMsg;
        return rc;
    }

    QStringList columns;
    for (const TFieldDef &field : table->fields.List())
        columns.append(quotedName(field.Name()) + u' ' + EngineTableModule::declaredType(field));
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
    // Every scan reads the whole table in its own order; SQLite filters and sorts.
    EngineVirtualTable *table = tableOf(vtab);
    double rows = 1000;
    try {
        rows = qMax(1, table->cursor->recordCount());
    } catch (...) {
    }
    info->estimatedCost = rows;
    info->estimatedRows = sqlite3_int64(rows);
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

// Moves to the first row from `index` on that still exists and reads it.
void settle(EngineVirtualTable *table, EngineVirtualCursor *cursor)
{
    while (cursor->index < cursor->rows.size()) {
        const auto &[id, hint] = cursor->rows[cursor->index];
        const int pos = table->positionOf(id, hint);
        if (pos >= 0) {
            table->cursor->readRecord(pos, cursor->current);
            return;
        }
        ++cursor->index;
    }
}

int xFilter(sqlite3_vtab_cursor *vcursor, int, const char *, int, sqlite3_value **)
{
    EngineVirtualCursor *cursor = cursorOf(vcursor);
    EngineVirtualTable *table = tableOf(vcursor->pVtab);
    try {
        // Take in what other users changed, then note every record's bookmark,
        // so that changes made during the scan neither hide nor repeat a row.
        table->cursor->refresh();
        const int count = table->cursor->recordCount();
        cursor->rows.clear();
        cursor->rows.reserve(size_t(count));
        for (int pos = 0; pos < count; ++pos)
            cursor->rows.emplace_back(table->idOf(table->cursor->bookmark(pos)), pos);
        cursor->index = 0;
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
    try {
        ++cursor->index;
        settle(table, cursor);
    } catch (...) {
        return reportError(vcursor->pVtab, table->module);
    }
    return SQLITE_OK;
}

int xEof(sqlite3_vtab_cursor *vcursor)
{
    EngineVirtualCursor *cursor = cursorOf(vcursor);
    return cursor->index >= cursor->rows.size();
}

int xColumn(sqlite3_vtab_cursor *vcursor, sqlite3_context *context, int column)
{
    EngineVirtualCursor *cursor = cursorOf(vcursor);
    EngineVirtualTable *table = tableOf(vcursor->pVtab);
    if (column < 0 || column >= cursor->current.size()) {
        sqlite3_result_null(context);
        return SQLITE_OK;
    }
    EngineTableModule::resultValue(context, cursor->current[column],
                                   table->fields.Items(column).DataType());
    return SQLITE_OK;
}

int xRowid(sqlite3_vtab_cursor *vcursor, sqlite3_int64 *rowid)
{
    EngineVirtualCursor *cursor = cursorOf(vcursor);
    *rowid = cursor->rows[cursor->index].first;
    return SQLITE_OK;
}

hv::db::Record recordOf(EngineVirtualTable *table, sqlite3_value **values)
{
    hv::db::Record record(table->fields.Count());
    for (int i = 0; i < table->fields.Count(); ++i) {
        const TFieldDef &field = table->fields.Items(i);
        record[i] = EngineTableModule::fieldValue(values[i], field.DataType(), field.Size());
    }
    return record;
}

int xUpdate(sqlite3_vtab *vtab, int argc, sqlite3_value **argv, sqlite3_int64 *rowid)
{
    EngineVirtualTable *table = tableOf(vtab);
    hv::db::TableCursor &cursor = *table->cursor;
    int locked = -1;
    try {
        if (argc == 1) {
            const int pos = table->positionOf(sqlite3_value_int64(argv[0]), -1);
            if (pos < 0)
                throw EDBEngineError(hv::db::errRecordDeletedByOther);
            locked = pos;
            cursor.lockRecord(pos);
            cursor.deleteRecord(pos);
            locked = -1;
        } else if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
            if (sqlite3_value_type(argv[1]) != SQLITE_NULL)
                throw EDatabaseError(QStringLiteral("A row id cannot be given to a new record"));
            const int pos = cursor.insertRecord(recordOf(table, argv + 2), -1);
            *rowid = table->idOf(cursor.bookmark(pos));
        } else {
            if (sqlite3_value_int64(argv[0]) != sqlite3_value_int64(argv[1]))
                throw EDatabaseError(QStringLiteral("The row id of a record cannot be changed"));
            const int pos = table->positionOf(sqlite3_value_int64(argv[0]), -1);
            if (pos < 0)
                throw EDBEngineError(hv::db::errRecordDeletedByOther);
            locked = pos;
            cursor.lockRecord(pos);
            const int moved = cursor.updateRecord(pos, recordOf(table, argv + 2));
            locked = -1;
            cursor.unlockRecord(moved);
        }
        table->written = true;
    } catch (...) {
        if (locked >= 0) {
            try {
                cursor.unlockRecord(locked);
            } catch (...) {
            }
        }
        return reportError(vtab, table->module);
    }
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
    module.xRename = xRename;
    return module;
}

const sqlite3_module engineModule = makeModule();

QString timeText(const QTime &time)
{
    return time.toString(time.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
}

[[noreturn]] void unfit(sqlite3_value *value, TFieldType type)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(value)));
    throw EDatabaseError(QStringLiteral("'%1' is not a valid value for a field of type %2")
                             .arg(text, EngineTableModule::declaredType(TFieldDef(QString(), type, 1))));
}

QDate parseDate(const QString &text)
{
    return QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
}

QTime parseTime(QString text)
{
    if (parseDate(text).isValid() && text.size() == 10)
        return QTime(0, 0); // a time stamp at midnight travels as its date alone
    const qsizetype split = text.indexOf(QRegularExpression(QStringLiteral("[ T]")));
    if (split >= 0)
        text = text.mid(split + 1);
    for (const QString &format : {QStringLiteral("HH:mm:ss.zzz"), QStringLiteral("HH:mm:ss"),
                                  QStringLiteral("HH:mm")}) {
        const QTime time = QTime::fromString(text, format);
        if (time.isValid())
            return time;
    }
    return QTime();
}

} // namespace

EngineTableModule::EngineTableModule(sqlite3 *db, hv::db::Connection &tables, LocalSqlConnection &owner)
    : m_tables(tables), m_owner(owner)
{
    sqlite3_create_module_v2(db, moduleName(), &engineModule, this, nullptr);
}

EngineTableModule::~EngineTableModule() = default;

void EngineTableModule::flushWritten()
{
    for (EngineVirtualTable *table : std::as_const(m_open)) {
        if (table->written) {
            table->cursor->flush();
            table->written = false;
        }
    }
}

QString EngineTableModule::declaredType(const TFieldDef &field)
{
    // The names carry the engine's type for the result's field definitions;
    // the words INT, TEXT, REAL and BLOB in them give SQLite's affinities.
    switch (field.DataType()) {
    case ftString: return QStringLiteral("VARCHAR(%1)").arg(field.Size());
    case ftSmallint: return QStringLiteral("SMALLINT");
    case ftInteger: return QStringLiteral("INTEGER");
    case ftWord: return QStringLiteral("WORDINT");
    case ftAutoInc: return QStringLiteral("AUTOINCINT");
    case ftBoolean: return QStringLiteral("LOGICALINT");
    case ftFloat: return QStringLiteral("FLOATREAL");
    case ftCurrency: return QStringLiteral("CURRENCYREAL");
    case ftBCD: return QStringLiteral("BCDREAL(%1,%2)").arg(field.Precision()).arg(field.Size());
    case ftDate: return QStringLiteral("DATETEXT");
    case ftTime: return QStringLiteral("TIMETEXT");
    case ftDateTime: return QStringLiteral("TIMESTAMPTEXT");
    case ftMemo: return QStringLiteral("MEMOTEXT");
    case ftFmtMemo: return QStringLiteral("FMTMEMOTEXT");
    case ftGraphic: return QStringLiteral("GRAPHICBLOB");
    case ftBytes: return QStringLiteral("BYTESBLOB(%1)").arg(field.Size());
    case ftVarBytes: return QStringLiteral("VARBYTESBLOB(%1)").arg(field.Size());
    case ftParadoxOle: return QStringLiteral("OLEBLOB");
    case ftTypedBinary: return QStringLiteral("BINARYBLOB");
    case ftDBaseOle:
    case ftBlob:
    case ftUnknown: break;
    }
    return QStringLiteral("BLOB");
}

TFieldType EngineTableModule::typeOfDeclaration(const QString &declared, int *size)
{
    static const QRegularExpression form(QStringLiteral("^([A-Z]+)(?:\\((\\d+)(?:,(\\d+))?\\))?$"));
    const QRegularExpressionMatch match = form.match(declared.toUpper());
    if (!match.hasMatch())
        return ftUnknown;
    const QString word = match.captured(1);
    if (size)
        *size = match.captured(3).isEmpty() ? match.captured(2).toInt() : match.captured(3).toInt();
    static const QHash<QString, TFieldType> types{
        {QStringLiteral("VARCHAR"), ftString},       {QStringLiteral("SMALLINT"), ftSmallint},
        {QStringLiteral("INTEGER"), ftInteger},      {QStringLiteral("WORDINT"), ftWord},
        {QStringLiteral("AUTOINCINT"), ftAutoInc},   {QStringLiteral("LOGICALINT"), ftBoolean},
        {QStringLiteral("FLOATREAL"), ftFloat},      {QStringLiteral("CURRENCYREAL"), ftCurrency},
        {QStringLiteral("BCDREAL"), ftBCD},          {QStringLiteral("DATETEXT"), ftDate},
        {QStringLiteral("TIMETEXT"), ftTime},        {QStringLiteral("TIMESTAMPTEXT"), ftDateTime},
        {QStringLiteral("MEMOTEXT"), ftMemo},        {QStringLiteral("FMTMEMOTEXT"), ftFmtMemo},
        {QStringLiteral("GRAPHICBLOB"), ftGraphic},  {QStringLiteral("BYTESBLOB"), ftBytes},
        {QStringLiteral("VARBYTESBLOB"), ftVarBytes}, {QStringLiteral("OLEBLOB"), ftParadoxOle},
        {QStringLiteral("BINARYBLOB"), ftTypedBinary}, {QStringLiteral("BLOB"), ftBlob},
    };
    return types.value(word, ftUnknown);
}

void EngineTableModule::resultValue(sqlite3_context *context, const QVariant &value, TFieldType type)
{
    if (value.isNull()) {
        sqlite3_result_null(context);
        return;
    }
    auto text = [context](const QString &s) {
        const QByteArray utf8 = s.toUtf8();
        sqlite3_result_text(context, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    };
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        sqlite3_result_int64(context, value.toLongLong());
        return;
    case ftBoolean:
        sqlite3_result_int(context, value.toBool() ? 1 : 0);
        return;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
        sqlite3_result_double(context, value.toDouble());
        return;
    case ftDate:
        text(value.toDate().toString(QStringLiteral("yyyy-MM-dd")));
        return;
    case ftTime:
        text(timeText(value.toTime()));
        return;
    case ftDateTime: {
        const QDateTime dt = value.toDateTime();
        text(dt.date().toString(QStringLiteral("yyyy-MM-dd")) + u' ' + timeText(dt.time()));
        return;
    }
    case ftString:
    case ftMemo:
    case ftFmtMemo:
        text(value.toString());
        return;
    default: {
        const QByteArray bytes = value.toByteArray();
        sqlite3_result_blob(context, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        return;
    }
    }
}

QVariant EngineTableModule::fieldValue(sqlite3_value *value, TFieldType type, int)
{
    const int kind = sqlite3_value_type(value);
    if (kind == SQLITE_NULL)
        return QVariant();
    if (kind == SQLITE_BLOB && (type == ftBlob || type == ftGraphic || type == ftBytes
                                || type == ftVarBytes || type == ftParadoxOle
                                || type == ftTypedBinary || type == ftDBaseOle))
        return QByteArray(static_cast<const char *>(sqlite3_value_blob(value)),
                          sqlite3_value_bytes(value));
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(value)),
                                           sqlite3_value_bytes(value));
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc: {
        if (kind == SQLITE_INTEGER || kind == SQLITE_FLOAT)
            return int(sqlite3_value_int64(value));
        bool ok = false;
        const int v = text.trimmed().toInt(&ok);
        if (!ok)
            unfit(value, type);
        return v;
    }
    case ftFloat:
    case ftCurrency:
    case ftBCD: {
        if (kind == SQLITE_INTEGER || kind == SQLITE_FLOAT)
            return sqlite3_value_double(value);
        bool ok = false;
        const double v = text.trimmed().toDouble(&ok);
        if (!ok)
            unfit(value, type);
        return v;
    }
    case ftBoolean: {
        if (kind == SQLITE_INTEGER || kind == SQLITE_FLOAT)
            return sqlite3_value_int64(value) != 0;
        const QString t = text.trimmed().toUpper();
        if (t == u"T" || t == u"TRUE" || t == u"1")
            return true;
        if (t == u"F" || t == u"FALSE" || t == u"0")
            return false;
        unfit(value, type);
    }
    case ftDate: {
        const QDate date = parseDate(text);
        if (!date.isValid())
            unfit(value, type);
        return date;
    }
    case ftTime: {
        const QTime time = parseTime(text);
        if (!time.isValid())
            unfit(value, type);
        return time;
    }
    case ftDateTime: {
        const QDate date = parseDate(text);
        if (!date.isValid())
            unfit(value, type);
        const QTime time = text.size() > 10 ? parseTime(text) : QTime(0, 0);
        if (!time.isValid())
            unfit(value, type);
        return QDateTime(date, time);
    }
    case ftString:
    case ftMemo:
    case ftFmtMemo:
        return text;
    default:
        return text.toUtf8();
    }
}

} // namespace hv::sql
