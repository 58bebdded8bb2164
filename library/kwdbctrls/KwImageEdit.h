#pragma once
// The adjustment controller of a TKwImage (see KwAdjustEdit.h): it frames the image
// with a dotted red line in adjust mode or when the image's ShowFrame is set; Edit
// opens TKwImageAdjForm, and New places a stretched copy of the picture, sized to it,
// at the point of the menu.

#include "library/kwdbctrls/KwAdjustEdit.h"

class TKwImage;

class TKwImageEdit : public TKwAdjustEdit {
    Q_OBJECT
public:
    // Owned by `owner` (the image's form), with the menu the image's KwImageAdjMenu
    // allows; Attach(image) then takes the image over.
    explicit TKwImageEdit(QObject *owner = nullptr, TKwImage *image = nullptr);

    TKwImage *Image() const;

    void Edit() override;
    void New() override;

protected:
    void PaintFrame(QPainter &painter) override;
};
