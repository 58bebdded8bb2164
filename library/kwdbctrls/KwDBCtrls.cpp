/*
 * Holds the library-wide driver name and text provider and implements the header's free routines
 * on top of Qt and the hv::sys layer. The folder picker wraps a Qt-built, directory-only
 * QFileDialog. ListFiles splits a mask into a folder and a pattern, and DeleteFiles reuses it. A
 * click is either delivered at once with sendEvent or queued with postEvent; a queued click on a
 * graphic control goes to its parent. The run cursor keeps module state (a still cursor, an
 * animation and whether an override was pushed), so each UseRunCursor needs a matching
 * RestoreScreenCursor.
 */
#include "library/kwdbctrls/KwDBCtrls.h"

#include "platform/forms/ExtCtrls.h"
#include "platform/forms/StdCtrls.h"
#include "platform/system/CursorAnimation.h"
#include "platform/system/Files.h"
#include "platform/system/NetworkNames.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>

#include <optional>

QString DriverName = QStringLiteral("PARADOX");
TTextProvider TextProvider = nullptr;

QString LibraryText(const QString &Text, const QString &Key)
{
    return TextProvider ? TextProvider(Text, Key) : Text;
}

// ---------------------------------------------------------------------------------
// Folder picker

namespace {

// The folder browser: a directory-only file dialog with the status text above it.
class TBrowseForFolderDialog {
public:
    TBrowseForFolderDialog(const QString &title, const QString &startFolder,
                           const QString &statusText)
        : m_title(title), m_startFolder(startFolder), m_statusText(statusText)
    {
    }

    // Runs the dialog modally over the active window. It returns nullopt on cancel or when nothing
    // is selected; otherwise it returns the first path after QDir::cleanPath, which normalises the
    // separators and drops a trailing slash.
    std::optional<QString> Execute()
    {
        QFileDialog dialog(QApplication::activeWindow(), m_title);
        dialog.setObjectName(QStringLiteral("BrowseForFolderDialog"));
        // Only the Qt-built dialog has Qt widgets and a layout() to add the status label to; a
        // native dialog gives no grid here.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        if (!m_startFolder.isEmpty())
            dialog.setDirectory(m_startFolder);
        if (!m_statusText.isEmpty()) {
            auto *status = new QLabel(m_statusText, &dialog);
            status->setObjectName(QStringLiteral("StatusText"));
            status->setWordWrap(true);
            // The label is added as a new last row spanning every column; if the layout is not a
            // grid, the label is still parented to the dialog but placed in no layout.
            if (auto *grid = qobject_cast<QGridLayout *>(dialog.layout()))
                grid->addWidget(status, grid->rowCount(), 0, 1, grid->columnCount());
        }
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty())
            return std::nullopt;
        return QDir::cleanPath(chosen.first());
    }

private:
    QString m_title;
    QString m_startFolder;
    QString m_statusText;
};

} // namespace

bool SelectFolder(const QString &Title, const QString &StartFolder, const QString &StatusText,
                  QString &Folder)
{
    TBrowseForFolderDialog dialog(Title, StartFolder, StatusText);
    const std::optional<QString> chosen = dialog.Execute();
    if (!chosen)
        return false;
    Folder = *chosen;
    return true;
}

// ---------------------------------------------------------------------------------
// Files and paths

bool PathExists(const QString &Path)
{
    return hv::sys::pathExists(Path);
}

// Only one separator is removed: "a//" becomes "a/" and "/" becomes "". An empty string comes back
// unchanged.
QString ExcludeBackslash(const QString &Text)
{
    if (Text.endsWith(QLatin1Char('/')) || Text.endsWith(QLatin1Char('\\')))
        return Text.left(Text.size() - 1);
    return Text;
}

bool CopyOneFile(const QString &Source, const QString &Target, bool FailIfExists)
{
    // The copy clears the target's read-only attribute itself, on the file and never
    // through a symbolic link; hidden is part of the name and system is never set.
    return hv::sys::copyFile(Source, Target, FailIfExists);
}

void ListFiles(const QString &Mask, QStringList &List, bool FilesOnly)
{
    const qsizetype slash = Mask.lastIndexOf(QLatin1Char('/'));
    const QString prefix = Mask.left(slash + 1);
    const QString pattern = Mask.mid(slash + 1);
    const QString folder = prefix.isEmpty() ? QStringLiteral(".") : prefix;
    const QStringList names = hv::sys::listFiles(
        folder, pattern,
        FilesOnly ? hv::sys::ListEntries::FilesOnly : hv::sys::ListEntries::AllEntries);
    // Entries are appended after whatever List already holds, since List is not cleared. With no
    // folder part the entries are bare names.
    for (const QString &name : names)
        List.append(prefix + name);
}

void DeleteFiles(const QString &Mask)
{
    QStringList files;
    // FilesOnly is forced so that a directory matching the mask is never handed to deleteFile.
    ListFiles(Mask, files, true);
    // Each deletion's result is discarded, so one failure does not stop the rest.
    for (const QString &file : files)
        hv::sys::deleteFile(file);
}

QString ZeroPad(int Value, int Width)
{
    // A Width at or below the digit count leaves the text as is: ZeroPad(123, 2) is "123".
    QString text = QString::number(Value);
    while (text.size() < Width)
        text.prepend(QLatin1Char('0'));
    return text;
}

QString LocalComputerName()
{
    return hv::sys::computerName();
}

// ---------------------------------------------------------------------------------
// Clicks

namespace {

// Labels, images and bevels stand for the system's graphic controls, which have no
// window of their own: their clicks go through the parent's window.
bool IsGraphicControl(const QWidget *control)
{
    return qobject_cast<const TLabel *>(control) || qobject_cast<const TImage *>(control)
        || qobject_cast<const TBevel *>(control);
}

// Builds a heap event for postEvent, which takes ownership of it. The buttons state holds the
// button only for the press, because no button is down after a release.
QMouseEvent *MouseEvent(QEvent::Type type, QWidget *target, const QPoint &pos,
                        Qt::MouseButton button)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button)
                                                                      : Qt::MouseButtons();
    return new QMouseEvent(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button,
                           buttons, Qt::NoModifier);
}

void PostButtonClick(QWidget *Control, Qt::MouseButton button)
{
    // A null control, or a graphic control without a parent, gets no click.
    if (!Control)
        return;
    QWidget *target = Control;
    QPoint pos(0, 0);
    if (IsGraphicControl(Control)) {
        target = Control->parentWidget();
        if (!target)
            return;
        // pos() is in the parent's coordinates, so adding (1,1) lands one pixel inside the
        // control. For example, a label at (40,20) is clicked at (41,21) on its parent.
        pos = Control->pos() + QPoint(1, 1);
    }
    // Both events are queued in press-then-release order and are handled only when the event loop
    // runs, after this function has returned.
    QCoreApplication::postEvent(target, MouseEvent(QEvent::MouseButtonPress, target, pos, button));
    QCoreApplication::postEvent(target,
                                MouseEvent(QEvent::MouseButtonRelease, target, pos, button));
}

} // namespace

void ClickControl(QWidget *Control)
{
    if (!Control)
        return;
    // A press of the system's mouse button moves the focus to a control that takes it
    // by clicks; Qt does that only for presses that come from the window system.
    if (Control->isEnabled() && (Control->focusPolicy() & Qt::ClickFocus) && !Control->hasFocus())
        Control->setFocus(Qt::MouseFocusReason);
    // sendEvent delivers synchronously, so stack events are enough and both are handled before
    // this returns. Unlike PostClick, a graphic control is not redirected to its parent.
    const QPoint origin(0, 0);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(origin),
                      QPointF(Control->mapToGlobal(origin)), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(Control, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(origin),
                        QPointF(Control->mapToGlobal(origin)), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(Control, &release);
}

void PostClick(QWidget *Control)
{
    PostButtonClick(Control, Qt::LeftButton);
}

void PostRightClick(QWidget *Control)
{
    PostButtonClick(Control, Qt::RightButton);
}

void ClickAndSelectAll(QLineEdit *Edit)
{
    if (!Edit)
        return;
    // selectAll comes after the click so that the whole-text selection is the state left behind.
    ClickControl(Edit);
    Edit->selectAll();
}

// ---------------------------------------------------------------------------------
// Run cursor

namespace {

// Empty until SetRunCursor(QCursor) is called; until then UseRunCursor falls back to the arrow.
std::optional<QCursor> g_runCursor;
// QPointer turns null if the animation object is destroyed, so later calls see no animation rather
// than a dangling pointer.
QPointer<hv::sys::CursorAnimation> g_runAnimation;
// Whether UseRunCursor put a still cursor on the override stack.
bool g_cursorPushed = false;

// Override cursors need a QGuiApplication; under a core-only application the cursor routines do
// nothing.
bool HasGuiApplication()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

void TakeStillCursorOff()
{
    // Pops only the entry this module pushed, which keeps the override stack balanced with the
    // single push in UseRunCursor.
    if (g_cursorPushed) {
        QGuiApplication::restoreOverrideCursor();
        g_cursorPushed = false;
    }
}

} // namespace

void SetRunCursor(const QCursor &Cursor)
{
    g_runCursor = Cursor;
}

void SetRunCursor(hv::sys::CursorAnimation *Animation)
{
    // Switching to a different animation stops the old one so that it no longer drives the cursor.
    // Setting the same one again leaves it running.
    if (g_runAnimation && g_runAnimation != Animation)
        g_runAnimation->stop();
    g_runAnimation = Animation;
}

void UseRunCursor()
{
    if (!HasGuiApplication())
        return;
    // An animation takes priority over the still cursor. The still override is popped first so
    // that the two never stack.
    if (g_runAnimation) {
        TakeStillCursorOff();
        g_runAnimation->setDriveOverrideCursor(true);
        if (!g_runAnimation->isRunning())
            g_runAnimation->start();
        return;
    }
    const QCursor cursor = g_runCursor.value_or(QCursor(Qt::ArrowCursor));
    // Repeated calls replace the top override instead of pushing again, so one RestoreScreenCursor
    // is always enough.
    if (g_cursorPushed) {
        QGuiApplication::changeOverrideCursor(cursor);
    } else {
        QGuiApplication::setOverrideCursor(cursor);
        g_cursorPushed = true;
    }
}

void RestoreScreenCursor()
{
    if (!HasGuiApplication())
        return;
    // The animation is stopped but kept, so the next UseRunCursor starts it again.
    if (g_runAnimation && g_runAnimation->isRunning())
        g_runAnimation->stop();
    TakeStillCursorOff();
}

// ---------------------------------------------------------------------------------
// Per-program ini files

namespace {

QString ProgramDir(const QString &programFile)
{
    // With no '/', lastIndexOf gives -1 and the directory is empty, so the ini paths come out
    // relative.
    return programFile.left(programFile.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ProgramBase(const QString &programFile)
{
    QString name = programFile.mid(programFile.lastIndexOf(QLatin1Char('/')) + 1);
    // Example: "/opt/app/prog.exe" gives the name "prog.exe", dot 4, the extension ".exe" and the
    // base "prog".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return name;
    const QString extension = name.mid(dot);
    return name.remove(name.indexOf(extension), extension.size());
}

QString IniPath(const QString &programFile, const QString &suffix)
{
    // Example: "/opt/app/prog.exe" with the suffix "Grid2" gives "/opt/app/progGrid2.ini".
    return ProgramDir(programFile) + ProgramBase(programFile) + suffix + QStringLiteral(".ini");
}

} // namespace

QString FormIniName(const QString &ProgramFile)
{
    // Only the file name, with no directory, unlike FormIniPath.
    return ProgramBase(ProgramFile) + QStringLiteral(".ini");
}

QString FormIniPath(const QString &ProgramFile)
{
    return IniPath(ProgramFile, QString());
}

QString GridIniPath(const QString &ProgramFile, int Number)
{
    return IniPath(ProgramFile, QStringLiteral("Grid") + QString::number(Number));
}

QString GridTraIniPath(const QString &ProgramFile, int Number)
{
    return IniPath(ProgramFile, QStringLiteral("GridTra") + QString::number(Number));
}

QString CheckIniPath(const QString &ProgramFile)
{
    return IniPath(ProgramFile, QStringLiteral("Check"));
}

QString IndexIniPath(const QString &ProgramFile)
{
    return IniPath(ProgramFile, QStringLiteral("Index"));
}

QString ImeIniPath(const QString &ProgramFile, int Number)
{
    return IniPath(ProgramFile, QStringLiteral("IME") + QString::number(Number));
}
