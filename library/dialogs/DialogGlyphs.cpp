/*
 * Draws the dialogs' glyphs with QPainter. Each glyph function passes a lambda to draw(), which
 * gets a 16-pixel transparent, antialiased pixmap from DrawGlyph and runs the figure on it.
 * computer() is the screen-on-a-stand figure that ServerGlyph and DomainGlyph share. GlyphData
 * turns any pixmap into PNG bytes.
 */
#include "library/dialogs/DialogGlyphs.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace hv::dialogs {

namespace {

QPixmap draw(const std::function<void(QPainter &)> &figure)
{
    return DrawGlyph(16, figure);
}

// A small screen on a stand, its top-left corner at `at`, `width` wide.
void computer(QPainter &p, QPointF at, qreal width)
{
    // For a width of 13, the height is 9.1. In ServerGlyph at (1.5, 2.5) the screen ends at y
    // 11.6, the stand at 13.6 and the base at 14.6, inside the 16 pixels.
    const qreal height = width * 0.7;
    p.setPen(QPen(QColor(40, 40, 60), 1));
    p.setBrush(QColor(200, 220, 245));
    p.drawRect(QRectF(at, QSizeF(width, height)));
    p.setBrush(QColor(90, 140, 210));
    // The inner panel is inset 2 pixels on every side of the frame.
    p.drawRect(QRectF(at + QPointF(2, 2), QSizeF(width - 4, height - 4)));
    p.setBrush(QColor(40, 40, 60));
    p.drawRect(QRectF(at.x() + width / 2 - 1, at.y() + height, 2, 2));
    p.drawRect(QRectF(at.x() + width / 4, at.y() + height + 2, width / 2, 1));
}

} // namespace

QPixmap ServerGlyph()
{
    return draw([](QPainter &p) { computer(p, QPointF(1.5, 2.5), 13); });
}

QPixmap DomainGlyph()
{
    return draw([](QPainter &p) {
        p.setPen(QPen(QColor(60, 120, 60), 1.2));
        // The linking lines are drawn first, so the three computers paint over their ends.
        p.drawLine(QPointF(4, 8), QPointF(12, 8));
        p.drawLine(QPointF(8, 8), QPointF(8, 11));
        computer(p, QPointF(0.5, 1.5), 7);
        computer(p, QPointF(8.5, 1.5), 7);
        computer(p, QPointF(4.5, 9.5), 7);
    });
}

QPixmap NoChoiceGlyph()
{
    return draw([](QPainter &p) {
        p.setPen(QPen(QColor(150, 110, 20), 1));
        p.setBrush(QColor(255, 220, 110));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        QPainterPath mark;
        mark.moveTo(5.5, 6);
        mark.cubicTo(5.5, 3.5, 10.5, 3.5, 10.5, 6);
        mark.cubicTo(10.5, 8, 8, 8, 8, 10);
        // Without clearing the brush, the open curve of the question mark would be filled.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(90, 60, 0), 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(mark);
        // The round cap of the 1.6-wide pen turns this point into the dot below the hook.
        p.drawPoint(QPointF(8, 12.5));
    });
}

QPixmap RefreshGlyph()
{
    return draw([](QPainter &p) {
        p.setPen(QPen(QColor(30, 110, 50), 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Three quarters of a circle, and the arrow head at its open end.
        p.drawArc(QRectF(2.5, 2.5, 11, 11), 90 * 16, 270 * 16);
        QPolygonF head;
        head << QPointF(8, 0.5) << QPointF(12, 3) << QPointF(8, 5.5);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 110, 50));
        p.drawPolygon(head);
    });
}

QPixmap CloseGlyph()
{
    return draw([](QPainter &p) {
        p.setPen(QPen(QColor(70, 50, 30), 1));
        p.setBrush(QColor(190, 140, 80));
        // A door with a dark knob, then a red arrow pointing out to the right.
        p.drawRect(QRectF(2.5, 1.5, 7, 13));
        p.setBrush(QColor(70, 50, 30));
        p.drawEllipse(QRectF(7, 7.5, 1.5, 1.5));
        p.setPen(QPen(QColor(180, 30, 30), 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10, 8), QPointF(15, 8));
        p.drawLine(QPointF(13, 5.5), QPointF(15, 8));
        p.drawLine(QPointF(13, 10.5), QPointF(15, 8));
    });
}

QPixmap DrawGlyph(int size, const std::function<void(QPainter &)> &figure)
{
    QPixmap pixmap(size, size);
    // A new QPixmap's contents are undefined, so it is cleared before painting to leave
    // transparency wherever the figure paints nothing.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    figure(painter);
    return pixmap;
}

QByteArray GlyphData(const QPixmap &pixmap)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The result of save is ignored; if it fails, the array stays empty.
    pixmap.save(&buffer, "PNG");
    return png;
}

} // namespace hv::dialogs
