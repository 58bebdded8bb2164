// The library's table, query and data source components over real Paradox tables:
// what a design gives them, the date texts of their fields, the post, the structure
// stamp and the table passwords, and the redisplay a cancel uses.

#include "library/kwdbctrls/DataServices.h"
#include "library/kwdbctrls/DateText.h"
#include "library/kwdbctrls/KwDBButton.h"
#include "library/kwdbctrls/KwDataSource.h"
#include "library/kwdbctrls/KwPanel.h"
#include "library/kwdbctrls/KwQuery.h"
#include "library/kwdbctrls/KwStartup.h"
#include "library/kwdbctrls/KwTable.h"
#include "library/kwdbctrls/KwTableRoutines.h"
#include "library/kwdbctrls/StructureStamp.h"
#include "platform/component/DataModule.h"
#include "platform/dbengine/Driver.h"
#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/TFieldDataLink.h"
#include "platform/dbengine/TSession.h"
#include "platform/forms/ClassRegistry.h"
#include "platform/forms/Form.h"
#include "platform/forms/FormStream.h"

#include "DataFolder.h"

#include <QApplication>
#include <QTest>

#include <memory>

using hv::kwdbctrls::TProgramKind;

namespace {

// Tests the library's table, query and data source components against real Paradox tables that
// init() creates fresh in a scratch folder before each test and cleanup() removes afterwards. A
// text design is read into a data module to check what the components take from it and write back.
// Date, time and date-time fields are checked for their display texts under both date styles,
// including the hook a grid uses for other rows. Other tests cover a post seen by a second cursor,
// structure stamps and table passwords, and the redisplay that a cancel button relies on.
const char *const kDesign = R"(object EmployeeData: TDataModule
  object Employees: TKwTable
    DatabaseName = 'KWDB'
    TableName = 'HR/EMPLOYEE.DB'
    UpdateMode = upWhereAll
    CousinTables.Strings = (
      'SALARY'
      'DEPT')
  end
  object EmployeeSource: TKwDataSource
    DataSet = Employees
  end
  object Dates: TKwTable
    Active = True
    DatabaseName = 'KWDB'
    TableName = 'DATES'
  end
  object DateQuery: TKwQuery
    DatabaseName = 'KWDB'
    SQL.Strings = (
      'SELECT * FROM DATES')
  end
end
)";

// Date, time and date-time values, with the row numbers the tests name.
QList<QVariantList> DateRows()
{
    const QDate may3(2007, 5, 3);
    // Row 1 holds ordinary values. Row 2 holds the engine's zero date and midnight, and row 3
    // holds nulls; both should show empty texts. Row 4 pairs a 1911 date with a date-time that has
    // a zero date, so its date-time shows only the time.
    return {
        {1, may3, QTime(14, 5), QDateTime(may3, QTime(14, 5))},
        {2, TField::ZeroDate(), QTime(0, 0), QDateTime(TField::ZeroDate(), QTime(0, 0))},
        {3, QVariant(), QVariant(), QVariant()},
        {4, QDate(1911, 12, 31), QTime(9, 30), QDateTime(TField::ZeroDate(), QTime(9, 30))},
    };
}

} // namespace

// Qt Test calls initTestCase once, then runs init and cleanup around every test slot, so each test
// starts with fresh tables, the default program kind and the session passwords set.
class TestKwTable : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void designGivesTheComponents();
    void originalTableName_data();
    void originalTableName();
    void dateTexts_data();
    void dateTexts();
    void queryDateTexts();
    void ownTextHandlerKept();
    void postIsReadByOthersAtOnce_data();
    void postIsReadByOthersAtOnce();
    void structureStamps_data();
    void structureStamps();
    void tablePasswordsAndStamp();
    void tablePasswordsOnAnOpenTable();
    void tablePasswordsWhileOthersHaveTheTable();
    void redisplayRecordRereadsNothing();
    void cancelButtonRedisplays();

private:
    // Recreated by init and reset by cleanup, so rows added or passwords set by one test never
    // leak into the next.
    std::unique_ptr<dstest::DataFolder> m_folder;
    // DateShowStyle is a global that some tests change; the value from before any test is kept
    // here and restored in cleanup.
    QString m_savedStyle;
};

void TestKwTable::initTestCase()
{
    hv::kwdbctrls::RegisterLibraryClasses(TProgramKind::SetupLauncher);
    m_savedStyle = DateShowStyle;
}

void TestKwTable::init()
{
    // postIsReadByOthersAtOnce switches the program kind, so every test resets it to the library's
    // own kind first.
    hv::kwdbctrls::SetLibraryProgram(TProgramKind::SetupLauncher);
    // Several tests remove all session passwords partway through; putting them back here lets the
    // next test open protected tables again.
    SetSessionPasswords(&Session());
    m_folder = std::make_unique<dstest::DataFolder>(QStringLiteral("KWDB"));
    // ID is the key, so Locate and ReadRow by ID reach the rows exactly as DateRows numbers them.
    m_folder->createTable(QStringLiteral("DATES"),
                          {TFieldDef(QStringLiteral("ID"), ftInteger, 0, true),
                           TFieldDef(QStringLiteral("D"), ftDate), TFieldDef(QStringLiteral("T"), ftTime),
                           TFieldDef(QStringLiteral("DT"), ftDateTime)},
                          QStringLiteral("ID"), DateRows());
    // Tests rely on exactly two rows, with A0001 (王小明) as the first record in key order.
    m_folder->createTable(QStringLiteral("EMPLOYEE"),
                          {TFieldDef(QStringLiteral("EM_NO"), ftString, 6, true),
                           TFieldDef(QStringLiteral("EM_NAME"), ftString, 20)},
                          QStringLiteral("EM_NO"),
                          {{QStringLiteral("A0001"), QStringLiteral("王小明")},
                           {QStringLiteral("A0002"), QStringLiteral("陳美玲")}});
}

void TestKwTable::cleanup()
{
    DateShowStyle = m_savedStyle;
    m_folder.reset();
    // Drops any passwords a test added or restored, so the next init starts from a known session.
    Session().RemoveAllPasswords();
}

void TestKwTable::designGivesTheComponents()
{
    TDataModule module;
    hv::forms::ReadComponentText(&module, QString::fromUtf8(kDesign));
    auto *employees = module.findChild<TKwTable *>(QStringLiteral("Employees"));
    QVERIFY(employees);
    QCOMPARE(employees->metaObject()->className(), "TKwTable");
    // The component forces key-only updates whatever the design says, and the Dates table below
    // gets the same mode.
    QCOMPARE(employees->UpdateMode(), upWhereKeyOnly); // the design's upWhereAll is overruled
    // The derived name drops both the folder part and the extension: 'HR/EMPLOYEE.DB' gives
    // EMPLOYEE.
    QCOMPARE(employees->GetOriginalTableName(), QStringLiteral("EMPLOYEE"));
    QCOMPARE(employees->property("OriginalTableName").toString(), QStringLiteral("EMPLOYEE"));
    QCOMPARE(employees->CousinTables(), (QStringList{QStringLiteral("SALARY"), QStringLiteral("DEPT")}));

    auto *source = module.findChild<TKwDataSource *>(QStringLiteral("EmployeeSource"));
    QVERIFY(source);
    QCOMPARE(source->DataSet(), employees);
    auto *dates = module.findChild<TKwTable *>(QStringLiteral("Dates"));
    // Active only takes effect once the whole design has been read, because the database name is
    // read after Active.
    QVERIFY(dates && dates->Active()); // Active in the design opens it once the design is read
    QCOMPARE(dates->UpdateMode(), upWhereKeyOnly);
    auto *query = module.findChild<TKwQuery *>(QStringLiteral("DateQuery"));
    QVERIFY(query);
    query->Open();
    // The four rows from DateRows.
    QCOMPARE(query->RecordCount(), 4);

    // What the design keeps is written back; the derived name is not stored.
    const QString text = hv::forms::WriteComponentText(&module);
    QVERIFY2(text.contains(QLatin1String("object Employees: TKwTable")), qPrintable(text));
    QVERIFY(text.contains(QLatin1String("'SALARY'")));
    QVERIFY(text.contains(QLatin1String("object EmployeeSource: TKwDataSource")));
    QVERIFY(text.contains(QLatin1String("object DateQuery: TKwQuery")));
    // OriginalTableName can be read as a property, but it is computed, so the writer must not
    // stream it.
    QVERIFY(!text.contains(QLatin1String("OriginalTableName")));
}

void TestKwTable::originalTableName_data()
{
    QTest::addColumn<QString>("tableName");
    QTest::addColumn<QString>("original");
    QTest::newRow("name and extension") << "EMPLOYEE.DB" << "EMPLOYEE";
    QTest::newRow("name alone") << "EMPLOYEE" << "EMPLOYEE";
    QTest::newRow("folder, name, extension") << "/srv/hr/DataBase/EMPLOYEE.DB" << "EMPLOYEE";
    QTest::newRow("Windows folder") << "F:\\HR\\DATABASE\\Ct103.db" << "Ct103";
    // The dot in the folder name must not cut the name; only a dot after the last separator
    // counts.
    QTest::newRow("dotted folder") << "/srv/hr.old/EMPLOYEE" << "EMPLOYEE";
    // The name ends at its first dot, not its last, so SALARY.2007.DB gives SALARY.
    QTest::newRow("up to the first dot") << "SALARY.2007.DB" << "SALARY";
    QTest::newRow("empty") << "" << "";
}

void TestKwTable::originalTableName()
{
    QFETCH(QString, tableName);
    QFETCH(QString, original);
    TKwTable table;
    table.SetTableName(tableName);
    QCOMPARE(table.GetOriginalTableName(), original);
}

void TestKwTable::dateTexts_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    // The expected texts show the Republic style as the year minus 1911: 2007 gives 96 and 1911
    // gives 0.
    const QString ad = kGregorianDateStyle;
    const QString roc = kRepublicDateStyle;
    QTest::newRow("date, calendar year") << ad << 1 << "D" << "2007/05/03";
    QTest::newRow("date, Republic year") << roc << 1 << "D" << "96/05/03";
    QTest::newRow("time of day") << ad << 1 << "T" << "14:05";
    QTest::newRow("date-time shows its date") << ad << 1 << "DT" << "2007/05/03";
    QTest::newRow("date-time, Republic year") << roc << 1 << "DT" << "96/05/03";
    // Row 4's date-time has a zero date, so the text falls back to its time, 09:30.
    QTest::newRow("date-time without date shows its time") << roc << 4 << "DT" << "09:30";
    QTest::newRow("Republic year 0") << roc << 4 << "D" << "0/12/31";
    // Zero dates and times, like nulls, show as empty text rather than a zero value.
    QTest::newRow("date 0") << ad << 2 << "D" << "";
    QTest::newRow("time 0") << ad << 2 << "T" << "";
    QTest::newRow("date-time 0") << ad << 2 << "DT" << "";
    QTest::newRow("null date") << ad << 3 << "D" << "";
    QTest::newRow("null time") << ad << 3 << "T" << "";
}

void TestKwTable::dateTexts()
{
    QFETCH(QString, style);
    QFETCH(int, id);
    QFETCH(QString, field);
    QFETCH(QString, text);
    DateShowStyle = style;
    TKwTable table;
    table.SetDatabaseName(m_folder->name());
    table.SetTableName(QStringLiteral("DATES"));
    table.Open();
    // Moves the cursor so that DisplayText and Text read the chosen row.
    QVERIFY(table.Locate(QStringLiteral("ID"), id));
    TField *f = table.FieldByName(field);
    QCOMPARE(f->DisplayText(), text);
    QCOMPARE(f->Text(), text);
    // A grid reads other rows through the same hook.
    hv::db::Record row;
    QVERIFY(table.ReadRow(id, row));
    // ReadRow fetches a row without moving the cursor; DisplayTextOf must give the same text as
    // the cursor's field does.
    QCOMPARE(f->DisplayTextOf(f->ValueIn(row)), text);

    // The engine's own table shows the values its own way.
    TTable plain;
    plain.SetDatabaseName(m_folder->name());
    plain.SetTableName(QStringLiteral("DATES"));
    plain.Open();
    QVERIFY(plain.Locate(QStringLiteral("ID"), id));
    // Only the library's table hooks OnGetText; a plain TTable on the same data leaves the handler
    // unset.
    QVERIFY(!plain.FieldByName(field)->OnGetText);
}

void TestKwTable::queryDateTexts()
{
    DateShowStyle = kRepublicDateStyle;
    TKwQuery query;
    query.SetDatabaseName(m_folder->name());
    query.SetSQL({QStringLiteral("SELECT ID, D, T, DT FROM DATES ORDER BY ID")});
    query.Open();
    QCOMPARE(query.FieldByName(QStringLiteral("D"))->DisplayText(), QStringLiteral("96/05/03"));
    QCOMPARE(query.FieldByName(QStringLiteral("DT"))->DisplayText(), QStringLiteral("96/05/03"));
    // Time columns of a query keep the engine's text.
    QVERIFY(!query.FieldByName(QStringLiteral("T"))->OnGetText);
    // The second row by ID has the zero date, so its D text is empty.
    query.Next();
    QCOMPARE(query.FieldByName(QStringLiteral("D"))->DisplayText(), QString());
}

void TestKwTable::ownTextHandlerKept()
{
    TKwTable table;
    table.SetDatabaseName(m_folder->name());
    table.SetTableName(QStringLiteral("DATES"));
    // A handler the program gives a field once it exists (AfterOpen runs first).
    table.AfterOpen = [](TDataSet *dataSet) {
        dataSet->FieldByName(QStringLiteral("D"))->OnGetText = [](TField *, QString &text, bool) {
            text = QStringLiteral("自訂");
        };
    };
    table.Open();
    QCOMPARE(table.FieldByName(QStringLiteral("D"))->DisplayText(), QStringLiteral("自訂"));
    // The other fields keep the library's texts; only D was taken over.
    QCOMPARE(table.FieldByName(QStringLiteral("T"))->DisplayText(), QStringLiteral("14:05"));
}

void TestKwTable::postIsReadByOthersAtOnce_data()
{
    QTest::addColumn<int>("program");
    QTest::newRow("library") << int(TProgramKind::SetupLauncher);
    QTest::newRow("link launcher") << int(TProgramKind::LinkLauncher);
}

void TestKwTable::postIsReadByOthersAtOnce()
{
    QFETCH(int, program);
    // Both program kinds must post in a way that makes rows already added by others visible at
    // once.
    hv::kwdbctrls::SetLibraryProgram(TProgramKind(program));
    TKwTable table;
    table.SetDatabaseName(m_folder->name());
    table.SetTableName(QStringLiteral("EMPLOYEE"));
    table.Open();
    // Another user adds a record while this one is open.
    auto other = m_folder->open(QStringLiteral("EMPLOYEE"));
    // The second cursor appends after this table was opened, so the table's earlier view does not
    // include this row.
    other->AppendRecord({QStringLiteral("B0001"), QStringLiteral("林志強")});

    table.Append();
    table.FieldByName(QStringLiteral("EM_NO"))->SetAsString(QStringLiteral("A0003"));
    table.FieldByName(QStringLiteral("EM_NAME"))->SetAsString(QStringLiteral("周杰"));
    table.Post();
    QCOMPARE(table.State(), dsBrowse);
    QCOMPARE(table.FieldByName(QStringLiteral("EM_NO"))->AsString(), QStringLiteral("A0003"));
    // Two seeded rows, plus the other cursor's row, plus this one: 4.
    QCOMPARE(table.RecordCount(), 4); // the other user's record is seen too
    // The other cursor must refresh before it can see the new row; only the posting table rereads
    // on its own.
    other->Refresh();
    QVERIFY(other->Locate(QStringLiteral("EM_NO"), QStringLiteral("A0003")));
    QCOMPARE(other->FieldByName(QStringLiteral("EM_NAME"))->AsString(), QStringLiteral("周杰"));
}

void TestKwTable::structureStamps_data()
{
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("stamp");
    QTest::newRow("DATABASE") << "DATABASE" << "<>";
    // DATABASE is matched in any case, and it gives the empty stamp.
    QTest::newRow("database in any case") << "/srv/HR/DataBase" << "<>";
    // A trailing separator is ignored before the last folder name is taken.
    QTest::newRow("Windows path with separator") << "F:\\HR\\DATABASE\\" << "<>";
    // NEWTABLELIST gives the reversed brackets instead of a name.
    QTest::newRow("NEWTABLELIST") << "/srv/hr/NewTableList/" << "><";
    QTest::newRow("other folder") << "/srv/hr/pay2007" << "<PAY2007>";
    // Only the first 13 characters of the folder name are kept: PAYROLLARCHIVE2007 becomes
    // PAYROLLARCHIV.
    QTest::newRow("first 13 characters") << "/srv/PAYROLLARCHIVE2007" << "<PAYROLLARCHIV>";
    QTest::newRow("Chinese name") << "/srv/人事資料" << "<人事資料>";
    // An empty directory is treated like DATABASE.
    QTest::newRow("no folder") << "" << "<>";
}

void TestKwTable::structureStamps()
{
    QFETCH(QString, directory);
    QFETCH(QString, stamp);
    QCOMPARE(StructureStamp(directory), stamp);
    // The stored form upper-cases the stamp and puts two blanks in front, whatever case it is
    // given in.
    QCOMPARE(StoredStructureStamp(stamp.toLower()), QStringLiteral("  ") + stamp.toUpper());
}

void TestKwTable::tablePasswordsAndStamp()
{
    TKwTable table;
    table.SetDatabaseName(m_folder->name());
    table.SetTableName(QStringLiteral("EMPLOYEE"));
    // With no auxiliary password there is no stamp; reading it needs an open table, so the read
    // opens a closed one.
    QCOMPARE(ReadStructureStamp(&table), QString()); // no auxiliary password
    QVERIFY(table.Active()); // the read opened it
    table.Close();

    // On a closed table, setting passwords leaves it closed and not exclusive.
    table.SetTablePasswords(LastTablePassword(), QStringLiteral("<pay2007>"));
    QVERIFY(!table.Active());
    QVERIFY(!table.Exclusive());
    // Stored upper-cased behind two blanks, given back without them.
    const QList<hv::db::AuxPassword> aux =
        m_folder->database().Connection().auxiliaryPasswords(QStringLiteral("EMPLOYEE"));
    QCOMPARE(aux.size(), 1);
    // The engine keeps exactly one auxiliary password per table, in the stored form with two
    // blanks in front.
    QCOMPARE(aux.first().password, QStringLiteral("  <PAY2007>"));
    QCOMPARE(ReadStructureStamp(&table), QStringLiteral("<PAY2007>"));
    QCOMPARE(table.RecordCount(), 2);
    table.Close();

    // Protected: a session without the master password cannot open it.
    Session().RemoveAllPasswords();
    TTable stranger;
    stranger.SetDatabaseName(m_folder->path());
    stranger.SetTableName(QStringLiteral("EMPLOYEE"));
    // Opening without the master password must raise an engine error with the invalid-password
    // code, never succeed.
    try {
        stranger.Open();
        QFAIL("a protected table opened without its password");
    } catch (const EDBEngineError &e) {
        QCOMPARE(e.ErrorCode(), int(hv::db::errInvalidPassword));
    }
    // Restored so that the table can be reopened to change its passwords.
    SetSessionPasswords(&Session());

    // An empty master password takes the protection and the stamp away.
    table.SetTablePasswords(QString(), QStringLiteral("<PAY2007>"));
    QCOMPARE(ReadStructureStamp(&table), QString());
    Session().RemoveAllPasswords();
    // Now a session with no passwords at all can open the table.
    stranger.Open();
    QCOMPARE(stranger.RecordCount(), 2);
}

void TestKwTable::tablePasswordsOnAnOpenTable()
{
    TKwTable table;
    table.SetDatabaseName(m_folder->name());
    table.SetTableName(QStringLiteral("EMPLOYEE"));
    // Exclusive opening lets the restructure go ahead; the table must come back open and
    // exclusive.
    table.SetExclusive(true);
    table.Open();
    QVERIFY(table.Locate(QStringLiteral("EM_NO"), QStringLiteral("A0002")));
    TKwDataSource source;
    source.SetDataSet(&table);
    TFieldDataLink link;
    link.SetDataSource(&source);
    link.SetFieldName(QStringLiteral("EM_NAME"));
    QCOMPARE(link.Field()->AsString(), QStringLiteral("陳美玲"));

    // Restructuring reopens the table, which rebuilds its fields. The data link must follow to the
    // new field object, and the cursor returns to the first record, 王小明.
    table.SetTablePasswords(LastTablePassword(), StructureStamp(QStringLiteral("DATABASE")));
    QVERIFY(table.Active());
    QVERIFY(table.Exclusive());
    // The controls show the reopened table: their field is the new one.
    QVERIFY(link.Field());
    QCOMPARE(link.Field(), table.FieldByName(QStringLiteral("EM_NAME")));
    QCOMPARE(link.Field()->AsString(), QStringLiteral("王小明"));
    QCOMPARE(ReadStructureStamp(&table), QStringLiteral("<>"));
    QCOMPARE(table.RecordCount(), 2);
}

void TestKwTable::tablePasswordsWhileOthersHaveTheTable()
{
    auto other = m_folder->open(QStringLiteral("EMPLOYEE"));
    TKwTable table;
    table.SetDatabaseName(m_folder->name());
    table.SetTableName(QStringLiteral("EMPLOYEE"));
    table.Open();
    try {
        // Another cursor holds the table open, so the restructure fails with the table-locked
        // code.
        table.SetTablePasswords(LastTablePassword(), QStringLiteral("<X>"));
        QFAIL("a table another user has open was restructured");
    } catch (const EDBEngineError &e) {
        QCOMPARE(e.ErrorCode(), int(hv::db::errTableLocked));
    }
    // After the failure the table is still open, no stamp was written, and the other cursor still
    // reads both rows.
    QVERIFY(table.Active()); // left as it was
    QCOMPARE(ReadStructureStamp(&table), QString());
    QCOMPARE(other->RecordCount(), 2);
}

void TestKwTable::redisplayRecordRereadsNothing()
{
    TKwTable table;
    table.SetDatabaseName(m_folder->name());
    table.SetTableName(QStringLiteral("EMPLOYEE"));
    table.Open();
    TKwDataSource source;
    source.SetDataSet(&table);
    QList<TField *> changes;
    // Records every data-change notice; a null field means the whole record changed.
    source.OnDataChange = [&](QObject *, TField *field) { changes << field; };
    int refreshes = 0;
    table.AfterRefresh = [&](TDataSet *) { ++refreshes; };

    // Exactly one whole-record notice and no refresh, and the cursor stays on the first record.
    table.RedisplayRecord();
    QCOMPARE(changes, QList<TField *>{nullptr}); // the whole record
    QCOMPARE(refreshes, 0);
    QCOMPARE(table.FieldByName(QStringLiteral("EM_NO"))->AsString(), QStringLiteral("A0001"));

    // A closed table tells nobody anything.
    table.Close();
    changes.clear();
    table.RedisplayRecord();
    QVERIFY(changes.isEmpty());
}

void TestKwTable::cancelButtonRedisplays()
{
    // The library's table is shown again without a reread; any other table is refreshed.
    for (const bool library : {true, false}) {
        // Both kinds are driven through the same TTable pointer, so the cancel button must decide
        // by the table's real class.
        std::unique_ptr<TTable> table(library ? new TKwTable : new TTable);
        table->SetDatabaseName(m_folder->name());
        table->SetTableName(QStringLiteral("EMPLOYEE"));
        table->Open();
        int refreshes = 0;
        table->AfterRefresh = [&](TDataSet *) { ++refreshes; };
        TDataSource source;
        source.SetDataSet(table.get());
        int changes = 0;
        source.OnDataChange = [&](QObject *, TField *) { ++changes; };

        TForm form;
        auto *panel = new TKwPanel(&form);
        auto *cancel = new TKwDBButton(panel);
        cancel->SetControlPanel(panel);
        cancel->SetMainDataSet(table.get());
        cancel->SetButtonAction(baCancel);
        // The button acts against the panel's state, so the panel is put in edit mode to match the
        // table being edited.
        panel->SetPanelState(psEdit);
        table->Edit();
        table->FieldByName(QStringLiteral("EM_NAME"))->SetAsString(QStringLiteral("改名"));
        // Notices from the edit itself are cleared, so only the cancel's notices are counted.
        changes = 0;
        cancel->setEnabled(true);
        cancel->Click();
        QCOMPARE(table->State(), dsBrowse);
        QCOMPARE(table->FieldByName(QStringLiteral("EM_NAME"))->AsString(), QStringLiteral("王小明"));
        QCOMPARE(panel->PanelState(), int(psBrowse));
        QVERIFY(changes > 0);
        // The library's table redisplays without a reread, so no refresh runs; a plain table is
        // refreshed once.
        QCOMPARE(refreshes, library ? 0 : 1);
    }
}

QTEST_MAIN(TestKwTable)
#include "tst_kwtable.moc"
