#pragma once
// TDataSetModel: the rows of a dataset as a Qt table model, for the data grid and any
// Qt view (in the manner of QSqlQueryModel).
//
// One column per visible field, headed by its display label; a cell shows the field's
// display text of that row (TextOf for Qt::EditRole, the value itself for Qt::UserRole)
// aligned as the field is. Rows are read with TDataSet::ReadRow, never by moving the
// dataset, and kept in a cache of blocks bounded in size, so a view over a table of any
// size reads only the rows it shows. When the dataset cannot tell its row count without
// reading every record (a filter, a query's result), the model offers rows a page at a
// time through canFetchMore/fetchMore, as a view scrolls down.
//
// A post, a delete, an insert or a cancel of the dataset changes only its rows
// (rowsInserted, rowsRemoved, dataChanged); a refresh, a new filter, range or order, or
// opening and closing reset the model. The model follows the dataset through a data
// source, as a grid does.

#include "platform/dbengine/Driver.h"

#include <QAbstractTableModel>
#include <QCache>
#include <QList>
#include <QPointer>

#include <memory>

class TDataSet;
class TDataSource;
class TField;

class TDataSetModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // Rows offered by one fetchMore and read together into the cache.
    static constexpr int FetchSize = 256;
    static constexpr int BlockSize = 64;

    explicit TDataSetModel(QObject *parent = nullptr);
    ~TDataSetModel() override;

    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *source);
    // Follows the dataset through a data source of the model's own.
    void SetDataSet(TDataSet *dataSet);
    TDataSet *DataSet() const;

    // The field shown in a column; null for a column that is not there.
    TField *FieldOfColumn(int column) const;
    int ColumnOfField(const TField *field) const;
    // Blocks of rows the cache keeps (BlockSize rows each).
    void SetCacheBlocks(int blocks);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent = {}) const override;
    void fetchMore(const QModelIndex &parent = {}) override;

private:
    class Link;
    friend class Link;

    void reload();
    void rowsChanged(int event, int row);
    void currentRecordChanged(TField *field);
    // The values of a row (0-based), read through the cache; null when there is none.
    const hv::db::Record *rowValues(int row) const;
    void dropBlocksFrom(int row);
    // Reads a cached row (0-based) again; a row not cached is read when it is shown.
    void rereadRow(int row);
    bool datasetActive() const;

    std::unique_ptr<Link> m_link;
    std::unique_ptr<TDataSource> m_ownSource;
    QList<QPointer<TField>> m_columns;
    int m_rows = 0;
    mutable QCache<int, QVector<hv::db::Record>> m_blocks;
    // The block read last, for the cells of one row and its neighbours; -1: none. Any
    // change of m_blocks forgets it.
    mutable int m_lastBlock = -1;
    mutable QVector<hv::db::Record> *m_lastRows = nullptr;
};
