#pragma once
// The link of a data-aware control (or of a detail table) to a data source. The source
// calls the virtual hooks in the order the dataset's events happen:
//   ActiveChanged      the dataset opened or closed
//   EditingChanged     the dataset entered or left edit/insert
//   DataSetChanged     the whole record set changed (open, refresh, post, delete ...)
//   DataSetScrolled    the dataset moved to another record
//   RecordChanged      one field (field given) or the record (null) changed its value
//   LayoutChanged      fields were added, removed or reordered
//   UpdateData         the dataset is about to post: write the control into the field
//   CheckBrowseMode    the dataset is about to leave its record
//   RowsChanged        a row of the records a grid shows came, went or changed
//                      (deRecordInserted, deRecordRemoved, deRecordUpdated with the
//                      row), or any row may have (deRecordsChanged)

#include "platform/dbengine/DbTypes.h"

class TDataSource;
class TDataSet;
class TField;

class TDataLink {
public:
    TDataLink();
    virtual ~TDataLink();

    TDataSource *DataSource() const { return m_dataSource; }
    void SetDataSource(TDataSource *v);
    TDataSet *DataSet() const;
    // The source has an open dataset.
    bool Active() const { return m_active; }
    // The dataset is in edit or insert mode.
    bool Editing() const { return m_editing; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool v);
    // Puts the dataset into edit mode (when the source allows); true when editing.
    bool Edit();
    void UpdateRecord();

    // For TDataSource.
    void DataEvent(TDataEvent event, TField *field, int info);

protected:
    virtual void ActiveChanged() {}
    virtual void EditingChanged() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int distance) { DataSetChanged(); }
    virtual void RecordChanged(TField *field) {}
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void UpdateData() {}
    virtual void CheckBrowseMode() {}
    virtual void FocusControl(TField *field) {}
    virtual void RowsChanged(TDataEvent event, int row) {}

private:
    void updateState();

    TDataSource *m_dataSource = nullptr;
    bool m_active = false;
    bool m_editing = false;
    bool m_readOnly = false;
    bool m_updating = false;
};
