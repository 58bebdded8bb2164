#include "library/kwdbctrls/KwImage.h"

TKwImage::TKwImage(QWidget *parent)
    : TImage(parent)
{
}
