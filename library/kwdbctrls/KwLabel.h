#pragma once
// The library's label. Forms place it wherever a text may later be restyled by the
// user at run time; for now it is a plain label.

#include "platform/forms/StdCtrls.h"

class TKwLabel : public TLabel {
    Q_OBJECT
public:
    explicit TKwLabel(QWidget *parent = nullptr);
};
