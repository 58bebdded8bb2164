#pragma once
// The progress window: a modeless window, on top of the others, that a long task
// drives only through posted messages (WM_PROGRESSPOS, WM_PROGRESSMAX and
// WM_PROGRESSCLOSE of KwDBCtrls.h), possibly from another thread. It frees itself when
// it closes.
//
// Whatever the rate of messages, the window shows the newest position, maximum and
// text at most about thirty times a second: a message only stores them, and the window
// takes what is stored when its last repaint is old enough. A task on another thread
// reports best through TProgressReporter, which also keeps the messages themselves
// from piling up: it leaves at most one in the queue and hands over its text as an
// owned copy.

#include "library/kwdbctrls/KwDBButton.h"
#include "library/kwdbctrls/KwLabel.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Form.h"

#include <QElapsedTimer>
#include <QPointer>

#include <functional>
#include <memory>

struct TProgressMailbox;

class TShowProGressForm : public TForm {
    Q_OBJECT
public:
    explicit TShowProGressForm(QWidget *owner = nullptr);
    ~TShowProGressForm() override;

    TKwLabel *KwLabel1 = nullptr;          // first text line
    TProgressBar *ProgressBar1 = nullptr;
    TKwLabel *KwLabel2 = nullptr;          // second text line
    TKwDBButton *KwDBButton1 = nullptr;    // "關閉"

    // The shortest time between two repaints that messages cause.
    static constexpr int MinRepaintIntervalMs = 30;

    int Step() const { return m_step; }
    void SetStep(int step) { m_step = step; }

    // The window told when the user closes this one; without it there is no close
    // button.
    QObject *NotifyWindow() const { return m_notifyWindow; }
    void SetNotifyWindow(QObject *window);

    // True once the window has been painted on the screen.
    bool Painted() const { return m_painted; }
    // Runs the user-interface thread's events until the window has been painted, for
    // at most `timeoutMs`; true when it was. A task calls it before it starts, so that
    // the user sees the window before the work holds anything up.
    bool WaitUntilPainted(int timeoutMs = 2000);

    void WndProc(TMessage &Message) override;

    void FormKeyDown(QObject *Sender, Word &Key, TShiftState Shift);
    void KwDBButton1Click(QObject *Sender);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    friend class TProgressReporter;

    // The text a message passes by address: a zero-terminated UTF-16 string, copied
    // when the message is handled.
    static QString messageText(LPARAM lParam);
    // Shows what is stored now, or as soon as the last repaint is old enough.
    void scheduleShow();
    void showStored();

    QPointer<QObject> m_notifyWindow;
    int m_step = 10;
    bool m_painted = false;
    bool m_showPending = false;
    QElapsedTimer m_sinceShown;
    std::shared_ptr<TProgressMailbox> m_mailbox;
};

// Reports to a progress window from any thread. Made on the user-interface thread
// while the window is open (from the object ShowProgress returned); it may outlive the
// window, and reports after the window closed do nothing. Each report stores its values
// (texts as owned copies) and wakes the window with one message unless one is already
// on its way.
class TProgressReporter {
public:
    explicit TProgressReporter(QObject *window);

    void Position(int position);
    void Position(int position, const QString &line2);
    void Max(int max);
    void Max(int max, const QString &line2);
    // Closes the window (WM_PROGRESSCLOSE).
    void Close();

private:
    void update(const std::function<void(TProgressMailbox &)> &change);

    QObject *m_window = nullptr; // only named in PostMessage, which checks it is alive
    std::shared_ptr<TProgressMailbox> m_mailbox;
};

// Shows a modeless progress window and returns it (a TShowProGressForm, which handles
// numbered messages). The caller drives it only with PostMessage of WM_PROGRESSPOS,
// WM_PROGRESSMAX and WM_PROGRESSCLOSE; the window frees itself when it closes. Its
// close button posts WM_PROGRESSCLOSE to NotifyWindow and is hidden when that is null.
QObject *ShowProgress(const QString &Caption, const QString &Line1, const QString &Line2,
                      int Max, int Min, int Step, int Position, QObject *NotifyWindow);
