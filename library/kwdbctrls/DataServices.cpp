/*
 * Shared data services: the global session state, table passwords for a session, record locking
 * with retries across several datasets, buffer flushing, the action log, data-error translation
 * and program permission checks. The action log is written one of two ways, chosen by program
 * kind. The link launcher inserts through a single shared SQL query; every other program appends a
 * row through a temporary TKwTable. Both writers run under the recursive LogCriticalSection and
 * report a failure only after releasing it. HandleDataError chains error-text lookup, logging and
 * rethrowing. CheckProgramRight reads ProgramTable and RightsTable and may call
 * ConfirmProgramPassword, which delegates to a prompt installed by SetProgramPasswordPrompt.
 */
#include "library/kwdbctrls/DataServices.h"

#include "library/kwdbctrls/KwDBCtrls.h"
#include "library/kwdbctrls/KwStartup.h"
#include "library/kwdbctrls/KwTableRoutines.h"
#include "library/kwdbctrls/StructureStamp.h"
#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/TDataSet.h"
#include "platform/dbengine/TField.h"
#include "platform/dbengine/TQuery.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Exception.h"
#include "platform/system/CodePage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMutexLocker>
#include <QRecursiveMutex>
#include <QRegularExpression>
#include <QThread>

using hv::kwdbctrls::LibraryProgram;
using hv::kwdbctrls::TProgramKind;

// Empty means no user, and CheckProgramRight then allows every program.
QString CurrentUserID;
TCOMP COMP;
// While null, both action-log writers return without writing.
TDataContext *DataContext = nullptr;
// These become null if the tables are deleted, and CheckProgramRight then refuses every program.
QPointer<TKwTable> ProgramTable;
QPointer<TKwTable> RightsTable;
// The table HandleDataError logs to.
QString ActionLogTableName = QStringLiteral("ACTIONLOG");

namespace {

QString ExceptionMessage(const std::exception &e)
{
    if (const auto *data = dynamic_cast<const EDatabaseError *>(&e))
        return data->Message();
    if (const auto *general = dynamic_cast<const Exception *>(&e))
        return general->Message();
    return QString::fromUtf8(e.what());
}

} // namespace

// ---------------------------------------------------------------------------------
// Table passwords

namespace {

// Both built-in values are replaced by their settings when these are set and not empty.
QString PasswordSetting(const char *name, const QString &builtIn)
{
    // Reads an environment variable; unset and empty both give builtIn.
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? builtIn : value;
}

// Layout of the padded password: 48 bytes, an 8-byte prefix, then the password. Only 24 bytes from
// the start position are ever read back.
constexpr qsizetype kPaddedPasswordSize = 48;
constexpr qsizetype kPaddedPasswordStart = 8;
constexpr qsizetype kPaddedPasswordLength = 24;

QStringList SplitPasswordList(const QString &commaText)
{
    // Empty entries are dropped, so "a,,b," gives "a" and "b".
    return commaText.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

} // namespace

QString TablePasswordList()
{
    return PasswordSetting("HALVERN_TABLE_PASSWORD_LIST", QStringLiteral("QRT73918024,PeRuMiTo"));
}

QByteArray PaddedTablePassword()
{
    // The prefix is four double-byte characters that no routine ever reads.
    QByteArray text = hv::cp950::encode(QStringLiteral("資料密碼"));
    // The prefix must take exactly 8 bytes in code page 950, or the password would not start where
    // SetSessionPasswords reads it.
    Q_ASSERT(text.size() == kPaddedPasswordStart);
    // The password is limited to 48 − 8 = 40 bytes.
    text += hv::cp950::encodeCut(PasswordSetting("HALVERN_PADDED_TABLE_PASSWORD",
                                                 QStringLiteral("PeRuMiTo")),
                                 kPaddedPasswordSize - kPaddedPasswordStart);
    // Space-padded up to 48 bytes. Nothing is cut, since the text is at most 48 bytes already.
    return text.leftJustified(kPaddedPasswordSize, ' ');
}

QString LastTablePassword()
{
    const QStringList list = SplitPasswordList(TablePasswordList());
    // An empty list gives a null string.
    return list.isEmpty() ? QString() : list.last();
}

void SetSessionPasswords(TSession *DBSession)
{
    if (!DBSession)
        return;
    const QStringList list = SplitPasswordList(TablePasswordList());
    // Cleared first, so repeated calls do not pile up passwords.
    DBSession->RemoveAllPasswords();
    const QByteArray padded = PaddedTablePassword();
    // Bytes 8 to 31 are decoded and the padding is trimmed. A 10-byte password comes back whole
    // from 10 bytes plus 14 spaces; a longer one keeps only its first 24 bytes.
    DBSession->AddPassword(
        hv::cp950::decode(hv::cp950::cut(padded.mid(kPaddedPasswordStart), kPaddedPasswordLength))
            .trimmed());
    for (const QString &password : list)
        DBSession->AddPassword(password);
}

// ---------------------------------------------------------------------------------
// Dataset routines

bool LockForEdit(std::span<TDataSet *const> DataSets, std::span<const QChar> Commands,
                 int Attempts)
{
    // Commands[i] applies to DataSets[i], so both spans must have the same length.
    if (DataSets.size() != Commands.size()) {
        MessageBox(QStringLiteral("參數個數傳遞錯誤！"), QString(), MB_OK | MB_ICONERROR);
        return false;
    }
    for (const QChar command : Commands) {
        const QChar upper = command.toUpper();
        if (upper != u'A' && upper != u'I' && upper != u'E') {
            MessageBox(QStringLiteral("無法識別的指令： ") + upper, QString(), MB_OK | MB_ICONERROR);
            return false;
        }
    }
    for (TDataSet *dataSet : DataSets)
        Q_ASSERT_X(dataSet, "LockForEdit", "every dataset must be given");

    // With Attempts at 0 or below, no dataset is touched and the result is false.
    for (int attempt = 1; attempt <= Attempts; ++attempt) {
        try {
            for (size_t i = 0; i < DataSets.size(); ++i) {
                switch (Commands[i].toUpper().unicode()) {
                case u'A':
                    DataSets[i]->Append();
                    break;
                case u'I':
                    DataSets[i]->Insert();
                    break;
                default:
                    DataSets[i]->Edit();
                    break;
                }
            }
            return true;
        } catch (const EDBEngineError &e) {
            // Only a record-locked error is retried. Any other error propagates at once, without
            // the cancelling below.
            if (e.ErrorCode() != hv::db::errRecordLocked)
                throw;
        }
        // Another user holds a record: give back the records this attempt has taken,
        // so that nobody waits for us while we wait for them.
        for (TDataSet *dataSet : DataSets) {
            if (dataSet->State() == dsEdit || dataSet->State() == dsInsert)
                dataSet->Cancel();
        }
        // No wait follows the last attempt, so an Attempts of 3 waits at most twice 200 ms.
        if (attempt < Attempts)
            QThread::msleep(200);
    }
    return false;
}

void FlushToDisk(std::span<TDataSet *const> DataSets)
{
    // Only the link launcher sees flush errors. Other programs skip a failing dataset and still
    // flush the rest.
    const bool errorsReachCaller = LibraryProgram() == TProgramKind::LinkLauncher;
    for (TDataSet *dataSet : DataSets) {
        try {
            if (!dataSet || !dataSet->Database())
                continue;
            // Buffers are flushed only for active datasets of non-SQL databases. The cursor
            // position is updated for every dataset that has a database.
            if (!dataSet->Database()->IsSQLBased() && dataSet->Active())
                dataSet->FlushBuffers();
            dataSet->UpdateCursorPos();
        } catch (...) {
            if (errorsReachCaller)
                throw;
        }
    }
}

// ---------------------------------------------------------------------------------
// Action log

namespace {

// The limit for ACTIONS, counted in code-page-950 bytes.
constexpr qsizetype kActionTextBytes = 240;

// Only what can stand in SQL text as a table name: letters, digits and underscores,
// not beginning with a digit.
bool IsPlainTableName(const QString &name)
{
    // At most 64 characters in all.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,63}$"));
    return plain.match(name).hasMatch();
}

void ShowActionLogFailure(const QString &message)
{
    const QString text = QStringLiteral("ACTIONLOG：") + message;
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application object, the failure is logged instead of shown.
    if (!app) {
        hv::forms::LogMessage(QString(), text);
        return;
    }
    // Message boxes belong to the user-interface thread; another thread's failure is
    // shown there without waiting for the user.
    if (QThread::currentThread() == app->thread())
        ShowMessage(text);
    else
        QMetaObject::invokeMethod(app, [text] { ShowMessage(text); }, Qt::QueuedConnection);
}

// Date and time as the engine's date-time parameters carry them: the time of day on the
// engine's day zero.
QDateTime TimeOfDay(const QTime &time)
{
    // Only the time part is meaningful; the date goes in its own parameter.
    return QDateTime(QDate(1899, 12, 30), time);
}

void WriteActionLogRow(const QString &tableName, const QString &action)
{
    // This writer needs both databases, while the query writer needs only the system one.
    if (!DataContext || !DataContext->SystemDatabase || !DataContext->MainDatabase)
        return;
    QString failure;
    {
        // Recursive, so a thread that already holds the section can log again without deadlocking.
        QMutexLocker locker(&LogCriticalSection());
        TKwTable table;
        try {
            table.SetSessionName(DataContext->ContextSessionName);
            table.SetDatabaseName(DataContext->ContextDatabaseName);
            table.SetTableName(tableName);
            OpenTables({&table}, DataContext->MainDatabase, QVariant());
            const QDateTime now = QDateTime::currentDateTime();
            table.Append();
            table.FieldByName(QStringLiteral("ACT_DATE"))->SetValue(now.date());
            table.FieldByName(QStringLiteral("ACT_TIME"))->SetValue(now.time());
            table.FieldByName(QStringLiteral("MNAME"))->SetValue(NetUserName());
            table.FieldByName(QStringLiteral("UID"))->SetValue(CurrentUserID);
            table.FieldByName(QStringLiteral("EM_NO"))->SetValue(COMP.EmployeeNo);
            table.FieldByName(QStringLiteral("ACTIONS"))->SetValue(ActionLogText(action));
            table.Post();
            // Keeps the section held 10 ms more, so successive entries are at least that far
            // apart.
            QThread::msleep(10);
        } catch (const std::exception &e) {
            // Kept and shown only after the section is released.
            failure = ExceptionMessage(e);
        }
        // Closed while the section is held: closing lets go of the shared database.
        try {
            table.Close();
        } catch (const std::exception &e) {
            // A close error is reported only when nothing failed before it.
            if (failure.isNull())
                failure = ExceptionMessage(e);
        }
    }
    // Shown outside the section, so a message box never holds up other threads' log writes.
    if (!failure.isNull())
        ShowActionLogFailure(failure);
}

// The link launcher's query, made on first use and kept until the program ends. Only
// touched inside LogCriticalSection.
QPointer<TQuery> &SharedLogQuery()
{
    static QPointer<TQuery> query;
    return query;
}

TQuery &LogQuery()
{
    QPointer<TQuery> &query = SharedLogQuery();
    // Also null once the query has been deleted, in which case a new one is made.
    if (!query) {
        query = new TQuery();
        // Owned by the application, whichever thread logs first.
        if (QCoreApplication *app = QCoreApplication::instance()) {
            // Moved first, since a parent must live in the same thread as its child.
            if (query->thread() != app->thread())
                query->moveToThread(app->thread());
            query->setParent(app);
        }
    }
    return *query;
}

void WriteActionLogByQuery(const QString &tableName, const QString &action)
{
    if (!DataContext || !DataContext->SystemDatabase)
        return;
    QString failure;
    {
        QMutexLocker locker(&LogCriticalSection());
        try {
            // The name goes into the SQL text as is, so any other name fails like a database error
            // and nothing runs.
            if (!IsPlainTableName(tableName))
                throw EDatabaseError(QStringLiteral("資料表名稱不合法：%1").arg(tableName));
            TQuery &query = LogQuery();
            // The query is reused, so it is closed before its session and SQL change.
            query.Close();
            query.SetSessionName(DataContext->ContextSessionName);
            query.SetDatabaseName(DataContext->ContextDatabaseName);
            query.SetSQL({QStringLiteral("INSERT INTO ") + tableName
                          + QStringLiteral("(ACT_DATE, ACT_TIME, MNAME, UID, EM_NO, ACTIONS ) VALUES ")
                          + QStringLiteral("(:pACT_DATE, :pACT_TIME, :pMNAME, :pUID, :pEM_NO, :pACTIONS) ")});
            const QDateTime now = QDateTime::currentDateTime();
            // The date is sent at midnight and the time on day zero, each in its own parameter.
            query.ParamByName(QStringLiteral("pACT_DATE"))->SetAsDateTime(QDateTime(now.date(), QTime()));
            query.ParamByName(QStringLiteral("pACT_TIME"))->SetAsDateTime(TimeOfDay(now.time()));
            query.ParamByName(QStringLiteral("pMNAME"))->SetAsString(NetUserName());
            query.ParamByName(QStringLiteral("pUID"))->SetAsString(CurrentUserID);
            query.ParamByName(QStringLiteral("pEM_NO"))->SetAsString(COMP.EmployeeNo);
            query.ParamByName(QStringLiteral("pACTIONS"))->SetAsString(ActionLogText(action));
            query.ExecSQL();
            QThread::msleep(10);
        } catch (const std::exception &e) {
            failure = ExceptionMessage(e);
        }
    }
    if (!failure.isNull())
        ShowActionLogFailure(failure);
}

} // namespace

// For example, 250 two-byte characters fit as 240 bytes, that is 120 characters, so the first 120
// of Text are returned. Text is first cut to 480 units, because each character takes at least one
// byte, so more can never fit.
QString ActionLogText(const QString &Text)
{
    // Code page 950 gives every character (a surrogate pair is one) one or two bytes;
    // count the characters of the longest fitting start of the encoded text and keep
    // as many of the original ones, so that characters the code page lacks stay
    // themselves for the driver.
    const QByteArray fitting = hv::cp950::encodeCut(Text.left(kActionTextBytes * 2), kActionTextBytes);
    qsizetype characters = 0;
    for (qsizetype i = 0; i < fitting.size(); ++characters)
        i += hv::cp950::isLeadByte(static_cast<unsigned char>(fitting[i])) ? 2 : 1;
    qsizetype units = 0;
    for (qsizetype c = 0; c < characters && units < Text.size(); ++c)
        units += Text[units].isHighSurrogate() && units + 1 < Text.size() ? 2 : 1;
    return Text.left(units);
}

void CreateActionLogTable(TDatabase *Database, const QString &TableName)
{
    Q_ASSERT(Database);
    TKwTable table;
    table.SetSessionName(Database->SessionName());
    table.SetDatabaseName(Database->DatabaseName());
    table.SetTableName(TableName);
    table.SetTableType(ttParadox);
    // The field list comes from ActionLogFields.
    for (const TActionLogField &field : ActionLogFields)
        table.FieldDefs().Add(field.FieldName.toString(), field.DataType, field.Size);
    table.CreateTable();
    // WriteActionLog opens the table through OpenTables, which wants the stamp of the
    // folder the session's net file folder names.
    if (!Database->IsSQLBased()) {
        const TSession *session = Database->Session();
        // Only non-SQL tables get passwords. Without a session, the stamp is made for an empty
        // folder name.
        table.SetTablePasswords(LastTablePassword(),
                                StructureStamp(session ? session->NetFileDir() : QString()));
    }
}

void SetActionLogLabels(TDataSet *DataSet)
{
    if (!DataSet)
        return;
    for (const TActionLogField &field : ActionLogFields) {
        // Fields the dataset lacks are skipped.
        if (TField *f = DataSet->FindField(field.FieldName.toString()))
            f->SetDisplayLabel(field.DisplayLabel.toString());
    }
}

QRecursiveMutex &LogCriticalSection()
{
    // A function-local static, so it exists before the first log write whatever its caller.
    static QRecursiveMutex section;
    return section;
}

void WriteActionLog(const QString &TableName, const QString &Action)
{
    if (LibraryProgram() == TProgramKind::LinkLauncher)
        WriteActionLogByQuery(TableName, Action);
    else
        WriteActionLogRow(TableName, Action);
}

QString NetUserName()
{
    // The name is cut to 14 characters for the MNAME field.
    return Session().NetUserName().left(14);
}

// ---------------------------------------------------------------------------------
// Data errors

bool DataErrorText(int Code, QString &Text, std::span<const int> CallerCodes,
                   std::span<const QString> CallerMessages)
{
    // Neither walk stops at its first hit: a caller's entry overrides the built-in one.
    bool known = false;
    for (const TDataErrorMessage &entry : DataErrorMessages) {
        if (entry.Code == Code) {
            Text = entry.Message.toString();
            known = true;
        }
    }
    for (size_t i = 0; i < CallerCodes.size(); ++i) {
        if (CallerCodes[i] != Code)
            continue;
        known = true;
        // A caller code with no message at its index counts as known but keeps the earlier text.
        // With codes {X, Y} and messages {"m"}, Y keeps the built-in or exception text.
        if (i < CallerMessages.size())
            Text = CallerMessages[i];
    }
    return known;
}

void HandleDataError(QWidget *Control, const std::exception &E, std::span<const int> CallerCodes,
                     std::span<const QString> CallerMessages)
{
    if (Control)
        ClickControl(Control);
    QString text = ExceptionMessage(E);
    const auto *engineError = dynamic_cast<const EDBEngineError *>(&E);
    const int code = engineError ? engineError->ErrorCode() : 0;
    // Only engine errors are looked up; any other exception keeps its own message.
    const bool known = engineError && DataErrorText(code, text, CallerCodes, CallerMessages);
    try {
        WriteActionLog(ActionLogTableName, text);
    } catch (...) {
        // The error being handled matters more than its log entry.
    }
    // Every path throws. An unknown engine code is rethrown by code; anything else is rethrown
    // with the logged text.
    if (engineError && !known)
        throw EDBEngineError(code);
    throw Exception(text);
}

// ---------------------------------------------------------------------------------
// Program permissions

bool CheckProgramRight(int ProgramIndex)
{
    UseRunCursor();
    // With no user set, every program is allowed without a message.
    if (CurrentUserID.isEmpty())
        return true;
    bool allowed = false;
    // Without the permission tables nobody's rights can be read: refused.
    if (ProgramTable && RightsTable) {
        ProgramTable->Open();
        RightsTable->Open();
        // A program missing from ProgramTable is allowed.
        if (!ProgramTable->LocateRepair(QStringLiteral("SE_IND"), ProgramIndex, {}))
            return true;
        const QString programNo = ProgramTable->FieldByName(QStringLiteral("PRG_NO"))->AsString();
        // A user without a rights row for the program keeps allowed false and is refused.
        if (RightsTable->Locate(QStringLiteral("USR_ID;PRG_NO"),
                                QVariantList{CurrentUserID, programNo}, {})) {
            allowed = RightsTable->FieldByName(QStringLiteral("USES"))->AsBoolean();
            const QString password = RightsTable->FieldByName(QStringLiteral("SEC"))->AsString();
            // A non-empty SEC field means the program is protected and must be confirmed through
            // the prompt.
            if (allowed && !password.isEmpty())
                allowed = ConfirmProgramPassword(password);
        }
    }
    if (!allowed)
        MessageBox(QStringLiteral("無使用權限"), QString(), MB_OK | MB_ICONERROR);
    return allowed;
}

namespace {
TProgramPasswordPrompt &programPasswordPrompt()
{
    // Empty until SetProgramPasswordPrompt is called.
    static TProgramPasswordPrompt prompt;
    return prompt;
}
} // namespace

void SetProgramPasswordPrompt(TProgramPasswordPrompt prompt)
{
    programPasswordPrompt() = std::move(prompt);
}

bool ConfirmProgramPassword(const QString &Password)
{
    UseRunCursor();
    const TProgramPasswordPrompt &prompt = programPasswordPrompt();
    // With no prompt installed, the result is false, so a password-protected program is refused.
    return prompt && prompt(Password);
}
