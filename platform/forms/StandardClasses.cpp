/*
 * Registers, once per process, the names under which the form controls, their enum values and
 * their events are known. It pairs enum value names with their numbers, registers each class under
 * its own name and, for most classes, registers their event fields by name. All the work is done
 * in one function guarded by a static flag. That function ends by calling RegisterDataClasses, so
 * the data-aware classes are registered by the same single call.
 */
#include "platform/forms/Buttons.h"
#include "platform/forms/ComCtrls.h"
#include "platform/forms/CommonDialogs.h"
#include "platform/forms/DBCtrls.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Form.h"
#include "platform/forms/Graphics.h"
#include "platform/forms/Menus.h"
#include "platform/forms/StdCtrls.h"

namespace hv::forms {

// Safe to call more than once; only the first call registers anything.
void RegisterStandardClasses()
{
    // The flag is set before any registration, so a second call returns without registering
    // anything twice, even one made while registration is still under way.
    static bool done = false;
    if (done)
        return;
    done = true;

    // Each name list is paired by position with its value list, so both must have the same length
    // and follow the enum's order. Here "poScreenCenter", fifth in the list, is given 4.
    RegisterEnumNames<TPosition>({"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly",
                                  "poScreenCenter", "poDesktopCenter", "poMainFormCenter",
                                  "poOwnerFormCenter"},
                                 {0, 1, 2, 3, 4, 5, 6, 7});
    RegisterEnumNames<TFormBorderStyle>({"bsNone", "bsSingle", "bsSizeable", "bsDialog",
                                         "bsToolWindow", "bsSizeToolWin"},
                                        {0, 1, 2, 3, 4, 5});
    // The values follow the declaration order of TComboBoxStyle in StdCtrls.h, where csDropDown is
    // 0 and csOwnerDrawVariable is 4. A style added there needs its name and value added here at
    // the same place.
    RegisterEnumNames<TComboBoxStyle>({"csDropDown", "csSimple", "csDropDownList",
                                       "csOwnerDrawFixed", "csOwnerDrawVariable"},
                                      {0, 1, 2, 3, 4});
    // Matches TEditCharCase as declared: ecNormal is 0, ecUpperCase is 1 and ecLowerCase is 2.
    RegisterEnumNames<TEditCharCase>({"ecNormal", "ecUpperCase", "ecLowerCase"}, {0, 1, 2});
    RegisterEnumNames<TPanelBevel>({"bvNone", "bvLowered", "bvRaised", "bvSpace"}, {0, 1, 2, 3});
    RegisterEnumNames<TBevelShape>({"bsBox", "bsFrame", "bsTopLine", "bsBottomLine", "bsLeftLine",
                                    "bsRightLine", "bsSpacer"},
                                   {0, 1, 2, 3, 4, 5, 6});
    RegisterEnumNames<TBevelStyle>({"bsLowered", "bsRaised"}, {0, 1});
    // Eleven names for the eleven values 0 through 10; the two lists must grow together.
    RegisterEnumNames<TBitBtnKind>({"bkCustom", "bkOK", "bkCancel", "bkHelp", "bkYes", "bkNo",
                                    "bkClose", "bkAbort", "bkRetry", "bkIgnore", "bkAll"},
                                   {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});

    // Each RegisterClass is followed by the RegisterEvent calls for that class's event fields. The
    // member pointer carries the class, and the string is the event's published name.
    RegisterClass<TForm>(QStringLiteral("TForm"));
    RegisterEvent(QStringLiteral("OnCreate"), &TForm::OnCreate);
    RegisterEvent(QStringLiteral("OnShow"), &TForm::OnShow);
    RegisterEvent(QStringLiteral("OnHide"), &TForm::OnHide);
    RegisterEvent(QStringLiteral("OnActivate"), &TForm::OnActivate);
    RegisterEvent(QStringLiteral("OnDestroy"), &TForm::OnDestroy);
    RegisterEvent(QStringLiteral("OnClose"), &TForm::OnClose);
    RegisterEvent(QStringLiteral("OnCloseQuery"), &TForm::OnCloseQuery);
    RegisterEvent(QStringLiteral("OnKeyDown"), &TForm::OnKeyDown);
    RegisterEvent(QStringLiteral("OnKeyPress"), &TForm::OnKeyPress);

    RegisterClass<TLabel>(QStringLiteral("TLabel"));
    RegisterEvent(QStringLiteral("OnClick"), &TLabel::OnClick);
    RegisterEvent(QStringLiteral("OnDblClick"), &TLabel::OnDblClick);
    RegisterEvent(QStringLiteral("OnMouseEnter"), &TLabel::OnMouseEnter);
    RegisterEvent(QStringLiteral("OnMouseLeave"), &TLabel::OnMouseLeave);
    RegisterEvent(QStringLiteral("OnMouseDown"), &TLabel::OnMouseDown);
    RegisterEvent(QStringLiteral("OnMouseUp"), &TLabel::OnMouseUp);
    RegisterEvent(QStringLiteral("OnMouseMove"), &TLabel::OnMouseMove);

    // TEdit registers both OnKeyDown and OnKeyPress, matching the two handlers it passes to
    // DispatchKeyPress.
    RegisterClass<TEdit>(QStringLiteral("TEdit"));
    RegisterEvent(QStringLiteral("OnChange"), &TEdit::OnChange);
    RegisterEvent(QStringLiteral("OnClick"), &TEdit::OnClick);
    RegisterEvent(QStringLiteral("OnDblClick"), &TEdit::OnDblClick);
    RegisterEvent(QStringLiteral("OnEnter"), &TEdit::OnEnter);
    RegisterEvent(QStringLiteral("OnExit"), &TEdit::OnExit);
    RegisterEvent(QStringLiteral("OnKeyDown"), &TEdit::OnKeyDown);
    RegisterEvent(QStringLiteral("OnKeyPress"), &TEdit::OnKeyPress);

    RegisterClass<TMemo>(QStringLiteral("TMemo"));
    RegisterEvent(QStringLiteral("OnChange"), &TMemo::OnChange);
    RegisterEvent(QStringLiteral("OnEnter"), &TMemo::OnEnter);
    RegisterEvent(QStringLiteral("OnExit"), &TMemo::OnExit);
    RegisterEvent(QStringLiteral("OnKeyDown"), &TMemo::OnKeyDown);
    RegisterEvent(QStringLiteral("OnKeyPress"), &TMemo::OnKeyPress);

    RegisterClass<TButton>(QStringLiteral("TButton"));
    RegisterEvent(QStringLiteral("OnClick"), &TButton::OnClick);
    RegisterEvent(QStringLiteral("OnEnter"), &TButton::OnEnter);
    RegisterEvent(QStringLiteral("OnExit"), &TButton::OnExit);
    RegisterEvent(QStringLiteral("OnKeyDown"), &TButton::OnKeyDown);
    RegisterEvent(QStringLiteral("OnKeyPress"), &TButton::OnKeyPress);
    // TBitBtn is registered here with no events of its own.
    RegisterClass<TBitBtn>(QStringLiteral("TBitBtn"));

    RegisterClass<TSpeedButton>(QStringLiteral("TSpeedButton"));
    RegisterEvent(QStringLiteral("OnClick"), &TSpeedButton::OnClick);

    RegisterClass<TCheckBox>(QStringLiteral("TCheckBox"));
    RegisterEvent(QStringLiteral("OnClick"), &TCheckBox::OnClick);
    RegisterEvent(QStringLiteral("OnEnter"), &TCheckBox::OnEnter);
    RegisterEvent(QStringLiteral("OnExit"), &TCheckBox::OnExit);

    RegisterClass<TRadioButton>(QStringLiteral("TRadioButton"));
    RegisterEvent(QStringLiteral("OnClick"), &TRadioButton::OnClick);

    RegisterClass<TComboBox>(QStringLiteral("TComboBox"));
    RegisterEvent(QStringLiteral("OnChange"), &TComboBox::OnChange);
    RegisterEvent(QStringLiteral("OnClick"), &TComboBox::OnClick);
    RegisterEvent(QStringLiteral("OnEnter"), &TComboBox::OnEnter);
    RegisterEvent(QStringLiteral("OnExit"), &TComboBox::OnExit);
    // TComboBox has no OnKeyDown field, so only OnKeyPress is registered for its keys; TListBox
    // below is the same.
    RegisterEvent(QStringLiteral("OnKeyPress"), &TComboBox::OnKeyPress);

    RegisterClass<TListBox>(QStringLiteral("TListBox"));
    RegisterEvent(QStringLiteral("OnClick"), &TListBox::OnClick);
    RegisterEvent(QStringLiteral("OnDblClick"), &TListBox::OnDblClick);
    RegisterEvent(QStringLiteral("OnKeyPress"), &TListBox::OnKeyPress);

    // Classes with no event fields, such as TGroupBox, TBevel, TProgressBar and the dialogs, are
    // registered by class name only.
    RegisterClass<TGroupBox>(QStringLiteral("TGroupBox"));

    RegisterClass<TPanel>(QStringLiteral("TPanel"));
    RegisterEvent(QStringLiteral("OnClick"), &TPanel::OnClick);
    RegisterEvent(QStringLiteral("OnDblClick"), &TPanel::OnDblClick);
    RegisterEvent(QStringLiteral("OnResize"), &TPanel::OnResize);

    RegisterClass<TImage>(QStringLiteral("TImage"));
    RegisterEvent(QStringLiteral("OnClick"), &TImage::OnClick);
    RegisterEvent(QStringLiteral("OnDblClick"), &TImage::OnDblClick);
    RegisterEvent(QStringLiteral("OnMouseDown"), &TImage::OnMouseDown);
    RegisterEvent(QStringLiteral("OnMouseUp"), &TImage::OnMouseUp);
    RegisterEvent(QStringLiteral("OnMouseMove"), &TImage::OnMouseMove);

    RegisterClass<TBevel>(QStringLiteral("TBevel"));

    RegisterClass<TTimer>(QStringLiteral("TTimer"));
    RegisterEvent(QStringLiteral("OnTimer"), &TTimer::OnTimer);

    RegisterClass<TProgressBar>(QStringLiteral("TProgressBar"));

    RegisterClass<TUpDown>(QStringLiteral("TUpDown"));
    RegisterEvent(QStringLiteral("OnClick"), &TUpDown::OnClick);

    // The menu item's OnClick is registered apart from the popup menu's OnPopup, since each
    // belongs to a class of its own.
    RegisterClass<TPopupMenu>(QStringLiteral("TPopupMenu"));
    RegisterEvent(QStringLiteral("OnPopup"), &TPopupMenu::OnPopup);
    RegisterClass<TMenuItem>(QStringLiteral("TMenuItem"));
    RegisterEvent(QStringLiteral("OnClick"), &TMenuItem::OnClick);

    RegisterClass<TColorDialog>(QStringLiteral("TColorDialog"));
    RegisterClass<TFontDialog>(QStringLiteral("TFontDialog"));
    RegisterClass<TOpenPictureDialog>(QStringLiteral("TOpenPictureDialog"));
    RegisterClass<TSavePictureDialog>(QStringLiteral("TSavePictureDialog"));

    // Called last, so the data-aware classes fall under the same once-only guard.
    RegisterDataClasses();
}

} // namespace hv::forms
