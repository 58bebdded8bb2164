#pragma once
// What the library does once when a program starts, before its first window: put the
// Chinese font faces in place of the ones forms name and load Qt's Chinese texts, warn
// about a nearly full disk (and, in the link launcher, a computer without printers),
// set the two-digit-year window, register the component classes that forms and report
// layouts name, install the busy cursor shipped beside the program and give every
// printer the product's paper forms.

#include <QCursor>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace hv::kwdbctrls {

enum class TProgramKind { LinkLauncher, SetupLauncher };

// Cursor slot of the busy cursor read from "RunCursor.ani".
constexpr int crRunCursor = 100;
// Below this many whole megabytes free, the user is warned.
constexpr quint64 kLowDiskMegabytes = 200;

inline const QString kLowDiskMessage = QStringLiteral("硬碟空間不足！請加大硬碟空間！");
inline const QString kNoPrinterMessage = QStringLiteral("警告！未裝印表機會導致印表錯誤！");

struct StartupOptions {
    TProgramKind program = TProgramKind::LinkLauncher;
    // Folder of the running program; the application's folder when empty.
    QString programDir;
    // Free bytes for the user on the program's file system; nullopt when unknown.
    // Defaults to asking the system.
    std::function<std::optional<quint64>()> freeSpace;
};

// Runs the start-up steps once per process; later calls do nothing. It also records
// which program this copy of the library serves (LibraryProgram).
void LibraryStartup(const StartupOptions &options = {});
// Releases what the start-up created (the busy cursor's animation) and clears the
// user and company the host program set.
void LibraryFinalize();

// The program this copy of the library serves: the setup launcher's (the full library)
// until LibraryStartup is told otherwise. The link launcher's copy writes the action
// log through one shared query of the local SQL driver and lets the errors of
// FlushToDisk reach the caller.
TProgramKind LibraryProgram();
void SetLibraryProgram(TProgramKind program);

// The steps, each on its own.
bool DiskSpaceLow(std::optional<quint64> freeBytes);
void CheckDiskSpace(const std::function<std::optional<quint64>()> &freeSpace);
void CheckPrinters();
void SetTwoDigitYearWindow();
// Registers the standard classes and every class of LibraryClassNames that is built.
void RegisterLibraryClasses(TProgramKind program);
// True when "RunCursor.ani" beside the program was read into slot crRunCursor.
bool InstallRunCursor(const QString &programDir);

// The component classes of the library in registration order: 36 names for the link
// launcher, 35 for the setup launcher (which has no THVUDP).
QStringList LibraryClassNames(TProgramKind program);

// The screen's cursor when the busy cursor was installed, for forms that restore it
// (the arrow until then).
QCursor SavedScreenCursor();

} // namespace hv::kwdbctrls
