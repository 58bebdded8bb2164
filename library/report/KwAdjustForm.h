#pragma once
// The base of the adjust dialogs of report items (TKwLabelAdjForm, TKwImageAdjForm):
// the position and size fields with their up-down arrows, and the steps each such
// dialog takes on Apply, OK and Cancel.
//
// The up-down arrows move and size the item at once. Apply ("套用", or Enter in a
// position edit) applies every value of the dialog and keeps it open; OK ("確認")
// applies and ends it with mrOk. A subclass's Cancel puts back what it saved when the
// dialog was shown and ends it with mrCancel. A value that is not a number is shown as
// the application shows errors, and the dialog stays open.

#include "platform/forms/ComCtrls.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Form.h"
#include "platform/forms/StdCtrls.h"

class TKwAdjustForm : public TForm {
    Q_OBJECT
public:
    explicit TKwAdjustForm(QWidget *owner = nullptr);

    TEdit *Edit4 = nullptr;          // left ("Ｘ軸")
    TEdit *Edit5 = nullptr;          // top ("Ｙ軸")
    TEdit *Edit6 = nullptr;          // height ("高度")
    TEdit *Edit7 = nullptr;          // width ("寬度")
    TUpDown *UpDown1 = nullptr;
    TUpDown *UpDown2 = nullptr;
    TUpDown *UpDown3 = nullptr;
    TUpDown *UpDown4 = nullptr;
    TButton *Button1 = nullptr;      // "確認"
    TButton *Button2 = nullptr;      // "套用"

    // Applies every value of the dialog to the item. A position or size that is not a
    // number raises EConvertError; what was applied before it stays.
    virtual void Apply() = 0;

    void PositionEditKeyPress(QObject *Sender, QChar &Key);
    void UpDown1Click(QObject *Sender, TUDBtnType Button);
    void UpDown2Click(QObject *Sender, TUDBtnType Button);
    void UpDown3Click(QObject *Sender, TUDBtnType Button);
    void UpDown4Click(QObject *Sender, TUDBtnType Button);
    void Button1Click(QObject *Sender);
    void Button2Click(QObject *Sender);

protected:
    // The item the dialog adjusts; null while there is none or once it is gone.
    virtual QWidget *AdjustedItem() const = 0;
    // Reads the dialog's design and finds the controls above in it.
    void ReadAdjustDesign(const QString &resourcePath);
    enum class BoundsField { Left, Top, Height, Width };
    // One position or size field onto the item (Edit4 to Edit7), as its arrows apply it.
    void ApplyBoundsField(BoundsField field);
    // Every position and size field onto the item, one after the other.
    void ApplyBounds();
    // Ends the dialog with `result`; a dialog shown without its own loop closes.
    void Finish(TModalResult result);

    // Runs a handler the user started; an error is shown as the application shows
    // errors that reach it, and the dialog stays open.
    template <class F>
    static void Guarded(F &&handler)
    {
        try {
            handler();
        } catch (const std::exception &error) {
            ShowException(error);
        }
    }
};
