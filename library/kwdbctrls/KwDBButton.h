#pragma once
// The action button of the library's data forms: new, new with defaults, delete, edit,
// write, cancel and confirm, and plain buttons. A speed button with the hand cursor.
//
// A button with a ControlPanel drives the panel's edit state (PanelProtocol.h) around
// the form's own OnClick handler, which still does the data work (posting, deleting):
//
//   1. A click while another click of the same panel runs is ignored.
//   2. BeforeClick may forbid the click.
//   3. With PopClick, the button's popup menu drops down below it first.
//   4. Delete, edit and confirm do nothing on an empty MainDataSet unless EmptyAction.
//   5. With LogEvent, an action-log row names the form, the action and the record.
//   6. Before the handler: an append button moves the panel into append (a blank append
//      clears the controls), delete asks first, edit moves into edit and loads the
//      controls, write asks every control to check its value and stops on a refusal,
//      cancel and confirm cancel MainDataSet.
//   7. OnClick. A database error it raises is shown ("資料庫存取失敗，錯誤訊息：...")
//      and ends the click; other errors reach the caller.
//   8. After the handler (unless it set psStopClick): append buttons append (or, in the
//      panel's InsertMode, insert before the current record) and default the controls;
//      write, cancel, delete and confirm return the panel to browse. Then every action
//      button of the form enables or disables itself for the panel's new state.
//   9. AfterClick.
//
// A write button logs "form->新增->寫入 TABLE;KEY=value" after an append and
// "form->修改->寫入TABLE;KEY=value" after an edit; any other button
// "form->caption TABLE;KEY=value" (KeyDescription).

#include "library/kwdbctrls/KwPanel.h"
#include "library/kwdbctrls/PanelProtocol.h"
#include "platform/dbengine/TDataSet.h"
#include "platform/forms/Buttons.h"
#include "platform/forms/Form.h"
#include "platform/forms/Menus.h"

#include <QPointer>

// What an action button does.
enum TBAction {
    baNormal, baAppendBlank, baAppendDefault, baDelete, baEdit, baWrite, baCancel, baConfirm
};
Q_DECLARE_METATYPE(TBAction)

using TBeforeClickEvnent = std::function<void(QObject *Sender, bool &Allow)>;

class TKwDBButton : public TSpeedButton, public TMessageHandler {
    Q_OBJECT
    Q_PROPERTY(bool PopClick READ PopClick WRITE SetPopClick)
    Q_PROPERTY(QString BitmapFile READ BitmapFile WRITE SetBitmapFile)
    Q_PROPERTY(TDataSet *MainDataSet READ MainDataSet WRITE SetMainDataSet)
    Q_PROPERTY(TKwPanel *ControlPanel READ ControlPanel WRITE SetControlPanel)
    Q_PROPERTY(TBAction ButtonAction READ ButtonAction WRITE SetButtonAction)
    Q_PROPERTY(bool EmptyAction READ EmptyAction WRITE SetEmptyAction)
    Q_PROPERTY(QString LogEventTableName READ LogEventTableName WRITE SetLogEventTableName)
    Q_PROPERTY(bool LogEvent READ LogEvent WRITE SetLogEvent)
    Q_PROPERTY(QString DeleteMessage READ DeleteMessage WRITE SetDeleteMessage)
    Q_PROPERTY(TPopupMenu *PopupMenu READ PopupMenu WRITE SetPopupMenu)

public:
    explicit TKwDBButton(QWidget *parent = nullptr);

    // On a click, also drop down the button's popup menu below it.
    bool PopClick() const { return m_popClick; }
    void SetPopClick(bool on) { m_popClick = on; }
    // Stored with the form; the library does not use it.
    QString BitmapFile() const { return m_bitmapFile; }
    void SetBitmapFile(const QString &file) { m_bitmapFile = file; }
    // The dataset the actions work on.
    TDataSet *MainDataSet() const { return m_mainDataSet; }
    void SetMainDataSet(TDataSet *dataSet);
    // The panel whose edit state the button drives.
    TKwPanel *ControlPanel() const { return m_controlPanel; }
    void SetControlPanel(TKwPanel *panel);
    // Changing the action enables the button, or disables it for write and cancel.
    TBAction ButtonAction() const { return m_action; }
    void SetButtonAction(TBAction action);
    // Delete, edit and confirm also act on an empty MainDataSet.
    bool EmptyAction() const { return m_emptyAction; }
    void SetEmptyAction(bool on) { m_emptyAction = on; }
    QString LogEventTableName() const { return m_logTable; }
    void SetLogEventTableName(const QString &table) { m_logTable = table; }
    // Write an action-log row on each click.
    bool LogEvent() const { return m_logEvent; }
    void SetLogEvent(bool on) { m_logEvent = on; }
    // The question asked before a delete; empty means "刪除資料？".
    QString DeleteMessage() const { return m_deleteMessage; }
    void SetDeleteMessage(const QString &message) { m_deleteMessage = message; }
    TPopupMenu *PopupMenu() const { return m_popupMenu; }
    void SetPopupMenu(TPopupMenu *menu);

    // The form the button sits on, known once the form has been loaded.
    TForm *ParentFormRef() const { return m_parentForm; }
    // Set by form code that appends by itself; the button then leaves the dataset be.
    bool SkipAutoAppend() const { return m_skipAutoAppend; }
    void SetSkipAutoAppend(bool on) { m_skipAutoAppend = on; }

    // Clicks the button as a user would. Errors other than database errors reach the
    // caller.
    void Click() override;

    void Loaded() override;
    void Notification(QObject *component, TOperation operation) override;
    // WM_KWNOTIFY (WParam: a panel): enables or disables the button for the panel's
    // state when it is this button's panel.
    void WndProc(TMessage &Message) override;

    TBeforeClickEvnent BeforeClick;
    TNotifyEvent AfterClick;

protected:
    // A click by the user: errors that would otherwise leave the event loop are shown.
    void DoClick() override;

private:
    void clickSequence();
    bool acts() const;
    void writeLog();
    bool beforeHandler();
    bool runHandler();
    void afterHandler();
    void sendToControls(int command);
    void loadControlsForEdit();
    void notifyButtons();
    void applyEnableRule();

    bool m_popClick = false;
    QString m_bitmapFile;
    QPointer<TDataSet> m_mainDataSet;
    QPointer<TKwPanel> m_controlPanel;
    TBAction m_action = baNormal;
    bool m_emptyAction = false;
    QString m_logTable;
    bool m_logEvent = false;
    QString m_deleteMessage;
    QPointer<TPopupMenu> m_popupMenu;
    QPointer<TForm> m_parentForm;
    bool m_skipAutoAppend = false;
};

// The record a dataset stands on, for the action log: for an open table with a primary
// index its name and ";FIELD=value" for each key field ("EMPLOYEE;EM_NO=0001"); for an
// open query "Query" and "FIELD=value" for every field ("QueryA=1B=2"); otherwise empty.
QString KeyDescription(TDataSet *DataSet);
