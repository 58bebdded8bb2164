/*
 * Wraps Qt's colour, font and file dialogs as components. Each Execute builds a modal dialog on
 * the stack over the active window and copies the choice into the stored value only when the
 * dialog is accepted. The open and save picture dialogs share run(), which switches the accept
 * mode, the file check and the image-format filter on its save flag.
 */
#include "platform/forms/CommonDialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QImageReader>
#include <QImageWriter>

namespace {

// Builds a two-entry name filter: the format patterns, then one entry for any file. Lower-casing
// before removeDuplicates folds "JPEG" and "jpeg" into a single "*.jpeg".
QString imageFilter(const QList<QByteArray> &formats)
{
    QStringList patterns;
    for (const QByteArray &f : formats)
        patterns << QStringLiteral("*.") + QString::fromLatin1(f).toLower();
    patterns.removeDuplicates();
    return QStringLiteral("圖形檔 (%1);;所有檔案 (*)").arg(patterns.join(QLatin1Char(' ')));
}

} // namespace

// ------------------------------------------------------------------------ TColorDialog
TColorDialog::TColorDialog(QObject *parent) : QObject(parent) {}

bool TColorDialog::Execute()
{
    QColorDialog dialog(hv::forms::ToQColor(m_color), QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("ColorDialog"));
    dialog.setOption(QColorDialog::DontUseNativeDialog, true);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    m_color = hv::forms::FromQColor(dialog.selectedColor());
    return true;
}

// ------------------------------------------------------------------------- TFontDialog
TFontDialog::TFontDialog(QObject *parent) : QObject(parent) {}

bool TFontDialog::Execute()
{
    QFontDialog dialog(m_font.toQFont(), QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("FontDialog"));
    dialog.setOption(QFontDialog::DontUseNativeDialog, true);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QFont f = dialog.selectedFont();
    m_font.Name = f.family();
    // A pixel-sized font keeps its pixel size; a point size is turned into pixels at 96 per inch,
    // so 9 pt gives 9 × 96 / 72 = 12 and Height -12. Both are stored negative.
    m_font.Height = f.pixelSize() > 0 ? -f.pixelSize() : -qRound(f.pointSizeF() * 96.0 / 72.0);
    // Style is rebuilt from the four flags alone, so the chosen styles replace the old ones rather
    // than adding to them.
    TFontStyles style;
    if (f.bold())
        style |= fsBold;
    if (f.italic())
        style |= fsItalic;
    if (f.underline())
        style |= fsUnderline;
    if (f.strikeOut())
        style |= fsStrikeOut;
    m_font.Style = style;
    return true;
}

// ------------------------------------------------------------------ TOpenPictureDialog
TOpenPictureDialog::TOpenPictureDialog(QObject *parent) : QObject(parent) {}

bool TOpenPictureDialog::Execute()
{
    return run(false);
}

bool TOpenPictureDialog::run(bool save)
{
    QFileDialog dialog(QApplication::activeWindow(), m_title);
    dialog.setObjectName(save ? QStringLiteral("SavePictureDialog") : QStringLiteral("OpenPictureDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving accepts a name that does not exist yet; opening accepts only an existing file.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(imageFilter(save ? QImageWriter::supportedImageFormats()
                                          : QImageReader::supportedImageFormats()));
    // InitialDir wins over the folder of the current FileName; the file's own name is preselected
    // either way.
    if (!m_initialDir.isEmpty())
        dialog.setDirectory(m_initialDir);
    else if (!m_fileName.isEmpty())
        dialog.setDirectory(QFileInfo(m_fileName).absolutePath());
    if (!m_fileName.isEmpty())
        dialog.selectFile(QFileInfo(m_fileName).fileName());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    // No selection counts as a cancel and leaves FileName unchanged.
    if (chosen.isEmpty())
        return false;
    m_fileName = chosen.first();
    return true;
}

// ------------------------------------------------------------------ TSavePictureDialog
TSavePictureDialog::TSavePictureDialog(QObject *parent) : TOpenPictureDialog(parent) {}

bool TSavePictureDialog::Execute()
{
    return run(true);
}
