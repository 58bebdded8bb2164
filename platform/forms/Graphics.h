#pragma once
// Colours and fonts as the library's forms describe them.
//
// TColor is the Windows colour value: 0x00BBGGRR for plain colours, 0xFF0000nn for the
// system colour number nn (clWindow, clBtnFace ...), clNone and clDefault as markers.
// TFont is a value type that holds what a form stores of a font: name, height in
// pixels (negative: character height without the internal leading, as forms write
// it), colour, style and character set.

#include <QColor>
#include <QFont>
#include <QFlags>
#include <QMetaType>
#include <QString>
#include <QWidget>

#include <optional>

struct TColor {
    quint32 value = 0;
    constexpr TColor() = default;
    constexpr TColor(quint32 v) : value(v) {} // NOLINT: colours are written as numbers
    constexpr operator quint32() const { return value; }
};
Q_DECLARE_METATYPE(TColor)

constexpr quint32 clSystemColor = 0xFF000000u;
constexpr TColor clScrollBar = clSystemColor | 0, clBackground = clSystemColor | 1,
    clActiveCaption = clSystemColor | 2, clInactiveCaption = clSystemColor | 3,
    clMenu = clSystemColor | 4, clWindow = clSystemColor | 5, clWindowFrame = clSystemColor | 6,
    clMenuText = clSystemColor | 7, clWindowText = clSystemColor | 8,
    clCaptionText = clSystemColor | 9, clActiveBorder = clSystemColor | 10,
    clInactiveBorder = clSystemColor | 11, clAppWorkSpace = clSystemColor | 12,
    clHighlight = clSystemColor | 13, clHighlightText = clSystemColor | 14,
    clBtnFace = clSystemColor | 15, clBtnShadow = clSystemColor | 16,
    clGrayText = clSystemColor | 17, clBtnText = clSystemColor | 18,
    clInactiveCaptionText = clSystemColor | 19, clBtnHighlight = clSystemColor | 20,
    cl3DDkShadow = clSystemColor | 21, cl3DLight = clSystemColor | 22,
    clInfoText = clSystemColor | 23, clInfoBk = clSystemColor | 24;
constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000,
    clOlive = 0x008080, clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000,
    clGray = 0x808080, clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00,
    clYellow = 0x00FFFF, clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00,
    clLtGray = 0xC0C0C0, clDkGray = 0x808080, clWhite = 0xFFFFFF,
    clMoneyGreen = 0xC0DCC0, clSkyBlue = 0xF0CAA6, clCream = 0xF0FBFF, clMedGray = 0xA4A0A0,
    clNone = 0x1FFFFFFF, clDefault = 0x20000000;

namespace hv::forms {
// The name of a colour ("clWindow"), or an empty text for colours without one.
QString ColorToIdent(TColor color);
std::optional<TColor> IdentToColor(const QString &ident);
// The colour as the screen shows it (system colours through the application palette).
QColor ToQColor(TColor color);
TColor FromQColor(const QColor &color);
} // namespace hv::forms

enum TFontStyle { fsBold = 0x1, fsItalic = 0x2, fsUnderline = 0x4, fsStrikeOut = 0x8 };
Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFontStyles)

// Character sets a form may name.
constexpr int ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2,
              CHINESEBIG5_CHARSET = 136, GB2312_CHARSET = 134;

struct TFont {
    QString Name = QStringLiteral("細明體");
    int Height = -13;
    TColor Color = clWindowText;
    TFontStyles Style;
    int Charset = DEFAULT_CHARSET;

    bool operator==(const TFont &) const = default;

    QFont toQFont() const;
    // A font as a widget shows it; Charset is not part of QFont and must be given.
    static TFont fromWidget(const QWidget *widget);
    void applyTo(QWidget *widget) const;
};
Q_DECLARE_METATYPE(TFont)

namespace hv::forms {
// Fonts named by the system's forms that Linux does not have are substituted by
// installed CJK faces: "細明體", "新細明體" (and their Latin names) by a Ming face (AR PL
// UMing), "標楷體" by a Kai face where there is one, each with the sans CJK faces as
// fallback. Called once at start-up, before the first form.
void InstallFontSubstitutes();
QString CharsetToIdent(int charset);
std::optional<int> IdentToCharset(const QString &ident);
} // namespace hv::forms
