#include "platform/forms/Form.h"

#include "platform/forms/FormStream.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTranslator>

TForm::TForm(QWidget *owner) : QDialog(owner), TMessageHandler(static_cast<QDialog *>(this))
{
    setAttribute(Qt::WA_DeleteOnClose, false);
}

TForm::~TForm()
{
    if (OnDestroy)
        OnDestroy(this);
}

void TForm::SetBorderStyle(TFormBorderStyle style)
{
    m_borderStyle = style;
    Qt::WindowFlags flags = windowFlags();
    flags &= ~(Qt::FramelessWindowHint | Qt::WindowMinMaxButtonsHint | Qt::Tool);
    switch (style) {
    case bsNone: flags |= Qt::FramelessWindowHint; break;
    case bsSizeable: flags |= Qt::WindowMinMaxButtonsHint; break;
    case bsToolWindow: case bsSizeToolWin: flags |= Qt::Tool; break;
    case bsSingle: case bsDialog: break;
    }
    setWindowFlags(flags);
}

void TForm::SetModalResult(TModalResult result)
{
    m_modalResult = result;
    if (result != mrNone && isVisible() && isModal())
        QDialog::done(result);
}

TModalResult TForm::ShowModal()
{
    m_modalResult = mrNone;
    exec();
    if (m_modalResult == mrNone)
        m_modalResult = mrCancel;
    return m_modalResult;
}

void TForm::Close()
{
    close();
}

void TForm::ReadDesign(const QString &resourcePath)
{
    hv::forms::ReadDesign(this, resourcePath, &m_handlers);
}

void TForm::Loaded()
{
    if (!m_created) {
        m_created = true;
        if (OnCreate)
            OnCreate(this);
    }
}

void TForm::placeOnScreen()
{
    QWidget *center = nullptr;
    switch (m_position) {
    case poOwnerFormCenter:
    case poMainFormCenter:
        center = parentWidget() ? parentWidget()->window() : nullptr;
        [[fallthrough]];
    case poScreenCenter:
    case poDesktopCenter: {
        QRect area;
        if (center && center->isVisible())
            area = center->frameGeometry();
        else if (QScreen *s = screen())
            area = s->availableGeometry();
        if (area.isValid())
            move(area.center() - QPoint(width() / 2, height() / 2));
        break;
    }
    default:
        break;
    }
}

void TForm::showEvent(QShowEvent *event)
{
    if (!event->spontaneous()) {
        placeOnScreen();
        if (m_borderStyle == bsDialog || m_borderStyle == bsSingle)
            setFixedSize(size());
        // The form watches the keys of its widgets whether or not it previews them: a
        // key pressed on the form itself runs its handlers either way.
        qApp->installEventFilter(this);
    }
    QDialog::showEvent(event);
    if (!event->spontaneous() && OnShow)
        OnShow(this);
}

void TForm::hideEvent(QHideEvent *event)
{
    if (!event->spontaneous()) {
        qApp->removeEventFilter(this);
        if (OnHide)
            OnHide(this);
    }
    QDialog::hideEvent(event);
}

void TForm::closeEvent(QCloseEvent *event)
{
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    TCloseAction action = caHide;
    if (canClose && OnClose)
        OnClose(this, action);
    if (!canClose || action == caNone) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TForm::done(int result)
{
    m_modalResult = result == QDialog::Rejected ? mrCancel : result;
    QDialog::done(m_modalResult);
}

void TForm::reject()
{
    // Closing the window of a modal form cancels it; Escape is handled in keyPressEvent.
    done(mrCancel);
}

bool TForm::runKeyHandlers(QKeyEvent *event, QWidget *receiver)
{
    return hv::forms::DispatchKeyPress(this, event, OnKeyDown, OnKeyPress,
                                       [this, receiver](QKeyEvent *changed) {
                                           // The receiver gets the changed key without
                                           // the form seeing it a second time.
                                           m_delivering = true;
                                           QApplication::sendEvent(receiver, changed);
                                           m_delivering = false;
                                       });
}

bool TForm::eventFilter(QObject *watched, QEvent *event)
{
    // Every event of the application passes here while the form is shown: only keys
    // are looked at.
    const QEvent::Type type = event->type();
    if (m_delivering
        || (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride))
        return QDialog::eventFilter(watched, event);
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w || w->window() != this)
        return QDialog::eventFilter(watched, event);
    switch (type) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyRelease:
        // A key press sent through the application is preceded by its shortcut
        // override and a keystroke ends with its release: a hop remembered from an
        // earlier press is over, even when a new press reuses the same event's memory.
        m_keyHopEvent = nullptr;
        m_keyHopWidget = nullptr;
        break;
    case QEvent::KeyPress: {
        // Whether the window is active does not matter: a key reaches a widget of this
        // form only when the form is the one taking keys, and the window system may tell
        // of the activation later than the first key arrives.
        const bool sameKey = m_keyHopEvent == event && m_keyHopWidget;
        // The same hop again: a form that also filters one of its widgets passes the
        // widget's events on to this filter.
        if (sameKey && m_keyHopWidget == w)
            break;
        const bool passedUp = sameKey && m_keyHopWidget->parentWidget() == w;
        m_keyHopEvent = event;
        m_keyHopWidget = w;
        // A key a control left (Return in an edit) goes on to the form's keyPressEvent
        // for the default and cancel buttons; the handlers saw it already or must not.
        if (passedUp)
            break;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != 0 && (w == this || m_keyPreview) && runKeyHandlers(key, w))
            return true;
        break;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void TForm::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        const char *flag = key == Qt::Key_Escape ? "hv_cancel" : "hv_default";
        const auto buttons = findChildren<QAbstractButton *>();
        for (QAbstractButton *b : buttons) {
            if (b->property(flag).toBool() && b->isEnabled() && b->isVisibleTo(this)) {
                b->click();
                return;
            }
        }
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

namespace hv::forms {

namespace {
QString &applicationTitle()
{
    static QString title;
    return title;
}
} // namespace

QString ApplicationTitle()
{
    if (!applicationTitle().isEmpty())
        return applicationTitle();
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

void SetApplicationTitle(const QString &title)
{
    applicationTitle() = title;
}

bool InstallPlatformTranslations()
{
    // Owned by the application, so that it goes with it.
    static QPointer<QTranslator> installed;
    if (installed)
        return true;
    if (!QCoreApplication::instance())
        return false;
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_zh_TW"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

} // namespace hv::forms
