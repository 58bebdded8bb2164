/*
 * Text routines that depend on the global TarnCodePage: the byte conversions use code page 950
 * only when it equals exactly 950, and UTF-8 for any other value, including the 0 it holds before
 * start-up.
 */
#include "library/tarn/TarnText.h"

#include "library/tarn/TarnStartup.h"
#include "platform/system/CodePage.h"

int TarnCodePage = 0;

QString TarnText(const QString &Text, const QString &Key)
{
    Q_UNUSED(Key);
    QString text = Text;
    text.replace(QLatin1String("#LF"), QLatin1String("\n"));
    text.replace(QLatin1String("#CR"), QLatin1String("\r"));
    return text;
}

QString MakeTextKey(const QString &FormClassName, const QString &ControlName)
{
    return QStringLiteral("%1&%2&%3&%4&")
        .arg(FormClassName, ControlName, QStringLiteral("BG_NO"), QString())
        .toUpper();
}

QByteArray TarnTextToBytes(const QString &Text)
{
    return TarnCodePage == 950 ? hv::cp950::encode(Text) : Text.toUtf8();
}

QString TarnBytesToText(const QByteArray &Bytes)
{
    return TarnCodePage == 950 ? hv::cp950::decode(Bytes) : QString::fromUtf8(Bytes);
}
