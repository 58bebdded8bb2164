#pragma once
// Animated cursor files (RIFF "ACON", the .ani format): frames, their order and timing.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>

#include <optional>

namespace hv::sys {

struct CursorFrame {
    QImage image;
    QPoint hotSpot;
};

struct AnimatedCursor {
    QList<CursorFrame> frames;
    // Frame index of each step of the animation; one step per frame when the file has
    // no sequence.
    QList<int> sequence;
    // Time each step is shown, in jiffies (1/60 s); displayRate for every step when the
    // file gives no rates.
    QList<int> ratesJiffies;
    int displayRate = 0;
};

// Reads an animated cursor; nullopt when the data is not one (or is damaged).
std::optional<AnimatedCursor> readAniCursor(const QByteArray &data);
std::optional<AnimatedCursor> readAniCursor(const QString &path);

// One icon or cursor resource (.ico/.cur): its first image and, for a cursor, its hot
// spot (an icon's hot spot is its centre).
std::optional<CursorFrame> readIconResource(const QByteArray &data);

} // namespace hv::sys
