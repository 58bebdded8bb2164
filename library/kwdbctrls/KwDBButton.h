#pragma once
// The library's action button: a button with a glyph. Forms use it for their append,
// edit, write, cancel and close buttons.

#include "platform/forms/Buttons.h"

class TKwDBButton : public TBitBtn {
    Q_OBJECT
public:
    explicit TKwDBButton(QWidget *parent = nullptr);
};
