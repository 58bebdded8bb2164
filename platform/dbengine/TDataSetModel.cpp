/*
 * Shows a dataset's rows to Qt views. The nested Link receives the data source's notifications and
 * forwards them to reload, rowsChanged and currentRecordChanged. reload rebuilds the columns and a
 * first row count. rowValues reads rows on demand with ReadRow, BlockSize rows at a time, into the
 * bounded m_blocks cache, with m_lastBlock and m_lastRows as a shortcut to the block used last.
 * Row events adjust m_rows and drop cached blocks that would now hold the wrong rows, while
 * canFetchMore and fetchMore grow m_rows a page at a time; row counts, row reads and field texts
 * pass through guarded.
 */
#include "platform/dbengine/TDataSetModel.h"

#include "platform/dbengine/TDataLink.h"
#include "platform/dbengine/TDataSet.h"
#include "platform/dbengine/TDataSource.h"
#include "platform/dbengine/TField.h"

#include <QDebug>

#include <exception>

// What the dataset tells the model through its data source.
class TDataSetModel::Link : public TDataLink {
public:
    explicit Link(TDataSetModel *model) : m_model(model) {}

protected:
    // Opening, closing and layout changes rebuild the whole model rather than patching rows.
    void ActiveChanged() override { m_model->reload(); }
    void LayoutChanged() override { m_model->reload(); }
    // Moves change no row.
    void DataSetChanged() override {}
    void DataSetScrolled(int) override {}
    // A field of the current record changed while it is edited or inserted.
    void RecordChanged(TField *field) override { m_model->currentRecordChanged(field); }
    // The row is the dataset's 1-based row; rowsChanged turns it into a model row.
    void RowsChanged(TDataEvent event, int row) override { m_model->rowsChanged(event, row); }

private:
    TDataSetModel *m_model;
};

namespace {

// The model sits under Qt's views, which must never see an exception: a record that
// cannot be read shows empty, and the reason goes to the log.
template <class F>
bool guarded(const char *what, F &&f)
{
    try {
        f();
        return true;
    } catch (const std::exception &e) {
        qWarning().noquote() << QStringLiteral("TDataSetModel: %1: %2")
                                    .arg(QLatin1String(what), QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace

TDataSetModel::TDataSetModel(QObject *parent)
    : QAbstractTableModel(parent), m_link(std::make_unique<Link>(this))
{
    // QCache counts each inserted block at cost 1, so 64 blocks of BlockSize rows keep at most
    // 4096 rows.
    SetCacheBlocks(64);
}

TDataSetModel::~TDataSetModel()
{
    // The link goes first, so that the data source going with the model tells no one.
    m_link.reset();
}

TDataSource *TDataSetModel::DataSource() const
{
    return m_link->DataSource();
}

void TDataSetModel::SetDataSource(TDataSource *source)
{
    if (source != m_ownSource.get())
        m_ownSource.reset();
    m_link->SetDataSource(source);
    reload();
}

void TDataSetModel::SetDataSet(TDataSet *dataSet)
{
    auto source = std::make_unique<TDataSource>();
    source->SetDataSet(dataSet);
    // The link moves to the new source before the move assignment frees any previous own source.
    m_link->SetDataSource(source.get());
    m_ownSource = std::move(source);
    reload();
}

TDataSet *TDataSetModel::DataSet() const
{
    return m_link->DataSet();
}

void TDataSetModel::SetCacheBlocks(int blocks)
{
    // setMaxCost may evict the block m_lastRows points to, so the shortcut is forgotten first.
    m_lastBlock = -1;
    m_blocks.setMaxCost(std::max(1, blocks));
}

TField *TDataSetModel::FieldOfColumn(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns.at(column).data() : nullptr;
}

int TDataSetModel::ColumnOfField(const TField *field) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i) == field)
            return i;
    return -1;
}

bool TDataSetModel::datasetActive() const
{
    return m_link->Active() && m_link->DataSet();
}

void TDataSetModel::reload()
{
    beginResetModel();
    m_lastBlock = -1;
    m_blocks.clear();
    m_columns.clear();
    m_rows = 0;
    if (datasetActive()) {
        TDataSet *ds = m_link->DataSet();
        for (int i = 0; i < ds->FieldCount(); ++i)
            if (ds->Fields(i)->Visible())
                m_columns.append(ds->Fields(i));
        guarded("row count", [&] {
            // When the count is unknown, only the first FetchSize (256) rows are offered and
            // fetchMore adds the rest; if counting throws, m_rows stays 0.
            m_rows = ds->RowCountKnown() ? ds->RowCount() : ds->RowCountUpTo(FetchSize);
        });
    }
    endResetModel();
}

void TDataSetModel::dropBlocksFrom(int row)
{
    // Every row from `row` on shifts by one, so that block and all later ones go. For example, row
    // 130 lies in block 2 (rows 128 to 191), so blocks 0 and 1 are kept.
    const int first = row / BlockSize;
    m_lastBlock = -1;
    const QList<int> keys = m_blocks.keys();
    for (int block : keys)
        if (block >= first)
            m_blocks.remove(block);
}

void TDataSetModel::rowsChanged(int event, int row)
{
    if (!datasetActive())
        return;
    const int r = row - 1;
    switch (event) {
    case deRecordInserted:
        // A row past the ones offered yet comes with fetchMore.
        if (r < 0 || r > m_rows)
            return;
        dropBlocksFrom(r);
        beginInsertRows({}, r, r);
        ++m_rows;
        endInsertRows();
        return;
    case deRecordRemoved:
        if (r < 0 || r >= m_rows)
            return;
        dropBlocksFrom(r);
        beginRemoveRows({}, r, r);
        --m_rows;
        endRemoveRows();
        return;
    case deRecordUpdated:
        if (r < 0 || r >= m_rows)
            return;
        // Only a cached row is read again; the signal still covers every column so views repaint
        // the row.
        rereadRow(r);
        if (!m_columns.isEmpty())
            emit dataChanged(index(r, 0), index(r, int(m_columns.size()) - 1));
        return;
    // deRecordsChanged and any other event rebuild the model.
    default:
        reload();
        return;
    }
}

void TDataSetModel::currentRecordChanged(TField *field)
{
    if (!datasetActive() || m_columns.isEmpty())
        return;
    // CurrentRow() is 0 when there is no current record, giving r = -1, which is ignored.
    const int r = m_link->DataSet()->CurrentRow() - 1;
    if (r < 0 || r >= m_rows)
        return;
    int first = 0, last = int(m_columns.size()) - 1;
    if (field) {
        first = last = ColumnOfField(field);
        // A field not shown as a column changes no cell.
        if (first < 0)
            return;
    }
    rereadRow(r);
    emit dataChanged(index(r, first), index(r, last));
}

void TDataSetModel::rereadRow(int row)
{
    auto *block = m_blocks.object(row / BlockSize);
    if (!block)
        return;
    const int at = row % BlockSize;
    TDataSet *ds = m_link->DataSet();
    // A block shorter than `at` stopped reading early. It is dropped, as it is when the read
    // throws, so the next rowValues reads it whole.
    if (at >= block->size() || !guarded("read row", [&] { ds->ReadRow(row + 1, (*block)[at]); })) {
        m_lastBlock = -1;
        m_blocks.remove(row / BlockSize);
    }
}

const hv::db::Record *TDataSetModel::rowValues(int row) const
{
    const int block = row / BlockSize;
    // Cells of one row are asked for in turn, so they reuse the block already found instead of
    // looking it up again.
    QVector<hv::db::Record> *rows = block == m_lastBlock ? m_lastRows : m_blocks.object(block);
    if (!rows) {
        auto fresh = std::make_unique<QVector<hv::db::Record>>();
        TDataSet *ds = m_link->DataSet();
        const int first = block * BlockSize;
        // The last block is clipped at m_rows: with 300 rows, block 4 covers rows 256 to 299,
        // which is 44 rows.
        const int end = std::min(first + BlockSize, m_rows);
        // Rows are read straight into their places: a row read into a buffer and copied
        // in would make the next read copy the buffer.
        fresh->resize(std::max(0, end - first));
        int read = 0;
        const bool ok = guarded("read rows", [&] {
            // Reading stops at the first row ReadRow does not return; the vector is then shrunk to
            // the rows read.
            for (int r = first; r < end && ds->ReadRow(r + 1, (*fresh)[read]); ++r)
                ++read;
        });
        fresh->resize(read);
        // A block that failed after some rows is still cached. One with no rows is not, so the
        // next call tries again.
        if (!ok && fresh->isEmpty())
            return nullptr;
        rows = fresh.get();
        // The cache owns the block from here; with a cost of 1 it is never refused.
        m_blocks.insert(block, fresh.release());
    }
    m_lastBlock = block;
    m_lastRows = rows;
    const int at = row - block * BlockSize;
    // A row past those read gives null, which shows as an empty cell.
    return at < rows->size() ? &rows->at(at) : nullptr;
}

int TDataSetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int TDataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TDataSetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows || !datasetActive())
        return {};
    TField *field = FieldOfColumn(index.column());
    if (!field)
        return {};
    if (role == Qt::TextAlignmentRole) {
        switch (field->Alignment()) {
        case hv::db::alignRightJustify: return int(Qt::AlignRight | Qt::AlignVCenter);
        case hv::db::alignCenter: return int(Qt::AlignCenter);
        default: return int(Qt::AlignLeft | Qt::AlignVCenter);
        }
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::UserRole)
        return {};
    const hv::db::Record *values = rowValues(index.row());
    if (!values)
        return {};
    const QVariant value = field->ValueIn(*values);
    // Qt::UserRole gets the raw value, with no text conversion.
    if (role == Qt::UserRole)
        return value;
    QString text;
    guarded("field text", [&] {
        text = role == Qt::DisplayRole ? field->DisplayTextOf(value) : field->TextOf(value);
    });
    return text;
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        if (TField *field = FieldOfColumn(section))
            return field->DisplayLabel();
        return {};
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool TDataSetModel::canFetchMore(const QModelIndex &parent) const
{
    if (parent.isValid() || !datasetActive())
        return false;
    bool more = false;
    // Counting stops one row past what is offered: with m_rows 256, RowCountUpTo(257) returns 257
    // only if a 257th row exists.
    guarded("row count", [&] { more = m_link->DataSet()->RowCountUpTo(m_rows + 1) > m_rows; });
    return more;
}

void TDataSetModel::fetchMore(const QModelIndex &parent)
{
    if (parent.isValid() || !datasetActive())
        return;
    int rows = m_rows;
    guarded("row count", [&] { rows = m_link->DataSet()->RowCountUpTo(m_rows + FetchSize); });
    // If counting threw, rows is still m_rows and nothing is inserted. With 256 rows offered and
    // 300 records, rows 256 to 299 are added.
    if (rows <= m_rows)
        return;
    beginInsertRows({}, m_rows, rows - 1);
    m_rows = rows;
    endInsertRows();
}
