#include "platform/forms/DBCtrls.h"

#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/TDataSet.h"
#include "platform/dbengine/TDataSource.h"
#include "platform/forms/Dialogs.h"

#include <QKeyEvent>
#include <QKeySequence>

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
    TField *field = m_link.Field();
    const QString shown = !field ? QString() : (m_link.Editing() ? field->Text() : field->DisplayText());
    // The same text again keeps what the user selected.
    if (shown == text())
        return;
    m_showing = true;
    setText(shown);
    m_showing = false;
}

void TDBEdit::writeField()
{
    if (TField *field = m_link.Field())
        field->SetText(text());
}

void TDBEdit::userEdited()
{
    if (m_showing || !m_link.DataSource())
        return;
    if (m_link.Editing())
        m_link.SetModified();
    else
        showField();
}

static bool changesText(QKeyEvent *event)
{
    const QString typed = event->text();
    return (!typed.isEmpty() && typed.at(0).isPrint()) || event->key() == Qt::Key_Backspace
           || event->key() == Qt::Key_Delete || event->matches(QKeySequence::Paste)
           || event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Undo)
           || event->matches(QKeySequence::Redo);
}

void TDBEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_link.Modified()) {
        m_link.Reset();
        selectAll();
        return;
    }
    // The dataset goes into edit mode before the key changes the text; a field that
    // cannot be changed (no AutoEdit, read-only) drops the key.
    if (m_link.DataSource() && changesText(event) && !startEditing())
        return;
    TEdit::keyPressEvent(event);
}

bool TDBEdit::startEditing()
{
    if (!m_link.CanModify())
        return false;
    try {
        return m_link.Edit();
    } catch (const EDatabaseError &error) {
        // A record locked by another user, or gone: the user is told, the text stays.
        MessageDlg(error.Message(), mtError, mbOK);
        return false;
    }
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
