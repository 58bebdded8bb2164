/*
 * Helpers for screenshot tests: they collect a window's visible texts with their fonts, check that
 * each text lays out with no glyph index 0, measure the caption, and grab or save images.
 * VisibleTexts and CaptionTextWidth build the same bold title-bar font, so the caption is checked
 * and measured in one font.
 */
#include "ScreenChecks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTextLayout>
#include <QWidget>

namespace hvtest {

bool DrawnWithRealGlyphs(const QString &text, const QFont &font)
{
    // Runs of CR and LF split the text into lines, each laid out on its own; blank lines are
    // skipped, so an empty text counts as drawn.
    for (const QString &line : text.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts)) {
        QTextLayout layout(line, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        for (const QGlyphRun &run : layout.glyphRuns()) {
            // Glyph index 0 is a font's missing-glyph box, so a single 0 in any run fails the
            // whole text.
            for (const quint32 glyph : run.glyphIndexes())
                if (glyph == 0)
                    return false;
        }
    }
    return true;
}

QList<QPair<QString, QFont>> VisibleTexts(QWidget *window)
{
    QList<QPair<QString, QFont>> texts;
    QFont title = QApplication::font("QMdiSubWindowTitleBar");
    title.setBold(true);
    texts.append({window->windowTitle(), title});
    for (QWidget *child : window->findChildren<QWidget *>()) {
        // isVisibleTo judges against the window, so hidden children are skipped even before the
        // window itself is shown.
        if (!child->isVisibleTo(window))
            continue;
        QString text;
        if (auto *label = qobject_cast<QLabel *>(child))
            text = label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(child))
            text = button->text().remove(QLatin1Char('&'));
        else if (auto *edit = qobject_cast<QLineEdit *>(child))
            text = edit->displayText();
        if (!text.isEmpty())
            texts.append({text, child->font()});
    }
    return texts;
}

int CaptionTextWidth(const QString &caption)
{
    QFont title = QApplication::font("QMdiSubWindowTitleBar");
    title.setBold(true);
    return QFontMetrics(title).horizontalAdvance(caption);
}

QImage Grab(QWidget *widget)
{
    return widget->grab().toImage();
}

void SaveScreenshot(QWidget *window, const QString &name)
{
    const QString folder = qEnvironmentVariable("HALVERN_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    window->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace hvtest
