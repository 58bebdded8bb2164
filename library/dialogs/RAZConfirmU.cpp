#include "library/dialogs/RAZConfirmU.h"

#include "library/kwdbctrls/KwDBCtrls.h"
#include "platform/forms/Dialogs.h"

static void initRAZConfirmResources()
{
    Q_INIT_RESOURCE(RAZConfirmU);
}

TPAWConfirm::TPAWConfirm(QWidget *owner)
    : TForm(owner)
{
    initRAZConfirmResources();
    hv::forms::RegisterStandardClasses();
    // The library's own controls are made here, so the design reuses them whatever
    // classes the program has registered.
    KwLabel1 = new TKwLabel(this);
    KwLabel1->setObjectName(QStringLiteral("KwLabel1"));
    Handlers().Define("Edit1KeyPress", this, &TPAWConfirm::Edit1KeyPress);
    Handlers().Define("Edit2KeyPress", this, &TPAWConfirm::Edit2KeyPress);
    Handlers().Define("Button1Click", this, &TPAWConfirm::Button1Click);
    ReadDesign(QStringLiteral(":/library/dialogs/RAZConfirmU.dfm"));
    Label1 = Component<TLabel>(QStringLiteral("Label1"));
    Label2 = Component<TLabel>(QStringLiteral("Label2"));
    Edit1 = Component<TEdit>(QStringLiteral("Edit1"));
    Button1 = Component<TButton>(QStringLiteral("Button1"));
    Button2 = Component<TButton>(QStringLiteral("Button2"));
    Edit2 = Component<TEdit>(QStringLiteral("Edit2"));
    // No close box: the dialog ends only through its buttons or Esc.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

void TPAWConfirm::showEvent(QShowEvent *event)
{
    TForm::showEvent(event);
    Edit1->setFocus();
}

void TPAWConfirm::Edit1KeyPress(QObject *Sender, QChar &Key)
{
    Q_UNUSED(Sender);
    if (Key != QChar(13))
        return;
    // The key is consumed either way, so that Return does not reach the dialog after
    // it has closed.
    Key = QChar();
    if (Edit2->isVisibleTo(this))
        ClickAndSelectAll(Edit2);
    else
        ClickControl(Button1);
}

void TPAWConfirm::Edit2KeyPress(QObject *Sender, QChar &Key)
{
    Q_UNUSED(Sender);
    if (Key != QChar(13))
        return;
    Key = QChar();
    ClickControl(Button1);
}

void TPAWConfirm::Button1Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    UseRunCursor();
    if (ConfirmMode && Edit1->Text() != Edit2->Text()) {
        MessageBox(QStringLiteral("密碼與確認密碼不符！"), QString(), MB_OK, this);
        return;
    }
    SetModalResult(mrOk);
}

bool InputText(const QString &Caption, const QString &Prompt, QString &Value)
{
    Q_UNUSED(Prompt); // the dialog's label always reads "密碼"
    UseRunCursor();
    TPAWConfirm form;
    form.SetCaption(Caption);
    if (form.ShowModal() != mrOk)
        return false;
    Value = form.Edit1->Text();
    return true;
}
