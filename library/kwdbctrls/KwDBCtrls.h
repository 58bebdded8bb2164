#pragma once
// Library-wide values and routines of KwDBCtrls that every form of both programs may
// call: the folder picker, file and path helpers, the names of the per-program ini files
// in which controls keep their settings, and routines that fake mouse clicks on
// controls. The routines that open one of the library's dialogs live in the dialog's
// unit (library/dialogs): InputText in RAZConfirmU.h, ShowProgress in ShowProGress.h,
// SelectServer in SelectServer.h. The date texts and the data services (table passwords,
// lock retries, action log, data errors, program rights) have units of their own,
// gathered here.

#include "library/kwdbctrls/DataServices.h"
#include "library/kwdbctrls/DateText.h"
#include "library/kwdbctrls/PanelProtocol.h"
#include "platform/forms/Messages.h"

#include <QString>
#include <QStringList>

class QCursor;
class QLineEdit;
class QObject;
class QWidget;

namespace hv::sys {
class CursorAnimation;
}

// The database kind the link launcher works with; "PARADOX" until it reads its setting.
extern QString DriverName;

// The library's text provider: the caption or message text for a text key, from the
// design's own text. Without one (nullptr) the design's text is used as it stands; the
// setup launcher's start-up registers TarnText.
using TTextProvider = QString (*)(const QString &Text, const QString &Key);
extern TTextProvider TextProvider;
// Text through the provider, or Text itself when there is none.
QString LibraryText(const QString &Text, const QString &Key);

// Messages of the progress window (WParam: position or maximum; LParam: 0 or the address
// of a zero-terminated UTF-16 text for the second line) and the server picker's scan.
constexpr UINT WM_PROGRESSCLOSE = 1202, WM_PROGRESSPOS = 1203, WM_PROGRESSMAX = 1204,
               WM_SERVERSCAN = 1257;

// Directory picker. True with Folder set to the chosen directory; false with Folder
// untouched on cancel. StatusText, when not empty, is shown above the folder view.
bool SelectFolder(const QString &Title, const QString &StartFolder, const QString &StatusText,
                  QString &Folder);

// True for an existing file or directory.
bool PathExists(const QString &Path);
// Drops one trailing '/' (or '\'), if any.
QString ExcludeBackslash(const QString &Text);
// Copies Source over Target, even when Target is read-only; the copy keeps the source's
// permission bits. False on failure (or when FailIfExists and Target exists), with the
// reason left as an errno value in hv::sys::lastError().
bool CopyOneFile(const QString &Source, const QString &Target, bool FailIfExists);
// Adds the full path (the mask's directory + '/' + name) of every entry matching Mask
// ("dir/*.dll"); only files when FilesOnly (the link launcher), every entry otherwise.
// A directory that does not exist adds nothing.
void ListFiles(const QString &Mask, QStringList &List, bool FilesOnly = true);
// Deletes every file ListFiles finds for Mask; failures are ignored.
void DeleteFiles(const QString &Mask);
// Decimal text of Value prefixed with "0" up to Width characters (a negative number
// gets its zeros before the sign: ZeroPad(-7, 4) is "00-7").
QString ZeroPad(int Value, int Width);
// This workstation's name; empty when the system cannot tell.
QString LocalComputerName();

// Delivers a left press and release at 0,0 to Control now.
void ClickControl(QWidget *Control);
// Posts a left press and release: to Control itself, or, for a graphic control (label,
// image, bevel), to its parent one pixel inside the control's top-left corner.
void PostClick(QWidget *Control);
void PostRightClick(QWidget *Control);
// ClickControl, then selects the whole text of Edit.
void ClickAndSelectAll(QLineEdit *Edit);

// The run cursor (cursor slot 100): the start-up code fills it from "RunCursor.ani".
// An animation is not owned here and must outlive its use; SetRunCursor(nullptr)
// forgets it.
void SetRunCursor(const QCursor &Cursor);
void SetRunCursor(hv::sys::CursorAnimation *Animation);
// Puts the run cursor on the whole screen (the default arrow when none was set); it
// stays until RestoreScreenCursor.
void UseRunCursor();
void RestoreScreenCursor();

// Names of the per-program ini files, built from the running program's full file name:
// base = file name with the first occurrence of its extension removed, dir = its
// directory with a trailing '/'.
QString FormIniName(const QString &ProgramFile);
QString FormIniPath(const QString &ProgramFile);
QString GridIniPath(const QString &ProgramFile, int Number);
QString GridTraIniPath(const QString &ProgramFile, int Number);
QString CheckIniPath(const QString &ProgramFile);
QString IndexIniPath(const QString &ProgramFile);
QString ImeIniPath(const QString &ProgramFile, int Number);

// ---------------------------------------------------------------------------------
// Control panels and action buttons (TKwPanel, TKwDBButton; the panel protocol's
// states, commands and messages are in PanelProtocol.h)

class TDataSet;

// The record a dataset stands on, as the action log names it: "EMPLOYEE;EM_NO=0001"
// for an open table with a primary index, "QueryA=1B=2" for an open query, otherwise
// empty.
QString KeyDescription(TDataSet *DataSet);
