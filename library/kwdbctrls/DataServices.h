#pragma once
// The library's data services, which every data form relies on and which have no
// component of their own: the Paradox table passwords a session needs, the two dataset
// routines around every write (LockForEdit before, FlushToDisk after the post), the
// action log, the translation of engine errors into the messages users read, and the
// program permission check.
//
// The write sequence callers build from them:
//     if (!LockForEdit({table}, {u'E'}, 100)) ...;   // waits while others hold the record
//     set the fields; table->Post(); FlushToDisk({table});
//     on an exception: table->Cancel(); HandleDataError(nullptr, e, {}, {});
//
// They read state the host program sets after its login (CurrentUserID, COMP,
// DataContext, ProgramTable, RightsTable) and never set it. The two launchers leave it
// unset: nothing is logged there, and every program function is allowed.

#include "library/kwdbctrls/KwTable.h"
#include "platform/dbengine/DbTypes.h"
#include "platform/dbengine/TDatabase.h"
#include "platform/dbengine/TSession.h"
#include "platform/dbengine/TTable.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringView>

#include <array>
#include <exception>
#include <functional>
#include <initializer_list>
#include <span>

class QRecursiveMutex;
class QWidget;
class TDataSet;

// ---------------------------------------------------------------------------------
// Table passwords
//
// The passwords are the shared secret of the installed data folders. The settings
// HALVERN_TABLE_PASSWORD_LIST and HALVERN_PADDED_TABLE_PASSWORD replace the built-in
// values (see README); nothing here ever logs or shows them.

// The comma text of the passwords every table of a data folder may carry.
QString TablePasswordList();
// 48 bytes of code page 950: an 8-byte prefix, the password added first, blanks. Only
// bytes 9 to 32 are used.
QByteArray PaddedTablePassword();
// The last entry of TablePasswordList (the master password the table rescue writes).
QString LastTablePassword();
// Replaces the session's passwords: the one of PaddedTablePassword, then every entry of
// TablePasswordList in order, so that protected tables open without a prompt.
void SetSessionPasswords(TSession *DBSession);

// ---------------------------------------------------------------------------------
// State the host program sets

// The logged-in user; empty while nobody has logged in.
extern QString CurrentUserID;

// Company and session record of the host program: 45 texts. The library reads the
// employee number for the action log and the company fields for report titles.
struct TCOMP {
    QString EmployeeNo;
    QString CompanyName;
    QString CompanyTel;
    QString CompanyFax;
    QString CompanyAddress;
    // The host's own fields, which the library never reads.
    std::array<QString, 40> Fields;
};
extern TCOMP COMP;

// The host's data context, in the order of its members.
struct TDataContext {
    // Its net file folder locates the table and index description files.
    QPointer<TSession> MainSession;
    // Only tested to be set: without it nothing is logged.
    QPointer<TDatabase> SystemDatabase;
    QString SystemDatabaseName;
    // Its folder receives the logs of failed table opens.
    QString ErrorLogBase;
    // Session and database names of the tables the library creates (the action log).
    QString ContextSessionName;
    QPointer<TDatabase> MainDatabase;
    QString ContextDatabaseName;
};
extern TDataContext *DataContext;

// The permission tables: Ct103 (program catalogue: PRG_NO, SE_IND, PRG_NAME, PRG_DESC,
// SHOWORDER) and Ct104 (user rights: USR_ID, PRG_NO, PRG1..PRG4, SEC, SYS_NO, USES;
// key USR_ID;PRG_NO).
extern QPointer<TKwTable> ProgramTable;
extern QPointer<TKwTable> RightsTable;

// ---------------------------------------------------------------------------------
// Dataset routines

// Puts each dataset into the mode of its command ('A' append, 'E' edit, 'I' insert, in
// either case). While another user holds a record lock (engine error 10241) it cancels
// the modes already entered, waits 200 ms and tries again from the first dataset, up
// to Attempts times; 100 attempts wait about 20 seconds. False without a message when
// the lock stays; false with a message box when the arrays differ in length or a
// command is unknown, before any dataset is touched. Any other error reaches the
// caller with the datasets in the modes they reached.
bool LockForEdit(std::span<TDataSet *const> DataSets, std::span<const QChar> Commands,
                 int Attempts);
inline bool LockForEdit(std::initializer_list<TDataSet *> DataSets,
                        std::initializer_list<QChar> Commands, int Attempts)
{
    return LockForEdit(std::span<TDataSet *const>(DataSets.begin(), DataSets.size()),
                       std::span<const QChar>(Commands.begin(), Commands.size()), Attempts);
}

// After a post: writes the buffers of every open dataset of a file-table database to
// disk and takes in other users' changes. Null and closed datasets are skipped. Errors
// are swallowed, except in the link launcher's copy of the library, where they reach
// the caller.
void FlushToDisk(std::span<TDataSet *const> DataSets);
inline void FlushToDisk(std::initializer_list<TDataSet *> DataSets)
{
    FlushToDisk(std::span<TDataSet *const>(DataSets.begin(), DataSets.size()));
}

// ---------------------------------------------------------------------------------
// Action log

// The table the data-error path logs into.
extern QString ActionLogTableName;

// One field of an action-log row: name, type, size (characters of a string field,
// bytes of code page 950) and the label grids show.
struct TActionLogField {
    QStringView FieldName;
    TFieldType DataType;
    int Size;
    QStringView DisplayLabel;
};
inline constexpr std::array<TActionLogField, 6> ActionLogFields{{
    {u"ACT_DATE", ftDate, 0, u"日期"},
    {u"ACT_TIME", ftTime, 0, u"時間"},
    {u"MNAME", ftString, 30, u"電腦名稱"},
    {u"UID", ftString, 16, u"使用者"},
    {u"EM_NO", ftString, 16, u"員工代號"},
    {u"ACTIONS", ftString, 240, u"事件"},
}};

// The longest start of Text whose code page 950 form fits into the ACTIONS field
// (240 bytes), never splitting a character.
QString ActionLogText(const QString &Text);
// Creates an empty action-log table of that name in Database. In a Paradox folder the
// table is protected with LastTablePassword and carries the structure stamp of the
// folder of Database's session's net file folder, as the table rescue would make it:
// sessions that open it need the table passwords (SetSessionPasswords).
void CreateActionLogTable(TDatabase *Database, const QString &TableName);
// Gives the action-log fields of an open dataset their display labels.
void SetActionLogLabels(TDataSet *DataSet);

// Serialises WriteActionLog across threads; created on first use.
QRecursiveMutex &LogCriticalSection();

// Appends one row (date, time, NetUserName, CurrentUserID, COMP.EmployeeNo, Action) to
// the table TableName of the data context. Nothing happens while the data context is
// unset. A failure shows "ACTIONLOG：" and the error and goes no further: logging never
// stops the caller. The link launcher's copy of the library writes the row through one
// shared INSERT query of the local SQL driver; there TableName must be a plain table
// name, since it becomes part of the SQL text.
void WriteActionLog(const QString &TableName, const QString &Action);

// The user's login name as the engine reports it, at most 14 characters.
QString NetUserName();

// ---------------------------------------------------------------------------------
// Data errors

struct TDataErrorMessage {
    int Code;
    QStringView Message;
};
// The engine error codes users meet most, with the texts they read.
inline constexpr std::array<TDataErrorMessage, 9> DataErrorMessages{{
    {9729, u"鍵值重複"},
    {10259, u"此筆記錄已被其他使用者修改"},
    {1026, u"此筆記錄已被其他使用者刪除"},
    {10241, u"此筆記錄已被其他使用者鎖住"},
    {9478, u"資料庫開啟的檔案個數超出設定"},
    {11270, u"目錄已被其他 NET 檔控制"},
    {8708, u"此筆記錄已被其他使用者刪除"},
    {1, u"找不到可使用的編碼"},
    {2, u"資料庫已被其他應用程式鎖住"},
}};

// True when Code is in DataErrorMessages or in CallerCodes. Text becomes the built-in
// message, then the caller's message at the position of a matching caller code (a
// caller code without a message at its position keeps the text found so far).
bool DataErrorText(int Code, QString &Text, std::span<const int> CallerCodes,
                   std::span<const QString> CallerMessages);
inline bool DataErrorText(int Code, QString &Text, std::initializer_list<int> CallerCodes,
                          std::initializer_list<QString> CallerMessages)
{
    return DataErrorText(Code, Text, std::span<const int>(CallerCodes.begin(), CallerCodes.size()),
                         std::span<const QString>(CallerMessages.begin(), CallerMessages.size()));
}

// The end of every failed library write. Clicks Control (when given) so that it takes
// the focus, logs the error into ActionLogTableName, and raises it again as users
// should read it: an engine error with a known code as Exception with the translated
// text, an engine error with an unknown code as a new engine error of that code (the
// engine's own text), anything else as Exception with its message.
[[noreturn]] void HandleDataError(QWidget *Control, const std::exception &E,
                                  std::span<const int> CallerCodes,
                                  std::span<const QString> CallerMessages);
[[noreturn]] inline void HandleDataError(QWidget *Control, const std::exception &E,
                                         std::initializer_list<int> CallerCodes,
                                         std::initializer_list<QString> CallerMessages)
{
    HandleDataError(Control, E, std::span<const int>(CallerCodes.begin(), CallerCodes.size()),
                    std::span<const QString>(CallerMessages.begin(), CallerMessages.size()));
}

// ---------------------------------------------------------------------------------
// Program permissions

// Whether the current user may run the program function catalogued in Ct103 under
// SE_IND = ProgramIndex. Everybody may while nobody has logged in, and every function
// that Ct103 does not list is free. Otherwise the user needs a Ct104 row with USES set,
// and, when its SEC holds a function password, must type it. A refusal shows
// "無使用權限".
bool CheckProgramRight(int ProgramIndex);

// Asks for a function password (at most 4 characters) in the dialog "密碼輸入". True
// when the user confirmed exactly Password. The dialog (TPAWConfirm) belongs to the
// dialog units, which are made of this library's controls and so sit above it: they
// install the prompt with InstallLibraryDialogs() (library/dialogs/LibraryDialogs.h),
// which every program calls at start-up. Without a prompt installed nobody can confirm,
// and the result is false.
bool ConfirmProgramPassword(const QString &Password);
using TProgramPasswordPrompt = std::function<bool(const QString &Password)>;
void SetProgramPasswordPrompt(TProgramPasswordPrompt prompt);
