/*
 * Runs the progress window and its cross-thread reporter. WM_PROGRESSPOS and WM_PROGRESSMAX store
 * their values in the shared mailbox under its lock and call scheduleShow. scheduleShow calls
 * showStored at once when at least MinRepaintIntervalMs has passed since the last show; otherwise
 * it arms a single timer for the rest of the interval. showStored takes every pending value out of
 * the mailbox, clears wakePending, applies the values and restarts the interval clock.
 * TProgressReporter holds the same mailbox through a shared_ptr, writes to it from any thread, and
 * posts WM_PROGRESSSTORED only when no wake-up is already pending.
 */
#include "library/dialogs/ShowProGress.h"

#include "library/dialogs/DialogGlyphs.h"

#include "library/kwdbctrls/KwDBCtrls.h"

#include <QApplication>
#include <QMutex>
#include <QTimer>

#include <optional>
#include <utility>

static void initShowProGressResources()
{
    Q_INIT_RESOURCE(ShowProGress);
}

// What the window is to show next, stored by messages and reporters, taken by the
// window. `wakePending`: a reporter's wake-up message is queued or being handled.
struct TProgressMailbox {
    // Guards every member below. It is taken both by the window and by reporters on other threads.
    QMutex lock;
    // An empty optional means nothing new since the last show, so the value on screen is left as
    // it is.
    std::optional<int> position;
    std::optional<int> max;
    std::optional<QString> line2;
    bool wakePending = false;
};

namespace {

// Wakes the window to show what reporters stored; the window's own number.
constexpr UINT WM_PROGRESSSTORED = WM_USER + 0x7000;


} // namespace

// Made with the form and shared with reporters, so reporters can still lock it after the form has
// deleted itself.
TShowProGressForm::TShowProGressForm(QWidget *owner)
    : TForm(owner), m_mailbox(std::make_shared<TProgressMailbox>())
{
    initShowProGressResources();
    hv::forms::RegisterStandardClasses();
    // The library's own controls are made here, so the design reuses them whatever
    // classes the program has registered.
    KwLabel1 = new TKwLabel(this);
    KwLabel1->setObjectName(QStringLiteral("KwLabel1"));
    KwLabel2 = new TKwLabel(this);
    KwLabel2->setObjectName(QStringLiteral("KwLabel2"));
    KwDBButton1 = new TKwDBButton(this);
    KwDBButton1->setObjectName(QStringLiteral("KwDBButton1"));
    Handlers().Define("KwDBButton1Click", this, &TShowProGressForm::KwDBButton1Click);
    ReadDesign(QStringLiteral(":/library/dialogs/ShowProGress.dfm"));
    ProgressBar1 = Component<TProgressBar>(QStringLiteral("ProgressBar1"));
    KwDBButton1->setCursor(Qt::PointingHandCursor);
    KwDBButton1->SetGlyph(hv::dialogs::GlyphData(hv::dialogs::CloseGlyph()));
    // No border icons; above the other windows; gone for good once closed.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowStaysOnTopHint);
    // Close frees the form, so any pointer to it goes stale. This is why reporters keep only the
    // mailbox and reach the window through PostMessage.
    setAttribute(Qt::WA_DeleteOnClose, true);
}

TShowProGressForm::~TShowProGressForm() = default;

void TShowProGressForm::SetNotifyWindow(QObject *window)
{
    m_notifyWindow = window;
    KwDBButton1->setVisible(window != nullptr);
}

QString TShowProGressForm::messageText(LPARAM lParam)
{
    // The sender must keep the string alive until the message is handled, since it is read only
    // here.
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(lParam));
}

void TShowProGressForm::WndProc(TMessage &Message)
{
    switch (Message.Msg) {
    case WM_PROGRESSCLOSE:
        Close();
        break;
    case WM_PROGRESSPOS:
    case WM_PROGRESSMAX: {
        // Unlocked before scheduleShow, because showStored takes this same non-recursive lock on
        // the same thread and would otherwise deadlock.
        QMutexLocker guard(&m_mailbox->lock);
        if (Message.Msg == WM_PROGRESSPOS)
            m_mailbox->position = int(Message.WParam);
        else
            m_mailbox->max = int(Message.WParam);
        // An LParam of 0 carries no text, and the second line stays as it is.
        if (Message.LParam != 0)
            m_mailbox->line2 = messageText(Message.LParam);
        guard.unlock();
        scheduleShow();
        break;
    }
    case WM_PROGRESSSTORED:
        scheduleShow();
        break;
    default:
        TForm::WndProc(Message);
        break;
    }
}

void TShowProGressForm::scheduleShow()
{
    // While the timer is armed, further messages only store their values.
    if (m_showPending)
        return; // the timer below shows whatever is stored by then
    // A clock never started counts as old enough, so the first message is shown at once.
    const qint64 since = m_sinceShown.isValid() ? m_sinceShown.elapsed() : MinRepaintIntervalMs;
    if (since >= MinRepaintIntervalMs) {
        showStored();
        return;
    }
    m_showPending = true;
    // For example, a message 12 ms after the last show arms the timer for 18 ms.
    QTimer::singleShot(int(MinRepaintIntervalMs - since), this, [this] {
        m_showPending = false;
        showStored();
    });
}

void TShowProGressForm::showStored()
{
    std::optional<int> position, max;
    std::optional<QString> line2;
    {
        QMutexLocker guard(&m_mailbox->lock);
        // Each swap takes the stored value and leaves that mailbox slot empty for the next report.
        position.swap(m_mailbox->position);
        max.swap(m_mailbox->max);
        line2.swap(m_mailbox->line2);
        // Cleared under the lock, so the next report after this point posts a new wake-up.
        m_mailbox->wakePending = false;
    }
    if (max)
        ProgressBar1->SetMax(*max);
    if (position)
        ProgressBar1->SetPosition(*position);
    if (line2)
        KwLabel2->SetCaption(*line2);
    repaint();
    m_sinceShown.restart();
}

void TShowProGressForm::paintEvent(QPaintEvent *event)
{
    TForm::paintEvent(event);
    m_painted = true;
}

bool TShowProGressForm::WaitUntilPainted(int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    QPointer<TShowProGressForm> self(this);
    // QPointer notices if the form was deleted while events ran. The loop also ends once the
    // window is hidden.
    while (self && !m_painted && isVisible() && waited.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return self && m_painted;
}

void TShowProGressForm::keyPressEvent(QKeyEvent *event)
{
    // The window itself usually has the focus, so the key is seen here rather than
    // through the form's key preview.
    Word key = hv::forms::VirtualKeyOf(event->key());
    // FormKeyDown sets key to 0 to consume it. A consumed key is not passed to TForm.
    FormKeyDown(this, key, hv::forms::ShiftStateOf(event->modifiers()));
    if (key == 0)
        return;
    TForm::keyPressEvent(event);
}

void TShowProGressForm::FormKeyDown(QObject *Sender, Word &Key, TShiftState Shift)
{
    Q_UNUSED(Sender);
    Q_UNUSED(Shift);
    // Esc (27) acts like the close button, through a posted click.
    if (Key == 27) {
        PostClick(KwDBButton1);
        Key = 0;
    }
}

void TShowProGressForm::KwDBButton1Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    // The notify window is told first, then the form closes and frees itself.
    if (m_notifyWindow)
        PostMessage(m_notifyWindow, WM_PROGRESSCLOSE, 0, 0);
    Close();
}

QObject *ShowProgress(const QString &Caption, const QString &Line1, const QString &Line2,
                      int Max, int Min, int Step, int Position, QObject *NotifyWindow)
{
    UseRunCursor();
    // The form has no owner and is freed only by its own close.
    auto *form = new TShowProGressForm();
    form->SetCaption(Caption);
    form->KwLabel1->SetCaption(Line1);
    form->KwLabel2->SetCaption(Line2);
    form->ProgressBar1->SetMax(Max);
    form->ProgressBar1->SetMin(Min);
    form->SetStep(Step);
    form->ProgressBar1->SetPosition(Position);
    form->SetNotifyWindow(NotifyWindow);
    form->Show();
    return form;
}

TProgressReporter::TProgressReporter(QObject *window) : m_window(window)
{
    // Only a TShowProGressForm yields a mailbox. For any other window every report does nothing,
    // except Close.
    if (auto *form = qobject_cast<TShowProGressForm *>(window))
        m_mailbox = form->m_mailbox;
}

void TProgressReporter::update(const std::function<void(TProgressMailbox &)> &change)
{
    if (!m_mailbox)
        return;
    QMutexLocker guard(&m_mailbox->lock);
    change(*m_mailbox);
    // std::exchange returns the old flag, so only the report that finds no wake-up pending posts
    // one.
    const bool wake = !std::exchange(m_mailbox->wakePending, true);
    guard.unlock();
    // Outside the mailbox's lock: the window takes it when it handles the message.
    if (wake)
        PostMessage(m_window, WM_PROGRESSSTORED, 0, 0);
}

void TProgressReporter::Position(int position)
{
    update([position](TProgressMailbox &m) { m.position = position; });
}

void TProgressReporter::Position(int position, const QString &line2)
{
    // line2 is captured by reference but copied into the mailbox under the lock before update
    // returns.
    update([position, &line2](TProgressMailbox &m) {
        m.position = position;
        m.line2 = line2;
    });
}

void TProgressReporter::Max(int max)
{
    update([max](TProgressMailbox &m) { m.max = max; });
}

void TProgressReporter::Max(int max, const QString &line2)
{
    update([max, &line2](TProgressMailbox &m) {
        m.max = max;
        m.line2 = line2;
    });
}

void TProgressReporter::Close()
{
    // Posted whether or not a mailbox exists, since it needs none.
    PostMessage(m_window, WM_PROGRESSCLOSE, 0, 0);
}
