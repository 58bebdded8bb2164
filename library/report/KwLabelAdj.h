#pragma once
// The label adjust dialog: caption, font and colour, transparency, alignment, position
// and size of a label, opened from the label's adjustment menu ("編輯").
//
// Some changes show on the label at once (the caption as it is typed, each up-down
// click, auto-size); the rest wait for Apply ("套用", or Enter in a position edit). OK
// applies and closes; Cancel (or Escape) puts back everything the label had when the
// dialog was shown and closes.

#include "library/kwdbctrls/KwLabel.h"
#include "library/report/KwAdjustForm.h"
#include "platform/forms/CommonDialogs.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Graphics.h"

#include <QPointer>

class TKwLabelAdjForm : public TKwAdjustForm {
    Q_OBJECT
public:
    explicit TKwLabelAdjForm(QWidget *owner = nullptr);

    TKwLabel *Label() const { return m_label; }
    void SetLabel(TKwLabel *label) { m_label = label; }

    // The position and size fields and their arrows are TKwAdjustForm's.
    TGroupBox *GroupBox1 = nullptr;  // "位置/尺寸"
    TLabel *Label1 = nullptr;        // "Ｘ軸"
    TLabel *Label2 = nullptr;        // "Ｙ軸"
    TLabel *Label3 = nullptr;        // "高度"
    TLabel *Label4 = nullptr;        // "寬度"
    TCheckBox *CheckBox1 = nullptr;  // "自動調整大小"
    TGroupBox *GroupBox2 = nullptr;  // "內容/字型/底色/顯示"
    TEdit *Edit1 = nullptr;          // caption
    TPanel *Panel5 = nullptr;        // colour swatch
    TButton *Button4 = nullptr;      // "字型變更"
    TCheckBox *CheckBox2 = nullptr;  // "透明"
    TComboBox *ComboBox1 = nullptr;  // alignment: "置中", "靠左", "靠右"
    TGroupBox *GroupBox3 = nullptr;  // "範例"
    TPanel *Panel6 = nullptr;        // "字型範例"
    TButton *Button3 = nullptr;      // "取消"
    TColorDialog *ColorDialog1 = nullptr;
    TFontDialog *FontDialog1 = nullptr;

    // The colour the swatch shows: the text colour the label gets on Apply.
    TColor SwatchColor() const { return m_swatchColor; }
    // The font the sample shows: the font the label gets on Apply.
    TFont SampleFont() const { return m_sampleFont; }

    // Applies every value of the dialog to the label. A position or size that is not
    // a number raises EConvertError; what was applied before it stays.
    void Apply() override;

    void FormShow(QObject *Sender);
    void FormKeyPress(QObject *Sender, QChar &Key);
    void Edit1Change(QObject *Sender);
    void CheckBox1Click(QObject *Sender);
    void Panel5DblClick(QObject *Sender);
    void Button4Click(QObject *Sender);
    void Button3Click(QObject *Sender);

protected:
    QWidget *AdjustedItem() const override { return m_label; }

private:
    void setSwatchColor(TColor color);
    void setSampleFont(const TFont &font);
    void enableSizeFields(bool on);
    void cancel();

    QPointer<TKwLabel> m_label;
    TColor m_swatchColor = clWindowText;
    TFont m_sampleFont;
    // Shown values are being filled in: the live handlers keep still.
    bool m_filling = false;

    // What Cancel puts back.
    struct Saved {
        QString caption;
        bool transparent = false;
        bool autoSize = false;
        TColor fontColor = clWindowText;
        TFont font;
        QRect bounds;
        TAlignment alignment = taLeftJustify;
    } m_saved;
};
