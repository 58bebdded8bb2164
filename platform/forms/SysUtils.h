#pragma once
// Conversions between texts and numbers as the class library makes them: a text that
// is not a number raises EConvertError with the message users read.

#include "platform/forms/Exception.h"

#include <QString>

// The whole number a text holds (blanks around it allowed); EConvertError otherwise.
int StrToInt(const QString &text);
