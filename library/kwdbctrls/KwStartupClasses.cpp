// The component classes of the library, registered with the form reader at start-up.
// (Kept apart from the other start-up steps: the controls' headers and the date
// routines' headers cannot share a translation unit.)

#include "library/kwdbctrls/KwDBButton.h"
#include "library/kwdbctrls/KwDBCEdit.h"
#include "library/kwdbctrls/KwDataSource.h"
#include "library/kwdbctrls/KwImage.h"
#include "library/kwdbctrls/KwImageEdit.h"
#include "library/kwdbctrls/KwLabel.h"
#include "library/kwdbctrls/KwLabelEdit.h"
#include "library/kwdbctrls/KwPanel.h"
#include "library/kwdbctrls/KwQuery.h"
#include "library/kwdbctrls/KwStartup.h"
#include "library/kwdbctrls/KwTable.h"
#include "platform/forms/ClassRegistry.h"
#include "platform/forms/CommonDialogs.h"
#include "platform/forms/Form.h"
#include "platform/forms/Menus.h"

namespace hv::kwdbctrls {

namespace {

using RegisterFn = void (*)();

// Registers T with the form reader under the given Latin-1 class name, the same name that
// kLibraryClasses lists.
template <class T>
void registerAs(const char *name)
{
    hv::forms::RegisterClass<T>(QString::fromLatin1(name));
}

void registerKwDBButton()
{
    // The names and values are given in the same order, each name beside its value, so a new
    // action needs an entry at the same position in both lists.
    hv::forms::RegisterEnumNames<TBAction>({"baNormal", "baAppendBlank", "baAppendDefault",
                                            "baDelete", "baEdit", "baWrite", "baCancel",
                                            "baConfirm"},
                                           {baNormal, baAppendBlank, baAppendDefault, baDelete,
                                            baEdit, baWrite, baCancel, baConfirm});
    registerAs<TKwDBButton>("TKwDBButton");
    hv::forms::RegisterEvent(QStringLiteral("BeforeClick"), &TKwDBButton::BeforeClick);
    hv::forms::RegisterEvent(QStringLiteral("AfterClick"), &TKwDBButton::AfterClick);
}

// The multi-purpose edit and its events.
void registerKwDBCEdit()
{
    // The class is registered first, then its ten events, each under the name that forms use for
    // it.
    registerAs<TKwDBCEdit>("TKwDBCEdit");
    using hv::forms::RegisterEvent;
    RegisterEvent(QStringLiteral("BeforeExit"), &TKwDBCEdit::BeforeExit);
    RegisterEvent(QStringLiteral("OnCheckValue"), &TKwDBCEdit::OnCheckValue);
    RegisterEvent(QStringLiteral("OnCheckShowNothing"), &TKwDBCEdit::OnCheckShowNothing);
    RegisterEvent(QStringLiteral("OnGetDefaultData"), &TKwDBCEdit::OnGetDefaultData);
    RegisterEvent(QStringLiteral("OnAssignData"), &TKwDBCEdit::OnAssignData);
    RegisterEvent(QStringLiteral("OnWriteData"), &TKwDBCEdit::OnWriteData);
    RegisterEvent(QStringLiteral("OnPopClick"), &TKwDBCEdit::OnPopClick);
    RegisterEvent(QStringLiteral("OnLookUpData"), &TKwDBCEdit::OnLookUpData);
    RegisterEvent(QStringLiteral("OnLookUpResult"), &TKwDBCEdit::OnLookUpResult);
    RegisterEvent(QStringLiteral("OnIndexChange"), &TKwDBCEdit::OnIndexChange);
}

// One entry of the class list. The name always appears in LibraryClassNames whatever registerClass
// holds, while only entries with a function register anything.
struct LibraryClass {
    const char *name;
    // Null until the class is built; it then registers here in its place of the list.
    RegisterFn registerClass;
    // Set only for THVUDP; such an entry is left out of both the names and the registration unless
    // the program is the link launcher.
    bool linkLauncherOnly = false;
};

// The order is the one in which forms and layouts have always found them.
const LibraryClass kLibraryClasses[] = {
    {"TKwDBGrid", nullptr},
    {"TKwDBButton", registerKwDBButton},
    {"TKwDBNEdit", nullptr},
    {"TKwDBCEdit", registerKwDBCEdit},
    {"TKwDBDEdit", nullptr},
    {"TKwPanel", [] { registerAs<TKwPanel>("TKwPanel"); }},
    {"TKwDBCombo", nullptr},
    {"TKwDBText", nullptr},
    {"TKwDBMemo", nullptr},
    {"TKwDBCheckBox", nullptr},
    {"TKwDBIEdit", nullptr},
    {"TKwTable", [] { registerAs<TKwTable>("TKwTable"); }},
    {"TKwLabel", [] { registerAs<TKwLabel>("TKwLabel"); }},
    {"TKwImage", [] { registerAs<TKwImage>("TKwImage"); }},
    {"TKwQuery", [] { registerAs<TKwQuery>("TKwQuery"); }},
    {"TBackupFile", nullptr},
    {"TKwImageEdit", [] { registerAs<TKwImageEdit>("TKwImageEdit"); }},
    {"TKwDataSource", [] { registerAs<TKwDataSource>("TKwDataSource"); }},
    {"TKwDBRichEdit", nullptr},
    // The component model has these two among its standard classes already.
    {"TPopupMenu", [] { registerAs<TPopupMenu>("TPopupMenu"); }},
    {"TFontDialog", [] { registerAs<TFontDialog>("TFontDialog"); }},
    {"TKwQRShape", nullptr},
    {"TKwHost", nullptr},
    {"TKwReportStyle", nullptr},
    {"TQRLabel", nullptr},
    {"TKwPageControl", nullptr},
    {"TKwTabSheet", nullptr},
    {"TKwDBTEdit", nullptr},
    {"TScrollBox", nullptr},
    {"TQRSysData", nullptr},
    {"TQRDBText", nullptr},
    {"TQRRichText", nullptr},
    {"TQRControler", nullptr},
    {"THVUDP", nullptr, true},
    {"THVSocketConnection", nullptr},
    {"TKwLabelEdit", [] { registerAs<TKwLabelEdit>("TKwLabelEdit"); }},
};

} // namespace

// The names follow the table's order and skip only link-launcher entries when the program is the
// setup launcher, so 36 entries give 36 names for the link launcher and 35 otherwise. Adding an
// entry changes these counts and the position of every later name.
QStringList LibraryClassNames(TProgramKind program)
{
    QStringList names;
    for (const LibraryClass &c : kLibraryClasses) {
        if (c.linkLauncherOnly && program != TProgramKind::LinkLauncher)
            continue;
        names << QString::fromLatin1(c.name);
    }
    return names;
}

void RegisterLibraryClasses(TProgramKind program)
{
    // The standard classes go first; TPopupMenu and TFontDialog are then registered a second time
    // from the list.
    hv::forms::RegisterStandardClasses();
    for (const LibraryClass &c : kLibraryClasses) {
        if (c.linkLauncherOnly && program != TProgramKind::LinkLauncher)
            continue;
        // A null entry registers nothing but keeps its place among the names.
        if (c.registerClass)
            c.registerClass();
    }
}

} // namespace hv::kwdbctrls
