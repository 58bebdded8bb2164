#include "library/dialogs/LibraryDialogs.h"

#include "library/dialogs/KwMemoEdit.h"
#include "library/dialogs/ListSelect.h"
#include "library/dialogs/PunMarks.h"
#include "library/dialogs/RAZConfirmU.h"
#include "library/kwdbctrls/KwDBCEdit.h"
#include "library/kwdbctrls/DataServices.h"
#include "platform/forms/Form.h"

namespace hv::dialogs {

namespace {

// The function password dialog: TPAWConfirm titled "密碼輸入", both edits limited to 4
// characters; the confirmation edit stays hidden and ConfirmMode off, so OK closes at
// once. Only an exact, case-sensitive match confirms.
bool askProgramPassword(const QString &password)
{
    TPAWConfirm form;
    form.SetCaption(QStringLiteral("密碼輸入"));
    form.Edit1->SetMaxLength(4);
    form.Edit2->SetMaxLength(4);
    if (form.ShowModal() != mrOk)
        return false;
    return form.Edit1->Text() == password;
}

} // namespace

void InstallLibraryDialogs()
{
    SetProgramPasswordPrompt(askProgramPassword);
    hv::kwdbctrls::SetListPopupOpener([](TKwDBCEdit *edit, const QStringList &items,
                                         const QString &current, int left, int width,
                                         int bottom) -> QWidget * {
        return ShowListSelect(items, current, left, edit, width, bottom);
    });
    hv::kwdbctrls::SetMemoTextEditor(EditMemoText);
    hv::kwdbctrls::SetPunctuationPicker(PickPunctuation);
}

} // namespace hv::dialogs
