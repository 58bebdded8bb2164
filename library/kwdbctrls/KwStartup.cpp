/*
 * Runs the library's start-up steps once per process and undoes part of them at finalization. Its
 * state lives in function-local statics: whether start-up ran, which program the library serves,
 * the screen cursor saved before the busy cursor went in, and the busy cursor's animation, which
 * this file owns while the run cursor uses it. LibraryStartup checks the disk and, for the link
 * launcher, the printers, then registers classes and installs the run cursor and the paper forms.
 * LibraryFinalize releases the animation and clears the user and company.
 */
#include "library/kwdbctrls/KwStartup.h"

#include "library/kwdbctrls/DateText.h"
#include "library/kwdbctrls/KwDBCtrls.h"
#include "library/kwdbctrls/PaperForms.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Form.h"
#include "platform/forms/Graphics.h"
#include "platform/system/AniCursor.h"
#include "platform/system/CursorAnimation.h"
#include "platform/system/DiskSpace.h"
#include "platform/system/Printers.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <memory>

namespace hv::kwdbctrls {

namespace {

bool &startupDone()
{
    static bool done = false;
    return done;
}

// Not a plain global: a cursor cannot be made before the application object.
std::optional<QCursor> &savedCursor()
{
    static std::optional<QCursor> cursor;
    return cursor;
}

TProgramKind &libraryProgram()
{
    static TProgramKind program = TProgramKind::SetupLauncher;
    return program;
}

std::unique_ptr<hv::sys::CursorAnimation> &runCursorAnimation()
{
    static std::unique_ptr<hv::sys::CursorAnimation> animation;
    return animation;
}

QString programFolder(const QString &given)
{
    return given.isEmpty() ? QCoreApplication::applicationDirPath() : given;
}

} // namespace

QCursor SavedScreenCursor()
{
    return savedCursor().value_or(QCursor(Qt::ArrowCursor));
}

bool DiskSpaceLow(std::optional<quint64> freeBytes)
{
    // An unknown amount is not reported.
    return freeBytes && *freeBytes / 1048576 < kLowDiskMegabytes;
}

void CheckDiskSpace(const std::function<std::optional<quint64>()> &freeSpace)
{
    if (DiskSpaceLow(freeSpace()))
        MessageBox(kLowDiskMessage, QString(), MB_OK | MB_ICONINFORMATION);
}

void CheckPrinters()
{
    if (hv::sys::printerNames().isEmpty())
        MessageBox(kNoPrinterMessage, QString(), MB_OK | MB_ICONWARNING);
}

void SetTwoDigitYearWindow()
{
    TwoDigitYearCenturyWindow = 20;
}

bool InstallRunCursor(const QString &programDir)
{
    const QString file = QDir(programFolder(programDir)).filePath(QStringLiteral("RunCursor.ani"));
    // A missing or frameless file leaves both the cursor slot and the saved cursor untouched.
    if (!QFileInfo(file).isFile())
        return false;
    const std::optional<hv::sys::AnimatedCursor> cursor = hv::sys::readAniCursor(file);
    if (!cursor || cursor->frames.isEmpty())
        return false;
    const QCursor *current = QApplication::overrideCursor();
    savedCursor() = current ? *current : QCursor(Qt::ArrowCursor);
    auto animation = std::make_unique<hv::sys::CursorAnimation>(*cursor);
    // The animation moves into the static only after SetRunCursor has its address, and it stays
    // alive there until LibraryFinalize.
    SetRunCursor(animation.get());
    runCursorAnimation() = std::move(animation);
    return true;
}

void LibraryStartup(const StartupOptions &options)
{
    if (startupDone())
        return;
    // The flag is set before the steps run, so a call made again while a step is running also
    // returns at once.
    startupDone() = true;
    SetLibraryProgram(options.program);

    // Before the first box: the forms' Chinese faces and the platform dialogs' language.
    hv::forms::InstallFontSubstitutes();
    hv::forms::InstallPlatformTranslations();

    const QString folder = programFolder(options.programDir);
    CheckDiskSpace(options.freeSpace ? options.freeSpace
                                     : [folder] { return hv::sys::freeBytes(folder); });
    if (options.program == TProgramKind::LinkLauncher)
        CheckPrinters();
    SetTwoDigitYearWindow();
    RegisterLibraryClasses(options.program);
    InstallRunCursor(folder);
    InstallPaperForms(kKwPaperForms);
}

void LibraryFinalize()
{
    if (runCursorAnimation()) {
        // The slot is cleared before the animation it points to is destroyed.
        SetRunCursor(static_cast<hv::sys::CursorAnimation *>(nullptr));
        runCursorAnimation().reset();
    }
    CurrentUserID.clear();
    COMP = TCOMP();
}

TProgramKind LibraryProgram()
{
    return libraryProgram();
}

void SetLibraryProgram(TProgramKind program)
{
    libraryProgram() = program;
}

} // namespace hv::kwdbctrls
