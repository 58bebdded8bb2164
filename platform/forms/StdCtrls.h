/*
 * Declares the standard controls, each a Qt widget combined with TComponent, with their published
 * properties and event fields. Each Q_PROPERTY names a getter and setter pair. Most of these
 * forward straight to the Qt widget, while those implemented in StdCtrls.cpp keep extra state such
 * as a stored maximum length or modal result. Event fields are public and empty until assigned,
 * and the controls call them from signals and event overrides only when set. The two enums are
 * declared as metatypes so their values can travel in QVariant properties, and their order fixes
 * the numbers registered for their names.
 */
#pragma once
// The standard controls of a form: label, edit, memo, button, check box, radio button,
// combo box, list box and group box.

#include "platform/component/Component.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

// A label whose caption can carry an accelerator for FocusControl. It fits itself to its text
// while AutoSize is on and adds its own click detection on top of QLabel.
class TLabel : public QLabel, public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(QWidget *FocusControl READ FocusControl WRITE SetFocusControl)
public:
    explicit TLabel(QWidget *parent = nullptr);
    // Returns the text as stored, so accelerator ampersands are still in it.
    QString Caption() const { return text(); }
    void SetCaption(const QString &caption);
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment a);
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool on);
    bool WordWrap() const { return wordWrap(); }
    void SetWordWrap(bool on) { setWordWrap(on); }
    // Transparent means the background is not filled; a new QLabel does not fill it, so a label
    // starts transparent.
    bool Transparent() const { return !autoFillBackground(); }
    void SetTransparent(bool on) { setAutoFillBackground(!on); }
    QWidget *FocusControl() const { return m_focusControl; }
    void SetFocusControl(QWidget *control);
    // Called for removals reported through FreeNotification; clears FocusControl when that control
    // goes.
    void Notification(QObject *component, TOperation operation) override;

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    // These receive the button, the shift state, and x and y in label coordinates.
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void adjust();
    TAlignment m_alignment = taLeftJustify;
    // On by default, so each caption set fits the label until AutoSize is turned off.
    bool m_autoSize = true;
    // Set by a left press and cleared on every release; a release counts as a click only while it
    // is set.
    bool m_pressed = false;
    // Cleared by Notification when the control's removal is reported.
    QWidget *m_focusControl = nullptr;
};

// The letter case an edit keeps its text in. Every way text reaches the edit (typing,
// pasting, an input method, the program setting it) is converted, one character for
// one, so the length stays as typed.
enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
// Lets TEditCharCase be held in a QVariant, which the CharCase property needs; TComboBoxStyle
// below is declared the same way.
Q_DECLARE_METATYPE(TEditCharCase)

class TEdit : public QLineEdit, public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
    Q_PROPERTY(TEditCharCase CharCase READ CharCase WRITE SetCharCase)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(QString PasswordChar READ PasswordChar WRITE SetPasswordChar)
    Q_PROPERTY(bool AutoSelect READ AutoSelect WRITE SetAutoSelect)
    Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)
public:
    explicit TEdit(QWidget *parent = nullptr);
    QString Text() const { return text(); }
    // setText emits textChanged, so OnChange runs for text set here too.
    void SetText(const QString &t) { setText(t); }
    // The value as given: 0 or less means no limit, though the widget itself is capped at 32767.
    int MaxLength() const { return m_maxLength; }
    void SetMaxLength(int length);
    TEditCharCase CharCase() const { return m_charCase; }
    // Converts the text at once and everything that reaches the edit from then on.
    void SetCharCase(TEditCharCase charCase);
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool on) { setReadOnly(on); }
    // Empty or one character; empty or NUL means the text is not masked.
    QString PasswordChar() const { return m_passwordChar; }
    void SetPasswordChar(const QString &c);
    bool AutoSelect() const { return m_autoSelect; }
    void SetAutoSelect(bool on) { m_autoSelect = on; }
    bool TabStop() const { return focusPolicy() != Qt::NoFocus; }
    // With tab stop off, the edit still takes focus from a click; only Tab skips it.
    void SetTabStop(bool on) { setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus); }
    void SelectAll() { selectAll(); }
    // selectionStart() is -1 without a selection, so the cursor position is used instead.
    int SelStart() const { return selectionStart() >= 0 ? selectionStart() : cursorPosition(); }
    // Counted in UTF-16 units, as the selection itself is.
    int SelLength() const { return selectedText().size(); }
    void SetSelStart(int start) { setCursorPosition(start); }
    // Selects length units from SelStart. SetSelStart(2) then SetSelLength(3) selects units 2 to 4
    // and leaves the cursor at 5.
    void SetSelLength(int length) { setSelection(SelStart(), length); }

    TNotifyEvent OnChange;
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    int m_maxLength = 0;
    TEditCharCase m_charCase = ecNormal;
    QString m_passwordChar;
    // On by default, so gaining focus by keyboard selects the whole text.
    bool m_autoSelect = true;
};

namespace hv::forms {
// Text in the given letter case, converted one character for one (a character without
// a single-character counterpart stays as it is).
QString ApplyCharCase(const QString &text, TEditCharCase charCase);
}

class TMemo : public QPlainTextEdit, public TComponent {
    Q_OBJECT
    Q_PROPERTY(QStringList Lines READ Lines WRITE SetLines)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(bool WordWrap READ WordWrap WRITE SetWordWrap)
    Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
public:
    explicit TMemo(QWidget *parent = nullptr);
    // The text split at '\n'; empty text gives an empty list.
    QStringList Lines() const;
    void SetLines(const QStringList &lines);
    QString Text() const { return toPlainText(); }
    void SetText(const QString &text) { setPlainText(text); }
    bool ReadOnly() const { return isReadOnly(); }
    void SetReadOnly(bool on) { setReadOnly(on); }
    bool WordWrap() const { return lineWrapMode() != NoWrap; }
    void SetWordWrap(bool on) { setLineWrapMode(on ? WidgetWidth : NoWrap); }
    int MaxLength() const { return m_maxLength; }
    // Only stored. keyPressEvent enforces it for typed printable characters, and longer existing
    // text is kept.
    void SetMaxLength(int length) { m_maxLength = length; }

    TNotifyEvent OnChange;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    // 0 or less means no limit.
    int m_maxLength = 0;
};

class TButton : public QPushButton, public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Default READ Default WRITE SetDefault)
    Q_PROPERTY(bool Cancel READ Cancel WRITE SetCancel)
    Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult)
    Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)
public:
    explicit TButton(QWidget *parent = nullptr);
    QString Caption() const { return text(); }
    void SetCaption(const QString &caption) { setText(caption); }
    // Read back from the dynamic property hv_default that SetDefault sets.
    bool Default() const { return property("hv_default").toBool(); }
    void SetDefault(bool on);
    bool Cancel() const { return property("hv_cancel").toBool(); }
    // Only stored, as the dynamic property hv_cancel; nothing in this class acts on it.
    void SetCancel(bool on) { setProperty("hv_cancel", on); }
    int ModalResult() const { return m_modalResult; }
    // Stored as a plain int. When it is not mrNone, a click presets and then applies it on the
    // owning TForm.
    void SetModalResult(int result) { m_modalResult = result; }
    bool TabStop() const { return focusPolicy() != Qt::NoFocus; }
    // Unlike TEdit, turning tab stop off makes the button unfocusable, by click as well as by Tab.
    void SetTabStop(bool on) { setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus); }
    // Clicks the button as a user would (runs OnClick and applies ModalResult).
    virtual void Click();

    TNotifyEvent OnClick;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int m_modalResult = 0;
};

class TCheckBox : public QCheckBox, public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
public:
    explicit TCheckBox(QWidget *parent = nullptr);
    QString Caption() const { return text(); }
    void SetCaption(const QString &caption) { setText(caption); }
    bool Checked() const { return isChecked(); }
    // Runs OnClick, through toggled, only when the state changes.
    void SetChecked(bool on);

    TNotifyEvent OnClick;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
};

class TRadioButton : public QRadioButton, public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
public:
    explicit TRadioButton(QWidget *parent = nullptr);
    QString Caption() const { return text(); }
    void SetCaption(const QString &caption) { setText(caption); }
    bool Checked() const { return isChecked(); }
    // Changes the state without running OnClick.
    void SetChecked(bool on) { setChecked(on); }

    TNotifyEvent OnClick;
};

// The order fixes the numbers 0 to 4 that RegisterStandardClasses pairs with these names.
enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };
Q_DECLARE_METATYPE(TComboBoxStyle)

class TComboBox : public QComboBox, public TComponent {
    Q_OBJECT
    Q_PROPERTY(TComboBoxStyle Style READ Style WRITE SetStyle)
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
    Q_PROPERTY(int DropDownCount READ DropDownCount WRITE SetDropDownCount)
public:
    explicit TComboBox(QWidget *parent = nullptr);
    TComboBoxStyle Style() const { return m_style; }
    // Turns the edit field on for csDropDown and csSimple and off for the other styles.
    void SetStyle(TComboBoxStyle style);
    QStringList Items() const;
    void SetItems(const QStringList &items);
    // The text of the edit field, or of the selected item when not editable; empty when nothing is
    // selected.
    QString Text() const { return currentText(); }
    void SetText(const QString &text);
    int ItemIndex() const { return currentIndex(); }
    // -1 clears the selection.
    void SetItemIndex(int index) { setCurrentIndex(index); }
    int DropDownCount() const { return maxVisibleItems(); }
    // The number of items the drop-down list shows before scrolling.
    void SetDropDownCount(int count) { setMaxVisibleItems(count); }

    TNotifyEvent OnChange;
    TNotifyEvent OnClick;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyPressEvent OnKeyPress;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    // Starts as csDropDown, agreeing with the editable state the constructor sets.
    TComboBoxStyle m_style = csDropDown;
};

class TListBox : public QListWidget, public TComponent {
    Q_OBJECT
    Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
    Q_PROPERTY(bool Sorted READ Sorted WRITE SetSorted)
public:
    explicit TListBox(QWidget *parent = nullptr);
    QStringList Items() const;
    void SetItems(const QStringList &items);
    // currentRow is -1 when no row is current.
    int ItemIndex() const { return currentRow(); }
    void SetItemIndex(int index) { setCurrentRow(index); }
    bool Sorted() const { return isSortingEnabled(); }
    // Turning sorting on also sorts the items already present.
    void SetSorted(bool on);

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TKeyPressEvent OnKeyPress;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

class TGroupBox : public QGroupBox, public TComponent {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    explicit TGroupBox(QWidget *parent = nullptr);
    // The caption is the group box's title.
    QString Caption() const { return title(); }
    void SetCaption(const QString &caption) { setTitle(caption); }
};
