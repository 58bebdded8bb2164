#pragma once
// The text editor of the multi-purpose edit's pop button: the edit's text in a memo,
// limited to the edit's maximum length. "確定" or F8 accepts; Esc asks before it gives
// the changes up.

#include "platform/forms/Form.h"
#include "platform/forms/StdCtrls.h"

class TMemoEditForm : public TForm {
    Q_OBJECT
public:
    explicit TMemoEditForm(QWidget *owner = nullptr);

    TMemo *Memo1 = nullptr;
    TButton *Button1 = nullptr; // "確定"
    TButton *Button2 = nullptr; // "取消"

    // The most characters the memo takes; 0 means no limit.
    int MaxLength = 0;

    void FormKeyDown(QObject *Sender, Word &Key, TShiftState Shift);
    void Memo1KeyPress(QObject *Sender, QChar &Key);

protected:
    void showEvent(QShowEvent *event) override;
};

// Shows the editor modally with Text. True with Text set to the edited text when the
// user accepted; false with Text untouched otherwise.
bool EditMemoText(QString &Text, int MaxLength);
