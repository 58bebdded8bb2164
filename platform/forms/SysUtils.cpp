/*
 * Parses a whole number from trimmed text, raising EConvertError that names the rejected text.
 */
#include "platform/forms/SysUtils.h"

int StrToInt(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' 不是有效的整數值").arg(text));
    return value;
}
