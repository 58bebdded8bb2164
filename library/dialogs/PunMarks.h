#pragma once
// The punctuation-mark picker that Ctrl+"/" opens in the multi-purpose edit: 36
// full-width marks on buttons, each also chosen by the letter or digit written beside
// it. One picker serves the whole program and keeps the last mark chosen.

#include "platform/forms/Form.h"
#include "platform/forms/StdCtrls.h"

class TPunMarksForm : public TForm {
    Q_OBJECT
public:
    explicit TPunMarksForm(QWidget *owner = nullptr);

    // The mark chosen last.
    QString Mark;

    // The button of a key ('A' to 'Z', '0' to '9'), or nullptr.
    TButton *MarkButton(QChar Key) const;

    void MarkClick(QObject *Sender);
    void FormKeyDown(QObject *Sender, Word &Key, TShiftState Shift);
};

// Shows the picker modally. True with Mark set to the chosen mark; false with Mark
// untouched when the user cancelled.
bool PickPunctuation(QString &Mark);
