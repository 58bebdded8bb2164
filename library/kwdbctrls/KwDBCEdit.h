#pragma once
// The library's multi-purpose text edit. One class serves as a plain edit that moves
// on with Enter and remembers its input method and text, as a pick list (ListValue)
// that cycles with the space bar and drops a list, as a field editor driven by the
// form's control panel (PanelProtocol.h) that turns typing in browse mode into a click
// of the panel's edit or append button, and as an in-place editor of a data grid
// (KwHostGrid.h). It can also look its value up in a second table and show the found
// description beside itself (LookUpResultLabel) or inside itself (ShowOnSelf).
//
// Without a ControlPanel the edit never shows or writes field data: it keeps whatever
// text it is given. The panel's commands (WM_KWPANELCOMMAND) clear, default, load,
// write and check the field; the panel state decides what a change of record shows.
//
// The pop button (shown while the edit has the focus, AllowPop) opens the list popup
// for a pick list and the text editor otherwise, unless OnPopClick replaces that. The
// dialogs live above this unit; the program installs them (LibraryDialogs.h).

#include "library/kwdbctrls/KwDBButton.h"
#include "library/kwdbctrls/KwEditEvents.h"
#include "library/kwdbctrls/KwPanel.h"
#include "platform/dbengine/TDataSource.h"
#include "platform/dbengine/TFieldDataLink.h"
#include "library/kwdbctrls/KwTable.h"
#include "platform/forms/Buttons.h"
#include "platform/forms/Graphics.h"
#include "platform/forms/StdCtrls.h"

#include <QPointer>
#include <QStringList>

class TKwHostGrid;

// A key with its shift state: the key code, plus 0x2000 for Shift, 0x4000 for Ctrl and
// 0x8000 for Alt. F4 is 115.
using TShortCut = int;
constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000;

class TKwDBCEdit : public TEdit, public TMessageHandler {
    Q_OBJECT
    Q_PROPERTY(TDataSource *DataSource READ DataSource WRITE SetDataSource)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(TKwPanel *ControlPanel READ ControlPanel WRITE SetControlPanel)
    Q_PROPERTY(TKwDBButton *ButtonA READ ButtonA WRITE SetButtonA)
    Q_PROPERTY(TKwDBButton *ButtonD READ ButtonD WRITE SetButtonD)
    Q_PROPERTY(TKwDBButton *ButtonE READ ButtonE WRITE SetButtonE)
    Q_PROPERTY(TKwDBButton *ButtonW READ ButtonW WRITE SetButtonW)
    Q_PROPERTY(TKwDBButton *ButtonC READ ButtonC WRITE SetButtonC)
    Q_PROPERTY(TKwDBButton *DetailAppend READ DetailAppend WRITE SetDetailAppend)
    Q_PROPERTY(bool ListValue READ ListValue WRITE SetListValue)
    Q_PROPERTY(QStringList ListItems READ ListItems WRITE SetListItems)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
    Q_PROPERTY(bool StringValue READ StringValue WRITE SetStringValue)
    Q_PROPERTY(bool ProcReturn READ ProcReturn WRITE SetProcReturn)
    Q_PROPERTY(bool ReturnNext READ ReturnNext WRITE SetReturnNext)
    Q_PROPERTY(bool ShowOnly READ ShowOnly WRITE SetShowOnly)
    Q_PROPERTY(bool AutoDownAppend READ AutoDownAppend WRITE SetAutoDownAppend)
    Q_PROPERTY(bool NotAllowKeyEdit READ NotAllowKeyEdit WRITE SetNotAllowKeyEdit)
    Q_PROPERTY(bool EditDataDisable READ EditDataDisable WRITE SetEditDataDisable)
    Q_PROPERTY(bool RejectWrite READ RejectWrite WRITE SetRejectWrite)
    Q_PROPERTY(bool ShowNothing READ ShowNothing WRITE SetShowNothing)
    Q_PROPERTY(int ShowNothingGroup READ ShowNothingGroup WRITE SetShowNothingGroup)
    Q_PROPERTY(bool ReplaceHint READ ReplaceHint WRITE SetReplaceHint)
    Q_PROPERTY(bool ShowOnSelf READ ShowOnSelf WRITE SetShowOnSelf)
    Q_PROPERTY(TKwTable *LookUpDataSet READ LookUpDataSet WRITE SetLookUpDataSet)
    Q_PROPERTY(QString LookUpKeyField READ LookUpKeyField WRITE SetLookUpKeyField)
    Q_PROPERTY(QString LookUpResultFields READ LookUpResultFields WRITE SetLookUpResultFields)
    Q_PROPERTY(TLabel *LookUpResultLabel READ LookUpResultLabel WRITE SetLookUpResultLabel)
    Q_PROPERTY(QString DefaultData READ DefaultData WRITE SetDefaultData)
    Q_PROPERTY(bool AllowPop READ AllowPop WRITE SetAllowPop)
    Q_PROPERTY(int ShortCut READ ShortCut WRITE SetShortCut)
    Q_PROPERTY(bool SaveIniData READ SaveIniData WRITE SetSaveIniData)
    Q_PROPERTY(int IMEIniGroup READ IMEIniGroup WRITE SetIMEIniGroup)
    Q_PROPERTY(QString ImeName READ ImeName WRITE SetImeName)
    Q_PROPERTY(TColor BrowsColor READ BrowsColor WRITE SetBrowsColor)
    Q_PROPERTY(TColor EditColor READ EditColor WRITE SetEditColor)
    Q_PROPERTY(TColor DisableColor READ DisableColor WRITE SetDisableColor)
    Q_PROPERTY(TColor CheckFailColor READ CheckFailColor WRITE SetCheckFailColor)
    Q_PROPERTY(QString TrimText READ TrimText STORED false)

public:
    explicit TKwDBCEdit(QWidget *parent = nullptr);
    ~TKwDBCEdit() override;

    // ---- data binding
    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *source);
    QString DataField() const { return m_link.FieldName(); }
    void SetDataField(const QString &name) { m_link.SetFieldName(name); }
    TField *Field() const { return m_link.Field(); }
    TKwPanel *ControlPanel() const { return m_panel; }
    // Registers the edit with the panel (and unregisters it from the previous one).
    void SetControlPanel(TKwPanel *panel);

    // ---- the panel's buttons (ignored while the edit sits in a grid)
    TKwDBButton *ButtonA() const { return m_buttonA; }
    void SetButtonA(TKwDBButton *b) { setButton(m_buttonA, b); }
    TKwDBButton *ButtonD() const { return m_buttonD; }
    void SetButtonD(TKwDBButton *b) { setButton(m_buttonD, b); }
    TKwDBButton *ButtonE() const { return m_buttonE; }
    void SetButtonE(TKwDBButton *b) { setButton(m_buttonE, b); }
    TKwDBButton *ButtonW() const { return m_buttonW; }
    void SetButtonW(TKwDBButton *b) { setButton(m_buttonW, b); }
    TKwDBButton *ButtonC() const { return m_buttonC; }
    void SetButtonC(TKwDBButton *b) { setButton(m_buttonC, b); }
    TKwDBButton *DetailAppend() const { return m_detailAppend; }
    void SetDetailAppend(TKwDBButton *b) { setButton(m_detailAppend, b); }
    // The grid hosting the edit hands over its own append, delete, edit, write and
    // cancel buttons here; the properties above ignore assignments in a grid.
    void SetHostButtons(TKwDBButton *append, TKwDBButton *del, TKwDBButton *edit,
                        TKwDBButton *write, TKwDBButton *cancel);

    // ---- pick list
    bool ListValue() const { return m_listValue; }
    void SetListValue(bool on);
    QStringList ListItems() const { return m_listItems; }
    void SetListItems(const QStringList &items) { m_listItems = items; }
    int ItemIndex() const { return m_itemIndex; }
    void SetItemIndex(int index);
    bool StringValue() const { return m_stringValue; }
    void SetStringValue(bool on) { m_stringValue = on; }

    // ---- keys and editing
    bool ProcReturn() const { return m_procReturn; }
    void SetProcReturn(bool on) { m_procReturn = on; }
    bool ReturnNext() const { return m_returnNext; }
    void SetReturnNext(bool on) { m_returnNext = on; }
    bool ShowOnly() const { return m_showOnly; }
    void SetShowOnly(bool on) { m_showOnly = on; }
    bool AutoDownAppend() const { return m_autoDownAppend; }
    void SetAutoDownAppend(bool on) { m_autoDownAppend = on; }
    bool NotAllowKeyEdit() const { return m_notAllowKeyEdit; }
    void SetNotAllowKeyEdit(bool on) { m_notAllowKeyEdit = on; }
    bool EditDataDisable() const { return m_editDataDisable; }
    void SetEditDataDisable(bool on) { m_editDataDisable = on; }
    bool RejectWrite() const { return m_rejectWrite; }
    void SetRejectWrite(bool on) { m_rejectWrite = on; }
    bool ShowNothing() const { return m_showNothing; }
    void SetShowNothing(bool on);
    int ShowNothingGroup() const { return m_showNothingGroup; }
    void SetShowNothingGroup(int group) { m_showNothingGroup = group; }
    bool ReplaceHint() const { return m_replaceHint; }
    void SetReplaceHint(bool on) { m_replaceHint = on; }

    // ---- lookup
    bool ShowOnSelf() const { return m_showOnSelf; }
    void SetShowOnSelf(bool on);
    TKwTable *LookUpDataSet() const { return m_lookUpDataSet; }
    void SetLookUpDataSet(TKwTable *table);
    QString LookUpKeyField() const { return m_lookUpKeyField; }
    void SetLookUpKeyField(const QString &name) { m_lookUpKeyField = name; }
    QString LookUpResultFields() const { return m_lookUpResultFields; }
    void SetLookUpResultFields(const QString &names);
    TLabel *LookUpResultLabel() const { return m_lookUpResultLabel; }
    void SetLookUpResultLabel(TLabel *label);
    // The text the last lookup found.
    QString LookupText() const { return m_lookupText; }

    // ---- defaults, pop button, memory
    QString DefaultData() const { return m_defaultData; }
    void SetDefaultData(const QString &text) { m_defaultData = text; }
    bool AllowPop() const { return m_allowPop; }
    void SetAllowPop(bool on);
    TShortCut ShortCut() const { return m_shortCut; }
    void SetShortCut(TShortCut shortCut);
    bool SaveIniData() const { return m_saveIniData; }
    void SetSaveIniData(bool on) { m_saveIniData = on; }
    int IMEIniGroup() const { return m_imeIniGroup; }
    void SetIMEIniGroup(int group) { m_imeIniGroup = group; }
    // The input method the edit switches to when it gets the focus (an IBus engine).
    QString ImeName() const { return m_imeName; }
    void SetImeName(const QString &name) { m_imeName = name; }
    QString ImeRemembered() const { return m_imeRemembered; }

    // ---- colours
    TColor BrowsColor() const { return m_browsColor; }
    void SetBrowsColor(TColor color);
    TColor EditColor() const { return m_editColor; }
    void SetEditColor(TColor color) { m_editColor = color; }
    TColor DisableColor() const { return m_disableColor; }
    void SetDisableColor(TColor color) { m_disableColor = color; }
    TColor CheckFailColor() const { return m_checkFailColor; }
    void SetCheckFailColor(TColor color) { m_checkFailColor = color; }
    // The colour the edit has now.
    TColor CurrentColor() const { return m_color; }

    QString TrimText() const { return text().trimmed(); }
    // The text last loaded from the field: what type-to-edit compares against and what
    // OnAssignData and OnWriteData receive as the old value.
    QString FieldText() const { return m_fieldText; }
    // The pop button, and whether it is shown now.
    TSpeedButton *PopButton() const { return m_popButton; }
    bool PopVisible() const { return m_popVisible; }

    void Loaded() override;
    void Notification(QObject *component, TOperation operation) override;
    void WndProc(TMessage &Message) override;

    TBeforeExitEvnent BeforeExit;
    TCheckValueEvent OnCheckValue;
    TCheckValueEvent OnCheckShowNothing;
    TGetDefaultDataEvent OnGetDefaultData;
    TAssignCDataEvent OnAssignData;
    TWriteCDataEvent OnWriteData;
    TNotifyEvent OnPopClick;
    TLookupDataEvent OnLookUpData;
    TLookUpResultEvent OnLookUpResult;
    TNotifyEvent OnIndexChange;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setButton(QPointer<TKwDBButton> &slot, TKwDBButton *button);
    int panelState() const;
    TDataSet *dataSet() const;
    bool browsing() const;
    bool inGrid() const;
    bool focused() const;
    bool isIntegerPickList() const;
    QString itemText(int index) const;

    void dataChange();
    void loadFromField();
    void panelCommand(int command);
    void writeField();
    void clearForAppend(bool clearText);
    void loadForEdit();
    void checkValue();
    void showNothingMessage(WPARAM group, LPARAM show);

    void textChange();
    void typeToEdit(bool fromList);
    bool handleKey(QKeyEvent *event);
    bool procReturn();
    void changeOrder(int direction);
    void moveFocus(bool forward);

    void showPopButton();
    void hidePopButton();
    void popClick();
    void defaultPopAction();
    void setTextMargins(int left, int right);

    void lookup();
    void lookupOnExit();
    // A looked-up value as text; Field is the lookup table's field it came from.
    QString valueText(const QVariant &value, const TField *field) const;
    static QString currencyText(double amount);
    QList<const TField *> lookUpResultFieldsOf(const TTable *table) const;
    void installFieldTextHook();

    void paintColor(TColor color);
    void chooseColor();
    QString drawnText() const;

    void readIniData();
    void writeIniData();
    void rememberIme();
    void restoreIme();

    TFieldDataLink m_link;
    QPointer<TKwPanel> m_panel;
    QPointer<TKwDBButton> m_buttonA, m_buttonD, m_buttonE, m_buttonW, m_buttonC, m_detailAppend;
    QPointer<TKwTable> m_lookUpDataSet;
    QPointer<TLabel> m_lookUpResultLabel;
    QPointer<TField> m_hookedField;
    TKwHostGrid *m_hostGrid = nullptr;
    TSpeedButton *m_popButton = nullptr;
    QPointer<QWidget> m_listPopup;

    bool m_listValue = false;
    QStringList m_listItems;
    int m_itemIndex = 0;
    bool m_stringValue = false;
    bool m_procReturn = false;
    bool m_returnNext = true;
    bool m_showOnly = false;
    bool m_autoDownAppend = false;
    bool m_notAllowKeyEdit = false;
    bool m_editDataDisable = false;
    bool m_rejectWrite = false;
    bool m_showNothing = false;
    int m_showNothingGroup = 0;
    bool m_replaceHint = false;
    bool m_showOnSelf = false;
    QString m_lookUpKeyField;
    QString m_lookUpResultFields;
    int m_lookUpResultCount = 0;
    QStringList m_lookUpResults; // prepared: one text per result field
    QString m_defaultData;
    bool m_allowPop = true;
    TShortCut m_shortCut = 115;
    int m_popKey = 115;
    Qt::KeyboardModifiers m_popShift = Qt::NoModifier;
    bool m_saveIniData = false;
    int m_imeIniGroup = 0;
    QString m_imeName;
    TColor m_browsColor = clWindow;
    TColor m_editColor = 0x80FFFF;
    TColor m_disableColor = clInactiveCaption;
    TColor m_checkFailColor = clRed;
    TColor m_color = clWindow;

    QString m_fieldText;
    QString m_lookupText;
    QString m_lastText;
    QString m_imeRemembered;
    QString m_iniSection;
    bool m_popVisible = false;
    bool m_loaded = false;
    bool m_destroying = false;
    bool m_settingText = false; // text set by the edit itself, not typed
};

namespace hv::kwdbctrls {
// The dialogs the edit's pop button and Ctrl+"/" open. The dialog units install them
// (hv::dialogs::InstallLibraryDialogs); while none is installed the key or button does
// nothing.
//
// The list popup under Edit with Items, Current selected; placed by the caller's rule
// from the edit's screen left edge, width and bottom edge. Returns the popup (it frees
// itself when it closes).
using TListPopupOpener = std::function<QWidget *(TKwDBCEdit *Edit, const QStringList &Items,
                                                 const QString &Current, int Left, int Width,
                                                 int Bottom)>;
// The text editor: true with Text changed when the user accepted.
using TMemoTextEditor = std::function<bool(QString &Text, int MaxLength)>;
// The punctuation-mark picker: true with Mark set when the user chose one.
using TPunctuationPicker = std::function<bool(QString &Mark)>;
void SetListPopupOpener(TListPopupOpener opener);
void SetMemoTextEditor(TMemoTextEditor editor);
void SetPunctuationPicker(TPunctuationPicker picker);
} // namespace hv::kwdbctrls
