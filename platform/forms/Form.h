#pragma once
// TForm: a window of the library, read from its design text.
//
// A form subclass registers its handler methods by name and reads its design in its
// constructor:
//
//   TExpressionForm::TExpressionForm(QWidget *owner) : TForm(owner)
//   {
//       Handlers().Define("OKButtonClick", this, &TExpressionForm::OKButtonClick);
//       ReadDesign(":/library/dialogs/Expression.dfm");
//   }
//
// ShowModal() runs the form in its own loop and returns its ModalResult (mrOk 1,
// mrCancel 2 ...). Setting ModalResult to a value other than mrNone while the form is
// modal ends the loop; a button with a ModalResult sets the form's when clicked.
// Return presses the default button and Escape the cancel button, as the system's
// forms expect. A key pressed on the form itself (no control has the focus) runs the
// form's OnKeyDown and OnKeyPress; with KeyPreview they also see every key of its
// controls first, and a handler that swallows a key (Key = 0) keeps it from the control
// and from the default and cancel buttons.

#include "platform/forms/ClassRegistry.h"
#include "platform/component/Component.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Messages.h"

#include <QDialog>
#include <QPointer>

enum TModalResultValue {
    mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
    mrYes = 6, mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10
};
using TModalResult = int;

enum TPosition { poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter,
                 poDesktopCenter, poMainFormCenter, poOwnerFormCenter };
Q_DECLARE_METATYPE(TPosition)
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
Q_DECLARE_METATYPE(TFormBorderStyle)
enum TCloseAction { caNone, caHide, caFree, caMinimize };

using TCloseEvent = std::function<void(QObject *Sender, TCloseAction &Action)>;
using TCloseQueryEvent = std::function<void(QObject *Sender, bool &CanClose)>;

class TForm : public QDialog, public TComponent, public TMessageHandler {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int ClientWidth READ ClientWidth WRITE SetClientWidth STORED false)
    Q_PROPERTY(int ClientHeight READ ClientHeight WRITE SetClientHeight STORED false)
    Q_PROPERTY(TPosition Position READ Position WRITE SetPosition)
    Q_PROPERTY(TFormBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
    Q_PROPERTY(bool KeyPreview READ KeyPreview WRITE SetKeyPreview)
    Q_PROPERTY(int ModalResult READ ModalResult WRITE SetModalResult STORED false)

public:
    explicit TForm(QWidget *owner = nullptr);
    ~TForm() override;

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString &caption) { setWindowTitle(caption); }
    int ClientWidth() const { return width(); }
    void SetClientWidth(int w) { resize(w, height()); }
    int ClientHeight() const { return height(); }
    void SetClientHeight(int h) { resize(width(), h); }
    TPosition Position() const { return m_position; }
    void SetPosition(TPosition p) { m_position = p; }
    TFormBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(TFormBorderStyle style);
    bool KeyPreview() const { return m_keyPreview; }
    void SetKeyPreview(bool on) { m_keyPreview = on; }
    TModalResult ModalResult() const { return m_modalResult; }
    void SetModalResult(TModalResult result);

    // A button with a ModalResult sets it before its OnClick handler runs and applies
    // it after, so that the handler can still keep the form open (ModalResult = mrNone).
    void PresetModalResult(TModalResult result) { m_modalResult = result; }
    void ApplyModalResult() { SetModalResult(m_modalResult); }

    // Runs the form modally and returns its ModalResult (mrCancel when closed).
    virtual TModalResult ShowModal();
    void Show() { show(); }
    void Close();

    // The form's components by name (nullptr when there is none of that class).
    template <class T = QObject>
    T *Component(const QString &name) const
    {
        return dynamic_cast<T *>(hv::forms::FindComponent(this, name));
    }
    QObject *FindComponent(const QString &name) const { return hv::forms::FindComponent(this, name); }
    QList<QObject *> Components() const { return hv::forms::Components(this); }

    hv::forms::THandlers &Handlers() { return m_handlers; }
    // Reads the form's design text (a resource path) with the form's handlers.
    void ReadDesign(const QString &resourcePath);

    void WndProc(TMessage &Message) override { Q_UNUSED(Message); }

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDestroy;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;
    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;

protected:
    void Loaded() override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;
    void reject() override;

private:
    // Runs OnKeyDown and OnKeyPress for a key pressed on `receiver` (the form or one of
    // its controls); true when they swallowed the key. A changed key goes to `receiver`.
    bool runKeyHandlers(QKeyEvent *event, QWidget *receiver);
    void placeOnScreen();

    hv::forms::THandlers m_handlers;
    TPosition m_position = poDesigned;
    TFormBorderStyle m_borderStyle = bsSizeable;
    bool m_keyPreview = false;
    bool m_created = false;
    bool m_delivering = false;
    // Where the key press being delivered was last offered. A key a control leaves is
    // offered to each of its parents in turn, up to the form, with the same event; only
    // the first widget offered it is where the key was pressed.
    const QEvent *m_keyHopEvent = nullptr;
    QPointer<QWidget> m_keyHopWidget;
    TModalResult m_modalResult = mrNone;
};

namespace hv::forms {
// The application's title: the caption of message boxes that name none.
QString ApplicationTitle();
void SetApplicationTitle(const QString &title);
// Registers the standard controls and forms of this module; called once at start-up
// (the library's start-up calls it; tests may call it too).
void RegisterStandardClasses();
// Loads Qt's own Traditional Chinese translations (qtbase_zh_TW), so that the
// platform's dialogs (file and folder choosers) speak the programs' language. Called
// once at start-up (again it does nothing); false when they are not installed.
bool InstallPlatformTranslations();
} // namespace hv::forms
