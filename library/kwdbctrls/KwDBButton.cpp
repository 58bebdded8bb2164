#include "library/kwdbctrls/KwDBButton.h"

TKwDBButton::TKwDBButton(QWidget *parent)
    : TBitBtn(parent)
{
}
