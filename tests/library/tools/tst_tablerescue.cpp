// The rescue window run modally over listed tables in a temporary data folder: the
// backup of the original families and the run's log, a table without a structure
// definition left as it was, the new table with the described fields, defaults,
// indexes, master password and structure stamp, a record that does not fit reported
// while the others move, a table held by another process (Abort/Retry), a table that
// is a link out of its folder, and the engine check and repair mode.

#include "../../platform/dbengine/paradox/DamagedTables.h"
#include "../../support/ModalAnswerer.h"

#include "library/kwdbctrls/DataServices.h"
#include "library/kwdbctrls/DescriptionFiles.h"
#include "library/kwdbctrls/KwDBCtrls.h"
#include "library/kwdbctrls/KwTable.h"
#include "library/kwdbctrls/StructureStamp.h"
#include "library/kwdbctrls/TableRescueRunner.h"
#include "library/tools/TableRescueInstall.h"
#include "library/tools/TableRescue.h"

#include "platform/dbengine/DriverRegistry.h"
#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/TDatabase.h"
#include "platform/dbengine/TSession.h"
#include "platform/dbengine/TTable.h"
#include "platform/dbengine/TableUtility.h"
#include "platform/dbengine/paradox/TableFamily.h"
#include "platform/system/CodePage.h"
#include "platform/system/IniFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QAbstractButton>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace hv::db;

namespace {

// Builds a connection to one folder through the STANDARD driver, with PATH set to that folder. The
// session asks the captured lambda for passwords, which returns the same list each time, so an
// empty list opens only unprotected tables.
std::unique_ptr<Connection> connectTo(const QString &folder, const QStringList &passwords = {})
{
    ConnectParams p;
    p.driverName = QStringLiteral("STANDARD");
    p.params.set(QStringLiteral("PATH"), folder);
    p.session.passwords = [passwords] { return passwords; };
    return DriverRegistry::instance().find(QStringLiteral("STANDARD"))->connect(p);
}

// Reads the whole file in one go. If the file cannot be opened, the read yields an empty array, so
// a comparison against real contents then fails and does not throw.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The text is encoded with hv::cp950::encode before it is written, and Truncate replaces any
// earlier description. A failing QVERIFY here returns only from this helper, not from the test
// that called it.
void writeCp950(const QString &path, const QString &text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(hv::cp950::encode(text));
}

// EMP as an older version of the program left it: no key, NAME shorter, AGE as text.
void makeOldEmployees(const QString &folder)
{
    // Builds a four-field EMP against the definition written in init: NAME is 10 long instead of
    // 20, AGE is text instead of I, GONE is not described at all, and ACTIVE, RATE, PAY and NOTE
    // are missing.
    auto c = connectTo(folder);
    TFieldDefs fields;
    fields.Add(QStringLiteral("ID"), ftInteger);
    fields.Add(QStringLiteral("NAME"), ftString, 10);
    fields.Add(QStringLiteral("AGE"), ftString, 5);
    fields.Add(QStringLiteral("GONE"), ftString, 5);
    // An empty index list gives the table no primary key.
    c->createTable(QStringLiteral("EMP"), fields, {}, ttParadox);
    TableOpenRequest r;
    r.tableName = QStringLiteral("EMP");
    r.exclusive = true;
    auto cursor = c->openTable(r);
    // Inserts 30 rows with AGE set to 20 plus the id, so id 5 stores "25". Only id 17 stores
    // "abc", which cannot become an integer, so the rebuild is expected to keep 29 rows.
    for (int id = 1; id <= 30; ++id) {
        const QString age = id == 17 ? QStringLiteral("abc") : QString::number(20 + id);
        // Inserting at recordCount() appends the row after the existing ones.
        cursor->insertRecord({id, QStringLiteral("員工%1").arg(id), age, QStringLiteral("x")}, cursor->recordCount());
    }
    cursor->flush();
}

// The rescue run of RescueTables without the window's own modal loop, so that the only
// modal dialogs are the run's questions and messages.
void runRescue(const QString &structure, const QString &index, const QStringList &tables)
{
    // Fills the form's definitions and table list directly and clicks Start. A description file
    // that cannot be read gives an empty list through value_or, and the run goes on with it.
    TTableRescueForm form;
    form.TableDefs = DescriptionFiles::readLines(structure).value_or(QStringList());
    form.IndexDefs = DescriptionFiles::readLines(index).value_or(QStringList());
    form.TableList->SetItems(tables);
    form.Show();
    form.StartBtn->Click();
}

// Run folders named RB* are looked for under base/RebuildData. A path is returned only when
// exactly one exists; zero or several give an empty string, which the tests' isEmpty checks
// reject.
QString onlyBackupFolder(const QString &base)
{
    const QStringList runs = QDir(QDir(base).filePath(QStringLiteral("RebuildData"))).entryList({QStringLiteral("RB*")}, QDir::Dirs);
    return runs.size() == 1 ? QDir(base).filePath(QStringLiteral("RebuildData/") + runs.first()) : QString();
}

} // namespace

class TableRescueTest : public QObject {
    Q_OBJECT
private slots:
    // One work folder serves the whole run. It is published through HALVERN_RESCUE_WORK_DIR and as
    // the global session's private folder, and structureRebuild later checks that OldDataBase and
    // NewDataBase inside it are empty.
    void initTestCase()
    {
        m_work.reset(new QTemporaryDir);
        qputenv("HALVERN_RESCUE_WORK_DIR", m_work->path().toUtf8());
        Session().SetPrivateDir(m_work->path());
    }

    // Each test gets a fresh root, so onlyBackupFolder sees only that test's run. The data
    // folder's name PAYROLL is what appears in the structure stamp checked in structureRebuild.
    void init()
    {
        m_root.reset(new QTemporaryDir);
        m_data = QDir(m_root->path()).filePath(QStringLiteral("PAYROLL"));
        m_logs = QDir(m_root->path()).filePath(QStringLiteral("logs"));
        QVERIFY(QDir().mkpath(m_data));
        QVERIFY(QDir().mkpath(m_logs));
        // The global DataContext points at this member; cleanup sets it back to null so that no
        // test sees a context left over from an earlier one.
        m_context = TDataContext();
        // ErrorLogBase is placed in logs, and the tests look for the backup under
        // logs/RebuildData.
        m_context.ErrorLogBase = QDir(m_logs).filePath(QStringLiteral("ErrorLog.ini"));
        m_context.SystemDatabaseName = QStringLiteral("SYSDB");
        m_context.ContextDatabaseName = QStringLiteral("PAYDB");
        DataContext = &m_context;
        m_structure = QDir(m_root->path()).filePath(QStringLiteral("KwTable.txt"));
        m_index = QDir(m_root->path()).filePath(QStringLiteral("KwIndex.txt"));
        // EMP is described with seven fields, each with a type and size and, for ACTIVE, RATE, PAY
        // and NOTE, a default. DEPT is described but never listed for a run.
        writeCp950(m_structure, QStringLiteral(
            "EMP=\"員工資料\" \"ID,I\" \"NAME,A20\" \"AGE,I\" \"ACTIVE,A1,T\" \"RATE,N,1.5\" \"PAY,$,12.6\" \"NOTE,A10,hello\"\n"
            "DEPT=\"部門\" \"ID,I\" \"NAME,A20\"\n"));
        // EMP gets the primary index PK on ID and the secondary index BYNAME on NAME then ID.
        writeCp950(m_index, QStringLiteral("EMP=\"PK=ID|p\"\"BYNAME=NAME;ID\"\n"));
    }

    void cleanup() { DataContext = nullptr; }

    void structureRebuild()
    {
        makeOldEmployees(m_data);
        // OTHER has no line in the structure file, so it tests the case where a table is backed up
        // but left as it was.
        const QString other = DamagedTables::makeSoundTable(m_data, QStringLiteral("OTHER"), 10);
        const QString emp = QDir(m_data).filePath(QStringLiteral("EMP.DB"));
        const QByteArray empBefore = bytesOf(emp);
        QMap<QString, QByteArray> otherBefore;
        for (const QString &f : hv::paradox::TableFamily::files(other))
            otherBefore.insert(QFileInfo(f).fileName(), bytesOf(f));

        RescueTables(m_structure, m_index, {emp, other});

        // The backup holds both original families; the log names this workstation.
        const QString backup = onlyBackupFolder(m_logs);
        QVERIFY(!backup.isEmpty());
        QCOMPARE(bytesOf(QDir(backup).filePath(QStringLiteral("EMP.DB"))), empBefore);
        // Every file of OTHER's family except its .LCK files must be byte-identical both in the
        // backup and in the data folder.
        for (auto it = otherBefore.begin(); it != otherBefore.end(); ++it) {
            if (it.key().endsWith(QLatin1String(".LCK")))
                continue;
            QCOMPARE(bytesOf(QDir(backup).filePath(it.key())), it.value());
            // Without a definition the table is not rebuilt.
            QCOMPARE(bytesOf(QDir(m_data).filePath(it.key())), it.value());
        }
        const QStringList logs = QDir(backup).entryList({QStringLiteral("ErrorLog*.ini")});
        QCOMPARE(logs.size(), 1);
        TIniFile log(QDir(backup).filePath(logs.first()));
        // The run writes one section, so the first section holds the workstation details and the
        // failed records.
        const QString section = log.ReadSections().value(0);
        QCOMPARE(log.ReadString(section, QStringLiteral("SysDataBaseName"), {}), QStringLiteral("SYSDB"));
        QCOMPARE(log.ReadString(section, QStringLiteral("DataBaseName"), {}), QStringLiteral("PAYDB"));
        QVERIFY(log.ValueExists(section, QStringLiteral("ComputerName")));
        // The record whose AGE is no number is reported with its values.
        const QString failed = log.ReadString(section, QStringLiteral("Record1"), {});
        // The failed row is written as ;NAMEvalue pairs, so it must carry ID 17 and the
        // unconverted AGE text. The absence of Record2 proves it is the only failure.
        QVERIFY2(failed.contains(QStringLiteral(";ID17 ")) && failed.contains(QStringLiteral(";AGEabc ")), qPrintable(failed));
        QVERIFY(!log.ValueExists(section, QStringLiteral("Record2")));

        // The new table: the described structure, protected, stamped, indexed.
        const QStringList passwords{LastTablePassword()};
        // Without the master password the rebuilt EMP cannot be opened at all.
        QVERIFY_THROWS_EXCEPTION(EDBEngineError, connectTo(m_data)->openTable({QStringLiteral("EMP")}));
        auto c = connectTo(m_data, passwords);
        const QList<AuxPassword> aux = c->auxiliaryPasswords(QStringLiteral("EMP"));
        QVERIFY(!aux.isEmpty());
        // The auxiliary password is the stored stamp of the data folder; for PAYROLL it comes out
        // as two spaces followed by the folder name in angle brackets.
        QCOMPARE(aux.first().password, StoredStructureStamp(StructureStamp(m_data)));
        QCOMPARE(aux.first().password, QStringLiteral("  <PAYROLL>"));
        TableOpenRequest r;
        r.tableName = QStringLiteral("EMP");
        auto cursor = c->openTable(r);
        // 30 old rows minus the rejected id 17 leaves 29.
        QCOMPARE(cursor->recordCount(), 29);
        const TFieldDefs defs = cursor->fieldDefs();
        // GONE is dropped and four described fields are added: ID, NAME, AGE, ACTIVE, RATE, PAY
        // and NOTE make seven.
        QCOMPARE(defs.Count(), 7);
        QCOMPARE(defs.Find(QStringLiteral("NAME"))->Size(), 20);
        QCOMPARE(defs.Find(QStringLiteral("AGE"))->DataType(), ftInteger);
        QCOMPARE(defs.Find(QStringLiteral("ACTIVE"))->DefaultValue().toString(), QStringLiteral("T"));
        QCOMPARE(defs.Find(QStringLiteral("RATE"))->DefaultValue().toDouble(), 1.5);
        // PAY is described with 12.6, and the table is expected to carry 13.0; NOTE's described
        // text is expected to leave no default at all.
        QCOMPARE(defs.Find(QStringLiteral("PAY"))->DefaultValue().toDouble(), 13.0);
        QVERIFY(!defs.Find(QStringLiteral("NOTE"))->DefaultValue().isValid());
        Record rec;
        QSet<int> ids;
        for (int i = 0; i < cursor->recordCount(); ++i) {
            cursor->readRecord(i, rec);
            ids.insert(rec[0].toInt());
            QCOMPARE(rec[1].toString(), QStringLiteral("員工%1").arg(rec[0].toInt()));
            // AGE was moved from text to integer, so id 5 reads back as the number 25.
            QCOMPARE(rec[2].toInt(), 20 + rec[0].toInt());
        }
        QVERIFY(!ids.contains(17));
        QCOMPARE(ids.size(), 29);
        // The cursor is released before a TTable opens the same EMP to read its index definitions.
        cursor.reset();
        TTable table;
        table.SetDatabaseName(m_data);
        table.SetTableName(QStringLiteral("EMP"));
        // The password goes into the global session only for the TTable and is removed at the end,
        // so later tests start with no passwords.
        Session().AddPassword(LastTablePassword());
        table.UpdateIndexDefs();
        QVERIFY(table.IndexDefs().Primary());
        QCOMPARE(table.IndexDefs().Primary()->Fields(), QStringLiteral("ID"));
        QVERIFY(table.IndexDefs().Find(QStringLiteral("BYNAME")));
        QCOMPARE(table.IndexDefs().Find(QStringLiteral("BYNAME"))->Fields(), QStringLiteral("NAME;ID"));
        Session().RemoveAllPasswords();
        // The work folders are left empty.
        QVERIFY(QDir(QDir(m_work->path()).filePath(QStringLiteral("OldDataBase"))).isEmpty());
        QVERIFY(QDir(QDir(m_work->path()).filePath(QStringLiteral("NewDataBase"))).isEmpty());
    }

    // The table components reach the rescue through the hook it installs.
    void installedHook()
    {
        makeOldEmployees(m_data);
        const QString emp = QDir(m_data).filePath(QStringLiteral("EMP.DB"));
        // InstallTableRescue publishes the runner, which is then called the way a table component
        // would call it. Clearing it afterwards keeps later tests from finding a hook installed.
        InstallTableRescue();
        QVERIFY(TableRescueRunnerInstalled());
        TableRescueRunnerInstalled()(m_structure, m_index, {emp});
        SetTableRescueRunner({});
        QCOMPARE(connectTo(m_data, {LastTablePassword()})->openTable({QStringLiteral("EMP")})->recordCount(), 29);
        QVERIFY(!onlyBackupFolder(m_logs).isEmpty());
    }

    // A table component whose primary index is stale hands the table to the installed
    // rescue, which rebuilds it from the description files beside the data folder, and
    // the open then succeeds with every record and the index.
    void tableComponentOpensThroughRescue()
    {
        // An installation: the data in DataBase, its net file folder below it, the
        // description files beside DataBase.
        const QString data = QDir(m_root->path()).filePath(QStringLiteral("DataBase"));
        // The layout is DataBase holding the tables with NET below it, and the description files
        // in m_root beside DataBase. m_structure and m_index are overwritten with STAFF's lines.
        QVERIFY(QDir().mkpath(QDir(data).filePath(QStringLiteral("NET"))));
        // 200 sound rows are written, and then the primary index is made stale so that the open
        // has to fail first.
        const QString table = DamagedTables::makeSoundTable(data, QStringLiteral("STAFF"), 200);
        DamagedTables::damage(table, DamagedTables::Damage::StaleIndex);
        writeCp950(m_structure, QStringLiteral(
            "STAFF=\"員工資料\" \"ID,I\" \"NAME,A20\" \"NOTE,M1\" \"SEQ,I\"\n"));
        writeCp950(m_index, QStringLiteral("STAFF=\"PK=ID|p\"\"BYNAME=NAME;ID\"\n"));
        Session().SetNetFileDir(QDir(data).filePath(QStringLiteral("NET")));
        m_context.MainSession = &Session();
        TDatabase database;
        database.SetDatabaseName(QStringLiteral("RESCUEDB"));
        database.SetDriverName(QStringLiteral("STANDARD"));
        database.SetParams({QStringLiteral("PATH=") + data});
        database.SetLoginPrompt(false);
        // RESCUEDB is an alias with PATH set to the data folder, and the table component opens
        // STAFF through that name.
        database.Open();
        // The rebuilt table carries the master password, as every rescued table does.
        Session().AddPassword(LastTablePassword());
        InstallTableRescue();

        TKwTable staff;
        staff.SetTableName(QStringLiteral("STAFF.DB"));
        const bool opened = staff.OpenTable(database.DatabaseName(), QVariant());
        // The runner is cleared before the QVERIFY, because a failing QVERIFY returns at once and
        // would otherwise leave the hook installed.
        SetTableRescueRunner({});
        QVERIFY(opened);
        QCOMPARE(staff.RecordCount(), 200);
        // FindKey goes through the rebuilt primary index, so finding id 150 and its expected name
        // shows that the index is usable again.
        QVERIFY(staff.FindKey({150}));
        QCOMPARE(staff.FieldByName(QStringLiteral("NAME"))->AsString(), DamagedTables::nameFor(150));
        staff.Close();
        // The rescue kept a backup of the damaged family.
        QVERIFY(!onlyBackupFolder(m_logs).isEmpty());
        QVERIFY(QFile::exists(QDir(onlyBackupFolder(m_logs)).filePath(QStringLiteral("STAFF.PX"))));
        // The global session's passwords and net folder are reset so that later tests are
        // unaffected.
        Session().RemoveAllPasswords();
        Session().SetNetFileDir(QString());
    }

    // A table another program has open waits for Retry; Abort skips it.
    void tableInUse()
    {
        makeOldEmployees(m_data);
        const QString emp = QDir(m_data).filePath(QStringLiteral("EMP.DB"));
        const QByteArray before = bytesOf(emp);
        QProcess other;
        // The helper program named by PARADOX_TEST_HELPER holds EMP open and prints LOCKED once it
        // has the lock; the test waits at most 10 s for that line.
        other.start(qEnvironmentVariable("PARADOX_TEST_HELPER"), {QStringLiteral("hold"), emp, QStringLiteral("0")});
        QVERIFY(other.waitForReadyRead(10000));
        QCOMPARE(other.readLine().trimmed(), QByteArray("LOCKED"));

        hvtest::ModalAnswerer answers;
        // The first run answers the in-use question with Abort: the message must name the file,
        // and EMP must stay byte-identical.
        answers.click(QStringLiteral("中止"));
        runRescue(m_structure, m_index, {emp});
        QVERIFY(answers.allAnswered());
        QVERIFY2(answers.seen().join(u'\n').contains(QStringLiteral("檔案：") + emp + QStringLiteral(" 有其他使用者使用中，\n請將其他使用者關閉，才能繼續重整！")),
                 qPrintable(answers.seen().join(u'\n')));
        QCOMPARE(bytesOf(emp), before);

        hvtest::ModalAnswerer retry;
        // The second run's dialog callback first tells the helper to cancel and waits for it to
        // exit, so the lock is gone before Retry is clicked. The run then rebuilds EMP, which
        // leaves 29 rows.
        retry.run([&](QWidget *dialog) {
            other.write("cancel\n");
            other.closeWriteChannel();
            QVERIFY(other.waitForFinished(10000));
            for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>())
                if (b->text() == QStringLiteral("重試"))
                    b->click();
        });
        runRescue(m_structure, m_index, {emp});
        QVERIFY(retry.allAnswered());
        QVERIFY(bytesOf(emp) != before);
        QCOMPARE(connectTo(m_data, {LastTablePassword()})->openTable({QStringLiteral("EMP")})->recordCount(), 29);
    }

    // A listed table that is a link out of its folder is backed up but not replaced.
    void linkOutOfFolder()
    {
        QTemporaryDir elsewhere;
        makeOldEmployees(elsewhere.path());
        const QString target = QDir(elsewhere.path()).filePath(QStringLiteral("EMP.DB"));
        const QByteArray before = bytesOf(target);
        const QString emp = QDir(m_data).filePath(QStringLiteral("EMP.DB"));
        // EMP.DB in the data folder is a symbolic link to a table in another temporary folder.
        QVERIFY(QFile::link(target, emp));
        hvtest::ModalAnswerer answers;
        // The run shows one message, which is acknowledged with OK. Afterwards the link is still a
        // link, its target is unchanged, and the backup holds the target's bytes.
        answers.click(QStringLiteral("確定"));
        runRescue(m_structure, m_index, {emp});
        QVERIFY(answers.allAnswered());
        QVERIFY(QFileInfo(emp).isSymLink());
        QCOMPARE(bytesOf(target), before);
        QCOMPARE(bytesOf(QDir(onlyBackupFolder(m_logs)).filePath(QStringLiteral("EMP.DB"))), before);
    }

    // With a session the start button runs the engine check and repair of its folder.
    void engineCheckMode()
    {
        const QString path = DamagedTables::makeSoundTable(m_data, QStringLiteral("HURT"), 40);
        // A chain loop is written into the 40-row HURT table for the engine check to repair.
        DamagedTables::damage(path, DamagedTables::Damage::ChainLoop);
        TSession session;
        session.SetSessionName(QStringLiteral("RescueTest"));
        session.SetPrivateDir(m_work->path());
        // The session's net folder is the data folder; it is assigned to RescueSession, and that
        // switches the Start button from the description-driven rebuild to the engine check.
        session.SetNetFileDir(m_data);
        hvtest::ModalAnswerer answers;
        answers.click(QStringLiteral("確定"));
        {
            TTableRescueForm form;
            form.RescueSession = &session;
            QCOMPARE(form.Caption(), QStringLiteral("表格重整"));
            QCOMPARE(form.StartBtn->Caption(), QStringLiteral("開始執行"));
            form.Show();
            form.StartBtn->Click();
            // The file bar reads 0 once the run has finished.
            QCOMPARE(form.FileBar->Position(), 0);
        }
        QVERIFY(answers.allAnswered());
        QVERIFY(answers.seen().join(u'\n').contains(QStringLiteral("重整完畢！")));
        TableUtility utility(session.Context());
        // A fresh TableUtility on the same session's context must now find HURT sound.
        QVERIFY(utility.verifyTable(path).isSound());
    }

    void elapsedTimeText()
    {
        TTableRescueForm form;
        // A timer tick writes the elapsed time as four colon-separated numbers.
        form.Timer1Timer(nullptr);
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+:\\d+:\\d+:\\d+$")).match(form.ElapsedLabel->Caption()).hasMatch());
        TRbldProgress p;
        // While verifying, phase 2 shows the data check and phase 6 the index check. PercentDone
        // goes straight to the file bar, so 40 gives a bar position of 40.
        p.ClientData = raVerifying;
        p.Phase = 2;
        p.PercentDone = 40;
        QCOMPARE(form.RescueProgress(p), cbrUSEDEF);
        QCOMPARE(form.StatusLabel->Caption(), QStringLiteral("檢查資料"));
        QCOMPARE(form.FileBar->Position(), 40);
        p.Phase = 6;
        form.RescueProgress(p);
        QCOMPARE(form.StatusLabel->Caption(), QStringLiteral("檢查索引"));
        // While packing, the message Sorting is shown as the sort status.
        p.ClientData = raPacking;
        p.Message = QStringLiteral("Sorting");
        form.RescueProgress(p);
        QCOMPARE(form.StatusLabel->Caption(), QStringLiteral("資料排序中..."));
        // RescueProgress answers cbrUSEDEF until CancelRequested is set, and cbrABORT after that.
        form.CancelRequested = true;
        QCOMPARE(form.RescueProgress(p), cbrABORT);
    }

private:
    // m_work lives for the whole run, while m_root is replaced in init before each test.
    std::unique_ptr<QTemporaryDir> m_work;
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_data;
    QString m_logs;
    QString m_structure;
    QString m_index;
    // The global DataContext points at m_context during each test.
    TDataContext m_context;
};

QTEST_MAIN(TableRescueTest)
#include "tst_tablerescue.moc"
