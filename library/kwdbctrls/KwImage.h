#pragma once
// The library's image. Forms place it wherever a picture may later be moved or
// replaced by the user at run time; for now it is a plain image.

#include "platform/forms/ExtCtrls.h"

class TKwImage : public TImage {
    Q_OBJECT
public:
    explicit TKwImage(QWidget *parent = nullptr);
};
