// Table passwords on real protected Paradox tables, the translation and re-raising of
// data errors, and FlushToDisk.

#include "library/kwdbctrls/DataServices.h"
#include "library/kwdbctrls/KwStartup.h"
#include "platform/dbengine/Driver.h"
#include "platform/dbengine/EngineError.h"
#include "platform/forms/Exception.h"
#include "platform/system/CodePage.h"

#include "DataFolder.h"

#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include <stdexcept>

namespace {

// Records the mouse presses and releases a widget receives.
class ClickRecorder : public QWidget {
public:
    // Event types in the order they arrive, so a test can check that a press came before its
    // release.
    QList<QEvent::Type> clicks;

protected:
    void mousePressEvent(QMouseEvent *event) override { clicks << event->type(); }
    void mouseReleaseEvent(QMouseEvent *event) override { clicks << event->type(); }
};

// Sets an environment variable for one scope.
class ScopedSetting {
public:
    // A null value unsets the variable, while an empty but non-null value sets it to empty. The
    // "empty settings" row depends on that difference.
    ScopedSetting(const char *name, const QByteArray &value) : m_name(name)
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // The destructor unsets the variable rather than restoring an earlier value; initTestCase
    // unsets both variables first, so the two agree.
    ~ScopedSetting() { qunsetenv(m_name); }

private:
    // Stored as a raw pointer, so the name must outlive the object; the callers pass string
    // literals.
    const char *m_name;
};

} // namespace

class TestDataServices : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void sessionPasswords_data();
    void sessionPasswords();
    void protectedTablesOpenWithoutPrompt_data();
    void protectedTablesOpenWithoutPrompt();
    void paddedPassword();

    void dataErrorText_data();
    void dataErrorText();
    void handleDataErrorRaises_data();
    void handleDataErrorRaises();
    void handleDataErrorClicksControl();

    void flushToDiskTakesInOtherUsersChanges();
    void flushToDiskErrors_data();
    void flushToDiskErrors();

private:
    QTemporaryDir m_logDir;
    std::unique_ptr<dstest::MessageLog> m_messages;
};

void TestDataServices::initTestCase()
{
    // Cleared once so that any row that leaves a setting null sees the built-in passwords.
    qunsetenv("HALVERN_TABLE_PASSWORD_LIST");
    qunsetenv("HALVERN_PADDED_TABLE_PASSWORD");
    m_messages = std::make_unique<dstest::MessageLog>(m_logDir.filePath(QStringLiteral("messages.log")));
}

// ---------------------------------------------------------------------------------
// Table passwords

void TestDataServices::sessionPasswords_data()
{
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<QByteArray>("padded");
    QTest::addColumn<QStringList>("passwords");
    QTest::addColumn<QString>("last");
    // The expected list is laid out as the padded password first, then the entries of the list
    // setting, in order. LastTablePassword reports the final list entry.
    QTest::newRow("built in") << QByteArray() << QByteArray()
                              << QStringList{"PeRuMiTo", "QRT73918024", "PeRuMiTo"} << "PeRuMiTo";
    QTest::newRow("settings replace both")
        << QByteArray("Alpha1,Beta2") << QByteArray("Gamma3")
        << QStringList{"Gamma3", "Alpha1", "Beta2"} << "Beta2";
    QTest::newRow("empty settings keep the built-in values")
        << QByteArray("") << QByteArray("") << QStringList{"PeRuMiTo", "QRT73918024", "PeRuMiTo"}
        << "PeRuMiTo";
    // Empty pieces between commas are dropped, so ",Alpha1,,Beta2," yields two entries. The padded
    // setting is unset here, so the built-in first entry stays.
    QTest::newRow("empty entries skipped") << QByteArray(",Alpha1,,Beta2,") << QByteArray()
                                           << QStringList{"PeRuMiTo", "Alpha1", "Beta2"} << "Beta2";
    // 26 letters are cut to their first 24.
    QTest::newRow("padded password uses 24 bytes of its text")
        << QByteArray() << QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZ")
        << QStringList{"ABCDEFGHIJKLMNOPQRSTUVWX", "QRT73918024", "PeRuMiTo"} << "PeRuMiTo";
    // The setting is UTF-8, but the 24 bytes are counted two per double-byte character. The 'A'
    // plus 11 of them is 23 bytes, and a 12th would make 25, so it is dropped whole.
    QTest::newRow("padded password cut on a character boundary")
        << QByteArray() << QString(QStringLiteral("A") + QStringLiteral("密").repeated(12)).toUtf8()
        << QStringList{QStringLiteral("A") + QStringLiteral("密").repeated(11), "QRT73918024", "PeRuMiTo"}
        << "PeRuMiTo";
}

// The session keeps exactly the three passwords, in order; what it had is gone.
void TestDataServices::sessionPasswords()
{
    QFETCH(QByteArray, list);
    QFETCH(QByteArray, padded);
    QFETCH(QStringList, passwords);
    QFETCH(QString, last);
    ScopedSetting listSetting("HALVERN_TABLE_PASSWORD_LIST", list);
    ScopedSetting paddedSetting("HALVERN_PADDED_TABLE_PASSWORD", padded);
    // The earlier password is added just before the call, so the comparison shows that
    // SetSessionPasswords replaces the list instead of appending to it.
    TSession *session = Sessions().OpenSession(QStringLiteral("PasswordSession"));
    session->RemoveAllPasswords();
    session->AddPassword(QStringLiteral("earlier"));
    SetSessionPasswords(session);
    QCOMPARE(session->Passwords(), passwords);
    QCOMPARE(LastTablePassword(), last);
}

void TestDataServices::protectedTablesOpenWithoutPrompt_data()
{
    QTest::addColumn<QString>("master");
    QTest::addColumn<bool>("opens");
    // The master password set on the table, compared against the passwords SetSessionPasswords
    // installs; only the third row matches none of them.
    QTest::newRow("first list entry") << "QRT73918024" << true;
    QTest::newRow("last list entry") << "PeRuMiTo" << true;
    QTest::newRow("another password") << "Unknown9" << false;
}

void TestDataServices::protectedTablesOpenWithoutPrompt()
{
    QFETCH(QString, master);
    QFETCH(bool, opens);
    const QString sessionName = QStringLiteral("ProtectedSession");
    TSession *session = Sessions().OpenSession(sessionName);
    int prompts = 0;
    // Counts prompts and answers each one by cancelling, so an open that needs a password fails
    // instead of waiting.
    session->OnPassword = [&prompts](QObject *, bool &Continue) {
        ++prompts;
        Continue = false;
    };
    QTemporaryDir dir;
    TDatabase database;
    database.SetSessionName(sessionName);
    database.SetDatabaseName(QStringLiteral("SECRETDB"));
    database.SetDriverName(QStringLiteral("STANDARD"));
    // The table files live in a temporary directory that is removed when the test ends.
    database.SetParams({QStringLiteral("PATH=%1").arg(dir.path())});
    database.Open();
    {
        TTable create;
        create.SetSessionName(sessionName);
        create.SetDatabaseName(QStringLiteral("SECRETDB"));
        create.SetTableName(QStringLiteral("SALARY"));
        create.FieldDefs().Add(QStringLiteral("EM_NO"), ftString, 16);
        create.FieldDefs().Add(QStringLiteral("PAY"), ftCurrency);
        create.CreateTable();
        create.Open();
        create.AppendRecord({QStringLiteral("A001"), 52000.0});
        create.Close();
    }
    // Protection is set only after the row is written, so creating and filling the table needs no
    // password.
    database.Connection().setTablePasswords(QStringLiteral("SALARY"), master, {});

    TTable table;
    table.SetSessionName(sessionName);
    table.SetDatabaseName(QStringLiteral("SECRETDB"));
    table.SetTableName(QStringLiteral("SALARY"));
    session->RemoveAllPasswords();
    // With no passwords in the session, the open prompts once and then fails on the cancelled
    // prompt.
    QVERIFY_THROWS_EXCEPTION(EDBEngineError, table.Open()); // protected indeed
    QCOMPARE(prompts, 1);

    // prompts is reset after this, so the branches below count only prompts raised after the
    // passwords were set.
    SetSessionPasswords(session);
    prompts = 0;
    if (opens) {
        table.Open();
        QCOMPARE(prompts, 0);
        QCOMPARE(table.FieldByName(QStringLiteral("PAY"))->AsFloat(), 52000.0);
    } else {
        try {
            table.Open();
            QFAIL("a table of another password opened");
        } catch (const EDBEngineError &e) {
            // For a wrong password the engine's own error is raised, and the handler still runs
            // once.
            QCOMPARE(e.ErrorCode(), int(hv::db::errInvalidPassword));
            // The engine's message never carries a password.
            for (const QString &password : session->Passwords())
                QVERIFY(!e.Message().contains(password));
        }
        QCOMPARE(prompts, 1);
    }
    table.Close();
    session->OnPassword = nullptr;
    database.Close();
}

void TestDataServices::paddedPassword()
{
    // The padded password is 48 bytes. The first is a lead byte of code page 950, bytes 8 to 15
    // hold the eight-character built-in password, and bytes 16 to 47 are all spaces.
    const QByteArray padded = PaddedTablePassword();
    QCOMPARE(padded.size(), 48);
    QVERIFY(hv::cp950::isLeadByte(static_cast<unsigned char>(padded[0])));
    QCOMPARE(padded.mid(8, 8), QByteArray("PeRuMiTo"));
    QCOMPARE(padded.mid(16), QByteArray(32, ' '));
}

// ---------------------------------------------------------------------------------
// Data errors

void TestDataServices::dataErrorText_data()
{
    QTest::addColumn<int>("code");
    // callerCodes and callerMessages are paired by position, so a message belongs to the code at
    // the same index.
    QTest::addColumn<QList<int>>("callerCodes");
    QTest::addColumn<QStringList>("callerMessages");
    QTest::addColumn<bool>("known");
    QTest::addColumn<QString>("text");
    QTest::newRow("built-in") << 8708 << QList<int>{} << QStringList{} << true
                              << "此筆記錄已被其他使用者刪除";
    // A caller code with no message at its index keeps the built-in text.
    QTest::newRow("caller code without message keeps the built-in text")
        << 10241 << QList<int>{10241} << QStringList{} << true << "此筆記錄已被其他使用者鎖住";
    QTest::newRow("caller message overrides") << 9729 << QList<int>{9729} << QStringList{"重複"}
                                              << true << "重複";
    // The code appears at indexes 0 and 2. The later one wins, so its message at index 2 is used.
    QTest::newRow("last caller entry wins") << 9729 << QList<int>{9729, 1, 9729}
                                            << QStringList{"甲", "乙", "丙"} << true << "丙";
    QTest::newRow("caller message at the matching position")
        << 2 << QList<int>{1, 2} << QStringList{"甲", "乙"} << true << "乙";
    QTest::newRow("unknown code keeps the text") << 9999 << QList<int>{} << QStringList{}
                                                 << false << "原來的訊息";
    QTest::newRow("caller code of an unknown code") << 9999 << QList<int>{9999}
                                                    << QStringList{"自訂"} << true << "自訂";
    // The caller code sits at index 1 but only one message exists, so the original text stays. The
    // result is still true because the caller listed the code.
    QTest::newRow("caller code beyond the messages keeps the text")
        << 9999 << QList<int>{1, 9999} << QStringList{"甲"} << true << "原來的訊息";
    QTest::newRow("small codes") << 1 << QList<int>{} << QStringList{} << true
                                 << "找不到可使用的編碼";
}

void TestDataServices::dataErrorText()
{
    QFETCH(int, code);
    QFETCH(QList<int>, callerCodes);
    QFETCH(QStringList, callerMessages);
    QFETCH(bool, known);
    QFETCH(QString, text);
    // Starting with a known text lets the rows show when DataErrorText leaves the result
    // unchanged.
    QString result = QStringLiteral("原來的訊息");
    // The return value tells whether the code was known, either to the built-in table or to the
    // caller's codes.
    QCOMPARE(DataErrorText(code, result, std::span<const int>(callerCodes.constData(), callerCodes.size()),
                           std::span<const QString>(callerMessages.constData(), callerMessages.size())),
             known);
    QCOMPARE(result, text);
}

namespace {

// Selects which kind of exception the test hands to HandleDataError.
enum class ErrorKind { Engine, Data, Standard };

}

void TestDataServices::handleDataErrorRaises_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("code");
    QTest::addColumn<QList<int>>("callerCodes");
    QTest::addColumn<QStringList>("callerMessages");
    QTest::addColumn<bool>("engineError"); // raised again as an engine error
    QTest::addColumn<QString>("message");
    const int engine = int(ErrorKind::Engine);
    // An unknown code is raised again as an engine error. Its message becomes the engine's
    // standard text for that code, not the text it was built with.
    QTest::newRow("unknown engine code stays an engine error")
        << engine << 9999 << QList<int>{} << QStringList{} << true
        << EDBEngineError::EngineMessage(9999);
    QTest::newRow("known engine code translated")
        << engine << 10241 << QList<int>{} << QStringList{} << false << "此筆記錄已被其他使用者鎖住";
    QTest::newRow("caller override") << engine << 9729 << QList<int>{9729} << QStringList{"資料重複"}
                                     << false << "資料重複";
    QTest::newRow("caller code without message")
        << engine << 9729 << QList<int>{9729} << QStringList{} << false << "鍵值重複";
    // A caller code without a message turns even an unknown engine code into a general exception
    // carrying the error's own text.
    QTest::newRow("caller code of an unknown engine code, without message")
        << engine << 9999 << QList<int>{9999} << QStringList{} << false << "引擎說明";
    // A data error becomes a general exception with its message unchanged; it is never raised as a
    // data error again.
    QTest::newRow("data error") << int(ErrorKind::Data) << 0 << QList<int>{} << QStringList{}
                                << false << "Field 'X' not found";
    // Caller codes and messages are ignored for an exception that is neither kind of data error.
    QTest::newRow("any other error") << int(ErrorKind::Standard) << 0 << QList<int>{9729}
                                     << QStringList{"不用"} << false << "something broke";
}

void TestDataServices::handleDataErrorRaises()
{
    QFETCH(int, kind);
    QFETCH(int, code);
    QFETCH(QList<int>, callerCodes);
    QFETCH(QStringList, callerMessages);
    QFETCH(bool, engineError);
    QFETCH(QString, message);
    const EDBEngineError engine(code, QStringLiteral("引擎說明"));
    const EDatabaseError data(QStringLiteral("Field 'X' not found"));
    const std::runtime_error standard("something broke");
    // Passing the error through a std::exception reference checks that HandleDataError picks its
    // behaviour by the object's dynamic type.
    const std::exception &error = kind == int(ErrorKind::Engine) ? static_cast<const std::exception &>(engine)
                                  : kind == int(ErrorKind::Data) ? static_cast<const std::exception &>(data)
                                                                 : static_cast<const std::exception &>(standard);
    // Every accepted outcome returns from its handler. Falling out of the try means nothing was
    // raised, and a data error fails outright.
    try {
        HandleDataError(nullptr, error, std::span<const int>(callerCodes.constData(), callerCodes.size()),
                        std::span<const QString>(callerMessages.constData(), callerMessages.size()));
    } catch (const EDBEngineError &e) {
        QVERIFY2(engineError, "raised as an engine error");
        QCOMPARE(e.ErrorCode(), code);
        QCOMPARE(e.Message(), message);
        return;
    } catch (const EDatabaseError &e) {
        QFAIL(qPrintable(QStringLiteral("raised as a data error: ") + e.Message()));
    } catch (const Exception &e) {
        QVERIFY2(!engineError, "raised as a general exception");
        QCOMPARE(e.Message(), message);
        return;
    }
    QFAIL("nothing raised");
}

void TestDataServices::handleDataErrorClicksControl()
{
    ClickRecorder control;
    try {
        // The control receives a press and then a release before the translated exception is
        // raised.
        HandleDataError(&control, EDBEngineError(9729), {}, {});
    } catch (const Exception &e) {
        QCOMPARE(e.Message(), QStringLiteral("鍵值重複"));
    }
    QCOMPARE(control.clicks, QList<QEvent::Type>({QEvent::MouseButtonPress, QEvent::MouseButtonRelease}));
    // Without a data context the log is skipped silently.
    QVERIFY(m_messages->texts().isEmpty());
}

// ---------------------------------------------------------------------------------
// FlushToDisk

void TestDataServices::flushToDiskTakesInOtherUsersChanges()
{
    dstest::DataFolder folder(QStringLiteral("FLUSHDB"));
    folder.createTable(QStringLiteral("EMP"),
                       {TFieldDef(QStringLiteral("EM_NO"), ftString, 16, true),
                        TFieldDef(QStringLiteral("N"), ftInteger)},
                       QStringLiteral("EM_NO"), {{QStringLiteral("A001"), 1}});
    // Two tables open on one file. A change posted through one is not seen by the other until
    // FlushToDisk.
    auto mine = folder.open(QStringLiteral("EMP"));
    auto theirs = folder.open(QStringLiteral("EMP"));
    theirs->Edit();
    theirs->FieldByName(QStringLiteral("N"))->SetAsInteger(7);
    theirs->Post();
    QCOMPARE(mine->FieldByName(QStringLiteral("N"))->AsInteger(), 1);

    TTable closed;
    // The list may hold a null pointer and a table that was never opened; both are passed without
    // raising.
    FlushToDisk({mine.get(), nullptr, &closed});
    QCOMPARE(mine->FieldByName(QStringLiteral("N"))->AsInteger(), 7);
}

void TestDataServices::flushToDiskErrors_data()
{
    QTest::addColumn<bool>("linkLauncher");
    QTest::newRow("setup launcher's copy swallows them") << false;
    QTest::newRow("link launcher's copy raises them") << true;
}

void TestDataServices::flushToDiskErrors()
{
    QFETCH(bool, linkLauncher);
    dstest::DataFolder folder(QStringLiteral("BROKENDB"));
    folder.createTable(QStringLiteral("EMP"),
                       {TFieldDef(QStringLiteral("EM_NO"), ftString, 16, true),
                        TFieldDef(QStringLiteral("N"), ftInteger)},
                       QStringLiteral("EM_NO"), {{QStringLiteral("A001"), 1}});
    // Opened before the damage, so the flush must take in the other program's change and read the
    // cut file.
    auto table = folder.open(QStringLiteral("EMP"));
    auto second = folder.open(QStringLiteral("EMP"));
    {
        // Another program changes the table and then cuts it short under the open
        // tables: taking in the change finds the damage.
        auto other = folder.open(QStringLiteral("EMP"));
        other->Edit();
        other->FieldByName(QStringLiteral("N"))->SetAsInteger(2);
        other->Post();
        // The file is cut to 100 bytes under the open tables.
        QVERIFY(QFile::resize(folder.path() + QStringLiteral("/EMP.DB"), 100));
    }
    // Only the program kind picks which copy of FlushToDisk runs. It is restored before the check,
    // so a failure cannot leave LinkLauncher set for later tests.
    hv::kwdbctrls::SetLibraryProgram(linkLauncher ? hv::kwdbctrls::TProgramKind::LinkLauncher
                                                  : hv::kwdbctrls::TProgramKind::SetupLauncher);
    bool raised = false;
    try {
        FlushToDisk({table.get(), second.get()});
    } catch (const EDatabaseError &) {
        raised = true;
    }
    hv::kwdbctrls::SetLibraryProgram(hv::kwdbctrls::TProgramKind::SetupLauncher);
    QCOMPARE(raised, linkLauncher);
}

QTEST_MAIN(TestDataServices)
#include "tst_dataservices.moc"
