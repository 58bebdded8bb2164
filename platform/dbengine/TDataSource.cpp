/*
 * Relays data events from one dataset to the data links registered here and to the OnStateChange,
 * OnDataChange and OnUpdateData callbacks. A state change is compared against a cached state, so
 * links hear deUpdateState only when the effective state really differs. Every other event is
 * dropped while that cached state is dsInactive.
 */
#include "platform/dbengine/TDataSource.h"

#include "platform/dbengine/TDataLink.h"
#include "platform/dbengine/TDataSet.h"

TDataSource::TDataSource(QObject *owner) : QObject(owner) {}

TDataSource::~TDataSource()
{
    // Walks a copy, so the loop holds even if a call changes m_links.
    const auto links = m_links;
    for (TDataLink *link : links)
        link->SetDataSource(nullptr);
    if (m_dataSet)
        m_dataSet->RemoveDataSource(this);
}

void TDataSource::SetDataSet(TDataSet *v)
{
    if (v == m_dataSet)
        return;
    if (m_dataSet)
        m_dataSet->RemoveDataSource(this);
    m_dataSet = v;
    if (m_dataSet)
        m_dataSet->AddDataSource(this);
    // Recomputes the state; links hear of it only if it differs from the cached one.
    DataEvent(deUpdateState, nullptr, 0);
}

void TDataSource::SetEnabled(bool v)
{
    if (v == m_enabled)
        return;
    m_enabled = v;
    DataEvent(deUpdateState, nullptr, 0);
}

TDataSetState TDataSource::State() const
{
    return m_dataSet && m_enabled ? m_dataSet->State() : dsInactive;
}

void TDataSource::Edit()
{
    if (m_autoEdit && State() == dsBrowse)
        m_dataSet->Edit();
}

bool TDataSource::IsLinkedTo(TDataSet *dataSet) const
{
    return m_dataSet == dataSet;
}

void TDataSource::DataEvent(TDataEvent event, TField *field, int info)
{
    // E.g. disabling a source over a browsing dataset turns State() from dsBrowse to dsInactive
    // and notifies the links once; a later deUpdateState with no change sends nothing.
    if (event == deUpdateState) {
        const TDataSetState state = State();
        if (state == m_state)
            return;
        m_state = state;
        const auto links = m_links;
        for (TDataLink *link : links)
            link->DataEvent(event, field, info);
        if (OnStateChange)
            OnStateChange(this);
        return;
    }
    if (m_state == dsInactive)
        return;
    const auto links = m_links;
    for (TDataLink *link : links)
        link->DataEvent(event, field, info);
    switch (event) {
    case deFieldChange:
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
        if (OnDataChange)
            OnDataChange(this, event == deFieldChange ? field : nullptr);
        break;
    case deUpdateRecord:
        if (OnUpdateData)
            OnUpdateData(this);
        break;
    default:
        break;
    }
}

void TDataSource::AddDataLink(TDataLink *link)
{
    if (!m_links.contains(link))
        m_links.append(link);
}

void TDataSource::RemoveDataLink(TDataLink *link)
{
    m_links.removeAll(link);
}
