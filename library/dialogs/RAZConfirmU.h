#pragma once
// The masked input dialog: a password typed behind "*" characters, optionally typed a
// second time for confirmation.

#include "library/kwdbctrls/KwLabel.h"
#include "platform/forms/Form.h"
#include "platform/forms/StdCtrls.h"

class TPAWConfirm : public TForm {
    Q_OBJECT
public:
    explicit TPAWConfirm(QWidget *owner = nullptr);

    TKwLabel *KwLabel1 = nullptr;
    TLabel *Label1 = nullptr;  // "密碼"
    TLabel *Label2 = nullptr;  // "密碼確認", hidden unless confirming
    TEdit *Edit1 = nullptr;    // the password
    TButton *Button1 = nullptr; // "確定"
    TButton *Button2 = nullptr; // "取消"
    TEdit *Edit2 = nullptr;    // the confirmation, hidden unless confirming

    // With ConfirmMode on (and Edit2 shown by the caller), OK is refused while the two
    // texts differ.
    bool ConfirmMode = false;

    void Edit1KeyPress(QObject *Sender, QChar &Key);
    void Edit2KeyPress(QObject *Sender, QChar &Key);
    void Button1Click(QObject *Sender);

protected:
    void showEvent(QShowEvent *event) override;
};

// Masked one-line input. True with Value set to the typed text on OK; false with Value
// untouched otherwise. Prompt is not shown: the dialog's label reads "密碼".
bool InputText(const QString &Caption, const QString &Prompt, QString &Value);
