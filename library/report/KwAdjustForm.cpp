/*
 * Shared steps of the adjust dialogs. The constructor binds handler names to methods, and
 * ReadAdjustDesign loads a design and looks up the common edits, arrows and buttons. Every user
 * action runs inside Guarded, so a conversion error is shown and the dialog stays open. The arrows
 * apply one field to whatever the subclass's AdjustedItem returns, while Enter, Apply and OK defer
 * to the subclass's Apply.
 */
#include "library/report/KwAdjustForm.h"

#include "platform/forms/SysUtils.h"

TKwAdjustForm::TKwAdjustForm(QWidget *owner)
    : TForm(owner)
{
    Handlers().Define("PositionEditKeyPress", this, &TKwAdjustForm::PositionEditKeyPress);
    Handlers().Define("UpDown1Click", this, &TKwAdjustForm::UpDown1Click);
    Handlers().Define("UpDown2Click", this, &TKwAdjustForm::UpDown2Click);
    Handlers().Define("UpDown3Click", this, &TKwAdjustForm::UpDown3Click);
    Handlers().Define("UpDown4Click", this, &TKwAdjustForm::UpDown4Click);
    Handlers().Define("Button1Click", this, &TKwAdjustForm::Button1Click);
    Handlers().Define("Button2Click", this, &TKwAdjustForm::Button2Click);
}

void TKwAdjustForm::ReadAdjustDesign(const QString &resourcePath)
{
    ReadDesign(resourcePath);
    Edit4 = Component<TEdit>(QStringLiteral("Edit4"));
    Edit5 = Component<TEdit>(QStringLiteral("Edit5"));
    Edit6 = Component<TEdit>(QStringLiteral("Edit6"));
    Edit7 = Component<TEdit>(QStringLiteral("Edit7"));
    UpDown1 = Component<TUpDown>(QStringLiteral("UpDown1"));
    UpDown2 = Component<TUpDown>(QStringLiteral("UpDown2"));
    UpDown3 = Component<TUpDown>(QStringLiteral("UpDown3"));
    UpDown4 = Component<TUpDown>(QStringLiteral("UpDown4"));
    Button1 = Component<TButton>(QStringLiteral("Button1"));
    Button2 = Component<TButton>(QStringLiteral("Button2"));
    // Debug builds stop here when the design lacks a control; release builds continue with nulls
    // that the handlers dereference.
    Q_ASSERT(Edit4 && Edit5 && Edit6 && Edit7 && UpDown1 && UpDown2 && UpDown3 && UpDown4
             && Button1 && Button2);
}

// ----------------------------------------------------------------- position and size

void TKwAdjustForm::ApplyBoundsField(BoundsField field)
{
    // Subclasses hold the item in a QPointer, so a deleted item makes this a silent no-op.
    QWidget *item = AdjustedItem();
    if (!item)
        return;
    switch (field) {
    case BoundsField::Left:
        // Each case changes one value and keeps the rest from the item's current geometry, so Left
        // 120 on an item at (40, 30) moves it to (120, 30).
        item->move(StrToInt(Edit4->Text()), item->y());
        break;
    case BoundsField::Top:
        item->move(item->x(), StrToInt(Edit5->Text()));
        break;
    case BoundsField::Height:
        item->resize(item->width(), StrToInt(Edit6->Text()));
        break;
    case BoundsField::Width:
        item->resize(StrToInt(Edit7->Text()), item->height());
        break;
    }
}

void TKwAdjustForm::ApplyBounds()
{
    // If Height's text fails to convert, Left and Top are already applied and Width is not.
    for (BoundsField field : {BoundsField::Left, BoundsField::Top, BoundsField::Height, BoundsField::Width})
        ApplyBoundsField(field);
}

void TKwAdjustForm::UpDown1Click(QObject *Sender, TUDBtnType Button)
{
    Q_UNUSED(Sender);
    Q_UNUSED(Button);
    // The arrow's direction is ignored; only the field's current text is applied.
    Guarded([this] { ApplyBoundsField(BoundsField::Left); });
}

void TKwAdjustForm::UpDown2Click(QObject *Sender, TUDBtnType Button)
{
    Q_UNUSED(Sender);
    Q_UNUSED(Button);
    Guarded([this] { ApplyBoundsField(BoundsField::Top); });
}

void TKwAdjustForm::UpDown3Click(QObject *Sender, TUDBtnType Button)
{
    Q_UNUSED(Sender);
    Q_UNUSED(Button);
    Guarded([this] { ApplyBoundsField(BoundsField::Height); });
}

void TKwAdjustForm::UpDown4Click(QObject *Sender, TUDBtnType Button)
{
    Q_UNUSED(Sender);
    Q_UNUSED(Button);
    Guarded([this] { ApplyBoundsField(BoundsField::Width); });
}

// ------------------------------------------------------------------- apply and OK

void TKwAdjustForm::PositionEditKeyPress(QObject *Sender, QChar &Key)
{
    Q_UNUSED(Sender);
    if (Key.unicode() != 13)
        return;
    // Clearing the key consumes Enter so nothing else handles it.
    Key = QChar();
    Guarded([this] { Apply(); });
}

void TKwAdjustForm::Button2Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    Guarded([this] { Apply(); });
}

void TKwAdjustForm::Button1Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    Guarded([this] {
        // Finish runs only if Apply returns; a conversion error skips it and leaves the dialog
        // open.
        Apply();
        Finish(mrOk);
    });
}

void TKwAdjustForm::Finish(TModalResult result)
{
    // A modal loop ends on the result alone; a modeless dialog has no loop to end, so it is
    // closed.
    SetModalResult(result);
    if (!isModal())
        Close();
}
