#pragma once
// A table of a database: opened by name, in the order of an index (IndexName or
// IndexFieldNames), optionally restricted to a key range or to the records of a master
// dataset's current record (MasterSource + MasterFields).

#include "platform/dbengine/TDBDataSet.h"

#include <QPointer>
#include <QStringList>

class TMasterDataLink;

class TTable : public TDBDataSet {
    Q_OBJECT
    Q_MOC_INCLUDE("platform/dbengine/TDataSource.h")
    Q_PROPERTY(QString TableName READ TableName WRITE SetTableName)
    Q_PROPERTY(TTableType TableType READ TableType WRITE SetTableType)
    Q_PROPERTY(bool Exclusive READ Exclusive WRITE SetExclusive)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(QString IndexName READ IndexName WRITE SetIndexName)
    Q_PROPERTY(QString IndexFieldNames READ IndexFieldNames WRITE SetIndexFieldNames)
    Q_PROPERTY(TDataSource *MasterSource READ MasterSource WRITE SetMasterSource)
    Q_PROPERTY(QString MasterFields READ MasterFields WRITE SetMasterFields)
    Q_PROPERTY(TUpdateMode UpdateMode READ UpdateMode WRITE SetUpdateMode)

public:
    explicit TTable(QObject *owner = nullptr);
    ~TTable() override;

    QString TableName() const { return m_tableName; }
    void SetTableName(const QString &v);
    TTableType TableType() const { return m_tableType; }
    void SetTableType(TTableType v) { m_tableType = v; }
    bool Exclusive() const { return m_exclusive; }
    void SetExclusive(bool v);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool v);
    TUpdateMode UpdateMode() const { return m_updateMode; }
    void SetUpdateMode(TUpdateMode v) { m_updateMode = v; }

    // The order. Setting one clears the other. On an open table the new order applies at
    // once (the current record is kept); "No index for fields" when none fits.
    QString IndexName() const { return m_indexName; }
    void SetIndexName(const QString &v);
    QString IndexFieldNames() const { return m_indexFieldNames; }
    void SetIndexFieldNames(const QString &v);
    int IndexFieldCount() const;
    TField *IndexFields(int i) const;
    TIndexDefs &IndexDefs() { return m_indexDefs; }
    // Reads the index definitions of a closed table from its driver.
    void UpdateIndexDefs();
    void GetIndexNames(QStringList &list);

    // Master/detail: the detail shows the records whose leading index fields equal the
    // master's MasterFields values, and follows the master when it moves.
    TDataSource *MasterSource() const;
    void SetMasterSource(TDataSource *v);
    QString MasterFields() const { return m_masterFields; }
    void SetMasterFields(const QString &v);

    // Ranges over the leading index fields, both ends included.
    void SetRange(const QVariantList &startValues, const QVariantList &endValues);
    void CancelRange();
    // Key search on the current order; FindNearest goes to the first record not below.
    bool FindKey(const QVariantList &keyValues);
    void FindNearest(const QVariantList &keyValues);

    // Table operations on a closed table (the database is opened as needed).
    void CreateTable();
    void EmptyTable();
    void DeleteTable();
    bool Exists();
    void AddIndex(const QString &name, const QString &fields, TIndexOptions options);
    void DeleteIndex(const QString &name);

    bool CanModify() const override;

    // For the master link.
    void MasterChanged();

protected:
    std::unique_ptr<hv::db::TableCursor> CreateCursor() override;
    void OpenCursorDone() override;
    void CloseCursorDone() override;
    std::pair<int, int> CurrentRange() override;
    // The connection that holds the table (TMemoryTable keeps its own).
    virtual hv::db::Connection &TableConnection();
    void applyOrder();
    void reorder();

private:
    hv::db::Record keyRecord(const QVariantList &values, int &count) const;

    QString m_tableName;
    TTableType m_tableType = ttDefault;
    bool m_exclusive = false;
    bool m_readOnly = false;
    TUpdateMode m_updateMode = upWhereAll;
    QString m_indexName;
    QString m_indexFieldNames;
    TIndexDefs m_indexDefs;
    QString m_masterFields;
    TMasterDataLink *m_masterLink;
    bool m_hasRange = false;
    QVariantList m_rangeStart;
    QVariantList m_rangeEnd;
};
