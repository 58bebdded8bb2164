// Opening the library's tables and queries as a multi-user installation meets it, over
// real Paradox tables with a real second program: a table another program holds for a
// while, a folder another net file folder claims (held, or left behind by a program
// that was killed), the clean-up of stale lock files, and OpenTables with its
// structure stamp check and its index field names per position.

#include "library/kwdbctrls/DataServices.h"
#include "library/kwdbctrls/KwDBCtrls.h"
#include "library/kwdbctrls/KwQuery.h"
#include "library/kwdbctrls/KwStartup.h"
#include "library/kwdbctrls/KwTable.h"
#include "library/kwdbctrls/KwTableRoutines.h"
#include "library/kwdbctrls/StructureStamp.h"
#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/TSession.h"
#include "platform/system/IniFile.h"

#include "DataFolder.h"
#include "ModalAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <memory>

using hv::kwdbctrls::TProgramKind;

namespace {

// The second program (helper/TableHolderHelper.cpp).
class Holder {
public:
    // Kills a helper that is still running so that a failed test leaves no process holding the
    // table or the folder for the next one. It waits up to 5 seconds for the process to end.
    ~Holder()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // Starts the program named by KWDBCTRLS_TABLE_HOLDER_HELPER. It returns true only once that
    // program's first output line, trimmed, is exactly "HELD". A caller therefore times or opens
    // anything only after the hold is in place.
    bool start(const QStringList &arguments)
    {
        m_process.start(qEnvironmentVariable("KWDBCTRLS_TABLE_HOLDER_HELPER"), arguments);
        if (!m_process.waitForStarted(10000))
            return false;
        // A read may bring a partial line, so this waits until a whole line is there. Each wait is
        // limited to 10 seconds. On a timeout the helper's standard error is printed and the start
        // counts as failed.
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(10000)) {
                qWarning() << m_process.readAllStandardError();
                return false;
            }
        }
        return m_process.readLine().trimmed() == "HELD";
    }
    // Lets go of the table (it waits for the end of its standard input).
    bool release()
    {
        // Closing our end gives the helper the end of its standard input. readAll then takes
        // everything still unread, so "RELEASED" may sit anywhere in what is left.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            return false;
        return m_process.readAll().contains("RELEASED");
    }
    // Ends it the hard way: whatever it held is left behind.
    void kill()
    {
        // Unlike release, this ends the helper without letting it clean up, so its lock files stay
        // on disk with no live owner.
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    bool running() const { return m_process.state() == QProcess::Running; }

private:
    QProcess m_process;
};

// Clicks the OK button of a message box.
void ClickOk(QWidget *dialog)
{
    // findChildren searches the whole widget tree. The '&' mnemonic marker is stripped before the
    // text is compared. If no button matches, nothing is clicked and the dialog stays open.
    for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>()) {
        if (button->text().remove(QLatin1Char('&')) == QStringLiteral("確定")) {
            button->click();
            return;
        }
    }
}

} // namespace

// Each test gets a fresh KWDB data folder and data context in init, torn down in cleanup. The
// temporary directory, the message log and the two net file folders last for the whole run.
class TestKwTableOpen : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void retriesWhileAnotherProgramHoldsTheTable();
    void claimLeftByAKilledProgramIsTakenOver();
    void liveNetFileHolderIsNotBroken();
    void lockFileCleanUpRetriesOnce_data();
    void lockFileCleanUpRetriesOnce();
    void deleteLockFiles();
    void otherErrors();
    void stampMismatchStopsTheOpening_data();
    void stampMismatchStopsTheOpening();
    void indexFieldNamesPerPosition_data();
    void indexFieldNamesPerPosition();

private:
    // Returns an unopened table with only its database and table name set. An empty database name
    // leaves the binding to OpenTable.
    std::unique_ptr<TKwTable> employeeTable(const QString &databaseName);
    // A database takes its session's net file folder when it connects.
    void useNetFileDir(const QString &netFileDir);
    // Builds a table on the test folder and calls SetTablePasswords with the last table password
    // and the given text. The tests use this to give a table its structure stamp; the table is
    // never opened.
    void stamp(const QString &table, const QString &stamp);

    // Holds the message log, both net file folders, the error logs and the folders the stamp tests
    // name.
    QTemporaryDir m_dir;
    std::unique_ptr<dstest::MessageLog> m_messages;
    std::unique_ptr<dstest::DataFolder> m_folder;
    TDataContext m_context;
    // The helper always claims the data folder through m_netA and this program through m_netB. Two
    // different net file folders then claim one data folder.
    QString m_netA;
    QString m_netB;
};

// Stops the whole run at once if the helper program cannot be found, since most tests need it.
void TestKwTableOpen::initTestCase()
{
    QVERIFY2(QFile::exists(qEnvironmentVariable("KWDBCTRLS_TABLE_HOLDER_HELPER")),
             "KWDBCTRLS_TABLE_HOLDER_HELPER must name the table holder program");
    m_messages = std::make_unique<dstest::MessageLog>(m_dir.filePath(QStringLiteral("messages.log")));
    m_netA = m_dir.filePath(QStringLiteral("netA"));
    m_netB = m_dir.filePath(QStringLiteral("netB"));
    QDir().mkpath(m_netA);
    QDir().mkpath(m_netB);
}

void TestKwTableOpen::init()
{
    // Each test starts as the setup launcher; stampMismatchStopsTheOpening switches the program
    // kind for its own rows.
    hv::kwdbctrls::SetLibraryProgram(TProgramKind::SetupLauncher);
    m_messages->clear();
    SetSessionPasswords(&Session());
    Session().SetNetFileDir(QString());
    // A new folder per test, with EMPLOYEE keyed on EM_NO and holding two records.
    m_folder = std::make_unique<dstest::DataFolder>(QStringLiteral("KWDB"));
    m_folder->createTable(QStringLiteral("EMPLOYEE"),
                          {TFieldDef(QStringLiteral("EM_NO"), ftString, 6, true),
                           TFieldDef(QStringLiteral("EM_NAME"), ftString, 20)},
                          QStringLiteral("EM_NO"),
                          {{QStringLiteral("A0001"), QStringLiteral("王小明")},
                           {QStringLiteral("A0002"), QStringLiteral("陳美玲")}});
    // Reset so that nothing from the previous test leaks in. ErrorLogBase points into m_dir/logs,
    // which is where retriesWhileAnotherProgramHoldsTheTable expects OpenErrorLogPath to land.
    m_context = TDataContext();
    m_context.MainSession = &Session();
    m_context.ErrorLogBase = m_dir.filePath(QStringLiteral("logs/Halvern"));
    QDir().mkpath(m_dir.filePath(QStringLiteral("logs")));
    // The global points at a member, so cleanup clears it before anything else is torn down.
    DataContext = &m_context;
}

void TestKwTableOpen::cleanup()
{
    // Removes this month's error log so that each test counts its log sections from zero.
    QFile::remove(OpenErrorLogPath(QDate::currentDate()));
    DataContext = nullptr;
    m_folder.reset();
    Session().SetNetFileDir(QString());
    // Undoes the SetKeepConnections(false) made by lockFileCleanUpRetriesOnce.
    Session().SetKeepConnections(true);
    Session().RemoveAllPasswords();
}

std::unique_ptr<TKwTable> TestKwTableOpen::employeeTable(const QString &databaseName)
{
    auto table = std::make_unique<TKwTable>();
    table->SetDatabaseName(databaseName);
    table->SetTableName(QStringLiteral("EMPLOYEE"));
    return table;
}

// Setting the folder alone would leave the open database on the old one. Closing and reopening
// makes it connect again with the new folder.
void TestKwTableOpen::useNetFileDir(const QString &netFileDir)
{
    m_folder->database().Close();
    Session().SetNetFileDir(netFileDir);
    m_folder->database().Open();
}

void TestKwTableOpen::stamp(const QString &tableName, const QString &stampText)
{
    TKwTable table;
    table.SetDatabaseName(m_folder->name());
    table.SetTableName(tableName);
    table.SetTablePasswords(LastTablePassword(), stampText);
}

// The helper holds EMPLOYEE exclusively for a while, so OpenTable must keep retrying until the
// table is free. It must then bind the table, show no message, and log each failed attempt.
void TestKwTableOpen::retriesWhileAnotherProgramHoldsTheTable()
{
    Holder holder;
    QVERIFY(holder.start({QStringLiteral("exclusive"), m_folder->path(), QStringLiteral("EMPLOYEE"),
                          QStringLiteral("4000")}));
    // Starts with no database; OpenTable binds the table to the name it is given.
    auto table = employeeTable(QString());
    table->SetTableName(QStringLiteral("data/EMPLOYEE.DB")); // rebinding takes the base name
    QElapsedTimer clock;
    clock.start();
    // The second argument becomes the table's index field names, checked just below.
    QVERIFY(table->OpenTable(m_folder->name(), QStringLiteral("EM_NO")));
    QVERIFY(clock.elapsed() >= 5500); // two failed attempts, 3 seconds apart
    QCOMPARE(table->TableName(), QStringLiteral("EMPLOYEE"));
    QCOMPARE(table->DatabaseName(), m_folder->name());
    QCOMPARE(table->IndexFieldNames(), QStringLiteral("EM_NO"));
    QCOMPARE(table->RecordCount(), 2);
    QVERIFY(m_messages->texts().isEmpty());

    // One section per failed attempt, the keys in their order.
    const QString logPath = OpenErrorLogPath(QDate::currentDate());
    // One log file per month: "ErrorLog" followed by the six digits yyyyMM.
    QCOMPARE(QFileInfo(logPath).fileName(),
             QStringLiteral("ErrorLog%1.ini").arg(QDate::currentDate().toString(QStringLiteral("yyyyMM"))));
    QCOMPARE(QFileInfo(logPath).absolutePath(), m_dir.filePath(QStringLiteral("logs")));
    TIniFile log(logPath);
    const QStringList sections = log.ReadSections();
    // Two sections mean two failed attempts before the third one succeeded.
    QCOMPARE(sections.size(), 2);
    for (const QString &section : sections) {
        // Section names are the time of each attempt. Attempts 3 seconds apart therefore never
        // share a section.
        QVERIFY(QDateTime::fromString(section, QStringLiteral("yyyy/MM/dd hh:mm:ss")).isValid());
        // ReadSection returns keys in file order, so this also checks the order they are written
        // in.
        QCOMPARE(log.ReadSection(section),
                 (QStringList{QStringLiteral("ComputerName"), QStringLiteral("DataBaseName"),
                              QStringLiteral("TableName"), QStringLiteral("IndexFieldNames"),
                              QStringLiteral("ErrorMessage")}));
        QCOMPARE(log.ReadString(section, QStringLiteral("ComputerName"), {}), LocalComputerName());
        QCOMPARE(log.ReadString(section, QStringLiteral("DataBaseName"), {}), m_folder->name());
        QCOMPARE(log.ReadString(section, QStringLiteral("TableName"), {}), QStringLiteral("EMPLOYEE"));
        QCOMPARE(log.ReadString(section, QStringLiteral("IndexFieldNames"), {}), QStringLiteral("EM_NO"));
        QVERIFY(!log.ReadString(section, QStringLiteral("ErrorMessage"), {}).isEmpty());
    }
}

// A killed helper leaves PDOXUSRS.LCK behind with no live owner. Opening through another net file
// folder must take that claim over on the first attempt. No error log may be written, and the
// control file must end up held by this program.
void TestKwTableOpen::claimLeftByAKilledProgramIsTakenOver()
{
    Holder holder;
    QVERIFY(holder.start({QStringLiteral("netdir"), m_folder->path(), QStringLiteral("EMPLOYEE"), m_netA,
                          QStringLiteral("-1")}));
    holder.kill();
    const QString control = QDir(m_folder->path()).filePath(QStringLiteral("PDOXUSRS.LCK"));
    QVERIFY(QFile::exists(control));
    QVERIFY(!LockFileInUse(control));

    // m_netB differs from the helper's m_netA, so the leftover claim belongs to another net file
    // folder.
    useNetFileDir(m_netB);
    auto table = employeeTable(QString());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(table->OpenTable(m_folder->name(), QVariant()));
    // Under 2500 ms means no retry was waited for, since retries come 3 seconds apart.
    QVERIFY(clock.elapsed() < 2500); // the first attempt
    QVERIFY(!QFile::exists(OpenErrorLogPath(QDate::currentDate())));
    QVERIFY(LockFileInUse(control));
}

// A live claim by another net file folder makes the open fail after two logged attempts. The
// result is false with no message, and every lock file the helper holds stays its own.
void TestKwTableOpen::liveNetFileHolderIsNotBroken()
{
    Holder holder;
    QVERIFY(holder.start({QStringLiteral("netdir"), m_folder->path(), QStringLiteral("EMPLOYEE"), m_netA,
                          QStringLiteral("-1")}));
    useNetFileDir(m_netB);
    auto table = employeeTable(m_folder->name());
    QVERIFY(!table->OpenTable(m_folder->name(), QVariant()));
    QVERIFY(!table->Active());
    QCOMPARE(TIniFile(OpenErrorLogPath(QDate::currentDate())).ReadSections().size(), 2);
    QVERIFY(m_messages->texts().isEmpty());
    // The holder's lock files are where they were, and still its.
    const QString control = QDir(m_folder->path()).filePath(QStringLiteral("PDOXUSRS.LCK"));
    QVERIFY(LockFileInUse(control));
    QVERIFY(LockFileInUse(QDir(m_folder->path()).filePath(QStringLiteral("EMPLOYEE.LCK"))));
    QVERIFY(holder.running());

    // The failed open left the table inactive, so the same object can open once the helper has let
    // go.
    QVERIFY(holder.release());
    QVERIFY(table->OpenTable(m_folder->name(), QVariant()));
    QCOMPARE(table->RecordCount(), 2);
}

void TestKwTableOpen::lockFileCleanUpRetriesOnce_data()
{
    QTest::addColumn<bool>("releaseDuringMessage");
    QTest::newRow("claim gone by the retry") << true;
    QTest::newRow("claim still there: raised") << false;
}

// The folder is claimed by a live helper, so the clean-up step runs and shows a message, which the
// answerer dismisses. In one row the helper is released before OK is clicked, and the single retry
// then succeeds. In the other row the claim is still there, and the retry ends in an exception.
void TestKwTableOpen::lockFileCleanUpRetriesOnce()
{
    QFETCH(bool, releaseDuringMessage);
    Holder holder;
    QVERIFY(holder.start({QStringLiteral("netdir"), m_folder->path(), QStringLiteral("EMPLOYEE"), m_netA,
                          QStringLiteral("-1")}));
    // Only the session changes here; no database is reopened, because the table names the folder
    // directly.
    Session().SetNetFileDir(m_netB);
    // A table on a folder named directly: its database is the session's for the open
    // only, so the clean-up finds no database and counts that as done.
    Session().SetKeepConnections(false);
    const QString folder = m_folder->path();
    auto table = employeeTable(folder);
    hvtest::ModalAnswerer answers;
    bool released = false;
    // The callback runs while the modal message is up. Releasing there makes the claim disappear
    // before the retry that follows the click.
    answers.run([&](QWidget *dialog) {
        if (releaseDuringMessage)
            released = holder.release();
        ClickOk(dialog);
    });
    if (releaseDuringMessage) {
        QVERIFY(table->OpenTable(folder, QVariant()));
        QVERIFY(released);
        QCOMPARE(table->RecordCount(), 2);
    } else {
        try {
            // Here the failure is raised rather than returned as false, unlike in
            // liveNetFileHolderIsNotBroken.
            table->OpenTable(folder, QVariant());
            QFAIL("a folder that stays claimed was not reported");
        } catch (const EDBEngineError &e) {
            QCOMPARE(e.ErrorCode(), int(hv::db::errNetFileConflict));
        }
        // Even after the clean-up and its retry, the live helper was not ended.
        QVERIFY(holder.running());
    }
    QVERIFY(answers.allAnswered());
    // Exactly one message in both rows: the retry does not show it a second time.
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("此Session之DataBase不存在")});
    // The first round logged two attempts; the retry of the claim still there two more.
    QCOMPARE(TIniFile(OpenErrorLogPath(QDate::currentDate())).ReadSections().size(),
             releaseDuringMessage ? 2 : 4);
}

void TestKwTableOpen::deleteLockFiles()
{
    QDir data(m_folder->path());
    // QDir name filters ignore case unless QDir::CaseSensitive is given, so "*.lck" also matches
    // the upper-case files. The folder starts with none, for the first call.
    for (const QString &name : data.entryList({QStringLiteral("*.lck")}, QDir::Files))
        QVERIFY(data.remove(name));
    QVERIFY(!DeleteLockFiles(QString(), m_folder->name())); // none there

    // Left by a program that was killed: nobody holds them, they go.
    {
        Holder holder;
        QVERIFY(holder.start({QStringLiteral("netdir"), m_folder->path(), QStringLiteral("EMPLOYEE"),
                              m_netA, QStringLiteral("-1")}));
        holder.kill();
    }
    // The killed helper leaves two lock files: the folder's control file and the table's.
    QCOMPARE(data.entryList({QStringLiteral("*.lck")}, QDir::Files).size(), 2);
    QVERIFY(DeleteLockFiles(QString(), m_folder->name()));
    QVERIFY(data.entryList({QStringLiteral("*.lck")}, QDir::Files).isEmpty());

    // In use by another program, or by this one: they stay.
    Holder holder;
    QVERIFY(holder.start({QStringLiteral("netdir"), m_folder->path(), QStringLiteral("EMPLOYEE"), m_netA,
                          QStringLiteral("-1")}));
    // Opening OTHER here gives OTHER.LCK, which this program itself holds.
    m_folder->createTable(QStringLiteral("OTHER"), {TFieldDef(QStringLiteral("N"), ftInteger)}, QString(), {{1}});
    auto mine = m_folder->open(QStringLiteral("OTHER"));
    // An empty lock file that nobody holds.
    QFile stale(data.filePath(QStringLiteral("GONE.LCK")));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    // The call returns false, yet GONE.LCK is missing from the listing below; only the files held
    // by the helper or by this program remain.
    QVERIFY(!DeleteLockFiles(QStringLiteral("Default"), m_folder->name()));
    QCOMPARE(data.entryList({QStringLiteral("*.lck")}, QDir::Files),
             (QStringList{QStringLiteral("EMPLOYEE.LCK"), QStringLiteral("OTHER.LCK"),
                          QStringLiteral("PDOXUSRS.LCK")}));
    QCOMPARE(mine->RecordCount(), 1);
    mine.reset();
    QVERIFY(holder.release());

    // A lock file that is a link into another folder: the link goes, its target stays.
    QTemporaryDir elsewhere;
    const QString target = QDir(elsewhere.path()).filePath(QStringLiteral("TARGET.LCK"));
    QFile targetFile(target);
    QVERIFY(targetFile.open(QIODevice::WriteOnly));
    targetFile.close();
    // A symbolic link whose target is outside the data folder.
    QVERIFY(QFile::link(target, data.filePath(QStringLiteral("LINKED.LCK"))));
    QVERIFY(DeleteLockFiles(QString(), m_folder->name()));
    QVERIFY(!QFileInfo::exists(data.filePath(QStringLiteral("LINKED.LCK"))));
    QVERIFY(QFile::exists(target));

    // A database the session does not have.
    hvtest::ModalAnswerer answers;
    answers.click(QStringLiteral("確定"));
    QVERIFY(DeleteLockFiles(QStringLiteral("no such session"), QStringLiteral("NODB")));
    QVERIFY(answers.allAnswered());
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("此Session之DataBase不存在")});
}

void TestKwTableOpen::otherErrors()
{
    // A table that is not there: the engine's error, raised anew with its code.
    auto missing = employeeTable(m_folder->name());
    missing->SetTableName(QStringLiteral("NOSUCH"));
    try {
        missing->OpenTable(m_folder->name(), QVariant());
        QFAIL("a missing table opened");
    } catch (const EDBEngineError &e) {
        QCOMPARE(e.ErrorCode(), int(hv::db::errNoSuchTable));
        QCOMPARE(e.Message(), EDBEngineError::EngineMessage(hv::db::errNoSuchTable));
    }
    // A database error that is no index error: false, nothing shown.
    auto noName = std::make_unique<TKwTable>();
    QVERIFY(!noName->OpenTable(m_folder->name(), QVariant()));
    QVERIFY(m_messages->texts().isEmpty());
    QCOMPARE(TIniFile(OpenErrorLogPath(QDate::currentDate())).ReadSections().size(), 4);
}

void TestKwTableOpen::stampMismatchStopsTheOpening_data()
{
    QTest::addColumn<int>("program");
    QTest::addColumn<QString>("secondStamp"); // empty: the table has none
    QTest::newRow("another folder's stamp") << int(TProgramKind::SetupLauncher) << "<OTHER>";
    QTest::newRow("no stamp") << int(TProgramKind::SetupLauncher) << "";
    QTest::newRow("link launcher checks none") << int(TProgramKind::LinkLauncher) << "<OTHER>";
}

// The session's net file folder decides the expected stamp. OpenTables opens in order and stops at
// the first table whose stamp does not match, after a message. THIRD then stays closed although
// its stamp is right. The link launcher checks no stamp, so all three open.
void TestKwTableOpen::stampMismatchStopsTheOpening()
{
    QFETCH(int, program);
    QFETCH(QString, secondStamp);
    const QString netDir = m_dir.filePath(QStringLiteral("PayRoll"));
    QDir().mkpath(netDir);
    Session().SetNetFileDir(netDir);
    const QString expected = StructureStamp(netDir);
    // The stamp is the folder's base name in upper case between angle brackets: "PayRoll" gives
    // "<PAYROLL>".
    QCOMPARE(expected, QStringLiteral("<PAYROLL>"));
    for (const char *name : {"FIRST", "SECOND", "THIRD"})
        m_folder->createTable(QString::fromLatin1(name), {TFieldDef(QStringLiteral("N"), ftInteger)},
                              QString(), {{1}});
    // Given in lower case; FIRST still opens, so the comparison ignores case.
    stamp(QStringLiteral("FIRST"), expected.toLower());
    if (!secondStamp.isEmpty())
        stamp(QStringLiteral("SECOND"), secondStamp);
    stamp(QStringLiteral("THIRD"), expected);

    hv::kwdbctrls::SetLibraryProgram(TProgramKind(program));
    const bool checked = TProgramKind(program) != TProgramKind::LinkLauncher;
    TKwTable first, second, third;
    // The ".DB" extension is dropped when binding, as the "FIRST" check below shows.
    first.SetTableName(QStringLiteral("FIRST.DB"));
    second.SetTableName(QStringLiteral("SECOND"));
    third.SetTableName(QStringLiteral("THIRD"));
    hvtest::ModalAnswerer answers;
    if (checked)
        answers.click(QStringLiteral("確定"));
    // No index field names: the opening order and the stamp check are all that is tested here.
    OpenTables({&first, &second, &third}, &m_folder->database(), QVariant());
    QVERIFY(answers.allAnswered());
    QVERIFY(first.Active());
    QCOMPARE(first.DatabaseName(), m_folder->name());
    QCOMPARE(first.TableName(), QStringLiteral("FIRST"));
    QCOMPARE(second.Active(), !checked);
    QCOMPARE(third.Active(), !checked);
    QCOMPARE(second.DatabaseName(), m_folder->name()); // every dataset is bound first
    QCOMPARE(third.DatabaseName(), m_folder->name());
    QCOMPARE(m_messages->texts(),
             checked ? QStringList{QStringLiteral("資料結構不符合！錯誤代碼：990")} : QStringList());
}

// Each row gives the index field names and the order each table is expected to end up with. In a
// list, position n goes to the nth dataset, counting the query. For example, {null, EM_NAME,
// EM_NO} after a query gives the query null, first EM_NAME and second EM_NO. One text goes to
// every table. In the "first bound already" row, first keeps an empty order although its position
// holds EM_NAME.
void TestKwTableOpen::indexFieldNamesPerPosition_data()
{
    QTest::addColumn<bool>("queryFirst");
    QTest::addColumn<bool>("firstBound"); // the first table names the database already
    QTest::addColumn<QVariant>("indexFieldNames");
    QTest::addColumn<QString>("firstOrder");
    QTest::addColumn<QString>("secondOrder");
    const QVariantList nameThenNull{QStringLiteral("EM_NAME"), QVariant()};
    QTest::newRow("array: first rebound") << false << false << QVariant(nameThenNull) << "EM_NAME" << "";
    QTest::newRow("array: first bound already") << false << true << QVariant(nameThenNull) << "" << "";
    QTest::newRow("array: positions count the query")
        << true << false << QVariant(QVariantList{QVariant(), QStringLiteral("EM_NAME"), QStringLiteral("EM_NO")})
        << "EM_NAME" << "EM_NO";
    QTest::newRow("one text for all") << false << false << QVariant(QStringLiteral("EM_NO")) << "EM_NO" << "EM_NO";
    QTest::newRow("null") << true << false << QVariant() << "" << "";
}

void TestKwTableOpen::indexFieldNamesPerPosition()
{
    QFETCH(bool, queryFirst);
    QFETCH(bool, firstBound);
    QFETCH(QVariant, indexFieldNames);
    QFETCH(QString, firstOrder);
    QFETCH(QString, secondOrder);
    Session().SetNetFileDir(m_dir.filePath(QStringLiteral("DATABASE")));
    // A stamp built from "DATABASE" matches the session's net file folder of that name, so the
    // stamp check passes.
    stamp(QStringLiteral("EMPLOYEE"), StructureStamp(QStringLiteral("DATABASE")));
    TKwTable byName;
    byName.SetDatabaseName(m_folder->name());
    byName.SetTableName(QStringLiteral("EMPLOYEE"));
    // Adds an index on EM_NAME, needed for ordering by name, then a third record whose name sorts
    // first.
    byName.AddIndex(QStringLiteral("BYNAME"), QStringLiteral("EM_NAME"), {});
    byName.Open();
    byName.AppendRecord({QStringLiteral("A0003"), QStringLiteral("丁一")});
    byName.Close();

    TKwQuery query;
    query.SetSQL({QStringLiteral("SELECT EM_NO FROM EMPLOYEE")});
    // Either already bound to KWDB, or to ELSEWHERE, a name OpenTables must replace with the
    // database it is given.
    auto first = employeeTable(firstBound ? m_folder->name() : QStringLiteral("ELSEWHERE"));
    auto second = employeeTable(QString());
    std::vector<TDataSet *> dataSets;
    if (queryFirst)
        dataSets.push_back(&query);
    dataSets.push_back(first.get());
    dataSets.push_back(second.get());
    OpenTables(std::span<TDataSet *const>(dataSets), &m_folder->database(), indexFieldNames);
    QVERIFY(m_messages->texts().isEmpty());
    QVERIFY(first->Active());
    QVERIFY(second->Active());
    QCOMPARE(first->IndexFieldNames(), firstOrder);
    QCOMPARE(second->IndexFieldNames(), secondOrder);
    if (queryFirst) {
        QVERIFY(query.Active());
        QCOMPARE(query.DatabaseName(), m_folder->name());
        // Three records, counting the one appended above.
        QCOMPARE(query.RecordCount(), 3);
    }
    // The order is the one named: 丁 sorts before 王 in Big5.
    first->First();
    // In EM_NO order, and with no order named, the first record is A0001's.
    QCOMPARE(first->FieldByName(QStringLiteral("EM_NAME"))->AsString(),
             firstOrder == QLatin1String("EM_NAME") ? QStringLiteral("丁一") : QStringLiteral("王小明"));
}

QTEST_MAIN(TestKwTableOpen)
#include "tst_kwtableopen.moc"
