/*
 * A data-aware line edit that shows and writes one field through a data link and follows the edit
 * state of a control panel. The panel sends its commands as WM_KWPANELCOMMAND messages, which
 * write the field, clear or default the edit for an append, load it for an edit, return it to
 * browse or check its value. Typing while the panel browses clicks the form's edit button (or the
 * append button on an empty dataset), so typing starts an edit. Keys move between records, fields
 * and grid columns, change the record order, or click the write, append and cancel buttons. A pop
 * button shows while the edit has the focus and opens a pick list, a memo editor or OnPopClick.
 * Lookups in a second table fill a label, the edit's own painted text or OnLookUpResult, and the
 * input method and last text are kept in ini files from Loaded to destruction.
 */
#include "library/kwdbctrls/KwDBCEdit.h"

#include "library/kwdbctrls/DateText.h"
#include "library/kwdbctrls/KwDBCtrls.h"
#include "library/kwdbctrls/KwHostGrid.h"
#include "library/kwdbctrls/RecordOrder.h"
#include "platform/dbengine/Fields.h"
#include "platform/dbengine/TDataSet.h"
#include "platform/dbengine/TDataSource.h"
#include "platform/dbengine/TField.h"
#include "platform/dbengine/TTable.h"
#include "platform/forms/ClassRegistry.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Form.h"
#include "platform/system/IniFile.h"
#include "platform/system/InputMethods.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>

namespace hv::kwdbctrls {
namespace {
// Function-local statics hold the hooks the application installs with the Set... functions below.
// Each starts empty, and every caller tests it before calling it.
TListPopupOpener &listPopupOpener()
{
    static TListPopupOpener opener;
    return opener;
}
TMemoTextEditor &memoTextEditor()
{
    static TMemoTextEditor editor;
    return editor;
}
TPunctuationPicker &punctuationPicker()
{
    static TPunctuationPicker picker;
    return picker;
}
} // namespace

// Each setter replaces the hook for the whole process. An edit reads the hook that is current at
// the moment of the pop click or key press.
void SetListPopupOpener(TListPopupOpener opener) { listPopupOpener() = std::move(opener); }
void SetMemoTextEditor(TMemoTextEditor editor) { memoTextEditor() = std::move(editor); }
void SetPunctuationPicker(TPunctuationPicker picker) { punctuationPicker() = std::move(picker); }
} // namespace hv::kwdbctrls

namespace {

// Virtual-key values, compared with what hv::forms::VirtualKeyOf returns for a key event.
// kVkReturn is also the pop key when no shortcut is set.
constexpr int kVkReturn = 13, kVkSpace = 32, kVkPrior = 33, kVkNext = 34, kVkLeft = 37,
              kVkUp = 38, kVkRight = 39, kVkDown = 40, kVkInsert = 45, kVkSlash = 191;

// The pop button's two pictures, 18 by 18: a down-pointing triangle for a pick list and
// a row of three dots otherwise.
QIcon popGlyph(bool pickList)
{
    QPixmap pixmap(18, 18);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    if (pickList) {
        const QPointF triangle[] = {{4.5, 7}, {13.5, 7}, {9, 12}};
        painter.drawPolygon(triangle, 3);
    } else {
        for (int x : {4, 9, 14})
            painter.drawEllipse(QPointF(x, 12), 1.5, 1.5);
    }
    painter.end();
    return QIcon(pixmap);
}

// Only ftSmallint and ftInteger count. In such a field a pick list stores the item's index instead
// of its text.
bool isIntegerField(const TField *field)
{
    return field && (field->DataType() == ftSmallint || field->DataType() == ftInteger);
}

// Checked before each focus move made in code, so the focus never goes to a hidden, disabled or
// no-focus widget.
bool canTakeFocus(const QWidget *control)
{
    return control && control->isVisible() && control->isEnabled()
        && control->focusPolicy() != Qt::NoFocus;
}

// Keypad and meta flags are masked out, so Enter on the keypad (which carries KeypadModifier)
// still counts as a plain key.
Qt::KeyboardModifiers exactModifiers(const QKeyEvent *event)
{
    return event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
}

// Key_Enter is the keypad's Enter, and both keys are treated as Return.
bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

// The pop button is a hidden child that takes no focus, so a click on it leaves the focus in the
// edit. It is also marked internal, which makes moveFocus skip it. An active change installs the
// text hook again, because the link's field can differ once the dataset opens.
TKwDBCEdit::TKwDBCEdit(QWidget *parent) : TEdit(parent), TMessageHandler(this)
{
    m_popButton = new TSpeedButton(this);
    m_popButton->setObjectName(QStringLiteral("PopButton"));
    hv::forms::MarkInternal(m_popButton);
    m_popButton->SetFlat(true);
    m_popButton->setCursor(Qt::PointingHandCursor);
    m_popButton->setFocusPolicy(Qt::NoFocus);
    m_popButton->hide();
    m_popButton->OnClick = [this](QObject *) { popClick(); };

    m_link.SetControl(this);
    m_link.OnDataChange = [this](QObject *) { dataChange(); };
    m_link.OnActiveChange = [this](QObject *) {
        installFieldTextHook();
        dataChange();
    };
    // textChanged fires for typing and for setText alike. textChange turns a change into an edit
    // only while the edit has the focus.
    connect(this, &QLineEdit::textChanged, this, [this] { textChange(); });
    paintColor(m_browsColor);
}

TKwDBCEdit::~TKwDBCEdit()
{
    // m_destroying is set first, so a SetControlPanel call during teardown returns without
    // touching the panel. The last text and the input method are saved before the hook and the
    // link are dropped.
    m_destroying = true;
    writeIniData();
    // The panel drops the edit by itself when the edit goes; it may be half destroyed
    // already when it is the edit's parent.
    if (m_hookedField)
        m_hookedField->OnGetText = nullptr;
    // The data link is detached last, after the field no longer points back at this edit.
    m_link.SetDataSource(nullptr);
}

// ------------------------------------------------------------------ properties

TDataSource *TKwDBCEdit::DataSource() const
{
    return m_link.DataSource();
}

void TKwDBCEdit::SetDataSource(TDataSource *source)
{
    // Inside a host grid, the grid's data source replaces any source passed in, so every column
    // edit follows the grid's dataset.
    if (m_hostGrid)
        source = m_hostGrid->HostDataSource();
    m_link.SetDataSource(source);
    // Registering for Notification lets the link's plain pointer be cleared when the source is
    // removed.
    if (source)
        hv::forms::FreeNotification(source, this, this);
}

void TKwDBCEdit::SetControlPanel(TKwPanel *panel)
{
    // Passing the same panel again does nothing, so the edit registers with a panel only once. The
    // old panel unregisters it first, so the edit never sits on two panels.
    if (m_destroying || panel == m_panel)
        return;
    if (m_panel)
        m_panel->UnregisterControl(this);
    m_panel = panel;
    if (panel) {
        panel->RegisterControl(this);
        hv::forms::FreeNotification(panel, this, this);
    }
}

// The setters for single buttons have no effect inside a host grid. SetHostButtons below assigns
// all five buttons without that check.
void TKwDBCEdit::setButton(QPointer<TKwDBButton> &slot, TKwDBButton *button)
{
    if (m_hostGrid)
        return;
    slot = button;
    if (button)
        hv::forms::FreeNotification(button, this, this);
}

void TKwDBCEdit::SetHostButtons(TKwDBButton *append, TKwDBButton *del, TKwDBButton *edit,
                                TKwDBButton *write, TKwDBButton *cancel)
{
    // Each guarded slot is paired with its new button, so one loop sets and registers all five. A
    // null button clears its slot.
    const std::pair<QPointer<TKwDBButton> *, TKwDBButton *> buttons[] = {
        {&m_buttonA, append}, {&m_buttonD, del}, {&m_buttonE, edit}, {&m_buttonW, write}, {&m_buttonC, cancel}};
    for (const auto &[slot, button] : buttons) {
        *slot = button;
        if (button)
            hv::forms::FreeNotification(button, this, this);
    }
}

void TKwDBCEdit::SetListValue(bool on)
{
    m_listValue = on;
    // A pick list is read-only in the designs: the user picks, never types.
    if (IsLoading())
        SetReadOnly(on);
    m_popButton->setIcon(popGlyph(on));
}

// m_itemIndex is stored before setText, so textChange's own indexOf check finds the same index for
// a valid item and sends no second OnIndexChange. With items {"A","B"} and index 1, the text
// becomes "B", and textChange finds 1 equal to m_itemIndex.
void TKwDBCEdit::SetItemIndex(int index)
{
    const bool changed = index != m_itemIndex;
    m_itemIndex = index;
    if (m_listValue)
        setText(index >= 0 && index < m_listItems.size() ? m_listItems.at(index) : QString());
    if (changed && OnIndexChange)
        OnIndexChange(this);
}

// The painted text and the field hook both depend on this flag, so the edit reloads from the field
// and repaints.
void TKwDBCEdit::SetShowNothing(bool on)
{
    m_showNothing = on;
    dataChange();
    update();
}

// The painted text switches to the lookup text with this flag, so the edit reloads and repaints.
void TKwDBCEdit::SetShowOnSelf(bool on)
{
    m_showOnSelf = on;
    dataChange();
    update();
}

void TKwDBCEdit::SetLookUpDataSet(TKwTable *table)
{
    m_lookUpDataSet = table;
    if (table)
        hv::forms::FreeNotification(table, this, this);
}

void TKwDBCEdit::SetLookUpResultFields(const QString &names)
{
    m_lookUpResultFields = names;
    // The number of result fields is the number of semicolons plus one. "NAME;ADDR" gives 2 and
    // two empty result slots, and an empty string gives 0 and no slots.
    m_lookUpResultCount = names.isEmpty() ? 0 : int(names.count(QLatin1Char(';'))) + 1;
    m_lookUpResults = QStringList();
    for (int i = 0; i < m_lookUpResultCount; ++i)
        m_lookUpResults << QString();
}

void TKwDBCEdit::SetLookUpResultLabel(TLabel *label)
{
    m_lookUpResultLabel = label;
    if (label)
        hv::forms::FreeNotification(label, this, this);
}

// The pop button changes at once only on a loaded edit that has the focus. Otherwise focusInEvent
// shows it later. The right margin of height() keeps room for the square button.
void TKwDBCEdit::SetAllowPop(bool on)
{
    m_allowPop = on;
    if (!m_loaded || !hasFocus())
        return;
    if (on) {
        showPopButton();
        setTextMargins(2, height());
    } else {
        hidePopButton();
        setTextMargins(2, 0);
    }
}

// The low byte of the shortcut is the key, and scShift, scCtrl and scAlt add modifiers. A shortcut
// of 0 means Shift+Return, and handleKey maps keypad Enter to kVkReturn as well.
void TKwDBCEdit::SetShortCut(TShortCut shortCut)
{
    m_shortCut = shortCut;
    if (shortCut == 0) {
        m_popKey = kVkReturn;
        m_popShift = Qt::ShiftModifier;
        return;
    }
    m_popKey = shortCut & 0xFF;
    m_popShift = {};
    if (shortCut & scShift)
        m_popShift |= Qt::ShiftModifier;
    if (shortCut & scCtrl)
        m_popShift |= Qt::ControlModifier;
    if (shortCut & scAlt)
        m_popShift |= Qt::AltModifier;
}

void TKwDBCEdit::SetBrowsColor(TColor color)
{
    m_browsColor = color;
    // The new browse colour is applied at once. paintColor skips the work when that colour is
    // already on the palette.
    paintColor(color);
}

void TKwDBCEdit::Notification(QObject *component, TOperation operation)
{
    TEdit::Notification(component, operation);
    if (operation != opRemove)
        return;
    // Guarded pointers have emptied themselves; the data link holds a plain one.
    if (m_link.DataSource() && component == static_cast<QObject *>(m_link.DataSource()))
        m_link.SetDataSource(nullptr);
}

// ------------------------------------------------------------------- helpers

int TKwDBCEdit::panelState() const
{
    // A missing panel counts as a panel in no state: no browse or edit rule applies.
    return m_panel ? m_panel->PanelState() : psNone;
}

// Null when the link has no data source.
TDataSet *TKwDBCEdit::dataSet() const
{
    return m_link.DataSource() ? m_link.DataSource()->DataSet() : nullptr;
}

bool TKwDBCEdit::browsing() const
{
    // The panel state must equal psBrowse exactly, so a state that carries extra flags does not
    // count as browsing.
    return dataSet() && m_panel && m_panel->PanelState() == psBrowse;
}

bool TKwDBCEdit::inGrid() const
{
    // Grid behaviour needs both a host grid and a bound dataset.
    return m_hostGrid && dataSet();
}

bool TKwDBCEdit::focused() const
{
    return hasFocus();
}

bool TKwDBCEdit::isIntegerPickList() const
{
    // Only a pick list on an integer field stores an index. A pick list on any other field stores
    // the item's text.
    return m_listValue && isIntegerField(m_link.Field());
}

QString TKwDBCEdit::itemText(int index) const
{
    return index >= 0 && index < m_listItems.size() ? m_listItems.at(index) : QString();
}

// ---------------------------------------------------------------- data change

void TKwDBCEdit::dataChange()
{
    // The lookup text is cleared first because only a browse reload computes it again. Without a
    // field, the edit aligns left and, when it has a panel, goes blank.
    m_lookupText.clear();
    TField *field = m_link.Field();
    if (!field) {
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_fieldText.clear();
        if (m_panel)
            setText(QString());
    } else {
        // An index-stored pick list shows item texts, so the field's alignment and size do not
        // apply to it. Other edits take the field's alignment, and, except for memo fields, the
        // field size as their maximum length.
        if (!(m_listValue && !m_stringValue)) {
            setAlignment(hv::forms::ToQtAlignment(TAlignment(field->Alignment())) | Qt::AlignVCenter);
            if (field->DataType() != ftMemo && field->DataType() != ftFmtMemo && field->Size() > 0)
                SetMaxLength(field->Size());
        }
        if (m_panel) {
            // While the panel appends or edits, the text stays as the user typed it. Browse
            // reloads the text and the lookup, and any other state blanks the edit.
            switch (m_panel->PanelState()) {
            case psAppend:
            case psEdit:
            case psCheckFailed:
                break;
            case psBrowse:
                loadFromField();
                lookup();
                break;
            default:
                m_fieldText.clear();
                setText(QString());
                break;
            }
        }
    }
    // With ReplaceHint, the tooltip shows the lookup result instead of the text.
    setToolTip(m_replaceHint ? m_lookupText : text());
}

void TKwDBCEdit::loadFromField()
{
    TField *field = m_link.Field();
    Q_ASSERT(field);
    // The field holds the item index: 2 with items {"A","B","C"} shows "C". A null field, or an
    // index outside the list, shows empty.
    if (m_listValue && !m_stringValue && isIntegerField(field))
        m_fieldText = field->IsNull() ? QString() : itemText(field->AsInteger());
    else // in the edit's case, as the edit will hold it: a new record is no typing
        m_fieldText = hv::forms::ApplyCharCase(field->DisplayText(), CharCase());
    setText(m_fieldText);
}

// ------------------------------------------------------------ panel commands

void TKwDBCEdit::WndProc(TMessage &Message)
{
    switch (Message.Msg) {
    case WM_KWPANELCOMMAND:
        // Commands are ignored unless the edit has both a panel and a bound field.
        if (m_panel && m_link.Field())
            panelCommand(int(Message.WParam));
        break;
    case WM_KWSHOWNOTHING:
        showNothingMessage(Message.WParam, Message.LParam);
        break;
    case WM_KWNOTIFY:
        typeToEdit(true);
        break;
    default:
        break;
    }
}

// pcClearForAppend blanks the edit. pcDefaultForAppend puts in DefaultData, which OnGetDefaultData
// may change, except in a ShowNothing edit, which gets no default.
void TKwDBCEdit::panelCommand(int command)
{
    switch (command) {
    case pcWriteField:
        writeField();
        break;
    case pcClearForAppend:
        m_lookupText.clear();
        setText(QString());
        clearForAppend(false);
        break;
    case pcDefaultForAppend: {
        m_lookupText.clear();
        if (m_showNothing)
            break;
        QString value = m_defaultData;
        if (OnGetDefaultData)
            OnGetDefaultData(this, value);
        setText(value);
        clearForAppend(false);
        break;
    }
    case pcLoadForEdit:
        loadForEdit();
        break;
    case pcBackToBrowse:
        // The edit reloads from the field. An edit that loadForEdit disabled because of
        // EditDataDisable is enabled again once the panel is back in browse.
        dataChange();
        if (m_panel && m_panel->PanelState() == psBrowse && m_editDataDisable)
            setEnabled(true);
        update();
        break;
    case pcCheckValue:
        checkValue();
        break;
    default:
        break;
    }
}

// A focused edit turns to the edit colour. The result label and the hint are blanked, since they
// described the previous record.
void TKwDBCEdit::clearForAppend(bool)
{
    if (focused())
        paintColor(m_editColor);
    if (m_lookUpResultLabel)
        m_lookUpResultLabel->SetCaption(QString());
    if (m_replaceHint)
        setToolTip(QString());
}

void TKwDBCEdit::writeField()
{
    TField *field = m_link.Field();
    TDataSet *data = dataSet();
    const int state = panelState();
    // Nothing is written for a ShowNothing, RejectWrite or disabled edit. Nothing is written
    // either unless the dataset is in edit or insert and the panel is in append or edit.
    if (m_showNothing || m_rejectWrite || !isEnabled() || !data)
        return;
    if (data->State() != dsEdit && data->State() != dsInsert)
        return;
    if (state != psAppend && state != psEdit)
        return;
    // During an edit, unchanged text is skipped, so fields the user did not touch keep their
    // stored value. A pick list whose field is null is written even when its text is unchanged.
    if (state == psEdit && text() == m_fieldText && !(m_listValue && field->IsNull()))
        return;
    // The text is trimmed before it is written. OnAssignData may change the value and is given the
    // loaded text for comparison. An index-stored pick list writes indexOf of the value, which is
    // -1 for a text that is not in the list.
    QString value = text().trimmed();
    if (OnAssignData) {
        OnAssignData(this, m_fieldText, value);
        if (isIntegerPickList())
            field->SetAsInteger(int(m_listItems.indexOf(value)));
        else
            field->SetAsString(value);
    } else if (isIntegerPickList() && !m_stringValue) {
        field->SetAsInteger(int(m_listItems.indexOf(value)));
    } else {
        field->SetAsString(value);
    }
    // OnWriteData runs after the field has been set, with the text loaded earlier and the value
    // that was written.
    if (OnWriteData)
        OnWriteData(this, m_fieldText, value);
}

void TKwDBCEdit::loadForEdit()
{
    // The focus moves on before the edit is disabled, so it does not stay on a control that can no
    // longer take input.
    if (m_editDataDisable) {
        if (focused())
            moveFocus(true);
        setEnabled(false);
    }
    if (m_showNothing) {
        setText(QString());
        return;
    }
    // m_fieldText is the baseline that writeField and typeToEdit compare the text with. ShowOnly
    // loads DisplayText, and otherwise AsString loads the raw value that is edited.
    TField *field = m_link.Field();
    if (isIntegerPickList())
        m_fieldText = field->IsNull() ? QString() : itemText(field->AsInteger());
    else
        m_fieldText = m_showOnly ? field->DisplayText() : field->AsString();
    setText(m_fieldText);
    if (focused())
        paintColor(m_editColor);
    if (m_replaceHint)
        setToolTip(QString());
}

void TKwDBCEdit::checkValue()
{
    // Only an enabled edit with OnCheckValue checks its value.
    if (!OnCheckValue || !isEnabled())
        return;
    bool pass = true;
    OnCheckValue(this, pass);
    if (pass || !m_panel)
        return;
    // On a refusal, the focus moves to the parent widget when it can take it, and the panel state
    // gains the psCheckFailed flag. The fail colour is then kept by chooseColor until a key or
    // focus change in edit mode repaints the edit.
    if (canTakeFocus(parentWidget()))
        parentWidget()->setFocus(Qt::OtherFocusReason);
    m_panel->SetPanelState(m_panel->PanelState() | psCheckFailed);
    paintColor(m_checkFailColor);
}

void TKwDBCEdit::showNothingMessage(WPARAM group, LPARAM show)
{
    // Only edits whose ShowNothingGroup equals WParam react. LParam 0 blanks and hides the value,
    // and any other value shows it again by reloading from the field.
    if (int(group) != m_showNothingGroup)
        return;
    if (show == 0) {
        setText(QString());
        m_showNothing = true;
        update();
    } else {
        m_showNothing = false;
        dataChange();
    }
}

// ------------------------------------------------------------- type to edit

void TKwDBCEdit::textChange()
{
    // m_lastText follows every change and is what writeIniData saves. In a read-only pick list,
    // the index follows the text, and OnIndexChange fires only when the index actually changes.
    m_lastText = text();
    if (m_listValue && ReadOnly()) {
        const int index = int(m_listItems.indexOf(text()));
        if (index != m_itemIndex) {
            m_itemIndex = index;
            if (OnIndexChange)
                OnIndexChange(this);
        }
    }
    // Only a focused edit turns a change into an edit, so text set from code while the edit is
    // unfocused does not open an edit.
    if (focused())
        typeToEdit(false);
    if (m_popVisible)
        m_popButton->update();
}

void TKwDBCEdit::typeToEdit(bool fromList)
{
    // This acts only while the panel browses, an edit button is set and the text differs from the
    // loaded value. The last condition also ends the recursion through textChange when the text is
    // put back below.
    if (!m_panel || m_panel->PanelState() != psBrowse || text() == m_fieldText || !m_buttonE)
        return;
    TDataSet *data = dataSet();
    const bool hasRecords = data && data->Active() && !data->IsEmpty();
    // NotAllowKeyEdit, or EditDataDisable on a dataset that has records, refuses the typing by
    // putting the loaded value back.
    if (m_notAllowKeyEdit || (m_editDataDisable && hasRecords)) {
        setText(m_fieldText);
        return;
    }
    // The button click reloads the controls, so the caret and the typed text are saved first. With
    // a loaded "ABC" and "D" typed at the end, the text is "ABCD" and the caret is at 4. The edit
    // button's click reloads "ABC", and then "ABCD" and the caret position 4 are put back.
    const int caret = cursorPosition();
    const QString typed = text();
    if (data && data->Active())
        ClickControl(data->IsEmpty() ? static_cast<QWidget *>(m_buttonA.data()) : m_buttonE.data());
    // The click runs form handlers, so the guarded panel pointer is checked again afterwards.
    if (!m_panel)
        return;
    // If the click left the panel in browse, the loaded value is restored and the typing is lost.
    setText(m_panel->PanelState() == psBrowse ? m_fieldText : typed);
    if (!fromList) {
        ClickControl(this);
        setCursorPosition(caret);
    } else if (canTakeFocus(this)) {
        setFocus(Qt::OtherFocusReason);
    }
}

// ------------------------------------------------------------------- keys

void TKwDBCEdit::keyPressEvent(QKeyEvent *event)
{
    // handleKey returns true only when a key should reach the plain line edit's handling alone.
    // Otherwise it has already dealt with the key or passed it to TEdit.
    if (!handleKey(event))
        return;
    // Keys the rules left alone reach the platform edit without the form's OnKeyDown.
    QLineEdit::keyPressEvent(event);
}

// Returns true when the key goes on to the platform edit's own handling only.
bool TKwDBCEdit::handleKey(QKeyEvent *event)
{
    // The rules are tried in order, and the first that matches handles the key. PageDown and
    // PageUp move the record while browsing. Enter with ProcReturn goes to procReturn, and
    // OnKeyDown then hears of it with a key value of 0.
    const int key = hv::forms::VirtualKeyOf(event->key());
    const Qt::KeyboardModifiers shift = exactModifiers(event);
    const bool plain = shift == Qt::NoModifier;
    TDataSet *data = dataSet();

    if (plain && (key == kVkNext || key == kVkPrior) && browsing()) {
        if (key == kVkNext)
            data->Next();
        else
            data->Prior();
        return false;
    }
    if (plain && isEnter(event->key()) && m_procReturn && m_panel) {
        procReturn();
        if (OnKeyDown) {
            Word consumed = 0;
            OnKeyDown(this, consumed, hv::forms::ShiftStateOf(event->modifiers()));
        }
        return false;
    }
    // Ctrl+/ opens the punctuation picker and inserts the mark the user chose, if any.
    if (shift == Qt::ControlModifier && key == kVkSlash) {
        QString mark;
        const auto &picker = hv::kwdbctrls::punctuationPicker();
        if (picker && picker(mark))
            insert(mark);
        return false;
    }
    // Any further key in append or edit paints the edit colour, which also clears the fail colour
    // of a refused value.
    if (panelState() & (psAppend | psEdit))
        paintColor(m_editColor);
    // Keypad Enter is mapped to kVkReturn, so it matches a pop shortcut on Return.
    const int popKey = isEnter(event->key()) ? kVkReturn : key;
    if (m_popVisible && popKey == m_popKey && shift == m_popShift) {
        ClickControl(m_popButton);
        return false;
    }
    // Space steps through a read-only pick list and wraps: with 3 items, index 2 goes to 0, and -1
    // goes to 0.
    if (plain && key == kVkSpace && m_listValue && !m_listItems.isEmpty() && ReadOnly()) {
        SetItemIndex(m_itemIndex + 1 >= m_listItems.size() ? 0 : m_itemIndex + 1);
        return false;
    }
    // Insert in a browsing grid switches the panel to InsertMode and clicks append, so the new
    // record goes in before the current one.
    if (plain && key == kVkInsert) {
        if (inGrid() && data->State() == dsBrowse && panelState() == psBrowse && m_buttonA
            && m_panel->AllowInsert()) {
            m_panel->SetInsertMode(true);
            ClickControl(m_buttonA);
        }
        return false;
    }
    if (shift == Qt::ControlModifier && (key == kVkUp || key == kVkDown)) {
        changeOrder(key == kVkUp ? 0 : 1);
        return false;
    }
    // Outside a grid, Up and Down move the focus. In a browsing grid, a pending edit is written
    // first, and if the write leaves the panel out of browse, the key falls to the line edit and
    // the record stays. Down past the last record appends when AutoDownAppend is on.
    if (plain && (key == kVkDown || key == kVkUp)) {
        if (!inGrid()) {
            moveFocus(key == kVkDown);
            return false;
        }
        if (data->State() == dsBrowse) {
            if (panelState() == psEdit && m_buttonW) {
                ClickControl(m_buttonW);
                if (panelState() != psBrowse)
                    return true;
            }
            if (key == kVkDown) {
                data->Next();
                if (m_buttonA && data->Eof() && m_autoDownAppend)
                    ClickControl(m_buttonA);
            } else {
                data->Prior();
            }
        } else if (key == kVkDown) {
            return false;
        } else if (data->State() == dsInsert && panelState() == psAppend && m_buttonW && m_buttonC) {
            // Up from a new record that was never saved: the user says what becomes of it.
            const int answer = MessageBox(QStringLiteral("是否將資料存檔？"), QString(),
                                          MB_YESNOCANCEL | MB_ICONQUESTION);
            // Yes writes the new record and, once the panel is back in browse, moves to the prior
            // record. No cancels the new record. Cancel keeps the user on it.
            if (answer == IDYES) {
                ClickControl(m_buttonW);
                if (panelState() != psBrowse)
                    return true;
                data->Prior();
            } else if (answer == IDNO) {
                ClickControl(m_buttonC);
                if (panelState() != psBrowse)
                    return true;
            } else {
                return true;
            }
        }
        // After a move, the edit takes the focus back and selects its text, so the next keystroke
        // replaces the value.
        if (canTakeFocus(this)) {
            setFocus(Qt::OtherFocusReason);
            selectAll();
        }
        return false;
    }
    // Left at caret 0 jumps to the prior column's editor unless the edit is in the first column.
    // The key still reaches the line edit afterwards.
    if (plain && key == kVkLeft) {
        if (inGrid() && cursorPosition() == 0 && m_hostGrid->HostSelectedIndex() > 0) {
            QWidget *editor = m_hostGrid->HostPriorEditor();
            if (canTakeFocus(editor))
                editor->setFocus(Qt::OtherFocusReason);
        }
        return true;
    }
    if (plain && key == kVkRight) {
        // The caret counts as at the end when it sits after the last character or when all the
        // text is selected. Right then moves to the next column's editor unless the edit is in the
        // last column.
        const bool atEnd = cursorPosition() == text().size() || selectedText() == text();
        if (inGrid() && atEnd && m_hostGrid->HostSelectedIndex() < m_hostGrid->HostColumnCount() - 1) {
            QWidget *editor = m_hostGrid->HostNextEditor();
            if (canTakeFocus(editor))
                editor->setFocus(Qt::OtherFocusReason);
            return false;
        }
        return true;
    }
    // With ReturnNext, Enter goes to the next column in a grid. Outside a grid, the focus moves
    // after this event finishes. The guarded pointer skips the move if the edit was deleted
    // meanwhile.
    if (m_returnNext && plain && isEnter(event->key())) {
        if (inGrid()) {
            if (m_hostGrid->HostSelectedIndex() < m_hostGrid->HostColumnCount() - 1) {
                QWidget *editor = m_hostGrid->HostNextEditor();
                if (canTakeFocus(editor))
                    editor->setFocus(Qt::OtherFocusReason);
            }
        } else {
            QPointer<TKwDBCEdit> self(this);
            QTimer::singleShot(0, this, [self] {
                if (self)
                    self->moveFocus(true);
            });
        }
    }
    // Keys no rule consumed, and Enter after a ReturnNext move, go to TEdit's handling.
    TEdit::keyPressEvent(event);
    return false;
}

bool TKwDBCEdit::procReturn()
{
    Q_ASSERT(m_panel);
    const int state = m_panel->PanelState();
    // In InsertMode the write is followed by a move to the next record, and a grid returns to its
    // first column.
    if (m_panel->InsertMode()) {
        ClickControl(m_buttonW);
        if (m_buttonW && m_buttonW->MainDataSet())
            m_buttonW->MainDataSet()->Next();
        if (inGrid())
            m_hostGrid->HostFirstColumn();
    } else if (state == psEdit) {
        ClickControl(m_buttonW);
        if (inGrid())
            m_hostGrid->HostFirstColumn();
    } else if (state == psAppend) {
        ClickControl(m_buttonW);
        if (m_detailAppend && m_panel && m_panel->PanelState() == psBrowse)
            ClickControl(m_detailAppend);
        else
            ClickControl(m_buttonA);
    }
    return true;
}

// Ctrl+Up and Ctrl+Down in a grid: the current record moves one place in the order
// kept in its ORD field (RecordOrder.h), when the grid allows it.
void TKwDBCEdit::changeOrder(int direction)
{
    // Order changes only in a grid where both the dataset and the panel browse.
    // HostBeforeChangeOrder can forbid the change. Direction 0 is up and 1 is down.
    if (!inGrid() || dataSet()->State() != dsBrowse || panelState() != psBrowse)
        return;
    if (!m_hostGrid->HostBeforeChangeOrder(direction))
        return;
    // A failed swap is undone without a word, but the grid still hears of the attempt.
    if (SwapRecordOrder(dataSet(), direction) != osNone)
        m_hostGrid->HostAfterChangeOrder(direction);
}

void TKwDBCEdit::moveFocus(bool forward)
{
    // The next (or previous) control of the window in tab order that takes the focus
    // from the keyboard.
    QWidget *w = this;
    // The guard bounds the walk in case the focus chain never returns to this edit. Widgets of
    // other windows and internal ones, such as the pop button, are skipped.
    for (int guard = 0; guard < 1000; ++guard) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == this)
            return;
        if (w->window() == window() && w->isVisible() && w->isEnabled()
            && (w->focusPolicy() & Qt::TabFocus) && !hv::forms::IsInternal(w)) {
            w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

void TKwDBCEdit::wheelEvent(QWheelEvent *event)
{
    // The wheel event is always accepted, so it never scrolls a parent. Only single notches move
    // the record: -120 moves to the next record and 120 to the prior one. A delta of 240, or the
    // smaller steps of a high-resolution wheel, does nothing.
    event->accept();
    if (!browsing())
        return;
    const int delta = event->angleDelta().y();
    if (delta == -120)
        dataSet()->Next();
    else if (delta == 120)
        dataSet()->Prior();
}

void TKwDBCEdit::mousePressEvent(QMouseEvent *event)
{
    // The visible pop button is repainted after each mouse press and release in the edit.
    TEdit::mousePressEvent(event);
    if (m_popVisible)
        m_popButton->update();
}

void TKwDBCEdit::mouseReleaseEvent(QMouseEvent *event)
{
    TEdit::mouseReleaseEvent(event);
    if (m_popVisible)
        m_popButton->update();
}

// ---------------------------------------------------------------- focus

void TKwDBCEdit::focusInEvent(QFocusEvent *event)
{
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason) {
        // The window came back (or was shown with the focus here): the edit never lost
        // the focus as far as the form is concerned, but it shows its pop button.
        TEdit::focusInEvent(event);
        showPopButton();
        return;
    }
    // In a grid, the grid selects the column of this edit's field. The pop button shows, append
    // and edit states get the edit colour, and the input method remembered for this edit is
    // restored.
    if (inGrid())
        m_hostGrid->HostSelectColumnOfField(DataField());
    showPopButton();
    TEdit::focusInEvent(event);
    if (panelState() & (psAppend | psEdit))
        paintColor(m_editColor);
    restoreIme();
}

void TKwDBCEdit::focusOutEvent(QFocusEvent *event)
{
    // A popup or a window switch is not leaving the edit, so the input method, BeforeExit and the
    // lookup are left alone.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason) {
        TEdit::focusOutEvent(event);
        return;
    }
    // The input method is remembered before BeforeExit, so it is kept even when the exit is
    // refused.
    rememberIme();
    if (BeforeExit) {
        bool permit = true;
        BeforeExit(this, permit);
        // On a refusal, only the plain line edit handles the focus loss, and the focus comes back
        // once the current focus change has ended.
        if (!permit) {
            QLineEdit::focusOutEvent(event);
            if (canTakeFocus(this)) {
                QPointer<TKwDBCEdit> self(this);
                QTimer::singleShot(0, this, [self] {
                    if (self)
                        self->setFocus(Qt::OtherFocusReason);
                });
            }
            return;
        }
    }
    // On a real exit, the pop button hides and the lookup runs on the typed text. The edit then
    // returns to the browse colour.
    hidePopButton();
    lookupOnExit();
    TEdit::focusOutEvent(event);
    paintColor(m_browsColor);
    update();
}

// ------------------------------------------------------------ pop button

void TKwDBCEdit::setTextMargins(int left, int right)
{
    // Only the left and right margins change, and the top and bottom margins are kept.
    const QMargins m = textMargins();
    QLineEdit::setTextMargins(left, m.top(), right, m.bottom());
}

void TKwDBCEdit::showPopButton()
{
    if (!m_allowPop || m_popVisible)
        return;
    // The button is a square as tall as the contents, placed 1 pixel from the right edge and
    // centred vertically. With a contents height of 20 in an edit 100 by 24, it sits at x 79, y 2,
    // and its icon is 16 by 16. The right margin keeps the text from running under it.
    const int side = contentsRect().height();
    m_popButton->setGeometry(width() - side - 1, (height() - side) / 2, side, side);
    m_popButton->setIconSize(QSize(side - 4, side - 4));
    setTextMargins(inGrid() ? 2 : textMargins().left(), side);
    m_popButton->show();
    m_popButton->raise();
    m_popVisible = true;
}

void TKwDBCEdit::hidePopButton()
{
    if (!m_popVisible)
        return;
    m_popButton->hide();
    setTextMargins(textMargins().left(), 0);
    m_popVisible = false;
}

void TKwDBCEdit::popClick()
{
    // OnPopClick, when set, replaces the built-in pick list or memo editor.
    if (OnPopClick)
        OnPopClick(this);
    else
        defaultPopAction();
}

void TKwDBCEdit::defaultPopAction()
{
    // The pick list opens below the edit, 2 pixels to its left and as wide as the edit, and the
    // popup it returns is kept in m_listPopup.
    if (m_listValue) {
        const auto &opener = hv::kwdbctrls::listPopupOpener();
        if (!opener)
            return;
        const QPoint topLeft = mapToGlobal(QPoint(0, 0));
        m_listPopup = opener(this, m_listItems, text(), topLeft.x() - 2, width(),
                             topLeft.y() + height());
        return;
    }
    // The memo editor gets the current text and the maximum length. The text changes only when the
    // editor returns true.
    const auto &editor = hv::kwdbctrls::memoTextEditor();
    QString edited = text();
    if (editor && editor(edited, MaxLength()))
        setText(edited);
}

// ------------------------------------------------------------------ lookup

QString TKwDBCEdit::valueText(const QVariant &value, const TField *field) const
{
    // An invalid or null value gives empty text. A currency float field is always written by
    // currencyText.
    if (value.isNull() || !value.isValid())
        return QString();
    // Money is written as money, whatever the display format of the field it came from.
    if (const auto *number = qobject_cast<const TFloatField *>(field); number && number->Currency())
        return currencyText(value.toDouble());
    // Integers print as plain numbers. Floating-point values use the shortest exact form, so 2.5
    // gives "2.5". Dates become day counts from TField::ZeroDate and print in the Gregorian style,
    // and a date-time loses its time. Any other type gives empty text.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QDate:
        return DateToDateText(kGregorianDateStyle, TDateTime(TField::ZeroDate().daysTo(value.toDate())));
    case QMetaType::QDateTime: {
        const QDateTime at = value.toDateTime();
        return DateToDateText(kGregorianDateStyle, TDateTime(TField::ZeroDate().daysTo(at.date())));
    }
    case QMetaType::QString:
        return value.toString();
    default:
        return QString();
    }
}

QString TKwDBCEdit::currencyText(double amount)
{
    const hv::db::FormatSettings &settings = hv::db::formatSettings();
    // The pattern is "#,##0" plus one zero per currency decimal, so 2 decimals give "#,##0.00".
    // The formatting uses the absolute amount, and the sign goes in front of the currency string.
    // -1234.5 gives "-", the currency string and "1,234.50", while -0.001 rounds to "0.00" and
    // gets no minus.
    QString pattern = QStringLiteral("#,##0");
    if (settings.currencyDecimals > 0)
        pattern += QLatin1Char('.') + QString(settings.currencyDecimals, QLatin1Char('0'));
    const QString digits = hv::db::formatNumber(std::fabs(amount), pattern);
    // A negative amount that rounds to nothing is no debt.
    const bool negative = amount < 0 && digits.contains(QRegularExpression(QStringLiteral("[1-9]")));
    return (negative ? QStringLiteral("-") : QString()) + settings.currencyString + digits;
}

// The fields stay in the order of the names, so entry i matches lookup value i.
QList<const TField *> TKwDBCEdit::lookUpResultFieldsOf(const TTable *table) const
{
    QList<const TField *> fields;
    for (const QString &name : m_lookUpResultFields.split(QLatin1Char(';')))
        fields << table->FindField(name.trimmed());
    return fields;
}

void TKwDBCEdit::lookup()
{
    TKwTable *table = m_lookUpDataSet;
    if (!table)
        return;
    // The lookup table opens on demand. OnLookUpData, when set, replaces the built-in lookup
    // entirely.
    if (!table->Active())
        table->Open();
    m_lookupText.clear();
    if (OnLookUpData) {
        OnLookUpData(this, table);
        return;
    }
    TField *field = m_link.Field();
    if (!field || !table->FindField(m_lookUpKeyField) || m_lookUpResultFields.isEmpty())
        return;
    // The key field is looked up with the field's stored value. A lookup with several result
    // fields returns a list, and a single value is wrapped so that both read the same way.
    const QVariant found = table->Lookup(m_lookUpKeyField, field->Value(), m_lookUpResultFields);
    const QVariantList values = found.typeId() == QMetaType::QVariantList ? found.toList() : QVariantList{found};
    const QList<const TField *> resultFields = lookUpResultFieldsOf(table);
    // The first result is either painted in the edit itself (ShowOnSelf) or shown on the result
    // label. Every result goes to OnLookUpResult, and a missing value gives empty text.
    const QString first = valueText(values.value(0), resultFields.value(0));
    if (m_showOnSelf)
        m_lookupText = first;
    else if (m_lookUpResultLabel)
        m_lookUpResultLabel->SetCaption(first);
    if (OnLookUpResult && m_lookUpResultCount > 0) {
        for (int i = 0; i < m_lookUpResults.size(); ++i)
            m_lookUpResults[i] = valueText(values.value(i), resultFields.value(i));
        OnLookUpResult(this, m_lookUpResults);
    }
}

void TKwDBCEdit::lookupOnExit()
{
    TKwTable *table = m_lookUpDataSet;
    // This runs only for ShowOnSelf. The lookup uses the typed text, not the stored value, so the
    // painted result matches what the user entered before it is written.
    if (!m_showOnSelf || !table || OnLookUpData)
        return;
    if (!table->Active())
        table->Open();
    if (!table->FindField(m_lookUpKeyField) || m_lookUpResultFields.isEmpty()) {
        m_lookupText.clear();
        return;
    }
    const QVariant found = table->Lookup(m_lookUpKeyField, text(), m_lookUpResultFields);
    const QVariantList values = found.typeId() == QMetaType::QVariantList ? found.toList() : QVariantList{found};
    m_lookupText = valueText(values.value(0), lookUpResultFieldsOf(table).value(0));
}

void TKwDBCEdit::installFieldTextHook()
{
    TField *field = m_link.Field();
    // The hook is installed only after Loaded, once per field, and never over another OnGetText
    // handler. The field is remembered so the destructor can remove the hook.
    if (!m_loaded || !field || field == m_hookedField || field->OnGetText)
        return;
    QPointer<TKwDBCEdit> self(this);
    m_hookedField = field;
    // The hook formats the raw value itself and blanks it when OnCheckShowNothing refuses or
    // ShowNothing is set. Once the edit is gone, the plain text passes through.
    field->OnGetText = [self](TField *sender, QString &text, bool displayText) {
        const QString plain = sender->FormatValue(sender->Value(), false);
        Q_UNUSED(displayText);
        if (!self) {
            text = plain;
            return;
        }
        if (self->OnCheckShowNothing) {
            bool pass = true;
            self->OnCheckShowNothing(self, pass);
            text = pass ? plain : QString();
        } else {
            text = self->m_showNothing ? QString() : plain;
        }
    };
}

// ------------------------------------------------------------- colours, paint

void TKwDBCEdit::paintColor(TColor color)
{
    // The property check makes the first call paint even when the colour equals the default
    // m_color. A colour with no valid QColor is stored, but the palette stays as it was.
    if (m_color.value == color.value && property("hv_color").isValid())
        return;
    m_color = color;
    setProperty("hv_color", QVariant::fromValue(color));
    const QColor q = hv::forms::ToQColor(color);
    if (!q.isValid())
        return;
    QPalette p = palette();
    p.setColor(QPalette::Base, q);
    p.setColor(QPalette::Window, q);
    setPalette(p);
}

void TKwDBCEdit::chooseColor()
{
    // Disabled comes first, then browse or no panel, then a refused value that still shows the
    // fail colour. Otherwise a focused edit gets the edit colour and an unfocused one the browse
    // colour.
    if (!isEnabled())
        paintColor(m_disableColor);
    else if (!m_panel || m_panel->PanelState() == psBrowse)
        paintColor(m_browsColor);
    else if ((m_panel->PanelState() & psCheckFailed) && m_color.value == m_checkFailColor.value)
        return; // a refused value keeps its colour until the next write or key
    else
        paintColor(hasFocus() ? m_editColor : m_browsColor);
}

void TKwDBCEdit::changeEvent(QEvent *event)
{
    TEdit::changeEvent(event);
    // Enabling or disabling the edit picks its colour again.
    if (event->type() == QEvent::EnabledChange)
        chooseColor();
}

QString TKwDBCEdit::drawnText() const
{
    // Later rules override earlier ones. ShowOnSelf shows the lookup text, and a pick list always
    // shows its own text. A password edit shows one PasswordChar per character, so "abc" becomes
    // "***".
    QString shown;
    TField *field = m_link.Field();
    if (m_showNothing || !field)
        shown.clear();
    else if (m_showOnSelf)
        shown = text();
    else
        shown = field->DisplayText();
    if (m_showOnSelf && !m_showNothing)
        shown = m_lookupText;
    if (m_listValue)
        shown = text();
    if (echoMode() == Password && !PasswordChar().isEmpty())
        shown = QString(shown.size(), PasswordChar().at(0));
    return shown;
}

void TKwDBCEdit::paintEvent(QPaintEvent *event)
{
    // The colour is chosen again on every paint.
    chooseColor();
    // An unfocused edit on a browsing panel, or with ShowOnSelf, draws its text itself over the
    // style's frame. A focused edit, or one without a panel, paints normally.
    const bool drawOwn = !hasFocus() && m_panel
        && (m_panel->PanelState() == psBrowse || m_showOnSelf);
    if (!drawOwn) {
        TEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOptionFrame frame;
    initStyleOption(&frame);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);
    // The text area loses 1 pixel on the left and, while the pop button shows, the button's width
    // on the right.
    const QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &frame, this)
                           .adjusted(1, 0, m_popVisible ? -m_popButton->width() - 1 : -1, 0);
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(area, int(alignment()), drawnText());
}

// ---------------------------------------------------------- load and memory

void TKwDBCEdit::Loaded()
{
    TEdit::Loaded();
    // A parent that is a host grid makes this a grid column. The edit binds to the grid's source,
    // and all its buttons are cleared.
    m_hostGrid = dynamic_cast<TKwHostGrid *>(parentWidget());
    if (m_hostGrid) {
        m_link.SetDataSource(m_hostGrid->HostDataSource());
        m_buttonA = m_buttonD = m_buttonE = m_buttonW = m_buttonC = m_detailAppend = nullptr;
    }
    m_popButton->setIcon(popGlyph(m_listValue));
    // The edit colour is fixed at load time, whatever value the design set.
    m_editColor = 0x80FFFF;
    m_imeRemembered = m_imeName;
    QObject *form = hv::forms::OwnerForm(this);
    if (form) {
        const QString cls = QString::fromLatin1(form->metaObject()->className());
        // A form read straight into a TForm is known by the class its design names.
        m_iniSection = cls == QLatin1String("TForm") ? QStringLiteral("T") + form->objectName() : cls;
    }
    // m_loaded is set before readIniData, and the hook is installed after it, because both the ini
    // writing and the hook require a loaded edit.
    m_loaded = true;
    readIniData();
    installFieldTextHook();
}

void TKwDBCEdit::readIniData()
{
    // A negative ImeIniGroup turns off both ini files.
    if (m_imeIniGroup < 0)
        return;
    const QString program = QCoreApplication::applicationFilePath();
    TIniFile ime(ImeIniPath(program, m_imeIniGroup));
    // The input method is read from the group's file under the form's section and the edit's name.
    // With SaveIniData, the last text comes back from the check file under the edit's name plus
    // "Text", and m_lastText matches it.
    m_imeRemembered = ime.ReadString(m_iniSection, objectName(), QString());
    if (m_saveIniData) {
        TIniFile check(CheckIniPath(program));
        setText(check.ReadString(m_iniSection, objectName() + QStringLiteral("Text"), QString()));
        m_lastText = text();
    }
}

void TKwDBCEdit::writeIniData()
{
    // Only a loaded edit writes, because the section is known only after Loaded.
    if (!m_loaded)
        return;
    const QString program = QCoreApplication::applicationFilePath();
    if (m_saveIniData) {
        TIniFile check(CheckIniPath(program));
        check.WriteString(m_iniSection, objectName() + QStringLiteral("Text"), m_lastText);
    }
    if (m_imeIniGroup >= 0) {
        TIniFile ime(ImeIniPath(program, m_imeIniGroup));
        ime.WriteString(m_iniSection, objectName(), m_imeRemembered);
    }
}

void TKwDBCEdit::restoreIme()
{
    // The remembered engine when IBus still has it; otherwise (also when nothing was
    // remembered, which means the user typed on a plain layout) the system's default
    // layout. Nothing is shown either way: without IBus both switches fail quietly.
    m_imeName = m_imeRemembered;
    if (m_imeName.isEmpty() || !hv::sys::activateInputMethod(m_imeName))
        hv::sys::activateDefaultKeyboardLayout();
}

void TKwDBCEdit::rememberIme()
{
    // Without IBus the read fails and the remembered name stays. A keyboard layout is no
    // input method: it is remembered as none.
    if (const auto current = hv::sys::currentInputMethod())
        m_imeRemembered = hv::sys::isKeyboardLayout(*current) ? QString() : current->name;
}
