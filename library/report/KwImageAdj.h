#pragma once
// The image adjust dialog: position, size and display of an image, and loading and
// saving its picture, opened from the image's adjustment menu ("編輯").
//
// The up-down arrows move and size the image at once; Apply ("套用", Enter in a
// position edit, or Escape anywhere) applies every value and keeps the dialog open; OK
// applies and closes; Cancel puts back what the image showed when the dialog opened
// (a picture loaded meanwhile stays) and closes. "讀圖" loads a picture file into the
// image at once, "存檔" saves the image's picture.

#include "library/kwdbctrls/KwImage.h"
#include "library/report/KwAdjustForm.h"
#include "platform/forms/CommonDialogs.h"

#include <QPointer>

class TKwImageAdjForm : public TKwAdjustForm {
    Q_OBJECT
public:
    explicit TKwImageAdjForm(QWidget *owner = nullptr);

    TKwImage *Image() const { return m_image; }
    void SetImage(TKwImage *image) { m_image = image; }

    // The position and size fields and their arrows are TKwAdjustForm's.
    TGroupBox *GroupBox1 = nullptr;  // "位置/尺寸"
    TGroupBox *GroupBox2 = nullptr;  // "顯示"
    TCheckBox *CheckBox1 = nullptr;  // "顯示": visible (and enabled)
    TCheckBox *CheckBox2 = nullptr;  // "透明處理"
    TCheckBox *CheckBox3 = nullptr;  // "自動延展": stretch
    TCheckBox *CheckBox4 = nullptr;  // "置中"
    TButton *Button3 = nullptr;      // "讀圖"
    TButton *Button4 = nullptr;      // "存檔"
    TButton *Button5 = nullptr;      // "取消"
    TOpenPictureDialog *OpenPictureDialog1 = nullptr;
    TSavePictureDialog *SavePictureDialog1 = nullptr;

    // Applies every value of the dialog to the image. A position or size that is not a
    // number raises EConvertError; what was applied before it stays.
    void Apply() override;
    // The picture of a file into the image; a file that is not a readable picture
    // raises Exception and the image keeps its picture.
    void LoadPicture(const QString &fileName);
    // The image's picture into a file, in the format its extension names (as stored
    // when it has none); the file is replaced only once it is completely written.
    void SavePicture(const QString &fileName);

    void FormShow(QObject *Sender);
    void FormKeyPress(QObject *Sender, QChar &Key);
    void Button3Click(QObject *Sender);
    void Button4Click(QObject *Sender);
    void Button5Click(QObject *Sender);

protected:
    QWidget *AdjustedItem() const override { return m_image; }

private:
    QPointer<TKwImage> m_image;

    // What Cancel puts back.
    struct Saved {
        bool visible = true;
        bool transparent = false;
        bool stretch = false;
        bool center = false;
        QRect bounds;
    } m_saved;
};
