#pragma once
// Connects a dataset with data-aware controls: the dataset tells its data sources of
// every change, each source tells its data links (TDataLink) and its own events.

#include "platform/component/Component.h"
#include "platform/dbengine/DbTypes.h"

#include <QList>
#include <QObject>

#include <functional>

class TDataSet;
class TDataLink;
class TField;

class TDataSource : public QObject, public TComponent {
    Q_OBJECT
    Q_MOC_INCLUDE("platform/dbengine/TDataSet.h")
    Q_PROPERTY(TDataSet *DataSet READ DataSet WRITE SetDataSet)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(bool AutoEdit READ AutoEdit WRITE SetAutoEdit)

public:
    explicit TDataSource(QObject *owner = nullptr);
    ~TDataSource() override;

    TDataSet *DataSet() const { return m_dataSet; }
    void SetDataSet(TDataSet *v);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool v);
    // Typing into a linked control puts a browsing dataset into edit mode.
    bool AutoEdit() const { return m_autoEdit; }
    void SetAutoEdit(bool v) { m_autoEdit = v; }
    // The dataset's state, dsInactive without a dataset or when disabled.
    TDataSetState State() const;
    void Edit();
    bool IsLinkedTo(TDataSet *dataSet) const;

    std::function<void(QObject *Sender)> OnStateChange;
    std::function<void(QObject *Sender, TField *Field)> OnDataChange;
    std::function<void(QObject *Sender)> OnUpdateData;

    // For datasets and links.
    void DataEvent(TDataEvent event, TField *field, int info);
    void AddDataLink(TDataLink *link);
    void RemoveDataLink(TDataLink *link);
    QList<TDataLink *> DataLinks() const { return m_links; }

private:
    TDataSet *m_dataSet = nullptr;
    bool m_enabled = true;
    bool m_autoEdit = true;
    TDataSetState m_state = dsInactive;
    QList<TDataLink *> m_links;
};
