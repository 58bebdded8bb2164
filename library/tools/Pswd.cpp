/*
 * A modal prompt for a table's password. The constructor loads the form design from a Qt resource
 * and binds the named controls. SetTable must run before ShowModal, because OK compares against
 * the check value it stores. AskTablePassword maps the modal result to the typed password,
 * nullopt, or a thrown ERescueAborted.
 */
#include "library/tools/Pswd.h"

#include "library/tools/Rbld1.h"

#include "platform/forms/Dialogs.h"

static void initPswdResources()
{
    Q_INIT_RESOURCE(Pswd);
}

TFormPswd::TFormPswd(QWidget *owner) : TForm(owner)
{
    initPswdResources();
    hv::forms::RegisterStandardClasses();
    Handlers().Define("OKBtnClick", this, &TFormPswd::OKBtnClick);
    ReadDesign(QStringLiteral(":/library/tools/Pswd.dfm"));
    Label1 = Component<TLabel>(QStringLiteral("Label1"));
    Edit1 = Component<TEdit>(QStringLiteral("Edit1"));
    OKBtn = Component<TButton>(QStringLiteral("OKBtn"));
    SkipBtn = Component<TButton>(QStringLiteral("SkipBtn"));
    AbortBtn = Component<TButton>(QStringLiteral("AbortBtn"));
    Q_ASSERT(Label1 && Edit1 && OKBtn && SkipBtn && AbortBtn);
}

void TFormPswd::SetTable(const QString &tableName, quint32 checkValue)
{
    Label1->SetCaption(QStringLiteral("Table \"%1\" is password protected").arg(tableName));
    m_checkValue = checkValue;
}

void TFormPswd::OKBtnClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    // An empty entry is ignored without a message; mrNone keeps the dialog open.
    if (Edit1->Text().isEmpty()) {
        SetModalResult(mrNone);
        return;
    }
    // The entry is judged only by its check value, the same one AddKnownPassword stores, so a
    // wrong password never closes the dialog with mrOk.
    if (PasswordCheckValue(Edit1->Text()) != m_checkValue) {
        SetModalResult(mrNone);
        MessageDlg(QStringLiteral("錯誤密碼"), mtWarning, mbOK);
        Edit1->SelectAll();
        Edit1->setFocus();
        return;
    }
    SetModalResult(mrOk);
}

std::optional<QString> AskTablePassword(const QString &TableName, quint32 CheckValue)
{
    TFormPswd form;
    form.SetTable(TableName, CheckValue);
    switch (form.ShowModal()) {
    case mrOk:
        return form.Password();
    case mrAbort:
        throw ERescueAborted();
    default:
        return std::nullopt;
    }
}
