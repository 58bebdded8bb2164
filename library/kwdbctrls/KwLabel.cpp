#include "library/kwdbctrls/KwLabel.h"

TKwLabel::TKwLabel(QWidget *parent)
    : TLabel(parent)
{
}
