#pragma once
// The small pictures of the common dialogs, drawn here rather than taken from the
// platform's theme, so that they look the same on every desktop: 16 x 16 pixels,
// transparent around the figure.

#include <QByteArray>
#include <QPixmap>

#include <functional>

class QPainter;

namespace hv::dialogs {

QPixmap ServerGlyph();    // a computer: a server of the network
QPixmap DomainGlyph();    // three linked computers: a workgroup or domain
QPixmap NoChoiceGlyph();  // a question mark: nothing chosen yet
QPixmap RefreshGlyph();   // a circular arrow: look again
QPixmap CloseGlyph();     // a door with an arrow: close the window

// A square picture `size` pixels wide, transparent where `figure` paints nothing
// (antialiased).
QPixmap DrawGlyph(int size, const std::function<void(QPainter &)> &figure);

// A picture as the PNG data a glyph or picture property holds.
QByteArray GlyphData(const QPixmap &pixmap);

} // namespace hv::dialogs
