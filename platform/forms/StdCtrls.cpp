/*
 * Implements the standard controls by wrapping Qt widgets. Each setter maps a property onto the
 * matching Qt call, and each control turns Qt signals and event overrides into calls of its event
 * fields, always checking first that the field is set. Focus overrides call the Qt base first,
 * then run OnEnter or OnExit only for focus changes that isRealFocusChange accepts. Key handling
 * goes through DispatchKeyPress, which receives the control's key handlers and a way back into its
 * Qt base class. The anonymous namespace holds the process-wide cache of password-character styles
 * and the validator that keeps an edit's letter case.
 */
#include "platform/forms/StdCtrls.h"

#include "platform/forms/Form.h"

#include <QFocusEvent>
#include <QHash>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QValidator>

namespace {

// Maps Qt's button to the three TMouseButton values; the left button and any other button, such as
// an extra side button, become mbLeft.
TMouseButton buttonOf(const QMouseEvent *event)
{
    switch (event->button()) {
    case Qt::RightButton: return mbRight;
    case Qt::MiddleButton: return mbMiddle;
    default: return mbLeft;
    }
}

// Focus changes caused by a popup or the window losing focus are not a control's
// enter and exit.
bool isRealFocusChange(const QFocusEvent *event)
{
    // For example, opening a combo box's popup or switching to another window moves focus without
    // firing OnExit, and coming back does not fire OnEnter again.
    return event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason;
}

// The application's style with one change: the character a password edit shows for each
// typed one. Styles otherwise draw their own (a bullet); a form names its own ("*").
class PasswordCharacterStyle : public QProxyStyle {
public:
    explicit PasswordCharacterStyle(QChar character) : m_character(character) {}

    // Answers only the password-character hint, with the stored character's UTF-16 code; every
    // other hint goes to the proxied style.
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return m_character.unicode();
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    QChar m_character;
};

// One style per character, kept for the rest of the process: a widget does not own the
// style it is given, and edits may live until the end.
QStyle *passwordCharacterStyle(QChar character)
{
    // Keyed by UTF-16 code unit. Entries are never removed, so every edit masking with "*" shares
    // one style object.
    static QHash<char16_t, QStyle *> styles;
    // operator[] inserts a null pointer for a new character. The first request for a character
    // therefore creates its style, and later requests return the same pointer.
    QStyle *&style = styles[character.unicode()];
    if (!style)
        style = new PasswordCharacterStyle(character);
    return style;
}

} // namespace

// ------------------------------------------------------------------------------ TLabel
TLabel::TLabel(QWidget *parent) : QLabel(parent)
{
    // Starts left-justified to agree with m_alignment's default, so Alignment() and the widget
    // match before any property is set.
    setAlignment(hv::forms::ToQtAlignment(taLeftJustify));
    // Plain text, so a caption containing markup is shown as typed rather than as rich text.
    setTextFormat(Qt::PlainText);
}

void TLabel::SetCaption(const QString &caption)
{
    // '&' marks an accelerator in a caption; "&&" is a plain ampersand.
    setText(caption);
    // Resizes the label to the new text when AutoSize applies.
    adjust();
}

void TLabel::SetAlignment(TAlignment a)
{
    m_alignment = a;
    setAlignment(hv::forms::ToQtAlignment(a));
}

void TLabel::SetAutoSize(bool on)
{
    m_autoSize = on;
    // Turning AutoSize on fits the label at once; turning it off leaves the current size.
    adjust();
}

void TLabel::adjust()
{
    // Fits only when AutoSize is on, wrapping is off and IsLoading() is false. With wrapping on,
    // the label keeps the size it was given.
    if (m_autoSize && !wordWrap() && !IsLoading())
        resize(sizeHint());
}

void TLabel::SetFocusControl(QWidget *control)
{
    m_focusControl = control;
    // setBuddy lets the label's accelerator move focus to the control.
    setBuddy(control);
    // A null control clears the link without asking for notification. Otherwise the control's
    // removal is reported to Notification, which drops the pointer.
    if (control)
        hv::forms::FreeNotification(control, this, this);
}

void TLabel::Notification(QObject *component, TOperation operation)
{
    // Only the removal of the current focus control matters; notifications about other components
    // are ignored.
    if (operation == opRemove && component == m_focusControl)
        m_focusControl = nullptr;
}

void TLabel::mousePressEvent(QMouseEvent *event)
{
    // Remembers whether the press used the left button, for the click test on release.
    m_pressed = event->button() == Qt::LeftButton;
    if (OnMouseDown)
        OnMouseDown(this, buttonOf(event), hv::forms::ShiftStateOf(event->modifiers(), event->buttons()),
                    event->position().toPoint().x(), event->position().toPoint().y());
    QLabel::mousePressEvent(event);
}

void TLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // OnMouseUp runs before OnClick, with the position in label coordinates.
    if (OnMouseUp)
        OnMouseUp(this, buttonOf(event), hv::forms::ShiftStateOf(event->modifiers(), event->buttons()),
                  event->position().toPoint().x(), event->position().toPoint().y());
    // A click needs a left press on this label and a left release inside its rectangle. Pressing,
    // dragging out and releasing at x = -5 gives OnMouseUp but no OnClick.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click && OnClick)
        OnClick(this);
    QLabel::mouseReleaseEvent(event);
}

void TLabel::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (OnDblClick)
        OnDblClick(this);
    QLabel::mouseDoubleClickEvent(event);
}

void TLabel::mouseMoveEvent(QMouseEvent *event)
{
    if (OnMouseMove)
        OnMouseMove(this, hv::forms::ShiftStateOf(event->modifiers(), event->buttons()),
                    event->position().toPoint().x(), event->position().toPoint().y());
    QLabel::mouseMoveEvent(event);
}

void TLabel::enterEvent(QEnterEvent *event)
{
    if (OnMouseEnter)
        OnMouseEnter(this);
    QLabel::enterEvent(event);
}

void TLabel::leaveEvent(QEvent *event)
{
    if (OnMouseLeave)
        OnMouseLeave(this);
    QLabel::leaveEvent(event);
}

// ------------------------------------------------------------------------------- TEdit
namespace {

// The line edit hands every change of its text (typed, pasted, committed by an input
// method or set by the program) to its validator before anyone sees it; converting
// there gives one change notification, already in the edit's case.
class CharCaseValidator : public QValidator {
public:
    CharCaseValidator(TEditCharCase charCase, QObject *parent) : QValidator(parent), m_charCase(charCase) {}
    // Converts the input in place and always accepts it, so no input is refused. The cursor
    // position is left alone because ApplyCharCase keeps the length.
    State validate(QString &input, int &) const override
    {
        input = hv::forms::ApplyCharCase(input, m_charCase);
        return Acceptable;
    }

private:
    TEditCharCase m_charCase;
};

} // namespace

QString hv::forms::ApplyCharCase(const QString &text, TEditCharCase charCase)
{
    // ecNormal returns the text untouched.
    if (charCase == ecNormal)
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A valid surrogate pair is mapped as one code point. A lone surrogate takes the
        // single-unit path below, where case mapping leaves it unchanged.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, text.at(i + 1));
            const char32_t mapped = charCase == ecUpperCase ? QChar::toUpper(code) : QChar::toLower(code);
            // If the mapped code point needs two units it is written out; otherwise the original
            // pair is kept. Each pair therefore stays two units, and the length never changes.
            out += QChar::requiresSurrogates(mapped) ? QString::fromUcs4(&mapped, 1) : text.mid(i, 2);
            ++i;
            continue;
        }
        // Single units map through the simple one-to-one case table. For example, "straße" in
        // upper case becomes "STRAßE", since ß has no single-character capital in that table.
        const char16_t mapped = charCase == ecUpperCase ? QChar::toUpper(c.unicode()) : QChar::toLower(c.unicode());
        out += QChar(mapped);
    }
    return out;
}

void TEdit::SetCharCase(TEditCharCase charCase)
{
    // Setting the same case again returns early and keeps the installed validator.
    if (charCase == m_charCase)
        return;
    m_charCase = charCase;
    // Deletes whatever validator the edit holds before installing the new one; ecNormal leaves the
    // edit with none.
    delete validator();
    setValidator(charCase == ecNormal ? nullptr : new CharCaseValidator(charCase, this));
    if (charCase != ecNormal) {
        // Text already in the edit is converted now. setText runs only when the conversion changed
        // something, so an unchanged text fires no OnChange.
        const QString converted = hv::forms::ApplyCharCase(text(), charCase);
        if (converted != text())
            setText(converted);
    }
}

TEdit::TEdit(QWidget *parent) : QLineEdit(parent)
{
    // textChanged is also emitted for text set by the program, so OnChange runs for SetText as
    // well as for typing.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (OnChange)
            OnChange(this);
    });
}

void TEdit::SetMaxLength(int length)
{
    m_maxLength = length;
    // A length of 0 or less means no limit. MaxLength() still returns the value given, while the
    // widget gets 32767; SetMaxLength(0), for example, leaves MaxLength() at 0.
    setMaxLength(length > 0 ? length : 32767);
}

void TEdit::SetPasswordChar(const QString &c)
{
    // Only the first character counts; an empty string or a NUL character turns masking off.
    m_passwordChar = c.left(1);
    const bool masked = !m_passwordChar.isEmpty() && m_passwordChar != QStringLiteral("\u0000");
    // The style is set only when masking. Switching back to Normal echo keeps that style, whose
    // only change is the password hint.
    if (masked)
        setStyle(passwordCharacterStyle(m_passwordChar.at(0)));
    setEchoMode(masked ? Password : Normal);
}

void TEdit::keyPressEvent(QKeyEvent *event)
{
    // When DispatchKeyPress returns false, the original event goes to QLineEdit here. The lambda
    // lets DispatchKeyPress hand QLineEdit a changed event instead.
    if (!hv::forms::DispatchKeyPress(this, event, OnKeyDown, OnKeyPress,
                                     [this](QKeyEvent *changed) { QLineEdit::keyPressEvent(changed); }))
        QLineEdit::keyPressEvent(event);
}

void TEdit::focusInEvent(QFocusEvent *event)
{
    // The base runs first, so the edit already has focus before selecting and running OnEnter.
    QLineEdit::focusInEvent(event);
    if (isRealFocusChange(event)) {
        // Focus gained by Tab or by code selects all the text; a mouse click keeps the cursor
        // where the user clicked.
        if (m_autoSelect && event->reason() != Qt::MouseFocusReason)
            selectAll();
        if (OnEnter)
            OnEnter(this);
    }
}

void TEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (isRealFocusChange(event) && OnExit)
        OnExit(this);
}

void TEdit::mouseReleaseEvent(QMouseEvent *event)
{
    QLineEdit::mouseReleaseEvent(event);
    // Fires on every left-button release, including one that ends a drag selection.
    if (event->button() == Qt::LeftButton && OnClick)
        OnClick(this);
}

void TEdit::mouseDoubleClickEvent(QMouseEvent *event)
{
    QLineEdit::mouseDoubleClickEvent(event);
    if (OnDblClick)
        OnDblClick(this);
}

// ------------------------------------------------------------------------------- TMemo
TMemo::TMemo(QWidget *parent) : QPlainTextEdit(parent)
{
    // QPlainTextEdit emits textChanged for setPlainText too, so SetText and SetLines also run
    // OnChange.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (OnChange)
            OnChange(this);
    });
}

QStringList TMemo::Lines() const
{
    const QString text = toPlainText();
    // An empty memo has no lines rather than one empty line. "a\n" gives two lines, "a" and an
    // empty one, while SetLines({""}) reads back as no lines.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void TMemo::SetLines(const QStringList &lines)
{
    setPlainText(lines.join(QLatin1Char('\n')));
}

void TMemo::keyPressEvent(QKeyEvent *event)
{
    if (hv::forms::DispatchKeyPress(this, event, OnKeyDown, OnKeyPress,
                                    [this](QKeyEvent *changed) { QPlainTextEdit::keyPressEvent(changed); }))
        return;
    const QString text = event->text();
    // Only a key whose text starts with a printable character is checked, so control keys such as
    // Enter and Backspace pass, and text set by code is not limited. Selected text counts as free
    // because typing replaces it: with MaxLength 10, 10 characters and 3 selected, 10 − 3 = 7 <
    // 10, so the key is accepted.
    if (m_maxLength > 0 && !text.isEmpty() && text.front().isPrint()
        && toPlainText().size() - textCursor().selectedText().size() >= m_maxLength)
        return;
    QPlainTextEdit::keyPressEvent(event);
}

void TMemo::focusInEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusInEvent(event);
    if (isRealFocusChange(event) && OnEnter)
        OnEnter(this);
}

void TMemo::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    if (isRealFocusChange(event) && OnExit)
        OnExit(this);
}

// ----------------------------------------------------------------------------- TButton
TButton::TButton(QWidget *parent) : QPushButton(parent)
{
    // Off, so inside a dialog the button does not become the Enter target just by taking focus;
    // only SetDefault makes it the default.
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] {
        // Null when the top-level window is not a TForm, in which case ModalResult has no effect.
        TForm *form = qobject_cast<TForm *>(window());
        // PresetModalResult before OnClick and ApplyModalResult after it bracket the handler. With
        // ModalResult at mrNone, neither is called.
        if (m_modalResult != mrNone && form)
            form->PresetModalResult(m_modalResult);
        if (OnClick)
            OnClick(this);
        if (m_modalResult != mrNone && form)
            form->ApplyModalResult();
    });
}

void TButton::SetDefault(bool on)
{
    // Kept as the dynamic property hv_default, which Default() reads back, as well as in Qt's own
    // default flag.
    setProperty("hv_default", on);
    setDefault(on);
}

void TButton::Click()
{
    // click() emits clicked, so this goes through the same lambda as a mouse click; Qt ignores it
    // on a disabled button.
    click();
}

void TButton::focusInEvent(QFocusEvent *event)
{
    QPushButton::focusInEvent(event);
    if (isRealFocusChange(event) && OnEnter)
        OnEnter(this);
}

void TButton::focusOutEvent(QFocusEvent *event)
{
    QPushButton::focusOutEvent(event);
    if (isRealFocusChange(event) && OnExit)
        OnExit(this);
}

void TButton::keyPressEvent(QKeyEvent *event)
{
    if (hv::forms::DispatchKeyPress(this, event, OnKeyDown, OnKeyPress,
                                    [this](QKeyEvent *changed) { QPushButton::keyPressEvent(changed); }))
        return;
    // Return on a focused button presses it, as Windows does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

// --------------------------------------------------------------------------- TCheckBox
TCheckBox::TCheckBox(QWidget *parent) : QCheckBox(parent)
{
    // A check box's OnClick runs whenever its state changes, by the user or by code.
    connect(this, &QCheckBox::toggled, this, [this] {
        if (OnClick)
            OnClick(this);
    });
}

void TCheckBox::SetChecked(bool on)
{
    // Qt emits toggled only when the state actually changes, so setting the current state again
    // runs no OnClick.
    setChecked(on);
}

void TCheckBox::focusInEvent(QFocusEvent *event)
{
    QCheckBox::focusInEvent(event);
    if (isRealFocusChange(event) && OnEnter)
        OnEnter(this);
}

void TCheckBox::focusOutEvent(QFocusEvent *event)
{
    QCheckBox::focusOutEvent(event);
    if (isRealFocusChange(event) && OnExit)
        OnExit(this);
}

// ------------------------------------------------------------------------ TRadioButton
TRadioButton::TRadioButton(QWidget *parent) : QRadioButton(parent)
{
    // clicked is emitted for user clicks and click(), not for setChecked. Unlike on a check box,
    // SetChecked therefore runs no OnClick.
    connect(this, &QRadioButton::clicked, this, [this] {
        if (OnClick)
            OnClick(this);
    });
}

// --------------------------------------------------------------------------- TComboBox
TComboBox::TComboBox(QWidget *parent) : QComboBox(parent)
{
    // Editable from the start, matching the csDropDown default of m_style.
    setEditable(true);
    // Text typed into the edit field is never added as an item.
    setInsertPolicy(NoInsert);
    // Fires for typing in the edit field and for choosing another item, whether the user or the
    // code does it.
    connect(this, &QComboBox::currentTextChanged, this, [this] {
        if (OnChange)
            OnChange(this);
    });
    // activated is emitted only for a user's choice, so setting the index from code runs no
    // OnClick.
    connect(this, QOverload<int>::of(&QComboBox::activated), this, [this] {
        if (OnClick)
            OnClick(this);
    });
}

void TComboBox::SetStyle(TComboBoxStyle style)
{
    m_style = style;
    // Only csDropDown and csSimple give an edit field; the other three styles are selection-only
    // lists.
    setEditable(style == csDropDown || style == csSimple);
}

QStringList TComboBox::Items() const
{
    QStringList out;
    for (int i = 0; i < count(); ++i)
        out << itemText(i);
    return out;
}

void TComboBox::SetItems(const QStringList &items)
{
    // The current text is saved before clear(). An editable box shows it again over the new items,
    // while a selection-only box ends with no item selected.
    const QString text = currentText();
    clear();
    addItems(items);
    if (isEditable())
        setEditText(text);
    else
        setCurrentIndex(-1);
}

void TComboBox::SetText(const QString &text)
{
    if (isEditable()) {
        setEditText(text);
    } else {
        // findText gives -1 when no item matches exactly, so an unknown text clears the selection.
        setCurrentIndex(findText(text));
    }
}

void TComboBox::keyPressEvent(QKeyEvent *event)
{
    // The combo box has no OnKeyDown field, so an empty handler is passed in its place.
    if (!hv::forms::DispatchKeyPress(this, event, {}, OnKeyPress,
                                     [this](QKeyEvent *changed) { QComboBox::keyPressEvent(changed); }))
        QComboBox::keyPressEvent(event);
}

void TComboBox::focusInEvent(QFocusEvent *event)
{
    QComboBox::focusInEvent(event);
    if (isRealFocusChange(event) && OnEnter)
        OnEnter(this);
}

void TComboBox::focusOutEvent(QFocusEvent *event)
{
    QComboBox::focusOutEvent(event);
    if (isRealFocusChange(event) && OnExit)
        OnExit(this);
}

// ---------------------------------------------------------------------------- TListBox
TListBox::TListBox(QWidget *parent) : QListWidget(parent)
{
    // itemClicked needs a click on an item; a click on empty space runs no OnClick.
    connect(this, &QListWidget::itemClicked, this, [this] {
        if (OnClick)
            OnClick(this);
    });
    connect(this, &QListWidget::itemDoubleClicked, this, [this] {
        if (OnDblClick)
            OnDblClick(this);
    });
}

QStringList TListBox::Items() const
{
    QStringList out;
    for (int i = 0; i < count(); ++i)
        out << item(i)->text();
    return out;
}

void TListBox::SetItems(const QStringList &items)
{
    // Replaces every item, and the current row is lost.
    clear();
    addItems(items);
}

void TListBox::SetSorted(bool on)
{
    setSortingEnabled(on);
    // Sorts ascending at once; turning sorting off leaves the items in their sorted order.
    if (on)
        sortItems();
}

void TListBox::keyPressEvent(QKeyEvent *event)
{
    if (!hv::forms::DispatchKeyPress(this, event, {}, OnKeyPress,
                                     [this](QKeyEvent *changed) { QListWidget::keyPressEvent(changed); }))
        QListWidget::keyPressEvent(event);
}

// --------------------------------------------------------------------------- TGroupBox
TGroupBox::TGroupBox(QWidget *parent) : QGroupBox(parent) {}
