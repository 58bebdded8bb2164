/*
 * Offers a punctuation picker whose buttons are named "Mark" plus a letter or digit. Clicking such
 * a button, or pressing its key, stores the button's caption in Mark and ends the modal loop with
 * mrOk. PickPunctuation keeps one form for the whole run and reads Mark only after mrOk.
 */
#include "library/dialogs/PunMarks.h"

#include "library/kwdbctrls/KwDBCtrls.h"

#include <QCoreApplication>
#include <QPointer>

static void initPunMarksResources()
{
    Q_INIT_RESOURCE(PunMarks);
}

TPunMarksForm::TPunMarksForm(QWidget *owner) : TForm(owner)
{
    initPunMarksResources();
    hv::forms::RegisterStandardClasses();
    Handlers().Define("MarkClick", this, &TPunMarksForm::MarkClick);
    Handlers().Define("FormKeyDown", this, &TPunMarksForm::FormKeyDown);
    ReadDesign(QStringLiteral(":/library/dialogs/PunMarks.dfm"));
}

TButton *TPunMarksForm::MarkButton(QChar Key) const
{
    // Returns null when the design has no button for that key.
    return Component<TButton>(QStringLiteral("Mark") + Key.toUpper());
}

void TPunMarksForm::MarkClick(QObject *Sender)
{
    auto *button = qobject_cast<TButton *>(Sender);
    if (!button)
        return;
    Mark = button->Caption();
    SetModalResult(mrOk);
}

void TPunMarksForm::FormKeyDown(QObject *Sender, Word &Key, TShiftState Shift)
{
    Q_UNUSED(Sender);
    Q_UNUSED(Shift); // a mark's key chooses it whatever modifier is held
    // Key codes are compared with upper-case letters and digits; any other key is passed on
    // untouched.
    const bool letter = Key >= 'A' && Key <= 'Z';
    const bool digit = Key >= '0' && Key <= '9';
    if (!letter && !digit)
        return;
    if (TButton *button = MarkButton(QChar(Key))) {
        Key = 0;
        button->Click();
    }
}

bool PickPunctuation(QString &Mark)
{
    // The form is created on first use and then reused, so it keeps its state between calls. It is
    // deleted on quit, and the QPointer becomes null if the form goes earlier.
    static QPointer<TPunMarksForm> picker;
    if (!picker) {
        picker = new TPunMarksForm;
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, picker.data(), &QObject::deleteLater);
    }
    UseRunCursor();
    if (picker->ShowModal() != mrOk)
        return false;
    Mark = picker->Mark;
    return true;
}
