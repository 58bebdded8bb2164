#include "platform/forms/DBCtrls.h"

#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/TDataSet.h"
#include "platform/dbengine/TDataSource.h"
#include "platform/forms/Dialogs.h"

#include <QKeyEvent>

TDBEdit::TDBEdit(QWidget *parent) : TEdit(parent)
{
    m_link.SetControl(this);
    m_link.OnDataChange = [this](QObject *) { showField(); };
    m_link.OnEditingChange = [this](QObject *) { showField(); };
    m_link.OnActiveChange = [this](QObject *) { showField(); };
    m_link.OnUpdateData = [this](QObject *) { writeField(); };
    m_link.OnFocusControl = [this](QObject *) { setFocus(Qt::OtherFocusReason); };
    connect(this, &QLineEdit::textEdited, this, [this] { userEdited(); });
}

TDBEdit::~TDBEdit()
{
    m_link.SetDataSource(nullptr);
}

void TDBEdit::SetDataSource(TDataSource *source)
{
    m_link.SetDataSource(source);
    showField();
}

void TDBEdit::showField()
{
    m_showing = true;
    TField *field = m_link.Field();
    if (!field)
        setText(QString());
    else
        setText(m_link.Editing() ? field->Text() : field->DisplayText());
    m_showing = false;
}

void TDBEdit::writeField()
{
    if (TField *field = m_link.Field())
        field->SetText(text());
}

void TDBEdit::userEdited()
{
    if (m_showing)
        return;
    // A browsing dataset goes into edit mode at the first key; a dataset that cannot
    // (no AutoEdit, read-only) keeps the field's text.
    if (m_link.Field() && m_link.Edit()) {
        m_link.SetModified();
        return;
    }
    showField();
}

void TDBEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_link.Modified()) {
        m_link.Reset();
        selectAll();
        return;
    }
    TEdit::keyPressEvent(event);
}

void TDBEdit::focusOutEvent(QFocusEvent *event)
{
    TEdit::focusOutEvent(event);
    if (!m_link.Modified())
        return;
    try {
        m_link.UpdateRecord();
    } catch (const EDatabaseError &error) {
        // A text the field refuses: the user is told and stays on the control.
        MessageDlg(error.Message(), mtError, mbOK);
        setFocus(Qt::OtherFocusReason);
    }
}
