/*
 * Implements the data button that drives a TKwPanel through a fixed click sequence. The sequence
 * checks the panel's click guard, runs BeforeClick and optionally pops up the menu. It then
 * decides whether the action applies, logs it, prepares the panel (beforeHandler), runs the
 * inherited handler (runHandler), finishes the panel state (afterHandler) and tells every data
 * button of the form to recompute its enabled state. Registered controls get panel commands as
 * WM_KWPANELCOMMAND, and buttons get WM_KWNOTIFY carrying the panel pointer, which WndProc
 * compares with its own. The sequence checks that the button still exists after each step that can
 * run user code.
 */
#include "library/kwdbctrls/KwDBButton.h"

#include "library/kwdbctrls/DataServices.h"
#include "library/kwdbctrls/KwPanel.h"
#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/TDataSet.h"
#include "platform/dbengine/TQuery.h"
#include "library/kwdbctrls/KwTable.h"
#include "platform/dbengine/TTable.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Form.h"
#include "platform/forms/Menus.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaProperty>

namespace {

// Data grids edit in place and keep the focus where the user is; the edit button never
// gives them the focus. A grid class is known here by name (the platform's grid, its
// base, and the library's), since the grids sit above this unit.
bool IsDataGrid(const QWidget *control)
{
    return control->inherits("TDBGrid") || control->inherits("TCustomDBGrid")
        || control->inherits("TKwDBGrid");
}

// Visible, enabled and taking focus in some way. loadControlsForEdit checks this again after its
// commands.
bool CanFocus(const QWidget *control)
{
    return control->isVisible() && control->isEnabled() && control->focusPolicy() != Qt::NoFocus;
}

// True when the focus is on the control itself or on any widget inside it.
bool HasFocus(const QWidget *control)
{
    const QWidget *focus = QApplication::focusWidget();
    return focus && (focus == control || control->isAncestorOf(focus));
}

// Whether the control publishes EditDataDisable and it is off. A control without the
// property never takes the focus from the edit button.
bool EditDataEnabled(const QWidget *control)
{
    const QMetaObject *meta = control->metaObject();
    // The property is looked up by name, so any class that declares it qualifies without a common
    // base.
    const int index = meta->indexOfProperty("EditDataDisable");
    if (index < 0)
        return false;
    return !meta->property(index).read(control).toBool();
}

// What a cancel shows afterwards: the library's tables tell their controls that the
// current record is to be shown again, without reading it anew; other datasets read it
// again.
void RedisplayCurrentRecord(TDataSet *dataSet)
{
    if (!dataSet->Active())
        return;
    if (auto *table = qobject_cast<TKwTable *>(dataSet))
        table->RedisplayRecord();
    else
        dataSet->Refresh();
}

// An inactive dataset counts as empty, so acts() treats it like one with no records.
bool IsEmptyDataSet(TDataSet *dataSet)
{
    return !dataSet->Active() || dataSet->IsEmpty();
}

// Clears the panel's click guard on every way out of a click.
class ClickGuard {
public:
    // Marks the panel busy for the whole click. The destructor clears the mark whether the
    // sequence returns early or an exception leaves it.
    explicit ClickGuard(TKwPanel *panel) : m_panel(panel)
    {
        if (m_panel)
            m_panel->SetClickBusy(true);
    }
    ~ClickGuard()
    {
        if (m_panel)
            m_panel->SetClickBusy(false);
    }
    ClickGuard(const ClickGuard &) = delete;
    ClickGuard &operator=(const ClickGuard &) = delete;

private:
    // Guarded so that a panel freed during the click is not touched by the destructor.
    QPointer<TKwPanel> m_panel;
};

} // namespace

TKwDBButton::TKwDBButton(QWidget *parent)
    : TSpeedButton(parent), m_logTable(QStringLiteral("ACTIONLOG"))
{
    setCursor(Qt::PointingHandCursor);
}

// --------------------------------------------------------------------- properties

void TKwDBButton::SetMainDataSet(TDataSet *dataSet)
{
    // FreeNotification makes the dataset report its removal through Notification, where this
    // pointer is cleared.
    m_mainDataSet = dataSet;
    if (dataSet)
        hv::forms::FreeNotification(dataSet, this, this);
}

void TKwDBButton::SetControlPanel(TKwPanel *panel)
{
    m_controlPanel = panel;
    if (panel)
        hv::forms::FreeNotification(panel, this, this);
}

void TKwDBButton::SetPopupMenu(TPopupMenu *menu)
{
    m_popupMenu = menu;
    if (menu)
        hv::forms::FreeNotification(menu, this, this);
}

void TKwDBButton::SetButtonAction(TBAction action)
{
    // The enabled state changes only when the action changes. Write and Cancel start disabled and
    // the others enabled, until a panel notice runs applyEnableRule.
    if (action != m_action)
        setEnabled(action != baWrite && action != baCancel);
    m_action = action;
}

// The nearest TForm among the ancestors is kept for logging and notifyButtons. A button outside
// any TForm keeps nullptr and does neither.
void TKwDBButton::Loaded()
{
    TSpeedButton::Loaded();
    m_parentForm = nullptr;
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *form = qobject_cast<TForm *>(w)) {
            m_parentForm = form;
            break;
        }
    }
}

void TKwDBButton::Notification(QObject *component, TOperation operation)
{
    TSpeedButton::Notification(component, operation);
    if (operation != opRemove)
        return;
    // A freed component has already emptied its guarded pointer; this also serves a
    // notification sent while the component still exists.
    if (component == static_cast<QObject *>(m_controlPanel.data()))
        m_controlPanel = nullptr;
    if (component == static_cast<QObject *>(m_mainDataSet.data()))
        m_mainDataSet = nullptr;
}

// -------------------------------------------------------------------------- click

void TKwDBButton::Click()
{
    clickSequence();
}

// Shows any std::exception that escapes the sequence, whereas Click lets it propagate. Database
// errors of the handler itself are already reported inside runHandler.
void TKwDBButton::DoClick()
{
    try {
        clickSequence();
    } catch (const std::exception &error) {
        ShowException(error);
    }
}

void TKwDBButton::clickSequence()
{
    // self becomes null if a step frees the button. Each check of it after user code stops the
    // sequence before any member is read.
    QPointer<TKwDBButton> self(this);
    TKwPanel *panel = m_controlPanel;
    // A click that arrives while the panel's guard is set is ignored, so clicks on one panel never
    // nest.
    if (panel && panel->ClickBusy())
        return;
    ClickGuard guard(panel);

    if (BeforeClick) {
        bool allow = true;
        // BeforeClick can stop the click by clearing allow.
        BeforeClick(this, allow);
        if (!allow || !self)
            return;
    }

    if (m_popClick && m_popupMenu) {
        QPointer<TPopupMenu> menu = m_popupMenu;
        // Once the menu is up, a down-arrow press highlights its first item.
        QMetaObject::invokeMethod(
            qApp,
            [menu] {
                if (menu && menu->Shown()) {
                    QCoreApplication::postEvent(
                        menu->Shown(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
                }
            },
            Qt::QueuedConnection);
        // (0, height()) is the button's bottom-left corner, so the menu opens below the button.
        // The sequence continues after the menu closes.
        const QPoint at = mapToGlobal(QPoint(0, height()));
        menu->SetPopupComponent(this);
        menu->Popup(at.x(), at.y());
        if (!self)
            return;
    }

    if (!acts())
        return;
    writeLog();
    if (!beforeHandler() || !self)
        return;
    if (!runHandler() || !self)
        return;
    // Without a panel, the panel steps are skipped and only AfterClick follows.
    if (m_controlPanel) {
        // A handler that set psStopClick ends the click here, with neither afterHandler nor
        // AfterClick run. The flag is cleared so the next click runs normally.
        if (m_controlPanel->PanelState() & psStopClick) {
            m_controlPanel->SetPanelState(m_controlPanel->PanelState() & ~psStopClick);
            return;
        }
        afterHandler();
        if (!self)
            return;
        notifyButtons();
        if (!self)
            return;
    }
    if (AfterClick)
        AfterClick(this);
}

// Only Delete, Edit and Confirm on a panel need a record. They are skipped when the main dataset
// is inactive or empty, unless m_emptyAction is set. With no dataset assigned they always act.
bool TKwDBButton::acts() const
{
    if (!m_controlPanel)
        return true;
    if (m_action != baDelete && m_action != baEdit && m_action != baConfirm)
        return true;
    return !m_mainDataSet || !IsEmptyDataSet(m_mainDataSet) || m_emptyAction;
}

// Logged before the handler runs, using the panel state from before it. Write in exactly psAppend
// or psEdit gets its own wording; anything else, including -1 for no panel, uses the button's
// caption.
void TKwDBButton::writeLog()
{
    if (!m_logEvent || !m_parentForm)
        return;
    const QString form = m_parentForm->Caption();
    const QString key = KeyDescription(m_mainDataSet);
    const int state = m_controlPanel ? m_controlPanel->PanelState() : -1;
    QString text;
    if (m_action == baWrite && state == psAppend)
        text = form + QStringLiteral("->新增->寫入 ") + key;
    else if (m_action == baWrite && state == psEdit)
        text = form + QStringLiteral("->修改->寫入") + key;
    else
        text = form + QStringLiteral("->") + Caption() + key;
    WriteActionLog(m_logTable, text);
}

// Returning false stops the click before the handler runs. That happens for a delete not answered
// with Yes, or for a write whose controls set psCheckFailed while handling pcCheckValue.
bool TKwDBButton::beforeHandler()
{
    TKwPanel *panel = m_controlPanel;
    if (!panel)
        return true;
    switch (m_action) {
    case baAppendBlank:
        panel->SetPanelState(psAppend);
        // A blank append clears the controls now. A default append waits for pcDefaultForAppend in
        // afterHandler.
        sendToControls(pcClearForAppend);
        break;
    case baAppendDefault:
        panel->SetPanelState(psAppend);
        break;
    case baDelete: {
        const QString question =
            m_deleteMessage.isEmpty() ? QStringLiteral("刪除資料？") : m_deleteMessage;
        if (MessageDlg(question, mtConfirmation, mbYes | mbCancel) != mrYes)
            return false;
        break;
    }
    case baEdit:
        panel->SetPanelState(psEdit);
        loadControlsForEdit();
        break;
    case baWrite:
        sendToControls(pcCheckValue);
        // Read again through the guarded pointer, since a control's check may have removed the
        // panel.
        if (m_controlPanel && (m_controlPanel->PanelState() & psCheckFailed)) {
            m_controlPanel->SetPanelState(m_controlPanel->PanelState() & ~psCheckFailed);
            return false;
        }
        break;
    case baCancel:
    case baConfirm:
        if (m_mainDataSet && m_mainDataSet->Active())
            m_mainDataSet->Cancel();
        break;
    case baNormal:
        break;
    }
    return true;
}

// Only these two error kinds are caught and reported; the engine error's message adds its code.
// Any other exception leaves the sequence.
bool TKwDBButton::runHandler()
{
    try {
        TSpeedButton::DoClick();
    } catch (const EDBEngineError &error) {
        MessageDlg(QStringLiteral("資料庫存取失敗，錯誤訊息： ") + error.Message()
                       + QStringLiteral("\r\n錯誤代碼： ") + QString::number(error.ErrorCode()),
                   mtError, mbOK);
        return false;
    } catch (const EDatabaseError &error) {
        MessageDlg(QStringLiteral("資料庫存取失敗，錯誤訊息：") + error.Message(), mtError, mbOK);
        return false;
    }
    return true;
}

// Sets the panel's state once the handler is done. Appends start a new record unless
// m_skipAutoAppend is set. Cancel, Delete, Write and Confirm go back to browsing and clear insert
// mode.
void TKwDBButton::afterHandler()
{
    TKwPanel *panel = m_controlPanel;
    Q_ASSERT(panel);
    TDataSet *dataSet = m_mainDataSet;
    switch (m_action) {
    case baAppendBlank:
    case baAppendDefault:
        panel->SetPanelState(psAppend);
        if (dataSet && !m_skipAutoAppend) {
            if (panel->InsertMode()) {
                // In insert mode the new record goes in before the current one, and InsertOrd is
                // set to the current ORD minus one; for example, 5 gives 4.
                if (TField *ord = dataSet->FindField(QStringLiteral("ORD")))
                    panel->SetInsertOrd(ord->Value().toInt() - 1);
                dataSet->Insert();
            } else {
                dataSet->Append();
            }
        }
        sendToControls(pcDefaultForAppend);
        break;
    case baEdit:
        panel->SetPanelState(psEdit);
        break;
    case baCancel:
        panel->SetPanelState(psBrowse);
        if (dataSet)
            RedisplayCurrentRecord(dataSet);
        sendToControls(pcBackToBrowse);
        // Checked again, since a command sent to a control may have removed the panel.
        if (m_controlPanel)
            m_controlPanel->SetInsertMode(false);
        break;
    case baDelete:
    case baWrite:
    case baConfirm:
        panel->SetPanelState(psBrowse);
        sendToControls(pcBackToBrowse);
        if (m_controlPanel)
            m_controlPanel->SetInsertMode(false);
        break;
    case baNormal:
        break;
    }
}

void TKwDBButton::sendToControls(int command)
{
    // A control may leave the list while it handles its command; the list is read
    // afresh at every step.
    for (int i = 0; m_controlPanel && i < m_controlPanel->RegisteredControlCount(); ++i)
        SendMessage(m_controlPanel->RegisteredControl(i), WM_KWPANELCOMMAND, WPARAM(command), 0);
}

// Sends pcLoadForEdit to each registered control while finding the first one that could take the
// focus. The focus moves there only if no registered control already had it, so a user already
// working in one stays there. The candidate is checked again because the commands may hide or
// disable it.
void TKwDBButton::loadControlsForEdit()
{
    bool focused = false;
    QPointer<QWidget> first;
    for (int i = 0; m_controlPanel && i < m_controlPanel->RegisteredControlCount(); ++i) {
        QWidget *control = m_controlPanel->RegisteredControl(i);
        if (HasFocus(control))
            focused = true;
        if (!first && !IsDataGrid(control) && CanFocus(control) && EditDataEnabled(control))
            first = control;
        SendMessage(control, WM_KWPANELCOMMAND, WPARAM(pcLoadForEdit), 0);
    }
    if (!focused && first && CanFocus(first) && first->isVisible())
        first->setFocus(Qt::OtherFocusReason);
}

// Every data button of the form gets the notice, this one included. Each button compares the
// pointer with its own panel, so only buttons of the same panel react.
void TKwDBButton::notifyButtons()
{
    if (!m_parentForm || !m_controlPanel)
        return;
    const WPARAM panel = WPARAM(m_controlPanel.data());
    for (QObject *component : m_parentForm->Components()) {
        if (auto *button = qobject_cast<TKwDBButton *>(component))
            SendMessage(button, WM_KWNOTIFY, panel, 0);
    }
}

// ------------------------------------------------------------------------- messages

void TKwDBButton::WndProc(TMessage &Message)
{
    if (Message.Msg == WM_KWNOTIFY && m_controlPanel
        && Message.WParam == WPARAM(m_controlPanel.data()))
        applyEnableRule();
}

// Only the plain states, and append or edit with psCheckFailed, are recognized; any other
// combination changes nothing. Browsing enables Append, Delete, Edit and Confirm and disables
// Write and Cancel, and editing does the reverse. Example: psEdit | psCheckFailed counts as
// editing, so Write stays enabled after a failed check.
void TKwDBButton::applyEnableRule()
{
    const int state = m_controlPanel->PanelState();
    const bool browsing = state == psNone || state == psBrowse;
    const bool editing = state == psAppend || state == psEdit || state == psCheckFailed
        || state == (psAppend | psCheckFailed) || state == (psEdit | psCheckFailed);
    if (!browsing && !editing)
        return;
    switch (m_action) {
    case baNormal:
        break;
    case baAppendBlank:
    case baAppendDefault:
    case baDelete:
    case baEdit:
    case baConfirm:
        setEnabled(browsing);
        break;
    case baWrite:
    case baCancel:
        setEnabled(editing);
        break;
    }
}

// ---------------------------------------------------------------- key description

QString KeyDescription(TDataSet *DataSet)
{
    // Null or inactive datasets, and kinds other than TTable and TQuery, give an empty text.
    if (!DataSet || !DataSet->Active())
        return {};
    // The first index with ixPrimary names the key fields. The text is the table name followed by
    // ;FIELD=value for each field, for example EMPLOYEE;EM_NO=A01. A table without a primary index
    // gives nothing.
    if (auto *table = qobject_cast<TTable *>(DataSet)) {
        const TIndexDef *primary = nullptr;
        for (const TIndexDef &def : table->IndexDefs().List()) {
            if (def.Options() & ixPrimary) {
                primary = &def;
                break;
            }
        }
        if (!primary)
            return {};
        QString text = table->TableName();
        for (const QString &name : hv::db::splitFieldNames(primary->Fields()))
            text += QLatin1Char(';') + name + QLatin1Char('=') + table->FieldByName(name)->AsString();
        return text;
    }
    if (qobject_cast<TQuery *>(DataSet)) {
        // Each field is appended as NAME=value with no separator between fields, for example
        // QueryA=1B=2.
        QString text = QStringLiteral("Query");
        for (int i = 0; i < DataSet->FieldCount(); ++i) {
            const TField *field = DataSet->Fields(i);
            text += field->FieldName() + QLatin1Char('=') + field->AsString();
        }
        return text;
    }
    return {};
}
