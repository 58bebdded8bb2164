#include "library/kwdbctrls/KwImage.h"

#include "library/kwdbctrls/KwImageEdit.h"

TKwImage::TKwImage(QWidget *parent)
    : TImage(parent)
{
}

void TKwImage::SetShowFrame(bool on)
{
    m_showFrame = on;
    update();
}

void TKwImage::Loaded()
{
    TImage::Loaded();
    if (!m_runTimeAdj || m_adjustEdit)
        return;
    // The controller belongs to the image's form, as the image does.
    m_adjustEdit = new TKwImageEdit(window() != this ? window() : this, this);
    m_adjustEdit->Attach(this);
}
