/*
 * Converts form colours, character sets and fonts to and from their names and Qt types. Plain
 * colours are decoded from 0x00BBGGRR, and system colours are looked up in the application palette
 * through systemRole. Each name lookup walks a fixed table in order. InstallFontSubstitutes maps
 * the Chinese face names that forms use onto installed CJK faces. TFont::applyTo stores the whole
 * TFont on the widget as "hv_font", and TFont::fromWidget returns that stored value before
 * rebuilding one from the QFont, so Charset and Color come back unchanged.
 */
#include "platform/forms/Graphics.h"

#include <QApplication>
#include <QFont>
#include <QPalette>

#include <array>
#include <utility>

namespace hv::forms {
namespace {

struct ColorName {
    quint32 value;
    const char *name;
};

// Lookups scan this table in order and take the first match. clLtGray and clDkGray share their
// values with clSilver and clGray but have no entries, so they are written as "clSilver" and
// "clGray", and their own names are not read.
constexpr std::array colorNames{
    ColorName{clBlack, "clBlack"}, ColorName{clMaroon, "clMaroon"},
    ColorName{clGreen, "clGreen"}, ColorName{clOlive, "clOlive"},
    ColorName{clNavy, "clNavy"}, ColorName{clPurple, "clPurple"},
    ColorName{clTeal, "clTeal"}, ColorName{clGray, "clGray"},
    ColorName{clSilver, "clSilver"}, ColorName{clRed, "clRed"},
    ColorName{clLime, "clLime"}, ColorName{clYellow, "clYellow"},
    ColorName{clBlue, "clBlue"}, ColorName{clFuchsia, "clFuchsia"},
    ColorName{clAqua, "clAqua"}, ColorName{clWhite, "clWhite"},
    ColorName{clMoneyGreen, "clMoneyGreen"}, ColorName{clSkyBlue, "clSkyBlue"},
    ColorName{clCream, "clCream"}, ColorName{clMedGray, "clMedGray"},
    ColorName{clNone, "clNone"}, ColorName{clDefault, "clDefault"},
    ColorName{clScrollBar, "clScrollBar"}, ColorName{clBackground, "clBackground"},
    ColorName{clActiveCaption, "clActiveCaption"},
    ColorName{clInactiveCaption, "clInactiveCaption"}, ColorName{clMenu, "clMenu"},
    ColorName{clWindow, "clWindow"}, ColorName{clWindowFrame, "clWindowFrame"},
    ColorName{clMenuText, "clMenuText"}, ColorName{clWindowText, "clWindowText"},
    ColorName{clCaptionText, "clCaptionText"}, ColorName{clActiveBorder, "clActiveBorder"},
    ColorName{clInactiveBorder, "clInactiveBorder"},
    ColorName{clAppWorkSpace, "clAppWorkSpace"}, ColorName{clHighlight, "clHighlight"},
    ColorName{clHighlightText, "clHighlightText"}, ColorName{clBtnFace, "clBtnFace"},
    ColorName{clBtnShadow, "clBtnShadow"}, ColorName{clGrayText, "clGrayText"},
    ColorName{clBtnText, "clBtnText"},
    ColorName{clInactiveCaptionText, "clInactiveCaptionText"},
    ColorName{clBtnHighlight, "clBtnHighlight"}, ColorName{cl3DDkShadow, "cl3DDkShadow"},
    ColorName{cl3DLight, "cl3DLight"}, ColorName{clInfoText, "clInfoText"},
    ColorName{clInfoBk, "clInfoBk"},
};

// Maps the system colour number (the low byte) to a palette role. `group` is Active except for
// numbers 3 and 19 (Inactive) and 17 (Disabled). Numbers without a case, such as 0 (clScrollBar)
// or anything above 24, fall back to Button. Example: clInactiveCaption is 0xFF000003, which gives
// index 3 and so the Inactive Highlight colour.
QPalette::ColorRole systemRole(quint32 index, QPalette::ColorGroup &group)
{
    group = QPalette::Active;
    switch (index) {
    case 1: case 12: return QPalette::Window;
    case 2: case 13: return QPalette::Highlight;
    case 3: group = QPalette::Inactive; return QPalette::Highlight;
    case 4: case 15: case 10: case 11: return QPalette::Button;
    case 5: return QPalette::Base;
    case 6: case 21: return QPalette::Shadow;
    case 7: case 8: return QPalette::WindowText;
    case 9: case 14: return QPalette::HighlightedText;
    case 16: return QPalette::Dark;
    case 17: group = QPalette::Disabled; return QPalette::Text;
    case 18: return QPalette::ButtonText;
    case 19: group = QPalette::Inactive; return QPalette::HighlightedText;
    case 20: return QPalette::Light;
    case 22: return QPalette::Midlight;
    case 23: return QPalette::ToolTipText;
    case 24: return QPalette::ToolTipBase;
    default: return QPalette::Button;
    }
}

constexpr std::array charsetNames{
    std::pair{ANSI_CHARSET, "ANSI_CHARSET"}, std::pair{DEFAULT_CHARSET, "DEFAULT_CHARSET"},
    std::pair{SYMBOL_CHARSET, "SYMBOL_CHARSET"},
    std::pair{CHINESEBIG5_CHARSET, "CHINESEBIG5_CHARSET"},
    std::pair{GB2312_CHARSET, "GB2312_CHARSET"},
};

} // namespace

// Compares the whole 32-bit value. For example, 0x000080 gives "clMaroon", while 0x000081 has no
// entry and gives an empty text.
QString ColorToIdent(TColor color)
{
    for (const auto &c : colorNames)
        if (c.value == color.value)
            return QString::fromLatin1(c.name);
    return {};
}

// The match ignores case, so "CLWINDOW" is read as clWindow.
std::optional<TColor> IdentToColor(const QString &ident)
{
    for (const auto &c : colorNames)
        if (ident.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
            return TColor(c.value);
    return std::nullopt;
}

QColor ToQColor(TColor color)
{
    // clNone and clDefault become an invalid QColor; applyTo takes that to mean the palette is
    // left as it is.
    if (color.value == clNone.value || color.value == clDefault.value)
        return {};
    // A high byte of 0xFF marks a system colour. clNone (0x1FFFFFFF) and clDefault have other high
    // bytes and are handled above.
    if ((color.value & 0xFF000000u) == clSystemColor) {
        QPalette::ColorGroup group;
        const QPalette::ColorRole role = systemRole(color.value & 0xFF, group);
        return QApplication::palette().color(group, role);
    }
    // The byte order is 0x00BBGGRR, so the low byte is red. For example, clRed 0x0000FF becomes
    // QColor(255, 0, 0).
    return QColor(int(color.value & 0xFF), int((color.value >> 8) & 0xFF),
                  int((color.value >> 16) & 0xFF));
}

TColor FromQColor(const QColor &color)
{
    // Alpha is dropped, and the result is always a plain colour, never a system colour number.
    return TColor(quint32(color.red()) | (quint32(color.green()) << 8)
                  | (quint32(color.blue()) << 16));
}

void InstallFontSubstitutes()
{
    struct Substitute {
        const char *name;
        std::initializer_list<const char *> faces; // best first
    };
    // The Ming (serif) faces the forms name get a Ming face; the sans CJK faces are the
    // fallback, and without any CJK face Chinese shows as boxes.
    static const char *const sansFaces[] = {"Noto Sans CJK TC", "WenQuanYi Micro Hei",
                                            "WenQuanYi Zen Hei", "Noto Sans CJK JP"};
    static const Substitute substitutes[] = {
        {"細明體", {"AR PL UMing TW", "Noto Serif CJK TC", "AR PL UMing HK"}},
        {"新細明體", {"AR PL UMing TW", "Noto Serif CJK TC", "AR PL UMing HK"}},
        {"MingLiU", {"AR PL UMing TW", "Noto Serif CJK TC", "AR PL UMing HK"}},
        {"PMingLiU", {"AR PL UMing TW", "Noto Serif CJK TC", "AR PL UMing HK"}},
        {"標楷體", {"AR PL UKai TW", "AR PL UMing TW", "Noto Serif CJK TC"}},
    };
    // Faces that are not installed are passed over when a font is matched, so the
    // lists are given whole: asking the font database which faces exist would read
    // every installed font's description at each start, also in runs that never show
    // a window.
    for (const Substitute &substitute : substitutes) {
        // The face-specific list comes first, then the shared sans faces, so a Ming or Kai face is
        // preferred whenever one is installed.
        QStringList faces;
        for (const char *face : substitute.faces)
            faces << QString::fromUtf8(face);
        for (const char *face : sansFaces)
            faces << QString::fromUtf8(face);
        QFont::insertSubstitutions(QString::fromUtf8(substitute.name), faces);
    }
}

QString CharsetToIdent(int charset)
{
    for (const auto &[value, name] : charsetNames)
        if (value == charset)
            return QString::fromLatin1(name);
    return {};
}

// Unlike IdentToColor, this match is case-sensitive.
std::optional<int> IdentToCharset(const QString &ident)
{
    for (const auto &[value, name] : charsetNames)
        if (ident == QLatin1String(name))
            return value;
    return std::nullopt;
}

} // namespace hv::forms

QFont TFont::toQFont() const
{
    QFont f(Name);
    // Forms give heights in pixels at 96 dots per inch; negative is the character
    // height, positive the cell height (taken as the same size here).
    f.setPixelSize(qMax(1, qAbs(Height)));
    // Each style flag maps to one QFont attribute. Charset and Color have no QFont counterpart and
    // are not carried.
    f.setBold(Style.testFlag(fsBold));
    f.setItalic(Style.testFlag(fsItalic));
    f.setUnderline(Style.testFlag(fsUnderline));
    f.setStrikeOut(Style.testFlag(fsStrikeOut));
    return f;
}

TFont TFont::fromWidget(const QWidget *widget)
{
    TFont font;
    // A TFont stored by applyTo is returned as it was, so Charset, Color and a positive cell
    // Height survive the round trip.
    const QVariant stored = widget->property("hv_font");
    if (stored.canConvert<TFont>())
        return stored.value<TFont>();
    const QFont f = widget->font();
    font.Name = f.family();
    // A font sized in points is converted to pixels at 96 dots per inch. For example, 9.75 pt × 96
    // / 72 = 13, giving Height -13. The result is always negative or zero, that is, a character
    // height.
    font.Height = f.pixelSize() > 0 ? -f.pixelSize() : -qRound(f.pointSizeF() * 96.0 / 72.0);
    font.Style = {};
    if (f.bold())
        font.Style |= fsBold;
    if (f.italic())
        font.Style |= fsItalic;
    if (f.underline())
        font.Style |= fsUnderline;
    if (f.strikeOut())
        font.Style |= fsStrikeOut;
    return font;
}

void TFont::applyTo(QWidget *widget) const
{
    // Stored before the font is applied, so a later fromWidget returns exactly this value rather
    // than one rebuilt from the QFont.
    widget->setProperty("hv_font", QVariant::fromValue(*this));
    widget->setFont(toQFont());
    const QColor c = hv::forms::ToQColor(Color);
    // An invalid colour (clNone or clDefault) leaves the widget's palette untouched.
    if (c.isValid()) {
        // The colour of the enabled control only: a disabled one keeps the palette's
        // greyed text, so that it looks disabled.
        QPalette p = widget->palette();
        // Only the Active and Inactive groups are changed; Disabled keeps its greyed text.
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            p.setColor(group, QPalette::WindowText, c);
            p.setColor(group, QPalette::Text, c);
            p.setColor(group, QPalette::ButtonText, c);
        }
        widget->setPalette(p);
    }
}
