#pragma once
// The data link of a control bound to one field: it finds the field by name when the
// dataset opens and tells the control through its events.

#include "platform/dbengine/TDataLink.h"
#include "platform/dbengine/TField.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class TFieldDataLink : public TDataLink {
public:
    TFieldDataLink();

    QString FieldName() const { return m_fieldName; }
    void SetFieldName(const QString &v);
    TField *Field() const { return m_field; }
    // The control this link serves (for focus requests).
    QObject *Control() const { return m_control; }
    void SetControl(QObject *v) { m_control = v; }
    // Whether the control changed its text since the record was shown.
    bool Modified() const { return m_modified; }
    void SetModified() { m_modified = true; }
    void Reset();
    bool CanModify() const;

    // Record or field value changed (and on open, move, refresh): redisplay.
    std::function<void(QObject *Sender)> OnDataChange;
    std::function<void(QObject *Sender)> OnEditingChange;
    // Before a post: write the control's value into the field.
    std::function<void(QObject *Sender)> OnUpdateData;
    std::function<void(QObject *Sender)> OnActiveChange;
    // The dataset asks the control of Field() to take the focus.
    std::function<void(QObject *Sender)> OnFocusControl;

protected:
    void ActiveChanged() override;
    void EditingChanged() override;
    void RecordChanged(TField *field) override;
    void LayoutChanged() override;
    void UpdateData() override;
    void FocusControl(TField *field) override;

private:
    void updateField();

    QString m_fieldName;
    QPointer<TField> m_field;
    QPointer<QObject> m_control;
    bool m_modified = false;
};
