#include "library/dialogs/Expression.h"

#include "platform/forms/Dialogs.h"

#include <QTimer>

#include <memory>

// The design is compiled into a static library, where nothing else refers to it.
static void initExpressionResources()
{
    Q_INIT_RESOURCE(Expression);
}

TExpressionForm::TExpressionForm(QWidget *owner)
    : TForm(owner)
{
    initExpressionResources();
    hv::forms::RegisterStandardClasses();
    Handlers().Define("Button4Click", this, &TExpressionForm::Button4Click);
    Handlers().Define("Button1Click", this, &TExpressionForm::Button1Click);
    Handlers().Define("Button2Click", this, &TExpressionForm::Button2Click);
    Handlers().Define("Edit1Change", this, &TExpressionForm::Edit1Change);
    Handlers().Define("Edit1Enter", this, &TExpressionForm::Edit1Enter);
    Handlers().Define("FormKeyPress", this, &TExpressionForm::FormKeyPress);
    ReadDesign(QStringLiteral(":/library/dialogs/Expression.dfm"));
    Label1 = Component<TLabel>(QStringLiteral("Label1"));
    Edit1 = Component<TEdit>(QStringLiteral("Edit1"));
    Label2 = Component<TLabel>(QStringLiteral("Label2"));
    Label3 = Component<TLabel>(QStringLiteral("Label3"));
    Button4 = Component<TButton>(QStringLiteral("Button4"));
    Button1 = Component<TButton>(QStringLiteral("Button1"));
    Button2 = Component<TButton>(QStringLiteral("Button2"));
}

void TExpressionForm::selectToken(const QStringList &tokens, int index)
{
    int start = 0;
    for (int i = 0; i < index; ++i)
        start += int(tokens.at(i).size());
    Edit1->setFocus();
    Edit1->setSelection(start, int(tokens.at(index).size()));
}

bool TExpressionForm::evaluate()
{
    // The tokens as split keep the typed text piece by piece, so positions in the edit
    // are found in them; the checked list loses unary plus signs.
    const QStringList typed = hv::expr::split(Edit1->Text());
    QStringList tokens = typed;
    const int offending = hv::expr::check(tokens);
    if (offending != -1) {
        selectToken(typed, offending);
        return false;
    }
    for (int i = 0; i < typed.size(); ++i) {
        if (!hv::expr::isOperand(typed.at(i)))
            continue;
        double number = 0;
        if (!hv::expr::textToFloat(typed.at(i), number)) {
            selectToken(typed, i);
            hv::expr::textToFloatChecked(typed.at(i)); // throws the conversion error
        }
    }
    const double value = hv::expr::evaluatePostfix(hv::expr::toPostfix(tokens));
    Label3->SetCaption(hv::expr::floatToText(value));
    return true;
}

void TExpressionForm::Button4Click(QObject *)
{
    if (Edit1->Text().isEmpty())
        return;
    try {
        evaluate();
    } catch (const hv::expr::EvaluationError &error) {
        const int start = Edit1->selectionStart();
        const int length = int(Edit1->selectedText().size());
        MessageBox(error.message(), QString(), MB_OK | MB_ICONERROR, this);
        // The message box took the focus; it goes back to the expression, to be mended,
        // with a bad number still marked.
        Edit1->setFocus(Qt::OtherFocusReason);
        if (start >= 0 && length > 0)
            Edit1->setSelection(start, length);
        else
            Edit1->end(false);
    }
}

void TExpressionForm::Button1Click(QObject *)
{
    try {
        if (Edit1->Text().trimmed().isEmpty()) {
            m_confirmed = false;
        } else {
            // A malformed expression keeps the dialog open with its fault selected, as
            // an expression that cannot be evaluated does.
            if (!evaluate())
                return;
            m_confirmed = true;
        }
        SetModalResult(mrOk);
    } catch (const hv::expr::EvaluationError &) {
        // The value cannot be had: the dialog stays open, the user sees why with
        // the evaluate button.
    }
}

void TExpressionForm::Button2Click(QObject *)
{
    m_confirmed = false;
    SetModalResult(mrCancel);
}

void TExpressionForm::Edit1Change(QObject *)
{
    // A value stays beside the expression it came from only.
    if (Label3)
        Label3->SetCaption(QString());
}

void TExpressionForm::Edit1Enter(QObject *)
{
    double number = 0;
    if (!hv::expr::textToFloat(Edit1->Text(), number) || number == 0)
        return;
    // After the edit's own focus handling, which may select the whole text.
    QTimer::singleShot(0, Edit1, [edit = Edit1] { edit->end(false); });
}

void TExpressionForm::FormKeyPress(QObject *, QChar &Key)
{
    if (Key != QChar(13))
        return;
    Key = QChar();
    Button1Click(Button1);
}

bool ExpressionDialog(QString &text)
{
    auto form = std::make_unique<TExpressionForm>();
    form->Edit1->SetText(text);
    form->ShowModal();
    if (form->Confirmed()) {
        text = form->Label3->Caption();
        return true;
    }
    text.clear();
    return false;
}
