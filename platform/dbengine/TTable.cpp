/*
 * Implements the table dataset: a cursor on one named table, ordered by an index and optionally
 * limited to a key range. The cursor comes from TableConnection, which the database supplies here
 * and subclasses may replace. IndexName or IndexFieldNames sets the order; a master dataset
 * (through TMasterDataLink) or SetRange sets the range, and FindKey and FindNearest seek within
 * both. Creating, emptying and deleting tables and indexes goes straight to the connection.
 */
#include "platform/dbengine/TTable.h"

#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/TDataLink.h"
#include "platform/dbengine/TDataSource.h"
#include "platform/dbengine/TDatabase.h"
#include "platform/dbengine/TField.h"

using hv::db::Record;

// Follows the master dataset: every move or change of a master key field re-reads the
// detail range.
class TMasterDataLink : public TDataLink {
public:
    explicit TMasterDataLink(TTable *table) : m_table(table) {}
    QStringList fields;

protected:
    void ActiveChanged() override { m_table->MasterChanged(); }
    // A null field means the master moved or changed as a whole; a named field counts only when it
    // is one of the master fields.
    void RecordChanged(TField *field) override
    {
        if (!field) {
            m_table->MasterChanged();
            return;
        }
        for (const QString &name : std::as_const(fields)) {
            if (name.compare(field->FieldName(), Qt::CaseInsensitive) == 0) {
                m_table->MasterChanged();
                return;
            }
        }
    }
    void CheckBrowseMode() override
    {
        if (m_table->Active())
            m_table->CheckBrowseMode();
    }

private:
    TTable *m_table;
};

// Guards the properties and operations that need the table closed.
static void checkClosed(const TDataSet *ds)
{
    if (ds->Active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
}

// The link is owned by the table and deleted in the destructor.
TTable::TTable(QObject *owner) : TDBDataSet(owner), m_masterLink(new TMasterDataLink(this)) {}

TTable::~TTable()
{
    try {
        Close();
    } catch (...) {
    }
    delete m_masterLink;
}

void TTable::SetTableName(const QString &v)
{
    checkClosed(this);
    m_tableName = v;
}

void TTable::SetExclusive(bool v)
{
    checkClosed(this);
    m_exclusive = v;
}

void TTable::SetReadOnly(bool v)
{
    checkClosed(this);
    m_readOnly = v;
}

bool TTable::CanModify() const
{
    return !m_readOnly;
}

hv::db::Connection &TTable::TableConnection()
{
    return OpenDatabase()->Connection();
}

std::unique_ptr<hv::db::TableCursor> TTable::CreateCursor()
{
    // A blank or whitespace-only TableName fails before any connection is used.
    if (m_tableName.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("%1: Missing TableName property").arg(objectName()));
    hv::db::TableOpenRequest request;
    request.tableName = m_tableName;
    request.exclusive = m_exclusive;
    request.readOnly = m_readOnly;
    request.tableType = m_tableType;
    return TableConnection().openTable(request);
}

void TTable::applyOrder()
{
    // setOrder reports false when no index matches the name or field list; the message names
    // whichever one was set.
    if (Cursor()->setOrder(m_indexName, m_indexFieldNames))
        return;
    if (!m_indexName.isEmpty())
        throw EDatabaseError(QStringLiteral("%1: Index '%2' not found").arg(objectName(), m_indexName));
    throw EDatabaseError(QStringLiteral("%1: No index for fields '%2'").arg(objectName(), m_indexFieldNames));
}

void TTable::OpenCursorDone()
{
    m_indexDefs = Cursor()->indexDefs();
    // The order is applied before the range is invalidated, because ranges are key ranges of the
    // current order.
    applyOrder();
    InvalidateRange();
}

void TTable::CloseCursorDone()
{
    TDBDataSet::CloseCursorDone();
}

void TTable::SetIndexName(const QString &v)
{
    if (Active())
        CheckBrowseMode();
    m_indexName = v;
    // IndexName and IndexFieldNames exclude each other: setting one clears the other.
    m_indexFieldNames.clear();
    reorder();
}

void TTable::SetIndexFieldNames(const QString &v)
{
    if (Active())
        CheckBrowseMode();
    m_indexFieldNames = v;
    m_indexName.clear();
    reorder();
}

void TTable::reorder()
{
    // A new order drops the range of the old one and keeps the current record.
    if (!Active())
        return;
    applyOrder();
    InvalidateRange();
    ResyncAfterReorder();
}

int TTable::IndexFieldCount() const
{
    return Cursor() ? int(Cursor()->orderFields().size()) : 0;
}

TField *TTable::IndexFields(int i) const
{
    if (!Cursor())
        return nullptr;
    const QList<int> order = Cursor()->orderFields();
    // orderFields holds zero-based field positions and FieldByNumber counts from one, hence the +
    // 1; an index outside the order gives null.
    return i >= 0 && i < order.size() ? FieldByNumber(order.at(i) + 1) : nullptr;
}

void TTable::UpdateIndexDefs()
{
    if (Active()) {
        m_indexDefs = Cursor()->indexDefs();
        return;
    }
    hv::db::TableOpenRequest request;
    request.tableName = m_tableName;
    request.readOnly = true;
    request.tableType = m_tableType;
    // A closed table opens a read-only cursor just to read its indexes; the cursor is released
    // when this method returns.
    const auto cursor = TableConnection().openTable(request);
    m_indexDefs = cursor->indexDefs();
}

void TTable::GetIndexNames(QStringList &list)
{
    UpdateIndexDefs();
    list.clear();
    for (const TIndexDef &def : m_indexDefs.List())
        list.append(def.Name());
}

TDataSource *TTable::MasterSource() const
{
    return m_masterLink->DataSource();
}

void TTable::SetMasterSource(TDataSource *v)
{
    // Only a direct link to itself is caught here.
    if (v && v->DataSet() == this)
        throw EDatabaseError(QStringLiteral("Circular datalinks are not allowed"));
    m_masterLink->SetDataSource(v);
    if (Active())
        MasterChanged();
}

void TTable::SetMasterFields(const QString &v)
{
    m_masterFields = v;
    // The split names let the link ignore changes to fields that are not master fields.
    m_masterLink->fields = hv::db::splitFieldNames(v);
    if (Active())
        MasterChanged();
}

void TTable::MasterChanged()
{
    if (!Active())
        return;
    InvalidateRange();
    ResetToFirst();
}

Record TTable::keyRecord(const QVariantList &values, int &count) const
{
    Record key;
    for (const QVariant &v : values)
        key.append(v);
    // count is the number of values given, so a key can cover just the first fields of the order.
    count = int(key.size());
    return key;
}

std::pair<int, int> TTable::CurrentRange()
{
    TDataSet *master = m_masterLink->DataSet();
    const QStringList masterFields = hv::db::splitFieldNames(m_masterFields);
    // The master link takes precedence over SetRange. Example: MasterFields "CustNo" with the
    // master on customer 1221 gives keyRange([1221], [1221], 1), the records whose first order
    // field is 1221.
    if (master && master->Active() && !masterFields.isEmpty()) {
        Record key;
        for (const QString &name : masterFields)
            key.append(master->FieldByName(name)->Value());
        const int count = int(key.size());
        if (Cursor()->orderFields().size() < count)
            throw EDatabaseError(QStringLiteral("%1: No index for fields '%2'").arg(objectName(), m_masterFields));
        return Cursor()->keyRange(key, key, count);
    }
    if (m_hasRange) {
        int lowCount = 0, highCount = 0;
        const Record low = keyRecord(m_rangeStart, lowCount);
        const Record high = keyRecord(m_rangeEnd, highCount);
        // Only as many fields as both ends give are compared: start (1, "A") and end (5) compare
        // on the first field only.
        const int count = std::min(lowCount, highCount);
        if (Cursor()->orderFields().size() < count)
            throw EDatabaseError(QStringLiteral("%1: No index for the range").arg(objectName()));
        return Cursor()->keyRange(low, high, count);
    }
    return TDBDataSet::CurrentRange();
}

void TTable::SetRange(const QVariantList &startValues, const QVariantList &endValues)
{
    CheckActive();
    CheckBrowseMode();
    m_hasRange = true;
    m_rangeStart = startValues;
    m_rangeEnd = endValues;
    ResetToFirst();
}

void TTable::CancelRange()
{
    CheckActive();
    CheckBrowseMode();
    m_hasRange = false;
    m_rangeStart.clear();
    m_rangeEnd.clear();
    ResetToFirst();
}

bool TTable::FindKey(const QVariantList &keyValues)
{
    CheckActive();
    CheckBrowseMode();
    int count = 0;
    const Record key = keyRecord(keyValues, count);
    if (Cursor()->orderFields().size() < count)
        throw EDatabaseError(QStringLiteral("%1: No index for the key").arg(objectName()));
    // Exact seek; a position outside the current range counts as not found and leaves the record
    // where it was.
    const int pos = Cursor()->seek(key, count, false, false);
    if (!InRange(pos))
        return false;
    GotoPosition(pos);
    return true;
}

void TTable::FindNearest(const QVariantList &keyValues)
{
    CheckActive();
    CheckBrowseMode();
    int count = 0;
    const Record key = keyRecord(keyValues, count);
    if (Cursor()->orderFields().size() < count)
        throw EDatabaseError(QStringLiteral("%1: No index for the key").arg(objectName()));
    int pos = Cursor()->seek(key, count, true, true);
    const int low = RangeLow(), end = RangeEnd();
    if (low >= end)
        return;
    // An empty range leaves the record alone. Otherwise a key past every record (pos < 0) goes to
    // the last one, so with low 0 and end 5, pos -1 becomes 4, and any pos is clamped into low to
    // end - 1.
    pos = std::clamp(pos < 0 ? end - 1 : pos, low, end - 1);
    GotoPosition(pos);
}

void TTable::CreateTable()
{
    checkClosed(this);
    // The new table gets the current FieldDefs, IndexDefs and table type.
    TableConnection().createTable(m_tableName, FieldDefs(), m_indexDefs, m_tableType);
}

void TTable::EmptyTable()
{
    if (Active())
        CheckBrowseMode();
    TableConnection().emptyTable(m_tableName);
    if (Active()) {
        // An open table refreshes its cursor and goes back to the first record after the rows are
        // removed.
        Cursor()->refresh();
        ResetToFirst();
    }
}

void TTable::DeleteTable()
{
    checkClosed(this);
    TableConnection().deleteTable(m_tableName);
}

bool TTable::Exists()
{
    return TableConnection().tableExists(m_tableName);
}

void TTable::AddIndex(const QString &name, const QString &fields, TIndexOptions options)
{
    TableConnection().addIndex(m_tableName, TIndexDef(name, fields, options));
    // The index list is re-read from an open cursor; a closed table keeps its old list until
    // UpdateIndexDefs runs.
    if (Active())
        m_indexDefs = Cursor()->indexDefs();
}

void TTable::DeleteIndex(const QString &name)
{
    TableConnection().deleteIndex(m_tableName, name);
    if (Active())
        m_indexDefs = Cursor()->indexDefs();
}
