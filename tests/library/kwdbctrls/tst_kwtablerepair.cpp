// The index repair of the library's table component on real damaged tables: a table
// whose primary index is stale or missing, or that lacks the index its order needs, is
// handed to the table rescue with the description files found from the main session's
// net file folder, and opens afterwards with all its records and the index. The rescue
// here is a stand-in that rebuilds with the engine's table utility and adds the indexes
// KwIndex.txt describes. A locate that meets a broken index, a header the engine calls
// corrupt and a query over a broken table are handled the same way on real files.

#include "library/kwdbctrls/DataServices.h"
#include "library/kwdbctrls/DescriptionFiles.h"
#include "library/kwdbctrls/KwStartup.h"
#include "library/kwdbctrls/KwQuery.h"
#include "library/kwdbctrls/KwTable.h"
#include "library/kwdbctrls/KwTableRoutines.h"
#include "library/kwdbctrls/TableRescueRunner.h"
#include "platform/dbengine/Driver.h"
#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/TDatabase.h"
#include "platform/dbengine/TSession.h"
#include "platform/dbengine/TableUtility.h"
#include "platform/system/CodePage.h"

#include "tests/platform/dbengine/paradox/DamagedTables.h"
#include "DataFolder.h"
#include "ModalAnswerer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

namespace {

struct RescueCall {
    QString structureFile;
    QString indexFile;
    QStringList tableFiles;
};

QList<RescueCall> g_rescues;

// Rebuilds each listed table in place and adds the secondary indexes its KwIndex.txt
// line describes.
void RebuildWithTableUtility(const QString &structureFile, const QString &indexFile,
                             const QStringList &tableFiles)
{
    g_rescues.append({structureFile, indexFile, tableFiles});
    const std::optional<QStringList> lines = DescriptionFiles::readLines(indexFile);
    hv::db::TableUtility utility(Session().Context());
    for (const QString &path : tableFiles) {
        const hv::db::TableUtility::Rebuild rebuild = utility.rebuildTable(path);
        if (!rebuild.rebuilt) {
            qWarning() << "rebuild failed:" << rebuild.failure;
            continue;
        }
        const QString base = QFileInfo(path).completeBaseName();
        const std::optional<DescribedIndexes> described =
            DescriptionFiles::parseIndexLine(DescriptionFiles::lineFor(lines.value_or(QStringList()), base));
        if (!described)
            continue;
        TTable table;
        table.SetDatabaseName(QFileInfo(path).absolutePath());
        table.SetTableName(base);
        for (const DescribedIndex &index : described->indexes) {
            if (!index.options.testFlag(ixPrimary))
                table.AddIndex(index.name, index.fields.join(QLatin1Char(';')), index.options);
        }
    }
}

void WriteBig5(const QString &path, const QString &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(hv::cp950::encode(text));
}

enum Damage { StaleIndex, MissingIndex, NoIndexForTheOrder };

} // namespace

Q_DECLARE_METATYPE(Damage)
Q_DECLARE_METATYPE(DamagedTables::Damage)

class TestKwTableRepair : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void openRepairs_data();
    void openRepairs();
    void locateWithoutDamage();
    void locateMeetsABrokenIndex_data();
    void locateMeetsABrokenIndex();
    void corruptHeaderOnOpen_data();
    void corruptHeaderOnOpen();
    void queryOverABrokenIndex_data();
    void queryOverABrokenIndex();

private:
    QString dataDir() const { return m_root->filePath(QStringLiteral("DataBase")); }
    QString structureFile() const { return m_root->filePath(QStringLiteral("KwTable.txt")); }
    QString indexFile() const { return m_root->filePath(QStringLiteral("KwIndex.txt")); }
    void writeDescriptionFiles();
    // After a broken index was met: the rescue ran once over the table with the
    // description files and nothing was shown or, when it could not run, the message
    // was shown and nothing was rebuilt.
    void checkRescueRan(bool repairable);

    QTemporaryDir m_logDir;
    std::unique_ptr<dstest::MessageLog> m_messages;
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<TDatabase> m_database;
    TDataContext m_context;
    QString m_tablePath;
};

void TestKwTableRepair::initTestCase()
{
    m_messages = std::make_unique<dstest::MessageLog>(m_logDir.filePath(QStringLiteral("messages.log")));
}

void TestKwTableRepair::init()
{
    m_messages->clear();
    g_rescues.clear();
    // An installation: the data in DataBase, the net file folder below it, the
    // description files beside DataBase.
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir().mkpath(dataDir() + QStringLiteral("/NET")));
    Session().SetNetFileDir(dataDir() + QStringLiteral("/NET"));
    m_tablePath = DamagedTables::makeSoundTable(dataDir(), QStringLiteral("EMPLOYEE"), 200);
    m_database = std::make_unique<TDatabase>();
    m_database->SetDatabaseName(QStringLiteral("REPAIRDB"));
    m_database->SetDriverName(QStringLiteral("STANDARD"));
    m_database->SetParams({QStringLiteral("PATH=") + dataDir()});
    m_database->SetLoginPrompt(false);
    m_database->Open();
    m_context = TDataContext();
    m_context.MainSession = &Session();
    DataContext = &m_context;
}

void TestKwTableRepair::cleanup()
{
    DataContext = nullptr;
    SetTableRescueRunner({});
    m_database.reset();
    Session().SetNetFileDir(QString());
    m_root.reset();
}

void TestKwTableRepair::writeDescriptionFiles()
{
    WriteBig5(structureFile(), QStringLiteral("DEPT=\"部門\" \"DE_NO,A3\"\r\n"
                                              "EMPLOYEE=\"員工資料\" \"ID,I\" \"NAME,A20\" \"NOTE,M1\" \"SEQ,I\"\r\n"));
    WriteBig5(indexFile(), QStringLiteral("DEPT=\"DE_NO=DE_NO|p\"\r\n"
                                          "employee=\"PK=ID|p\"\"BYNAME=NAME;ID\"\r\n"));
}

void TestKwTableRepair::checkRescueRan(bool repairable)
{
    if (!repairable) {
        QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("資料庫索引錯誤請執行資料整理！")});
        QVERIFY(g_rescues.isEmpty());
        return;
    }
    QVERIFY(m_messages->texts().isEmpty());
    QCOMPARE(g_rescues.size(), 1);
    QCOMPARE(g_rescues[0].structureFile, structureFile());
    QCOMPARE(g_rescues[0].indexFile, indexFile());
    QCOMPARE(g_rescues[0].tableFiles, QStringList{m_tablePath});
}

void TestKwTableRepair::openRepairs_data()
{
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<bool>("descriptionFiles");
    QTest::addColumn<bool>("rescue");
    QTest::newRow("stale index") << StaleIndex << true << true;
    QTest::newRow("missing index") << MissingIndex << true << true;
    QTest::newRow("no index for the order") << NoIndexForTheOrder << true << true;
    QTest::newRow("no description files") << StaleIndex << false << true;
    QTest::newRow("no rescue installed") << MissingIndex << true << false;
}

void TestKwTableRepair::openRepairs()
{
    QFETCH(Damage, damage);
    QFETCH(bool, descriptionFiles);
    QFETCH(bool, rescue);
    if (damage == StaleIndex)
        DamagedTables::damage(m_tablePath, DamagedTables::Damage::StaleIndex);
    else if (damage == MissingIndex)
        DamagedTables::damage(m_tablePath, DamagedTables::Damage::MissingIndex);
    if (descriptionFiles)
        writeDescriptionFiles();
    if (rescue)
        SetTableRescueRunner(RebuildWithTableUtility);

    TKwTable table;
    table.SetTableName(QStringLiteral("EMPLOYEE.DB"));
    const QString order = damage == NoIndexForTheOrder ? QStringLiteral("NAME") : QString();
    const bool repairable = descriptionFiles && rescue;
    hvtest::ModalAnswerer answers;
    if (!repairable)
        answers.click(QStringLiteral("確定"));
    const bool opened = table.OpenTable(m_database->DatabaseName(), order.isEmpty() ? QVariant() : QVariant(order));
    QVERIFY(answers.allAnswered());
    QCOMPARE(opened, repairable);
    QCOMPARE(table.Active(), repairable);
    checkRescueRan(repairable);
    if (QTest::currentTestFailed() || !repairable)
        return;

    // Every record, and the index that was broken or missing.
    QCOMPARE(table.RecordCount(), 200);
    QCOMPARE(table.IndexFieldNames(), order);
    if (damage != NoIndexForTheOrder)
        QVERIFY(table.FindKey({150}));
    QVERIFY(table.Locate(QStringLiteral("ID"), 200));
    QCOMPARE(table.FieldByName(QStringLiteral("NAME"))->AsString(), DamagedTables::nameFor(200));
    QVERIFY(QFile::exists(QDir(dataDir()).filePath(QStringLiteral("EMPLOYEE.PX"))));
    if (damage == NoIndexForTheOrder) {
        table.First();
        QStringList names;
        for (; !table.Eof(); table.Next())
            names << table.FieldByName(QStringLiteral("NAME"))->AsString();
        QStringList sorted = names;
        std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) {
            return hv::cp950::encode(a) < hv::cp950::encode(b);
        });
        QCOMPARE(names, sorted);
        QCOMPARE(names.size(), 200);
    }
}

void TestKwTableRepair::locateWithoutDamage()
{
    TKwTable table;
    table.SetDatabaseName(m_database->DatabaseName());
    table.SetTableName(QStringLiteral("EMPLOYEE"));
    // A closed table cannot be searched: a database error, which gives false.
    QVERIFY(!table.LocateRepair(QStringLiteral("ID"), 7, {}));
    QVERIFY(!table.LocateReopen(QStringLiteral("ID"), 7, {}));
    table.Open();
    QVERIFY(table.LocateRepair(QStringLiteral("ID"), 7, {}));
    QCOMPARE(table.FieldByName(QStringLiteral("NAME"))->AsString(), DamagedTables::nameFor(7));
    QVERIFY(!table.LocateRepair(QStringLiteral("ID"), 999, {}));
    QVERIFY(table.LocateReopen(QStringLiteral("NAME"), DamagedTables::nameFor(42), {}));
    QCOMPARE(table.FieldByName(QStringLiteral("ID"))->AsInteger(), 42);
    QVERIFY(g_rescues.isEmpty());
    QVERIFY(m_messages->texts().isEmpty());
}

// A data block whose record count disagrees with the index: the table opens, and a
// locate that reads that block meets the broken index. LocateRepair closes every dataset
// of the table's database for the rescue and gives false with the table closed;
// LocateReopen keeps the other datasets and opens the table again.
void TestKwTableRepair::locateMeetsABrokenIndex_data()
{
    QTest::addColumn<bool>("reopen");
    QTest::addColumn<bool>("descriptionFiles");
    QTest::addColumn<bool>("rescue");
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("otherDataSetOpen");
    QTest::newRow("LocateRepair") << false << true << true << false << false;
    QTest::newRow("LocateReopen") << true << true << true << true << true;
    QTest::newRow("LocateRepair, no description files") << false << false << true << false << true;
    QTest::newRow("LocateReopen, no rescue installed") << true << true << false << false << true;
}

void TestKwTableRepair::locateMeetsABrokenIndex()
{
    QFETCH(bool, reopen);
    QFETCH(bool, descriptionFiles);
    QFETCH(bool, rescue);
    QFETCH(bool, result);
    QFETCH(bool, otherDataSetOpen);
    // Another table of the same database, open on another form.
    DamagedTables::makeSoundTable(dataDir(), QStringLiteral("DEPT"), 20);
    TKwTable other;
    other.SetDatabaseName(m_database->DatabaseName());
    other.SetTableName(QStringLiteral("DEPT"));
    other.Open();

    const DamagedTables::Made made = DamagedTables::damage(m_tablePath, DamagedTables::Damage::FlippedBlockHeader);
    TKwTable table;
    table.SetDatabaseName(m_database->DatabaseName());
    table.SetTableName(QStringLiteral("EMPLOYEE"));
    table.Open();
    QVERIFY(!made.lostIds.contains(200));
    if (descriptionFiles)
        writeDescriptionFiles();
    if (rescue)
        SetTableRescueRunner(RebuildWithTableUtility);
    const bool repairable = descriptionFiles && rescue;

    hvtest::ModalAnswerer answers;
    if (!repairable)
        answers.click(QStringLiteral("確定"));
    const bool found = reopen ? table.LocateReopen(QStringLiteral("NAME"), DamagedTables::nameFor(200), {})
                              : table.LocateRepair(QStringLiteral("NAME"), DamagedTables::nameFor(200), {});
    QVERIFY(answers.allAnswered());
    QCOMPARE(found, result);
    QCOMPARE(table.Active(), result);
    QCOMPARE(other.Active(), otherDataSetOpen);
    checkRescueRan(repairable);
    if (QTest::currentTestFailed() || !repairable)
        return;

    // The rebuilt table keeps every record the damage left readable and finds the one
    // the locate looked for.
    if (!table.Active())
        table.Open();
    QCOMPARE(table.RecordCount(), 200 - int(made.lostIds.size()));
    QVERIFY(table.LocateRepair(QStringLiteral("NAME"), DamagedTables::nameFor(200), {}));
    QCOMPARE(table.FieldByName(QStringLiteral("ID"))->AsInteger(), 200);
    QCOMPARE(g_rescues.size(), 1);
}

// A header whose record count cannot fit the file: the engine reports it as corrupt
// (8961). Opened on the database it already names, the table goes to the rescue and
// opens rebuilt; opened on a database named anew, the error reaches the caller.
void TestKwTableRepair::corruptHeaderOnOpen_data()
{
    QTest::addColumn<bool>("sameDatabase");
    QTest::newRow("same database") << true;
    QTest::newRow("database named anew") << false;
}

void TestKwTableRepair::corruptHeaderOnOpen()
{
    QFETCH(bool, sameDatabase);
    {
        QFile file(m_tablePath);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(0x06));
        QVERIFY(file.write(QByteArray("\xFF\xFF\xFF\x00", 4)) == 4);
    }
    writeDescriptionFiles();
    SetTableRescueRunner(RebuildWithTableUtility);

    TKwTable table;
    table.SetTableName(QStringLiteral("EMPLOYEE.DB"));
    if (sameDatabase)
        table.SetDatabaseName(m_database->DatabaseName());
    int raised = 0;
    bool opened = false;
    try {
        opened = table.OpenTable(m_database->DatabaseName(), QVariant());
    } catch (const EDBEngineError &error) {
        raised = error.ErrorCode();
    }
    if (!sameDatabase) {
        QCOMPARE(raised, int(hv::db::errCorruptHeader));
        QVERIFY(!table.Active());
        QVERIFY(g_rescues.isEmpty());
        QVERIFY(m_messages->texts().isEmpty());
        return;
    }
    QCOMPARE(raised, 0);
    QVERIFY(opened);
    checkRescueRan(true);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(table.RecordCount(), 200);
    QVERIFY(table.FindKey({150}));
    QCOMPARE(table.FieldByName(QStringLiteral("NAME"))->AsString(), DamagedTables::nameFor(150));
}

// A query over a table whose primary index is broken stays closed after its message;
// nothing is rebuilt, and nothing is raised to the form that opens it.
void TestKwTableRepair::queryOverABrokenIndex_data()
{
    QTest::addColumn<DamagedTables::Damage>("damage");
    QTest::newRow("stale index") << DamagedTables::Damage::StaleIndex;
    QTest::newRow("missing index") << DamagedTables::Damage::MissingIndex;
}

void TestKwTableRepair::queryOverABrokenIndex()
{
    QFETCH(DamagedTables::Damage, damage);
    DamagedTables::damage(m_tablePath, damage);
    writeDescriptionFiles();
    SetTableRescueRunner(RebuildWithTableUtility);

    TKwQuery query;
    query.SetDatabaseName(m_database->DatabaseName());
    query.SetSQL({QStringLiteral("SELECT ID, NAME FROM EMPLOYEE WHERE ID > 100")});
    hvtest::ModalAnswerer answers;
    answers.click(QStringLiteral("確定"));
    OpenWithRecovery(&query);
    QVERIFY(answers.allAnswered());
    QVERIFY(!query.Active());
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("資料庫損壞需要修正，請洽程式人員")});
    QVERIFY(g_rescues.isEmpty());
}

QTEST_MAIN(TestKwTableRepair)
#include "tst_kwtablerepair.moc"
