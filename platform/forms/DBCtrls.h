#pragma once
// Controls bound to a field of a dataset through a data source (the class library's
// DBCtrls unit): TDBEdit shows the field of the current record and writes what the user
// typed into it when the record is posted.
//
// The control's text is the field's: its Text property is not stored in a design. Typing
// puts the dataset into edit mode (when the data source's AutoEdit allows); Escape gives
// back the field's text; leaving the control writes the text into the field.

#include "platform/dbengine/TFieldDataLink.h"
#include "platform/forms/StdCtrls.h"

class TDataSource;

class TDBEdit : public TEdit {
    Q_OBJECT
    Q_MOC_INCLUDE("platform/dbengine/TDataSource.h")
    Q_PROPERTY(QString Text READ Text WRITE SetText STORED false)
    Q_PROPERTY(TDataSource *DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)

public:
    explicit TDBEdit(QWidget *parent = nullptr);
    ~TDBEdit() override;

    TDataSource *DataSource() const { return m_link.DataSource(); }
    void SetDataSource(TDataSource *source);
    QString DataField() const { return m_link.FieldName(); }
    void SetDataField(const QString &name) { m_link.SetFieldName(name); }
    // The bound field while the dataset is open; null otherwise.
    TField *Field() const { return m_link.Field(); }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showField();
    void writeField();
    void userEdited();
    bool startEditing();

    TFieldDataLink m_link;
    bool m_showing = false;
};

namespace hv::forms {
// Registers the database engine's components (sessions, databases, tables, queries,
// data sources), data modules and the data-aware controls with the form reader, and the
// engine's enumerations by name. RegisterStandardClasses calls it.
void RegisterDataClasses();
} // namespace hv::forms
