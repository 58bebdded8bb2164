/*
 * Keeps a link in step with its data source. SetDataSource moves the link from one source's list
 * to another. updateState derives Active and Editing from the dataset state and the link's
 * read-only flag, calling the hooks only when a value changes. DataEvent routes the dataset's
 * events to the virtual hooks. While the link is inactive, every event except deUpdateState is
 * dropped.
 */
#include "platform/dbengine/TDataLink.h"

#include "platform/dbengine/TDataSet.h"
#include "platform/dbengine/TDataSource.h"

TDataLink::TDataLink() = default;

TDataLink::~TDataLink()
{
    // Leaves the source's list, so the source no longer sends events to a destroyed link.
    if (m_dataSource)
        m_dataSource->RemoveDataLink(this);
}

void TDataLink::SetDataSource(TDataSource *v)
{
    if (v == m_dataSource)
        return;
    if (m_dataSource)
        m_dataSource->RemoveDataLink(this);
    m_dataSource = v;
    if (m_dataSource)
        m_dataSource->AddDataLink(this);
    // With no source, the state counts as dsInactive, so the link turns inactive and stops
    // editing.
    updateState();
}

TDataSet *TDataLink::DataSet() const
{
    return m_dataSource ? m_dataSource->DataSet() : nullptr;
}

void TDataLink::SetReadOnly(bool v)
{
    if (v == m_readOnly)
        return;
    m_readOnly = v;
    updateState();
}

bool TDataLink::Edit()
{
    if (!m_readOnly && m_dataSource)
        m_dataSource->Edit();
    // m_editing changes only in updateState, so the result shows the edit only if the switch to
    // edit mode came back through deUpdateState during the call.
    return m_editing;
}

void TDataLink::UpdateRecord()
{
    // While UpdateData writes the control into its field, the deFieldChange that write raises does
    // not echo back as RecordChanged (see 441). The flag is reset before any exception passes on.
    m_updating = true;
    try {
        UpdateData();
    } catch (...) {
        m_updating = false;
        throw;
    }
    m_updating = false;
}

void TDataLink::updateState()
{
    const TDataSetState state = m_dataSource ? m_dataSource->State() : dsInactive;
    const bool active = state != dsInactive;
    if (active != m_active) {
        m_active = active;
        ActiveChanged();
    }
    // A read-only link never counts as editing, even while its dataset is.
    const bool editing = (state == dsEdit || state == dsInsert) && !m_readOnly;
    if (editing != m_editing) {
        m_editing = editing;
        EditingChanged();
    }
}

void TDataLink::DataEvent(TDataEvent event, TField *field, int info)
{
    if (event == deUpdateState) {
        updateState();
        return;
    }
    if (!m_active)
        return;
    switch (event) {
    case deFieldChange:
    case deRecordChange:
        if (!m_updating)
            RecordChanged(field);
        break;
    case deDataSetChange:
        DataSetChanged();
        break;
    case deDataSetScroll:
        DataSetScrolled(info);
        break;
    case deLayoutChange:
        LayoutChanged();
        break;
    case deUpdateRecord:
        UpdateRecord();
        break;
    case deCheckBrowseMode:
        CheckBrowseMode();
        break;
    case deFocusControl:
        FocusControl(field);
        break;
    case deRecordInserted:
    case deRecordRemoved:
    case deRecordUpdated:
    case deRecordsChanged:
        RowsChanged(event, info);
        break;
    default:
        break;
    }
}
