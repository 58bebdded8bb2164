/*
 * Image adjustment controller: the menu set is read from the image at construction, and the image
 * is found again through Control(). Edit hands the image to a modal TKwImageAdjForm, and New
 * builds a sibling image that copies the source's menu, transparency and picture.
 */
#include "library/kwdbctrls/KwImageEdit.h"

#include "library/kwdbctrls/KwImage.h"
#include "library/report/KwImageAdj.h"

#include <QBuffer>
#include <QPainter>

TKwImageEdit::TKwImageEdit(QObject *owner, TKwImage *image)
    : TKwAdjustEdit(owner, image ? int(image->KwImageAdjMenu()) : 0)
{
}

TKwImage *TKwImageEdit::Image() const
{
    return qobject_cast<TKwImage *>(Control());
}

void TKwImageEdit::PaintFrame(QPainter &painter)
{
    TKwImage *image = Image();
    // Nothing is drawn when the controlled widget is not a TKwImage.
    if (!image || !(AdjustMode() || image->ShowFrame()))
        return;
    painter.setPen(QPen(Qt::red, 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    // The minus ones keep the 1-pixel line inside the widget: a 100x50 image is framed from (0,0)
    // to (99,49).
    painter.drawRect(0, 0, image->width() - 1, image->height() - 1);
}

void TKwImageEdit::Edit()
{
    TKwImage *image = Image();
    if (!image)
        return;
    TKwImageAdjForm form;
    form.SetImage(image);
    form.ShowModal();
}

void TKwImageEdit::New()
{
    TKwImage *source = Image();
    if (!source)
        return;
    auto *made = new TKwImage(source->parentWidget());
    made->SetKwImageAdjMenu(source->KwImageAdjMenu());
    // RunTimeAdj starts true, so Loaded gives the copy its own controller.
    made->Loaded();
    made->SetStretch(true);
    made->SetTransparent(source->Transparent());
    // A bitmap copy of the picture, whatever file format it came in.
    QByteArray bitmap;
    // With a null pixmap the byte array stays empty, and the copy gets an empty picture.
    if (!source->Pixmap().isNull()) {
        QBuffer buffer(&bitmap);
        buffer.open(QIODevice::WriteOnly);
        source->Pixmap().save(&buffer, "BMP");
    }
    made->SetPicture(bitmap);
    PlaceNewControl(made);
    made->resize(made->Pixmap().size());
    made->show();
}
