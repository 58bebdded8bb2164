/*
 * TBitBtn keeps a kind, the bytes of a glyph image and a glyph count, and each of its setters
 * stores its value and then calls showGlyph, which picks the icon: the loaded glyph (only its
 * first frame when it is a strip), otherwise the picture drawn for the kind, otherwise none.
 * SetKind also takes the caption, modal result and default and cancel roles from a table indexed
 * by the kind. TSpeedButton sends each clicked signal through DoClick to OnClick, and a non-zero
 * group index makes it checkable so that Down can hold.
 */
#include "platform/forms/Buttons.h"

#include "platform/forms/Form.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// The picture a button of a standard kind shows when it is given none: drawn here, 16
// x 16, in the meaning the kind's caption has.
QPixmap kindGlyph(TBitBtnKind kind)
{
    // The transparent fill leaves only the strokes, so the button's face shows around them.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Round caps and joins, and the brush is cleared so each shape that follows is an outline;
    // bkRetry and bkClose set a brush afterwards for their filled parts.
    const auto pen = [&](const QColor &colour, qreal width) {
        p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
    };
    const QColor green(20, 130, 40), red(190, 30, 30), blue(30, 80, 170);
    // The tick is drawn shifted by dx; bkAll draws two, at -1.5 and +1.5, which puts them 3 pixels
    // apart.
    const auto check = [&](qreal dx) {
        QPainterPath path;
        path.moveTo(2.5 + dx, 8.5);
        path.lineTo(6 + dx, 12);
        path.lineTo(13.5 + dx, 3.5);
        p.drawPath(path);
    };
    switch (kind) {
    case bkOK:
    case bkYes:
        pen(green, 2.4);
        check(0);
        break;
    case bkAll:
        pen(green, 1.8);
        check(-1.5);
        check(1.5);
        break;
    case bkCancel:
    case bkNo:
    case bkAbort:
        pen(red, 2.4);
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
        if (kind == bkAbort)
            p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        break;
    case bkRetry:
        pen(green, 2);
        // Qt's angles are in sixteenths of a degree, counter-clockwise from three o'clock: the arc
        // starts at twelve o'clock and runs 270 degrees to three o'clock, leaving the top right
        // quarter open.
        p.drawArc(QRectF(2.5, 2.5, 11, 11), 90 * 16, 270 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(green);
        // The arrowhead sits at the top, around the arc's starting point (8, 2.5), and points
        // right.
        p.drawPolygon(QPolygonF({QPointF(8, 0.5), QPointF(12, 3), QPointF(8, 5.5)}));
        break;
    case bkIgnore:
        pen(blue, 2.4);
        p.drawLine(QPointF(3, 8), QPointF(13, 8));
        break;
    case bkHelp: {
        pen(blue, 2);
        QPainterPath mark;
        mark.moveTo(4.5, 5.5);
        mark.cubicTo(4.5, 1.5, 11.5, 1.5, 11.5, 5.5);
        mark.cubicTo(11.5, 8.5, 8, 8, 8, 11);
        p.drawPath(mark);
        // With the 2-pixel pen and round caps, the single point is the question mark's dot.
        p.drawPoint(QPointF(8, 14));
        break;
    }
    case bkClose:
        pen(QColor(70, 50, 30), 1);
        p.setBrush(QColor(190, 140, 80));
        p.drawRect(QRectF(2.5, 1.5, 7, 13));
        pen(red, 1.8);
        p.drawLine(QPointF(10, 8), QPointF(15, 8));
        p.drawLine(QPointF(13, 5.5), QPointF(15, 8));
        p.drawLine(QPointF(13, 10.5), QPointF(15, 8));
        break;
    case bkCustom:
        // The null pixmap tells showGlyph that the kind has no picture.
        return QPixmap();
    }
    return pixmap;
}

} // namespace

TBitBtn::TBitBtn(QWidget *parent) : TButton(parent) {}

void TBitBtn::SetKind(TBitBtnKind kind)
{
    m_kind = kind;
    struct KindInfo {
        const char *caption;
        int result;
        bool isDefault;
        bool isCancel;
    };
    // Rows are looked up by the enumerator's value, so they must stay in the order of TBitBtnKind.
    static const KindInfo kinds[] = {
        {"", mrNone, false, false},        // bkCustom
        {"確定", mrOk, true, false},        // bkOK
        {"取消", mrCancel, false, true},    // bkCancel
        {"說明", mrNone, false, false},     // bkHelp
        {"是", mrYes, true, false},         // bkYes
        {"否", mrNo, false, true},          // bkNo
        {"關閉", mrNone, false, false},     // bkClose
        {"中止", mrAbort, false, false},    // bkAbort
        {"重試", mrRetry, false, false},    // bkRetry
        {"略過", mrIgnore, false, false},   // bkIgnore
        {"全部", mrAll, false, false},      // bkAll
    };
    // Called before the bkCustom return, so a button set back to bkCustom drops the previous
    // kind's drawn picture.
    showGlyph();
    if (kind == bkCustom)
        return;
    const KindInfo &k = kinds[kind];
    // When IsLoading() is true and a caption is already set, that caption is kept; in every other
    // case the kind's caption replaces it.
    if (!IsLoading() || Caption().isEmpty())
        SetCaption(QString::fromUtf8(k.caption));
    SetModalResult(k.result);
    SetDefault(k.isDefault);
    SetCancel(k.isCancel);
}

void TBitBtn::SetGlyph(const QByteArray &data)
{
    m_glyph = data;
    showGlyph();
}

void TBitBtn::SetNumGlyphs(int n)
{
    // At least 1, so the width division in showGlyph never divides by zero and a negative count
    // acts as one.
    m_numGlyphs = qMax(1, n);
    showGlyph();
}

void TBitBtn::showGlyph()
{
    QPixmap pix;
    // Glyph bytes that fail to load fall through to the kind's picture rather than leaving the
    // button blank.
    if (!m_glyph.isEmpty() && pix.loadFromData(m_glyph)) {
        // A glyph strip holds the up, disabled, down ... images side by side.
        if (m_numGlyphs > 1)
            pix = pix.copy(0, 0, pix.width() / m_numGlyphs, pix.height());
        setIcon(QIcon(pix));
        setIconSize(pix.size());
    } else if (const QPixmap glyph = kindGlyph(m_kind); !glyph.isNull()) {
        setIcon(QIcon(glyph));
        setIconSize(glyph.size());
    } else {
        setIcon(QIcon());
    }
}

TSpeedButton::TSpeedButton(QWidget *parent) : QToolButton(parent)
{
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setFocusPolicy(Qt::NoFocus);
    // clicked is emitted both for the user's click and for click() called from Click(), so both
    // reach DoClick.
    connect(this, &QToolButton::clicked, this, [this] { DoClick(); });
}

void TSpeedButton::DoClick()
{
    if (OnClick)
        OnClick(this);
}

void TSpeedButton::SetGlyph(const QByteArray &data)
{
    m_glyph = data;
    QPixmap pix;
    if (!data.isEmpty() && pix.loadFromData(data)) {
        setIcon(QIcon(pix));
        setIconSize(pix.size());
    } else {
        setIcon(QIcon());
    }
}

void TSpeedButton::SetGroupIndex(int index)
{
    m_groupIndex = index;
    // With group index 0 the button is not checkable, so SetDown has no effect and Down stays
    // false.
    setCheckable(index != 0);
}
