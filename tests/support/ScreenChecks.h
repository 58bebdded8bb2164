#pragma once
// Checks of what a window shows, for the screenshot tests: whether its texts are drawn
// with real glyphs, whether its caption fits, whether a disabled button looks disabled.

#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>

class QAbstractButton;
class QWidget;

namespace hvtest {

// True when every character of `text` (each line of it) is drawn by `font` or one of
// Qt's fallback faces with a real glyph: none comes out as the missing-glyph box.
bool DrawnWithRealGlyphs(const QString &text, const QFont &font);

// The visible texts of a window: its caption and the texts of its visible labels,
// buttons and line edits, each with the font it is drawn in.
QList<QPair<QString, QFont>> VisibleTexts(QWidget *window);

// The caption's width in the font title bars use (taken bold), without the room for
// the title bar's icon and buttons.
int CaptionTextWidth(const QString &caption);

// The widget as drawn now.
QImage Grab(QWidget *widget);

// Saves a picture of the window as <name>.png into $HALVERN_SCREENSHOT_DIR, when set,
// for a person to look at.
void SaveScreenshot(QWidget *window, const QString &name);

} // namespace hvtest
