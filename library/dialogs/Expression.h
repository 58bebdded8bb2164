#pragma once
// The expression dialog: the user types an arithmetic expression, sees its value and
// hands the value back to the edit that opened it (the numeric edit's "=" key, or
// any form through ExpressionDialog).

#include "library/dialogs/ExpressionEvaluator.h"
#include "platform/forms/Form.h"
#include "platform/forms/StdCtrls.h"

class TExpressionForm : public TForm {
    Q_OBJECT
public:
    explicit TExpressionForm(QWidget *owner = nullptr);

    TLabel *Label1 = nullptr; // "運算式"
    TEdit *Edit1 = nullptr;   // the expression
    TLabel *Label2 = nullptr; // "運算值"
    TLabel *Label3 = nullptr; // the value last computed
    TButton *Button4 = nullptr; // evaluate
    TButton *Button1 = nullptr; // confirm
    TButton *Button2 = nullptr; // cancel

    // Whether the user confirmed a value.
    bool Confirmed() const { return m_confirmed; }

    void Button4Click(QObject *Sender);
    void Button1Click(QObject *Sender);
    void Button2Click(QObject *Sender);
    void Edit1Change(QObject *Sender);
    void Edit1Enter(QObject *Sender);
    void FormKeyPress(QObject *Sender, QChar &Key);

private:
    // Evaluates Edit1 into Label3. False, with the offending token selected, when the
    // expression is malformed; throws EvaluationError (the token selected first when it
    // is a bad number) when it cannot be evaluated.
    bool evaluate();
    void selectToken(const QStringList &tokens, int index);

    bool m_confirmed = false;
};

// Opens the dialog on `text`. When the user confirms, `text` becomes the value shown
// (as text) and the result is true; otherwise `text` is emptied and the result is
// false.
bool ExpressionDialog(QString &text);
