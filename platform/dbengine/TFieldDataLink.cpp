/*
 * Binds a control to one field of the linked dataset. updateField resolves the name to a TField
 * when the link activates, when the layout changes or when the name is set. The link passes
 * record, editing, update and focus events to callbacks with the control as sender. m_modified
 * marks control edits not yet written: a redisplay clears it, and UpdateData writes back only
 * while it is set.
 */
#include "platform/dbengine/TFieldDataLink.h"

#include "platform/dbengine/TDataSet.h"

TFieldDataLink::TFieldDataLink() = default;

void TFieldDataLink::SetFieldName(const QString &v)
{
    if (v == m_fieldName)
        return;
    m_fieldName = v;
    updateField();
}

void TFieldDataLink::updateField()
{
    TField *field = nullptr;
    if (Active() && !m_fieldName.isEmpty())
        field = DataSet()->FindField(m_fieldName);
    // No change, no events; a newly found or lost field triggers an editing notice and a full
    // redisplay.
    if (field == m_field.data())
        return;
    m_field = field;
    EditingChanged();
    RecordChanged(nullptr);
}

void TFieldDataLink::Reset()
{
    RecordChanged(nullptr);
}

bool TFieldDataLink::CanModify() const
{
    return !ReadOnly() && m_field && m_field->CanModify();
}

void TFieldDataLink::ActiveChanged()
{
    updateField();
    if (OnActiveChange)
        OnActiveChange(m_control);
}

void TFieldDataLink::EditingChanged()
{
    if (OnEditingChange)
        OnEditingChange(m_control);
}

void TFieldDataLink::RecordChanged(TField *field)
{
    // A change to another field is ignored; null means the whole record.
    if (field && field != m_field.data())
        return;
    if (OnDataChange)
        OnDataChange(m_control);
    m_modified = false;
}

void TFieldDataLink::LayoutChanged()
{
    updateField();
}

void TFieldDataLink::UpdateData()
{
    if (!m_modified)
        return;
    if (m_field && OnUpdateData)
        OnUpdateData(m_control);
    m_modified = false;
}

void TFieldDataLink::FocusControl(TField *field)
{
    if (field && field == m_field.data() && OnFocusControl)
        OnFocusControl(m_control);
}
