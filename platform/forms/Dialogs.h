#pragma once
// Message boxes and the input query, with the system's Chinese button captions and
// modal results (OK 1, Cancel 2, Abort 3, Retry 4, Ignore 5, Yes 6, No 7).
//
// When the environment variable HALVERN_MESSAGE_LOG names a file, every message box
// shown also appends one line to it: the caption, a tab, and the text with line breaks
// written as \n. It is the operator's record of what users were told.

#include "platform/forms/Messages.h"

#include <QFlags>
#include <QString>

#include <exception>

class QWidget;

// Buttons and icons of MessageBox, as the system passes them.
constexpr UINT MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3,
               MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5;
constexpr UINT MB_ICONHAND = 0x10, MB_ICONERROR = 0x10, MB_ICONSTOP = 0x10,
               MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30, MB_ICONWARNING = 0x30,
               MB_ICONASTERISK = 0x40, MB_ICONINFORMATION = 0x40;
constexpr UINT MB_DEFBUTTON1 = 0x0, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200;
constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;

// Shows a message box and returns the button pressed (IDOK ...). An empty caption
// means the application's title. The box is wide enough for its caption, and each line
// of its text stays on one line while it fits on the screen. It stays on top when its
// owner (`parent`, else the active window) does.
int MessageBox(const QString &text, const QString &caption = QString(), UINT flags = MB_OK,
               QWidget *parent = nullptr);

// An information box with one OK button, captioned with the application's title.
void ShowMessage(const QString &text);

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes = 0x1, mbNo = 0x2, mbOK = 0x4, mbCancel = 0x8, mbAbort = 0x10,
                  mbRetry = 0x20, mbIgnore = 0x40 };
Q_DECLARE_FLAGS(TMsgDlgButtons, TMsgDlgBtn)
Q_DECLARE_OPERATORS_FOR_FLAGS(TMsgDlgButtons)

// A message box captioned by its type ("警告", "錯誤", "資訊", "確認"; mtCustom: the
// application's title); returns the modal result of the button pressed.
int MessageDlg(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons);

// Shows an error that reached the user interface uncaught, as the application's default
// handler does: its message in a box captioned with the application's title.
void ShowException(const std::exception &error);

// Asks for one line of text. Returns false and leaves `value` untouched on Cancel.
bool InputQuery(const QString &caption, const QString &prompt, QString &value);

namespace hv::forms {
// Appends a line to the message log when HALVERN_MESSAGE_LOG is set.
void LogMessage(const QString &caption, const QString &text);
// The width a window needs so that its title bar shows `caption` whole: the text in the
// title bar's font, and the title bar's icon and buttons. Message boxes are at least
// this wide (when the screen allows).
int CaptionMinimumWidth(const QString &caption);
} // namespace hv::forms
