// WriteActionLog into a real Paradox ACTIONLOG table, in both ways the library writes
// it: through a table component (the library) and through the shared INSERT query of
// the local SQL driver (the link launcher's copy).

#include "library/kwdbctrls/DataServices.h"
#include "library/kwdbctrls/KwStartup.h"
#include "platform/dbengine/EngineError.h"
#include "platform/forms/Exception.h"

#include "DataFolder.h"
#include "ModalAnswerer.h"

#include <QDateTime>
#include <QSet>
#include <QTest>
#include <QThread>

#include <pwd.h>
#include <unistd.h>

using hv::kwdbctrls::TProgramKind;

// Each test function runs once for each global data row from initTestCase_data. That means each
// check covers both the table-component path and the INSERT-query path, chosen in init through
// SetLibraryProgram.
class TestActionLog : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data();
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void appendsOneRow();
    void actionTextCut_data();
    void actionTextCut();
    void nothingWithoutDataContext_data();
    void nothingWithoutDataContext();
    void tableThatCannotBeOpened();
    void tableNameNeverBecomesSql();
    void twoThreadsLeaveEveryRow();
    void dataErrorsAreLogged_data();
    void dataErrorsAreLogged();
    void tableStructureAndLabels();

private:
    // Returns the ACTIONS text of every ACTIONLOG row, in the order the folder returns them. Tests
    // compare against it to see exactly which rows a write left.
    QStringList actions();

    // Declared before m_messages, so the directory is created before the message log and is
    // removed only after it.
    QTemporaryDir m_logDir;
    // Collects the texts of the messages the library shows. A silent write must leave it empty,
    // and a reported failure must leave exactly one text.
    std::unique_ptr<dstest::MessageLog> m_messages;
    // Recreated in init and released in cleanup, so every test function starts with a freshly
    // created, empty ACTIONLOG table.
    std::unique_ptr<dstest::DataFolder> m_folder;
    // The global DataContext points at this member. cleanup clears that pointer before the folder
    // is released, so no global refers to a closed database.
    TDataContext m_context;
};

void TestActionLog::initTestCase_data()
{
    QTest::addColumn<int>("program");
    // The program kind is carried as an int. init casts it back, and so do the tests that branch
    // on the program.
    QTest::newRow("table") << int(TProgramKind::SetupLauncher);
    QTest::newRow("query") << int(TProgramKind::LinkLauncher);
}

void TestActionLog::initTestCase()
{
    m_messages = std::make_unique<dstest::MessageLog>(m_logDir.filePath(QStringLiteral("messages.log")));
}

void TestActionLog::init()
{
    // SetLibraryProgram is process-wide state, so it is set again for every test function from the
    // current global row.
    QFETCH_GLOBAL(int, program);
    hv::kwdbctrls::SetLibraryProgram(TProgramKind(program));
    // Cleared per test, so messages shown by an earlier test function never count against this
    // one.
    m_messages->clear();
    // The folder's database and name fill both the system and the main slots of the context below.
    m_folder = std::make_unique<dstest::DataFolder>(QStringLiteral("LOGDB"));
    // The log table is protected as installed folders have it.
    SetSessionPasswords(&Session());
    // Only ACTIONLOG is created; the failure tests rely on NOLOG not existing.
    CreateActionLogTable(&m_folder->database(), QStringLiteral("ACTIONLOG"));
    // Reset from scratch so a database pointer cleared by nothingWithoutDataContext does not carry
    // into the next test.
    m_context = TDataContext();
    m_context.MainSession = &Session();
    m_context.SystemDatabase = &m_folder->database();
    m_context.SystemDatabaseName = m_folder->name();
    m_context.MainDatabase = &m_folder->database();
    m_context.ContextDatabaseName = m_folder->name();
    DataContext = &m_context;
    // These two values come back as columns 3 and 4 (UID and EM_NO), which appendsOneRow checks.
    CurrentUserID = QStringLiteral("U0001");
    COMP = TCOMP();
    COMP.EmployeeNo = QStringLiteral("E0042");
}

void TestActionLog::cleanup()
{
    // Cleared before m_folder.reset() so DataContext never points at a context whose database is
    // gone.
    DataContext = nullptr;
    CurrentUserID.clear();
    m_folder.reset();
}

void TestActionLog::cleanupTestCase()
{
    // Puts the library back to the table path, so anything that runs after the last test sees the
    // default.
    hv::kwdbctrls::SetLibraryProgram(TProgramKind::SetupLauncher);
}

QStringList TestActionLog::actions()
{
    QStringList out;
    // Index 5 is the ACTIONS column, matching the field order that tableStructureAndLabels checks.
    for (const QVariantList &row : m_folder->rows(QStringLiteral("ACTIONLOG")))
        out << row.value(5).toString();
    return out;
}

void TestActionLog::appendsOneRow()
{
    // The write is bracketed by two clock readings, and the stored date must fall between them.
    const QDateTime before = QDateTime::currentDateTime();
    WriteActionLog(QStringLiteral("ACTIONLOG"), QStringLiteral("新增員工：王小明"));
    const QDateTime after = QDateTime::currentDateTime();

    const QList<QVariantList> rows = m_folder->rows(QStringLiteral("ACTIONLOG"));
    QCOMPARE(rows.size(), 1);
    const QVariantList &row = rows.first();
    const QDate date = row.at(0).toDate();
    QVERIFY(date >= before.date() && date <= after.date());
    // The time is checked only when both readings fall on the same day, since a write across
    // midnight cannot be bounded by times alone.
    if (before.date() == after.date()) {
        const QTime time = row.at(1).toTime();
        // One millisecond of slack is allowed on either side of the bracket. On failure the stored
        // time is printed with milliseconds.
        QVERIFY2(time >= before.time().addMSecs(-1) && time <= after.time().addMSecs(1),
                 qPrintable(time.toString(Qt::ISODateWithMs)));
    }
    const passwd *user = ::getpwuid(::getuid());
    QVERIFY(user);
    // The computer-name column must hold the login name of the user running the test, cut to 14
    // characters even though the field is 30 long.
    QCOMPARE(row.at(2).toString(), QString::fromLocal8Bit(user->pw_name).left(14));
    QCOMPARE(row.at(3).toString(), QStringLiteral("U0001"));
    QCOMPARE(row.at(4).toString(), QStringLiteral("E0042"));
    QCOMPARE(row.at(5).toString(), QStringLiteral("新增員工：王小明"));
    // A successful write shows no message on either path.
    QVERIFY(m_messages->texts().isEmpty());
}

void TestActionLog::actionTextCut_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("kept"); // what ActionLogText keeps of characters Big5 lacks
    // 300 ASCII characters take one byte each, so 240 are stored and 240 are kept.
    const QString ascii = QStringLiteral("0123456789").repeated(30);
    QTest::newRow("300 characters") << ascii << ascii.left(240) << ascii.left(240);
    QTest::newRow("exactly 240 bytes") << ascii.left(240) << ascii.left(240) << ascii.left(240);
    // Four characters repeated 40 times gives 160 double-byte characters, 320 bytes in all. Only
    // 120 characters, exactly 240 bytes, fit.
    const QString chinese = QStringLiteral("薪資異動").repeated(40);
    QTest::newRow("Big5 text: 120 characters fill 240 bytes")
        << chinese << chinese.left(120) << chinese.left(120);
    // One ASCII byte plus 119 double-byte characters makes 239 bytes. The 120th double-byte
    // character would need bytes 240 and 241, so it is dropped whole and 120 characters remain.
    const QString odd = QStringLiteral("A") + chinese;
    QTest::newRow("a double-byte character is never split")
        << odd << odd.left(120) << odd.left(120);
    QTest::newRow("short text unchanged") << QStringLiteral("刪除") << QStringLiteral("刪除")
                                          << QStringLiteral("刪除");
    // ActionLogText counts each of these characters as one byte and keeps 240 of them. The stored
    // column holds 240 question marks instead, which is why the stored and kept columns differ.
    const QString emoji = QStringLiteral("😀").repeated(250);
    QTest::newRow("characters Big5 lacks take one byte")
        << emoji << QStringLiteral("?").repeated(240) << QStringLiteral("😀").repeated(240);
}

void TestActionLog::actionTextCut()
{
    QFETCH(QString, action);
    QFETCH(QString, stored);
    QFETCH(QString, kept);
    // ActionLogText is checked apart from the table, because the stored value shows replacement
    // characters where the kept text does not.
    QCOMPARE(ActionLogText(action), kept);
    WriteActionLog(QStringLiteral("ACTIONLOG"), action);
    // Each write adds exactly one row, whatever the length of the text.
    QCOMPARE(actions(), QStringList{stored});
    QVERIFY(m_messages->texts().isEmpty());
}

void TestActionLog::nothingWithoutDataContext_data()
{
    QTest::addColumn<QString>("unset");
    QTest::newRow("data context") << "context";
    QTest::newRow("system database") << "system";
    QTest::newRow("main database") << "main";
}

// Nothing is logged and nothing shown; only the query needs no main database.
void TestActionLog::nothingWithoutDataContext()
{
    QFETCH_GLOBAL(int, program);
    QFETCH(QString, unset);
    // Exactly one of the three is cleared. m_context was rebuilt in init, so the other two stay
    // set.
    if (unset == QLatin1String("context"))
        DataContext = nullptr;
    else if (unset == QLatin1String("system"))
        m_context.SystemDatabase = nullptr;
    else
        m_context.MainDatabase = nullptr;
    hvtest::ModalAnswerer answers; // would close a message rather than hang
    answers.click(QStringLiteral("確定"));
    WriteActionLog(QStringLiteral("ACTIONLOG"), QStringLiteral("登入"));
    // Of the six combinations of program and row, only "main" under LinkLauncher writes a row. The
    // other five must leave the table empty.
    const bool written = unset == QLatin1String("main") && program == int(TProgramKind::LinkLauncher);
    QCOMPARE(actions(), written ? QStringList{QStringLiteral("登入")} : QStringList());
    QVERIFY(m_messages->texts().isEmpty());
}

// The failure is shown and goes no further.
void TestActionLog::tableThatCannotBeOpened()
{
    hvtest::ModalAnswerer answers;
    answers.click(QStringLiteral("確定"));
    // NOLOG was never created, so opening it fails and the library reports it.
    WriteActionLog(QStringLiteral("NOLOG"), QStringLiteral("登入"));
    QVERIFY(answers.allAnswered());
    const QStringList shown = m_messages->texts();
    QCOMPARE(shown.size(), 1);
    // The shown text must begin with the prefix and carry more after it, so a bare prefix with no
    // reason attached fails.
    QVERIFY2(shown.first().startsWith(QStringLiteral("ACTIONLOG：")), qPrintable(shown.first()));
    QVERIFY(shown.first().size() > QStringLiteral("ACTIONLOG：").size());
    QVERIFY(actions().isEmpty());

    // From another thread the message waits for the user-interface thread; the writer
    // does not wait for the user.
    m_messages->clear();
    // The writer thread is created but not started; it runs once start is called.
    std::unique_ptr<QThread> writer(QThread::create([] {
        WriteActionLog(QStringLiteral("NOLOG"), QStringLiteral("登出"));
    }));
    writer->start();
    // The writer must finish within ten seconds without the message being answered. Its message
    // stays queued because this thread runs no event loop until QTRY_VERIFY.
    QVERIFY(writer->wait(10000));
    QVERIFY(m_messages->texts().isEmpty());
    // A second answer is queued for the message coming from the thread. QTRY_VERIFY then spins the
    // event loop until it is shown and closed.
    answers.click(QStringLiteral("確定"));
    QTRY_VERIFY(answers.allAnswered());
    // The thread's failure is reported with the same text as the failure shown directly on the
    // user-interface thread.
    QCOMPARE(m_messages->texts(), shown);
}

// The query puts the table name into its SQL text: only a plain name gets there.
void TestActionLog::tableNameNeverBecomesSql()
{
    QFETCH_GLOBAL(int, program);
    if (program != int(TProgramKind::LinkLauncher))
        QSKIP("the table component takes the name as a table name, never as SQL");
    // This valid first row is the reference. A hostile name that reached the SQL would add,
    // duplicate or change rows, and the final comparison would catch it.
    WriteActionLog(QStringLiteral("ACTIONLOG"), QStringLiteral("第一筆"));
    // The names are an injected SELECT with a comment marker, an appended WHERE clause, a relative
    // path and a quoted identifier. None of them is a plain table name.
    const QStringList hostile{QStringLiteral("ACTIONLOG(ACT_DATE) SELECT ACT_DATE FROM ACTIONLOG; --"),
                              QStringLiteral("ACTIONLOG WHERE 1=0"), QStringLiteral("../ACTIONLOG"),
                              QStringLiteral("\"ACTIONLOG\"")};
    for (const QString &name : hostile) {
        m_messages->clear();
        hvtest::ModalAnswerer answers;
        answers.click(QStringLiteral("確定"));
        WriteActionLog(name, QStringLiteral("第二筆"));
        QVERIFY(answers.allAnswered());
        const QStringList shown = m_messages->texts();
        QCOMPARE(shown.size(), 1);
        // Each name is refused before any SQL runs. It is reported once, quoted after the fixed
        // text exactly as given.
        QCOMPARE(shown.first(), QStringLiteral("ACTIONLOG：資料表名稱不合法：") + name);
    }
    QCOMPARE(actions(), QStringList{QStringLiteral("第一筆")});
}

void TestActionLog::twoThreadsLeaveEveryRow()
{
    // The lambda returns an unstarted thread that writes 100 rows with its own prefix, so the two
    // threads' texts never collide.
    auto writer = [](const QString &name) {
        return QThread::create([name] {
            for (int i = 0; i < 100; ++i)
                WriteActionLog(QStringLiteral("ACTIONLOG"), name + QString::number(i));
        });
    };
    std::unique_ptr<QThread> first(writer(QStringLiteral("甲")));
    std::unique_ptr<QThread> second(writer(QStringLiteral("乙")));
    first->start();
    second->start();
    QVERIFY(first->wait(60000));
    QVERIFY(second->wait(60000));
    QCoreApplication::processEvents(); // a failure would have queued its message here

    const QStringList written = actions();
    // The list holds 200 entries and its set equals the 200 distinct expected texts. So no row was
    // lost or duplicated; only the order between threads is left unchecked.
    QCOMPARE(written.size(), 200);
    QSet<QString> expected;
    for (int i = 0; i < 100; ++i)
        expected << QStringLiteral("甲") + QString::number(i) << QStringLiteral("乙") + QString::number(i);
    QCOMPARE(QSet<QString>(written.begin(), written.end()), expected);
    QVERIFY(m_messages->texts().isEmpty());
}

void TestActionLog::dataErrorsAreLogged_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("logged");
    // A code with a built-in text logs that text. A code without one logs the message the error
    // carries.
    QTest::newRow("translated") << 10241 << "此筆記錄已被其他使用者鎖住";
    QTest::newRow("unknown code: the error's own message") << 9999 << "引擎說明";
}

void TestActionLog::dataErrorsAreLogged()
{
    QFETCH(int, code);
    QFETCH(QString, logged);
    // HandleDataError always raises, and before raising it appends the translated text to the
    // action log.
    QVERIFY_THROWS_EXCEPTION(std::exception,
                             HandleDataError(nullptr, EDBEngineError(code, QStringLiteral("引擎說明")), {}, {}));
    QCOMPARE(actions(), QStringList{logged});

    // A log that cannot be written does not change what is raised.
    ActionLogTableName = QStringLiteral("NOLOG");
    hvtest::ModalAnswerer answers;
    answers.click(QStringLiteral("確定"));
    QVERIFY_THROWS_EXCEPTION(std::exception,
                             HandleDataError(nullptr, EDBEngineError(code, QStringLiteral("引擎說明")), {}, {}));
    // Restored before the checks that follow, so a failing check cannot leave later tests writing
    // to NOLOG.
    ActionLogTableName = QStringLiteral("ACTIONLOG");
    QVERIFY(answers.allAnswered());
    // Still only the first row: the failed log write added nothing, and the exception was raised
    // just the same.
    QCOMPARE(actions().size(), 1);
}

void TestActionLog::tableStructureAndLabels()
{
    auto table = m_folder->open(QStringLiteral("ACTIONLOG"));
    // SetActionLogLabels sets only the display labels; names, types and sizes come from
    // CreateActionLogTable in init.
    SetActionLogLabels(table.get());
    // A size of 0 marks the date and time columns, whose size is not compared.
    const QList<std::tuple<QString, TFieldType, int, QString>> expected{
        {QStringLiteral("ACT_DATE"), ftDate, 0, QStringLiteral("日期")},
        {QStringLiteral("ACT_TIME"), ftTime, 0, QStringLiteral("時間")},
        {QStringLiteral("MNAME"), ftString, 30, QStringLiteral("電腦名稱")},
        {QStringLiteral("UID"), ftString, 16, QStringLiteral("使用者")},
        {QStringLiteral("EM_NO"), ftString, 16, QStringLiteral("員工代號")},
        {QStringLiteral("ACTIONS"), ftString, 240, QStringLiteral("事件")}};
    QCOMPARE(table->FieldCount(), int(expected.size()));
    for (int i = 0; i < table->FieldCount(); ++i) {
        const auto &[name, type, size, label] = expected.at(i);
        TField *field = table->Fields(i);
        QCOMPARE(field->FieldName(), name);
        QCOMPARE(field->DataType(), type);
        if (size)
            QCOMPARE(field->Size(), size);
        QCOMPARE(field->DisplayLabel(), label);
    }
}

QTEST_MAIN(TestActionLog)
#include "tst_actionlog.moc"
