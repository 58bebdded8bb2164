/*
 * Runs a modal memo editor for a text and enforces a character limit while the user types.
 * EditMemoText builds the form on the stack, sets MaxLength and the text before ShowModal, and
 * copies the memo text back only on mrOk.
 */
#include "library/dialogs/KwMemoEdit.h"

#include "library/kwdbctrls/KwDBCtrls.h"
#include "platform/forms/Dialogs.h"

static void initKwMemoEditResources()
{
    Q_INIT_RESOURCE(KwMemoEdit);
}

namespace {
constexpr Word kVkEscape = 27, kVkF8 = 119;
}

TMemoEditForm::TMemoEditForm(QWidget *owner) : TForm(owner)
{
    initKwMemoEditResources();
    hv::forms::RegisterStandardClasses();
    // The handlers are registered under these names before ReadDesign loads the design.
    Handlers().Define("FormKeyDown", this, &TMemoEditForm::FormKeyDown);
    Handlers().Define("Memo1KeyPress", this, &TMemoEditForm::Memo1KeyPress);
    ReadDesign(QStringLiteral(":/library/dialogs/KwMemoEdit.dfm"));
    Memo1 = Component<TMemo>(QStringLiteral("Memo1"));
    Button1 = Component<TButton>(QStringLiteral("Button1"));
    Button2 = Component<TButton>(QStringLiteral("Button2"));
    Q_ASSERT(Memo1 && Button1 && Button2);
}

void TMemoEditForm::showEvent(QShowEvent *event)
{
    TForm::showEvent(event);
    Memo1->setFocus();
}

void TMemoEditForm::FormKeyDown(QObject *Sender, Word &Key, TShiftState Shift)
{
    Q_UNUSED(Sender);
    Q_UNUSED(Shift);
    if (Key == kVkF8) {
        Key = 0;
        // Key is cleared so the key goes no further; F8 then acts as Button1.
        Button1->Click();
    } else if (Key == kVkEscape) {
        Key = 0;
        // Answering No leaves the form open with the edits kept.
        if (MessageDlg(QStringLiteral("是否確定放棄編輯？"), mtConfirmation, mbYes | mbNo) == mrYes)
            Button2->Click();
    }
}

void TMemoEditForm::Memo1KeyPress(QObject *Sender, QChar &Key)
{
    Q_UNUSED(Sender);
    // Typing stops once the memo holds MaxLength characters, but backspace (character 8) still
    // passes: with MaxLength 4 and "abcd", an "e" is dropped.
    if (MaxLength > 0 && Key != QChar(8) && Memo1->Text().size() >= MaxLength)
        Key = QChar();
}

bool EditMemoText(QString &Text, int MaxLength)
{
    UseRunCursor();
    TMemoEditForm form;
    form.MaxLength = MaxLength;
    form.Memo1->SetText(Text);
    form.Memo1->moveCursor(QTextCursor::End);
    if (form.ShowModal() != mrOk)
        return false;
    Text = form.Memo1->Text();
    return true;
}
