#pragma once
// The progress window: a modeless window, on top of the others, that a long task
// drives only through posted messages (WM_PROGRESSPOS, WM_PROGRESSMAX and
// WM_PROGRESSCLOSE of KwDBCtrls.h), possibly from another thread. It frees itself when
// it closes.

#include "library/kwdbctrls/KwDBButton.h"
#include "library/kwdbctrls/KwLabel.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/Form.h"

#include <QPointer>

class TShowProGressForm : public TForm {
    Q_OBJECT
public:
    explicit TShowProGressForm(QWidget *owner = nullptr);

    TKwLabel *KwLabel1 = nullptr;          // first text line
    TProgressBar *ProgressBar1 = nullptr;
    TKwLabel *KwLabel2 = nullptr;          // second text line
    TKwDBButton *KwDBButton1 = nullptr;    // "關閉"

    int Step() const { return m_step; }
    void SetStep(int step) { m_step = step; }

    // The window told when the user closes this one; without it there is no close
    // button.
    QObject *NotifyWindow() const { return m_notifyWindow; }
    void SetNotifyWindow(QObject *window);

    void WndProc(TMessage &Message) override;

    void FormKeyDown(QObject *Sender, Word &Key, TShiftState Shift);
    void KwDBButton1Click(QObject *Sender);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The text a message passes by address: a zero-terminated UTF-16 string.
    static QString messageText(LPARAM lParam);

    QPointer<QObject> m_notifyWindow;
    int m_step = 10;
};

// Shows a modeless progress window and returns it (a TShowProGressForm, which handles
// numbered messages). The caller drives it only with PostMessage of WM_PROGRESSPOS,
// WM_PROGRESSMAX and WM_PROGRESSCLOSE; the window frees itself when it closes. Its
// close button posts WM_PROGRESSCLOSE to NotifyWindow and is hidden when that is null.
QObject *ShowProgress(const QString &Caption, const QString &Line1, const QString &Line2,
                      int Max, int Min, int Step, int Position, QObject *NotifyWindow);
