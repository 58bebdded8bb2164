// The multi-purpose edit over real Paradox tables: a form read from its design with a
// control panel, edits bound to EMPLOYEE (a text field, a pick list on an integer field,
// a code looked up in DEPT) and the panel's append, edit, write and cancel buttons. The
// edits are driven with keys and the mouse wheel; what lands in the tables is read back
// from the files. A second form hosts an edit in a stand-in grid over a table kept in a
// user-defined order (ORD), for the keys that walk and reorder records there.

#include "library/dialogs/LibraryDialogs.h"
#include "library/kwdbctrls/DataServices.h"
#include "library/kwdbctrls/KwDBButton.h"
#include "library/kwdbctrls/KwDBCEdit.h"
#include "library/kwdbctrls/KwDBCtrls.h"
#include "library/kwdbctrls/KwHostGrid.h"
#include "library/kwdbctrls/KwPanel.h"
#include "library/kwdbctrls/KwStartup.h"
#include "platform/dbengine/EngineError.h"
#include "platform/forms/ClassRegistry.h"
#include "platform/forms/FormStream.h"
#include "platform/system/IniFile.h"

#include "DataFolder.h"
#include "ModalAnswerer.h"
#include "StandInIBus.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <memory>

namespace {

// Design of the employee form, built by ReadComponentText in load(). NoEdit and NameEdit carry all
// four panel buttons and ProcReturn, while SexEdit and DeptEdit have no cancel button. LooseEdit
// is bound to EM_NAME but has no ControlPanel. MemoryEdit has no data source at all and only
// SaveIniData. The names EditButtonClick and WriteButtonClick are not defined here; they are
// resolved through the handlers that load() passes in.
const char *const kDesign = R"(object EmployeeForm: TForm
  Caption = '員工資料'
  ClientWidth = 520
  ClientHeight = 300
  object EmployeeTable: TTable
    Active = True
    DatabaseName = 'EDITDB'
    TableName = 'EMPLOYEE'
  end
  object EmployeeSource: TDataSource
    DataSet = EmployeeTable
  end
  object DeptTable: TKwTable
    DatabaseName = 'EDITDB'
    TableName = 'DEPT'
  end
  object KwPanel1: TKwPanel
    Width = 520
    Height = 200
    object NoEdit: TKwDBCEdit
      Left = 10
      Top = 10
      Width = 120
      Height = 24
      DataSource = EmployeeSource
      DataField = 'EM_NO'
      ControlPanel = KwPanel1
      ButtonA = AppendButton
      ButtonE = EditButton
      ButtonW = WriteButton
      ButtonC = CancelButton
      ProcReturn = True
    end
    object NameEdit: TKwDBCEdit
      Left = 10
      Top = 40
      Width = 120
      Height = 24
      DataSource = EmployeeSource
      DataField = 'EM_NAME'
      ControlPanel = KwPanel1
      ButtonA = AppendButton
      ButtonE = EditButton
      ButtonW = WriteButton
      ButtonC = CancelButton
      ProcReturn = True
      EditColor = clRed
    end
    object SexEdit: TKwDBCEdit
      Left = 10
      Top = 70
      Width = 120
      Height = 24
      DataSource = EmployeeSource
      DataField = 'EM_SEX'
      ControlPanel = KwPanel1
      ButtonA = AppendButton
      ButtonE = EditButton
      ButtonW = WriteButton
      ListValue = True
      ListItems.Strings = (
        '男'
        '女')
    end
    object DeptEdit: TKwDBCEdit
      Left = 10
      Top = 100
      Width = 120
      Height = 24
      DataSource = EmployeeSource
      DataField = 'EM_DEPT'
      ControlPanel = KwPanel1
      ButtonA = AppendButton
      ButtonE = EditButton
      ButtonW = WriteButton
      LookUpDataSet = DeptTable
      LookUpKeyField = 'DE_NO'
      LookUpResultFields = 'DE_NAME;DE_FLOOR;DE_BUDGET'
      LookUpResultLabel = DeptLabel
      CharCase = ecUpperCase
    end
    object DeptLabel: TLabel
      Left = 140
      Top = 104
      Caption = ''
    end
  end
  object LooseEdit: TKwDBCEdit
    Left = 10
    Top = 210
    Width = 120
    Height = 24
    DataSource = EmployeeSource
    DataField = 'EM_NAME'
  end
  object MemoryEdit: TKwDBCEdit
    Left = 140
    Top = 210
    Width = 120
    Height = 24
    Text = 'design text'
    SaveIniData = True
  end
  object AppendButton: TKwDBButton
    Left = 10
    Top = 260
    Width = 60
    Height = 25
    Caption = '新增'
    ButtonAction = baAppendBlank
    ControlPanel = KwPanel1
    MainDataSet = EmployeeTable
  end
  object EditButton: TKwDBButton
    Left = 80
    Top = 260
    Width = 60
    Height = 25
    Caption = '修改'
    ButtonAction = baEdit
    ControlPanel = KwPanel1
    MainDataSet = EmployeeTable
    OnClick = EditButtonClick
  end
  object WriteButton: TKwDBButton
    Left = 150
    Top = 260
    Width = 60
    Height = 25
    Caption = '存檔'
    ButtonAction = baWrite
    ControlPanel = KwPanel1
    MainDataSet = EmployeeTable
    OnClick = WriteButtonClick
  end
  object CancelButton: TKwDBButton
    Left = 220
    Top = 260
    Width = 60
    Height = 25
    Caption = '取消'
    ButtonAction = baCancel
    ControlPanel = KwPanel1
    MainDataSet = EmployeeTable
  end
end
)";

// A data grid's side of hosting an edit: one column, the grid's own data source, and
// what it is asked and told around a change of order.
class TTestHostGrid : public QWidget, public TKwHostGrid {
    Q_OBJECT
    Q_PROPERTY(TDataSource *DataSource READ HostDataSource WRITE SetDataSource)
public:
    // The grid is created by the form reader as the parent of StepNameEdit. Its answers are fixed
    // so that only the order-change calls vary between tests.
    explicit TTestHostGrid(QWidget *parent = nullptr) : QWidget(parent) {}
    // The DataSource property writes through here, so the design's DataSource = StepSource sets
    // m_source while the form is read.
    void SetDataSource(TDataSource *source) { m_source = source; }
    // The edit inside the grid has no DataSource of its own in the design, so the data it shows
    // comes from the source returned here.
    TDataSource *HostDataSource() const override { return m_source; }
    // The grid always reports column 0 of a single column, and selecting a field's column always
    // succeeds.
    int HostSelectedIndex() const override { return 0; }
    int HostColumnCount() const override { return 1; }
    bool HostSelectColumnOfField(const QString &) override { return true; }
    void HostFirstColumn() override {}
    // There is no neighbouring editor in either direction, so moves between editors have nowhere
    // to go.
    QWidget *HostNextEditor() override { return nullptr; }
    QWidget *HostPriorEditor() override { return nullptr; }
    // Each call records "before N" and then lets allowOrderChange decide. In changeOrder_data,
    // Ctrl+Down arrives as direction 1 and Ctrl+Up as direction 0.
    bool HostBeforeChangeOrder(int direction) override
    {
        calls << QStringLiteral("before %1").arg(direction);
        return allowOrderChange;
    }
    // Logged only after a move actually ran. When the grid refuses, or the record is at an end,
    // the calls list stops at the "before" entry.
    void HostAfterChangeOrder(int direction) override { calls << QStringLiteral("after %1").arg(direction); }

    // Set to false by the "the grid refuses" row: the list then holds only "before 1" and the ORD
    // values stay 10, 20, 30.
    bool allowOrderChange = true;
    // Appended to for the whole life of the form. Each test reads a fresh grid because loadGrid()
    // builds a new form.
    QStringList calls;

private:
    // Null until the design's DataSource line is read.
    TDataSource *m_source = nullptr;
};

// Design of the step form. StepNameEdit sits inside StepGrid with only a DataField and a
// ControlPanel: no DataSource and no buttons. upFromANewRecordInAGrid checks that ButtonW is null
// and hands the buttons over itself. StepWriteClick is supplied by loadGrid().
const char *const kGridDesign = R"(object StepForm: TForm
  Caption = '流程'
  ClientWidth = 420
  ClientHeight = 200
  object StepTable: TTable
    Active = True
    DatabaseName = 'EDITDB'
    TableName = 'STEPS'
  end
  object StepSource: TDataSource
    DataSet = StepTable
  end
  object StepPanel: TKwPanel
    Width = 420
    Height = 150
    object StepGrid: TTestHostGrid
      Width = 400
      Height = 100
      DataSource = StepSource
      object StepNameEdit: TKwDBCEdit
        Left = 10
        Top = 10
        Width = 120
        Height = 24
        DataField = 'ST_NAME'
        ControlPanel = StepPanel
      end
    end
  end
  object StepAppend: TKwDBButton
    Left = 10
    Top = 160
    Width = 60
    Height = 25
    Caption = '新增'
    ButtonAction = baAppendBlank
    ControlPanel = StepPanel
    MainDataSet = StepTable
  end
  object StepWrite: TKwDBButton
    Left = 80
    Top = 160
    Width = 60
    Height = 25
    Caption = '存檔'
    ButtonAction = baWrite
    ControlPanel = StepPanel
    MainDataSet = StepTable
    OnClick = StepWriteClick
  end
  object StepCancel: TKwDBButton
    Left = 150
    Top = 160
    Width = 60
    Height = 25
    Caption = '取消'
    ButtonAction = baCancel
    ControlPanel = StepPanel
    MainDataSet = StepTable
  end
end
)";

// EM_SEX is a small integer, so the pick list keeps the item index there: 0 for the first item, -1
// for an empty text. employees() prints only the first three of these columns, so EM_DEPT never
// appears in its strings.
QList<TFieldDef> employeeFields()
{
    return {TFieldDef(QStringLiteral("EM_NO"), ftString, 4, true),
            TFieldDef(QStringLiteral("EM_NAME"), ftString, 20),
            TFieldDef(QStringLiteral("EM_SEX"), ftSmallint, 0),
            TFieldDef(QStringLiteral("EM_DEPT"), ftString, 3)};
}

} // namespace

// Each private slot is one test, or a _data companion that feeds it rows. The private helpers find
// components in the two forms by their design names, so they are usable only after load() or
// loadGrid().
class TestKwDBCEdit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void typeToEdit_data();
    void typeToEdit();
    void typingOverAnEmptyTableAppends();
    void enterWritesAndDetailAppends();
    void refusedCheckKeepsTheRecord();
    void pickListOnAnIntegerField_data();
    void pickListOnAnIntegerField();
    void pickListWrites_data();
    void pickListWrites();
    void spaceCycles_data();
    void spaceCycles();
    void popKey_data();
    void popKey();
    void colourRules();
    void savedTextAndInputMethod();
    void withoutPanelNothingIsWritten();
    void mouseWheel_data();
    void mouseWheel();
    void handledKeysSkipOnKeyDown_data();
    void handledKeysSkipOnKeyDown();
    void lookupIntoSecondTable();
    void currencyLookup_data();
    void currencyLookup();
    void showNothing();
    void charCase_data();
    void charCase();
    void charCaseOfACodeLookedUp();
    void inputMethodFallback_data();
    void inputMethodFallback();

    void changeOrder_data();
    void changeOrder();
    void changeOrderOnlyWhileBrowsingInAGrid_data();
    void changeOrderOnlyWhileBrowsingInAGrid();
    void changeOrderWaitsForAnotherProgram_data();
    void changeOrderWaitsForAnotherProgram();
    void failedChangeOrderIsUndone();
    void upFromANewRecordInAGrid_data();
    void upFromANewRecordInAGrid();

private:
    void load();
    // Defaults to the ORD column the order tests rely on. Another name, as in the "no ORD field"
    // row, builds the same table without it.
    void loadGrid(const QString &orderField = QStringLiteral("ORD"));
    void createDept();
    // Valid only while m_gridForm holds a form; the same holds for the next three helpers.
    TTable *steps() const { return m_gridForm->Component<TTable>(QStringLiteral("StepTable")); }
    TKwPanel *stepPanel() const { return m_gridForm->Component<TKwPanel>(QStringLiteral("StepPanel")); }
    TTestHostGrid *grid() const { return m_gridForm->Component<TTestHostGrid>(QStringLiteral("StepGrid")); }
    TKwDBCEdit *gridEdit() const { return m_gridForm->Component<TKwDBCEdit>(QStringLiteral("StepNameEdit")); }
    QStringList stepOrder();
    // Reads the dataset's current record in memory, unlike stepOrder(), which reads the files.
    QString currentStep() const { return steps()->FieldByName(QStringLiteral("ST_NO"))->AsString(); }
    // The name is Latin-1 text because every edit name in the designs is plain ASCII.
    TKwDBCEdit *edit(const char *name) const { return m_form->Component<TKwDBCEdit>(QString::fromLatin1(name)); }
    TKwPanel *panel() const { return m_form->Component<TKwPanel>(QStringLiteral("KwPanel1")); }
    TTable *table() const { return m_form->Component<TTable>(QStringLiteral("EmployeeTable")); }
    void focus(QWidget *w);
    QStringList employees();
    static QString programFile(const QString &suffix);

    // Holds messages.log for the whole run and is removed with the test object.
    QTemporaryDir m_logDir;
    // Cleared in init(). Tests that compare texts() with an empty list prove that no message
    // reached the user.
    std::unique_ptr<dstest::MessageLog> m_messages;
    // Recreated as EDITDB for every test and destroyed in cleanup() only after both forms, whose
    // tables use it.
    std::unique_ptr<dstest::DataFolder> m_folder;
    std::unique_ptr<TForm> m_form;
    std::unique_ptr<TForm> m_gridForm;
    // The EMPLOYEE rows for the next load(). init() resets them and a test may change them before
    // calling load().
    QList<QVariantList> m_rows;
    // Counts runs of the WriteButtonClick handler, whether the write button or Enter with
    // ProcReturn started it.
    int m_writeRuns = 0;
};

// "Check" selects the file that holds saved texts. Any other suffix selects the input-method file
// with index 0, whose name savedTextAndInputMethod expects to end in IME0.ini.
QString TestKwDBCEdit::programFile(const QString &suffix)
{
    const QString program = QCoreApplication::applicationFilePath();
    return suffix == QLatin1String("Check") ? CheckIniPath(program) : ImeIniPath(program, 0);
}

// Runs once: the library classes and dialogs must be registered before any design is read.
// TTestHostGrid must be registered under the same name the grid design uses.
void TestKwDBCEdit::initTestCase()
{
    hv::kwdbctrls::RegisterLibraryClasses(hv::kwdbctrls::TProgramKind::SetupLauncher);
    hv::dialogs::InstallLibraryDialogs();
    hv::forms::RegisterClass<TTestHostGrid>(QStringLiteral("TTestHostGrid"));
    // The record lock helper is started by the waiting and undo tests. Checking here fails the run
    // early instead of in the middle of those tests.
    QVERIFY2(QFile::exists(qEnvironmentVariable("KWDBCTRLS_RECORD_LOCK_HELPER")),
             "KWDBCTRLS_RECORD_LOCK_HELPER must name the record lock helper program");
    m_messages = std::make_unique<dstest::MessageLog>(m_logDir.filePath(QStringLiteral("messages.log")));
    // No input-method daemon answers here: the remembered names come from the files.
    qputenv("IBUS_ADDRESS", "unix:path=/nonexistent/ibus");
}

void TestKwDBCEdit::init()
{
    // Each test starts with an empty message log, so a message left over from the previous test
    // cannot make a comparison fail.
    m_messages->clear();
    // Saved texts and remembered input methods from an earlier test would otherwise be read back
    // by the next form.
    QFile::remove(programFile(QStringLiteral("Check")));
    QFile::remove(programFile(QStringLiteral("IME")));
    m_writeRuns = 0;
    m_folder = std::make_unique<dstest::DataFolder>(QStringLiteral("EDITDB"));
    // The three rows cover the pick-list cases and a missing department. EM_SEX 0 is the first
    // item, -1 is empty, and 5 lies outside the two-item list. Z99 has no row in DEPT.
    m_rows = {{QStringLiteral("0001"), QStringLiteral("王小明"), 0, QStringLiteral("A01")},
              {QStringLiteral("0003"), QStringLiteral("陳大文"), -1, QStringLiteral("B02")},
              {QStringLiteral("0005"), QStringLiteral("林美玲"), 5, QStringLiteral("Z99")}};
    // DEPT is created here, but EMPLOYEE only in load(), so a test can still change m_rows before
    // the table is written.
    createDept();
}

void TestKwDBCEdit::createDept()
{
    m_folder->createTable(QStringLiteral("DEPT"),
                          {TFieldDef(QStringLiteral("DE_NO"), ftString, 3, true),
                           TFieldDef(QStringLiteral("DE_NAME"), ftString, 10),
                           TFieldDef(QStringLiteral("DE_FLOOR"), ftInteger, 0),
                           TFieldDef(QStringLiteral("DE_BUDGET"), ftCurrency, 0),
                           TFieldDef(QStringLiteral("DE_RATE"), ftFloat, 0)},
                          QStringLiteral("DE_NO"),
                          {{QStringLiteral("A01"), QStringLiteral("人事部"), 3, 1234567.5, 0.5},
                           {QStringLiteral("B02"), QStringLiteral("會計部"), 5, -42.1, 0.25}});
}

void TestKwDBCEdit::load()
{
    // EMPLOYEE is written from m_rows at this moment, which is why tests change m_rows before
    // calling load().
    m_folder->createTable(QStringLiteral("EMPLOYEE"), employeeFields(), QStringLiteral("EM_NO"), m_rows);
    // The handlers give code to the OnClick names in kDesign. Without a definition the design's
    // event names would have no code behind them.
    hv::forms::THandlers handlers;
    // The edit button's own code only puts the employee table into edit state.
    handlers.Define(QStringLiteral("EditButtonClick"),
                    std::function<void(QObject *)>([this](QObject *) { table()->Edit(); }));
    // The write handler first tells every registered control of the panel to copy its text into
    // its field. Only then does it post, so the posted record carries the edited texts.
    // FlushToDisk follows because employees() reads the rows back from the files.
    handlers.Define(QStringLiteral("WriteButtonClick"), std::function<void(QObject *)>([this](QObject *) {
                        ++m_writeRuns;
                        for (int i = 0; i < panel()->RegisteredControlCount(); ++i)
                            SendMessage(panel()->RegisteredControl(i), WM_KWPANELCOMMAND, pcWriteField, 0);
                        table()->Post();
                        FlushToDisk({table()});
                    }));
    m_form = std::make_unique<TForm>();
    // Builds every component of the design into the form, connecting DataSource names, panels,
    // buttons and handlers.
    hv::forms::ReadComponentText(m_form.get(), QString::fromUtf8(kDesign), &handlers);
    // The form must be shown and active before focus() and the simulated keys can reach the edits.
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

void TestKwDBCEdit::loadGrid(const QString &orderField)
{
    // Three steps ordered 10, 20, 30 in the integer column. Each order test compares stepOrder()
    // against this starting list.
    m_folder->createTable(QStringLiteral("STEPS"),
                          {TFieldDef(QStringLiteral("ST_NO"), ftString, 4, true),
                           TFieldDef(QStringLiteral("ST_NAME"), ftString, 20),
                           TFieldDef(orderField, ftInteger, 0)},
                          QStringLiteral("ST_NO"),
                          {{QStringLiteral("S1"), QStringLiteral("收件"), 10},
                           {QStringLiteral("S2"), QStringLiteral("審核"), 20},
                           {QStringLiteral("S3"), QStringLiteral("歸檔"), 30}});
    hv::forms::THandlers handlers;
    // Same write sequence as the employee form, without a counter.
    handlers.Define(QStringLiteral("StepWriteClick"), std::function<void(QObject *)>([this](QObject *) {
                        for (int i = 0; i < stepPanel()->RegisteredControlCount(); ++i)
                            SendMessage(stepPanel()->RegisteredControl(i), WM_KWPANELCOMMAND, pcWriteField, 0);
                        steps()->Post();
                        FlushToDisk({steps()});
                    }));
    m_gridForm = std::make_unique<TForm>();
    hv::forms::ReadComponentText(m_gridForm.get(), QString::fromUtf8(kGridDesign), &handlers);
    m_gridForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_gridForm.get()));
    m_gridForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_gridForm.get()));
}

// The order field of every step as the files hold it: "S1 10".
QStringList TestKwDBCEdit::stepOrder()
{
    // Column 0 is ST_NO and column 2 is the order field, whatever name loadGrid() gave it.
    QStringList out;
    for (const QVariantList &row : m_folder->rows(QStringLiteral("STEPS")))
        out << row.value(0).toString() + QLatin1Char(' ') + row.value(2).toString();
    return out;
}

void TestKwDBCEdit::cleanup()
{
    // The forms go first because their tables use the data folder that is reset below.
    m_form.reset();
    m_gridForm.reset();
    DataContext = nullptr;
    m_folder.reset();
    // Removes the ini files again, so nothing a form saved at destruction reaches the next test.
    QFile::remove(programFile(QStringLiteral("Check")));
    QFile::remove(programFile(QStringLiteral("IME")));
}

// Types text of any script, one key press a character, as an input method delivers it.
static void typeText(QWidget *w, const QString &text)
{
    for (QChar c : text) {
        // Only the text is set and the key stays Key_unknown, so non-Latin characters arrive as
        // typed text even though no Qt key exists for them.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

void TestKwDBCEdit::focus(QWidget *w)
{
    // Tab focus makes the edit select its whole text, as the typeToEdit comment relies on.
    // QTRY_COMPARE waits until the focus has really moved.
    w->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), w);
}

// Each row becomes "number name sex" as read from the files. An empty name leaves two spaces, as
// in "0007  -1".
QStringList TestKwDBCEdit::employees()
{
    QStringList out;
    for (const QVariantList &row : m_folder->rows(QStringLiteral("EMPLOYEE")))
        out << row.value(0).toString() + QLatin1Char(' ') + row.value(1).toString() + QLatin1Char(' ')
                + row.value(2).toString();
    return out;
}

// ------------------------------------------------------------- type to edit

void TestKwDBCEdit::typeToEdit_data()
{
    // The typed key is always "X". The text column is what the edit must hold afterwards: the
    // selected name replaced by "X", or the name left as it was when key editing is refused.
    QTest::addColumn<bool>("notAllowKeyEdit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("state");
    QTest::newRow("typing starts an edit") << false << "X" << int(psEdit);
    QTest::newRow("NotAllowKeyEdit: the character disappears") << true << "王小明" << int(psBrowse);
}

// The same expected state is checked on the panel and, translated, on the table, so both must
// agree after one key.
void TestKwDBCEdit::typeToEdit()
{
    QFETCH(bool, notAllowKeyEdit);
    QFETCH(QString, text);
    QFETCH(int, state);
    load();
    TKwDBCEdit *name = edit("NameEdit");
    // Set after load(), so it overrides whatever the design left.
    name->SetNotAllowKeyEdit(notAllowKeyEdit);
    QCOMPARE(name->Text(), QStringLiteral("王小明"));
    focus(name); // selects the whole text
    QTest::keyClicks(name, QStringLiteral("X"));
    QCOMPARE(name->Text(), text);
    QCOMPARE(panel()->PanelState(), state);
    QCOMPARE(table()->State(), state == psEdit ? dsEdit : dsBrowse);
    QCOMPARE(edit("NoEdit")->Text(), QStringLiteral("0001")); // loaded for editing
}

void TestKwDBCEdit::typingOverAnEmptyTableAppends()
{
    // With no rows, typing cannot edit a record, so the first key has to start an append instead.
    m_rows.clear();
    load();
    TKwDBCEdit *no = edit("NoEdit");
    focus(no);
    QTest::keyClicks(no, QStringLiteral("0007"));
    QCOMPARE(panel()->PanelState(), int(psAppend));
    QCOMPARE(table()->State(), dsInsert);
    QCOMPARE(no->Text(), QStringLiteral("0007"));
    QCOMPARE(edit("NameEdit")->Text(), QString()); // the append cleared the others
    // NoEdit has ProcReturn, so Return writes the new record. Its name is empty and its sex is -1
    // because the pick list held no item.
    QTest::keyClick(no, Qt::Key_Return);
    // The pick list's empty text is no item: -1.
    QCOMPARE(employees(), QStringList{QStringLiteral("0007  -1")});
}

// Return on a ProcReturn edit runs the write handler once and leaves the panel browsing. After an
// append, the same key writes and opens the next append.
void TestKwDBCEdit::enterWritesAndDetailAppends()
{
    load();
    TKwDBCEdit *name = edit("NameEdit");
    focus(name);
    // Typed as text characters because the name is not Latin; keyClicks could not produce these
    // keys.
    typeText(name, QStringLiteral("王大明"));
    QCOMPARE(panel()->PanelState(), int(psEdit));
    QTest::keyClick(name, Qt::Key_Return);
    QCOMPARE(m_writeRuns, 1);
    QCOMPARE(panel()->PanelState(), int(psBrowse));
    QCOMPARE(employees().value(0), QStringLiteral("0001 王大明 0"));

    // After an append, Enter writes and appends the next record.
    QTest::mouseClick(m_form->Component<TKwDBButton>(QStringLiteral("AppendButton")), Qt::LeftButton);
    focus(edit("NoEdit"));
    QTest::keyClicks(edit("NoEdit"), QStringLiteral("0009"));
    QTest::keyClick(edit("NoEdit"), Qt::Key_Return);
    // The second write run is the one from Return during the append. The panel stays in psAppend
    // and the table in dsInsert, ready for the next record.
    QCOMPARE(m_writeRuns, 2);
    QCOMPARE(panel()->PanelState(), int(psAppend));
    QCOMPARE(table()->State(), dsInsert);
    QCOMPARE(employees().size(), 4);
    // 0009 sorts after 0005 by key, so the new record is the fourth row in the file.
    QCOMPARE(employees().value(3), QStringLiteral("0009  -1"));
}

void TestKwDBCEdit::refusedCheckKeepsTheRecord()
{
    load();
    TKwDBCEdit *name = edit("NameEdit");
    bool accept = false;
    // accept is captured by reference, so the same handler refuses now and passes later without
    // being reinstalled.
    name->OnCheckValue = [&accept](QObject *, bool &pass) { pass = accept; };
    focus(name);
    typeText(name, QStringLiteral("無名"));
    QTest::keyClick(name, Qt::Key_Return);
    QCOMPARE(m_writeRuns, 0);
    // A refused check shows the fail colour and the write handler never runs, so the file still
    // has the old name.
    QCOMPARE(name->CurrentColor().value, name->CheckFailColor().value);
    QCOMPARE(panel()->PanelState(), int(psEdit)); // the button took the bit away again
    QCOMPARE(employees().value(0), QStringLiteral("0001 王小明 0"));

    // The edit still holds the refused text, so Return alone writes it once the check passes.
    accept = true;
    focus(name);
    QTest::keyClick(name, Qt::Key_Return);
    QCOMPARE(m_writeRuns, 1);
    QCOMPARE(panel()->PanelState(), int(psBrowse));
    QCOMPARE(employees().value(0), QStringLiteral("0001 無名 0"));
    // Waited for, because the browse colour may come back after the key has been handled.
    QTRY_COMPARE(name->CurrentColor().value, name->BrowsColor().value);
}

// -------------------------------------------------------------- pick list

void TestKwDBCEdit::pickListOnAnIntegerField_data()
{
    // The record numbers come from init(): EM_SEX 0, -1 and 5 respectively, and only 0 and 1 are
    // items of the two-entry list.
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("shown");
    QTest::newRow("0 is the first item") << "0001" << "男";
    QTest::newRow("-1 shows empty") << "0003" << "";
    QTest::newRow("out of range shows empty") << "0005" << "";
}

void TestKwDBCEdit::pickListOnAnIntegerField()
{
    QFETCH(QString, record);
    QFETCH(QString, shown);
    load();
    QVERIFY(edit("SexEdit")->ReadOnly()); // a designed pick list is read-only
    // Moving the current record is enough; the edit follows the data source without focus or keys.
    table()->Locate(QStringLiteral("EM_NO"), record);
    QCOMPARE(edit("SexEdit")->Text(), shown);
}

void TestKwDBCEdit::pickListWrites_data()
{
    // Only the third row installs OnAssignData. Its handler changes the written value to the
    // second item, so index 1 is stored although the text set was not in the list.
    QTest::addColumn<bool>("stringValue");
    QTest::addColumn<bool>("assign");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");
    QTest::newRow("an item stores its index") << false << false << "女" << "1";
    QTest::newRow("a text not in the list stores -1") << false << false << "其他" << "-1";
    QTest::newRow("StringValue with OnAssignData still stores the index") << true << true << "其他" << "1";
}

void TestKwDBCEdit::pickListWrites()
{
    QFETCH(bool, stringValue);
    QFETCH(bool, assign);
    QFETCH(QString, text);
    QFETCH(QString, stored);
    load();
    TKwDBCEdit *sex = edit("SexEdit");
    sex->SetStringValue(stringValue);
    QString oldSeen;
    if (assign) {
        sex->OnAssignData = [&oldSeen](QObject *, const QString &old, QString &value) {
            oldSeen = old;
            value = QStringLiteral("女");
        };
    }
    // The edit button's handler puts the table into edit state; record 0001 with sex 0 shows the
    // first item.
    QTest::mouseClick(m_form->Component<TKwDBButton>(QStringLiteral("EditButton")), Qt::LeftButton);
    QCOMPARE(sex->Text(), QStringLiteral("男"));
    // Set directly, so the text need not be an item and no key handling is involved.
    sex->SetText(text);
    // The write handler sends pcWriteField to every registered control, which is when the pick
    // list turns its text into the stored number.
    QTest::mouseClick(m_form->Component<TKwDBButton>(QStringLiteral("WriteButton")), Qt::LeftButton);
    QCOMPARE(employees().value(0), QStringLiteral("0001 王小明 ") + stored);
    if (assign)
        QCOMPARE(oldSeen, QStringLiteral("男"));
}

void TestKwDBCEdit::spaceCycles_data()
{
    // Three spaces are pressed in both rows. Read-only starts on the first item, so the index goes
    // 1, 0, 1 and wraps at the end of the list. Editable starts empty and gains one blank per key.
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QStringList>("texts"); // after each of three spaces
    QTest::newRow("read-only: next item, wrapping") << true << QStringList{"女", "男", "女"};
    QTest::newRow("editable: a blank is typed") << false << QStringList{" ", "  ", "   "};
}

void TestKwDBCEdit::spaceCycles()
{
    QFETCH(bool, readOnly);
    QFETCH(QStringList, texts);
    load();
    TKwDBCEdit *sex = edit("SexEdit");
    sex->SetButtonE(nullptr); // no type-to-edit: the keys alone
    sex->SetReadOnly(readOnly);
    focus(sex);
    // Cleared so that the blanks are counted from an empty text rather than after the item shown.
    if (!readOnly)
        sex->SetText(QString());
    QStringList seen;
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(sex, Qt::Key_Space);
        seen << sex->Text();
    }
    QCOMPARE(seen, texts);
    if (readOnly)
        QCOMPARE(sex->ItemIndex(), 1);
}

void TestKwDBCEdit::popKey_data()
{
    // The row names give the key each ShortCut value selects. A value of 0 moves the pop to
    // Shift+Enter, so F4 no longer pops even with Shift held.
    QTest::addColumn<int>("shortCut");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("pops");
    QTest::newRow("F4 by default") << 115 << int(Qt::Key_F4) << 0 << true;
    QTest::newRow("0 means Shift+Enter") << 0 << int(Qt::Key_Return) << int(Qt::ShiftModifier) << true;
    QTest::newRow("0: Shift+F4 does not pop") << 0 << int(Qt::Key_F4) << int(Qt::ShiftModifier) << false;
    QTest::newRow("Ctrl+F2") << (113 | scCtrl) << int(Qt::Key_F2) << int(Qt::ControlModifier) << true;
}

void TestKwDBCEdit::popKey()
{
    QFETCH(int, shortCut);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, pops);
    load();
    // LooseEdit is used so that no panel or buttons react to the keys; only the pop handler
    // counts.
    TKwDBCEdit *name = edit("LooseEdit");
    name->SetShortCut(shortCut);
    int pops_ = 0;
    name->OnPopClick = [&pops_](QObject *) { ++pops_; };
    focus(name);
    // The pop is shown while the edit has focus, so a miss can only come from the key not
    // matching.
    QVERIFY(name->PopVisible());
    QTest::keyClick(name, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(pops_, pops ? 1 : 0);
}

// ------------------------------------------------------- colours and memory

void TestKwDBCEdit::colourRules()
{
    load();
    TKwDBCEdit *name = edit("NameEdit");
    // The value read back is the edit colour actually in use, checked against the colour shown
    // while editing below.
    QCOMPARE(name->EditColor().value, 0x80FFFFu); // the design said clRed
    QCOMPARE(name->BrowsColor().value, clWindow.value);
    focus(name);
    // A key typed while browsing starts the edit, and the focused edit switches to its edit
    // colour.
    QTest::keyClick(name, Qt::Key_Z);
    QCOMPARE(panel()->PanelState(), int(psEdit));
    QCOMPARE(name->CurrentColor().value, 0x80FFFFu);
    // Once focus leaves, the edit shows its browse colour again.
    focus(edit("NoEdit"));
    QCOMPARE(name->CurrentColor().value, clWindow.value);
    // A disabled edit takes a third colour, whatever the panel state.
    name->setEnabled(false);
    QCOMPARE(name->CurrentColor().value, clInactiveCaption.value);
}

void TestKwDBCEdit::savedTextAndInputMethod()
{
    // No saved key: the edit starts empty, not with its design text.
    load();
    // MemoryEdit's design text is not used when nothing has been saved for it.
    QCOMPARE(edit("MemoryEdit")->Text(), QString());
    QCOMPARE(edit("NameEdit")->ImeRemembered(), QString());
    edit("MemoryEdit")->SetText(QStringLiteral("記住我"));
    // Destroying the form writes MemoryEdit's text into the Check file, under the form's class
    // name and the key "MemoryEditText". It also writes an entry for NameEdit into the
    // input-method file.
    m_form.reset();

    TIniFile check(programFile(QStringLiteral("Check")));
    QCOMPARE(check.ReadString(QStringLiteral("TEmployeeForm"), QStringLiteral("MemoryEditText"), QString()),
             QStringLiteral("記住我"));
    QVERIFY(QFileInfo(programFile(QStringLiteral("IME"))).fileName().endsWith(QLatin1String("IME0.ini")));
    TIniFile ime(programFile(QStringLiteral("IME")));
    QVERIFY(ime.ValueExists(QStringLiteral("TEmployeeForm"), QStringLiteral("NameEdit")));
    // Writes a remembered engine directly, so the next form reads a known name from the file.
    ime.WriteString(QStringLiteral("TEmployeeForm"), QStringLiteral("NameEdit"), QStringLiteral("chewing"));

    // A new folder is needed because load() creates EMPLOYEE again; DEPT has to be rebuilt with
    // it, as init() does.
    m_folder.reset();
    m_folder = std::make_unique<dstest::DataFolder>(QStringLiteral("EDITDB"));
    createDept();
    load();
    QCOMPARE(edit("MemoryEdit")->Text(), QStringLiteral("記住我"));
    QCOMPARE(edit("NameEdit")->ImeRemembered(), QStringLiteral("chewing"));
    // Without IBus the active input method cannot be read: leaving keeps the name.
    focus(edit("NameEdit"));
    // Entering the edit keeps the remembered name as the edit's input method.
    QCOMPARE(edit("NameEdit")->ImeName(), QStringLiteral("chewing"));
    focus(edit("NoEdit"));
    QCOMPARE(edit("NameEdit")->ImeRemembered(), QStringLiteral("chewing"));
}

void TestKwDBCEdit::withoutPanelNothingIsWritten()
{
    load();
    TKwDBCEdit *loose = edit("LooseEdit");
    // Without a ControlPanel the edit does not take its text from the field, even though it is
    // bound to EM_NAME.
    QCOMPARE(loose->Text(), QString()); // never shows the field
    loose->SetText(QStringLiteral("外來文字"));
    table()->Edit();
    // The write command sent directly still changes nothing in the record, as the unchanged first
    // row below proves.
    SendMessage(loose, WM_KWPANELCOMMAND, pcWriteField, 0);
    table()->Next(); // posts
    QCOMPARE(loose->Text(), QStringLiteral("外來文字"));
    QCOMPARE(employees().value(0), QStringLiteral("0001 王小明 0"));
}

void TestKwDBCEdit::mouseWheel_data()
{
    QTest::addColumn<int>("delta");
    QTest::addColumn<QString>("record");
    // Only a single notch of 120 moves. Two notches at once and half a notch leave the record. At
    // the first record there is nothing before it to move to.
    QTest::newRow("one notch down: next") << -120 << "0003";
    QTest::newRow("two notches at once: no move") << -240 << "0001";
    QTest::newRow("one notch up at the first: stays") << 120 << "0001";
    QTest::newRow("a small delta: no move") << -60 << "0001";
}

void TestKwDBCEdit::mouseWheel()
{
    QFETCH(int, delta);
    QFETCH(QString, record);
    load();
    TKwDBCEdit *name = edit("NameEdit");
    const QPointF at(5, 5);
    // The vertical angle delta carries the test value. The event is sent straight to the edit,
    // which does not need focus.
    QWheelEvent wheel(at, name->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(name, &wheel);
    QCOMPARE(table()->FieldByName(QStringLiteral("EM_NO"))->AsString(), record);
}

void TestKwDBCEdit::handledKeysSkipOnKeyDown_data()
{
    // Every key except the last is consumed by the edit before OnKeyDown would see it. Page Down
    // still moves to 0003 while browsing, and Down outside a grid moves nothing.
    QTest::addColumn<QString>("editName");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("reaches");
    QTest::addColumn<QString>("record"); // the current record afterwards
    QTest::newRow("Page Down while browsing") << "NameEdit" << int(Qt::Key_PageDown) << false << "0003";
    QTest::newRow("the pop key") << "LooseEdit" << int(Qt::Key_F4) << false << "0001";
    QTest::newRow("space cycling") << "SexEdit" << int(Qt::Key_Space) << false << "0001";
    QTest::newRow("Insert") << "NameEdit" << int(Qt::Key_Insert) << false << "0001";
    QTest::newRow("Down outside a grid") << "NameEdit" << int(Qt::Key_Down) << false << "0001";
    QTest::newRow("any other key") << "LooseEdit" << int(Qt::Key_B) << true << "0001";
}

void TestKwDBCEdit::handledKeysSkipOnKeyDown()
{
    QFETCH(QString, editName);
    QFETCH(int, key);
    QFETCH(bool, reaches);
    QFETCH(QString, record);
    load();
    auto *target = m_form->Component<TKwDBCEdit>(editName);
    // Every target gets a pop handler, so the F4 row has something to run and counts as handled.
    target->OnPopClick = [](QObject *) {};
    int calls = 0;
    target->OnKeyDown = [&calls](QObject *, Word &, TShiftState) { ++calls; };
    focus(target);
    // One key per row; the callback counter shows whether the key got past the edit's own
    // handling.
    QTest::keyClick(target, Qt::Key(key));
    QCOMPARE(calls, reaches ? 1 : 0);
    QCOMPARE(table()->FieldByName(QStringLiteral("EM_NO"))->AsString(), record);
}

// ------------------------------------------------------------------ lookup

void TestKwDBCEdit::lookupIntoSecondTable()
{
    load();
    // DeptEdit looks EM_DEPT up in DEPT. Its three result fields fill OnLookUpResult's list in
    // design order, and the label shows the first.
    TKwDBCEdit *dept = edit("DeptEdit");
    auto *label = m_form->Component<TLabel>(QStringLiteral("DeptLabel"));
    QStringList results;
    dept->OnLookUpResult = [&results](QObject *, const QStringList &r) { results = r; };
    QCOMPARE(label->Caption(), QStringLiteral("人事部")); // shown when the form opened
    // The second record's department is B02: floor 5 and budget -42.1, which the lookup turns into
    // "-NT$42.10".
    table()->Next();
    QCOMPARE(label->Caption(), QStringLiteral("會計部"));
    QCOMPARE(results, (QStringList{"會計部", "5", "-NT$42.10"}));
    table()->Next(); // Z99 is no department
    QCOMPARE(label->Caption(), QString());
    // A missing department still gives one empty string for each of the three result fields.
    QCOMPARE(results, (QStringList{"", "", ""}));

    // Inside the edit itself.
    dept->SetShowOnSelf(true);
    table()->First();
    // With ShowOnSelf the looked-up name goes to LookupText while the edit's own text stays the
    // code.
    QCOMPARE(dept->LookupText(), QStringLiteral("人事部"));
    QCOMPARE(dept->Text(), QStringLiteral("A01"));
    QCOMPARE(label->Caption(), QString()); // the label is left alone now
    // Leaving the edit looks its own text up.
    focus(dept);
    // The edit button is removed before the text is set, and the table stays on A01. The later
    // lookup can therefore only come from the edit's own text when focus leaves.
    dept->SetButtonE(nullptr);
    dept->SetText(QStringLiteral("B02"));
    focus(edit("NoEdit"));
    QCOMPARE(dept->LookupText(), QStringLiteral("會計部"));
}

void TestKwDBCEdit::showNothing()
{
    load();
    TKwDBCEdit *name = edit("NameEdit");
    // The edit answers only WM_KWSHOWNOTHING messages whose first parameter is group 3. A second
    // parameter of 0 hides and 1 shows.
    name->SetShowNothingGroup(3);
    TField *field = table()->FieldByName(QStringLiteral("EM_NAME"));
    SendMessage(name, WM_KWSHOWNOTHING, 2, 0); // another group
    QCOMPARE(name->Text(), QStringLiteral("王小明"));
    SendMessage(name, WM_KWSHOWNOTHING, 3, 0);
    QCOMPARE(name->Text(), QString());
    QCOMPARE(field->DisplayText(), QString()); // hidden wherever the field is shown
    SendMessage(name, WM_KWSHOWNOTHING, 3, 1);
    QCOMPARE(name->Text(), QStringLiteral("王小明"));
    // Installing a handler that refuses changes nothing on its own: the field's display text is
    // still empty.
    name->OnCheckShowNothing = [](QObject *, bool &pass) { pass = false; };
    QCOMPARE(field->DisplayText(), QString());
}

void TestKwDBCEdit::currencyLookup_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("shown");
    // Each row writes one value into A01's DE_BUDGET or DE_RATE. -0.004 rounds to zero cents and
    // is shown without a minus sign. An empty value shows nothing. The float column is printed in
    // full, not as money.
    QTest::newRow("money: thousands and cents") << "DE_BUDGET" << QVariant(1234567.5) << "NT$1,234,567.50";
    QTest::newRow("money below zero") << "DE_BUDGET" << QVariant(-42.1) << "-NT$42.10";
    QTest::newRow("money rounded to cents") << "DE_BUDGET" << QVariant(19.999) << "NT$20.00";
    QTest::newRow("less than a cent below zero is no debt") << "DE_BUDGET" << QVariant(-0.004) << "NT$0.00";
    QTest::newRow("no money at all") << "DE_BUDGET" << QVariant() << "";
    QTest::newRow("a floating number stays a number") << "DE_RATE" << QVariant(0.1 + 0.2) << "0.30000000000000004";
}

void TestKwDBCEdit::currencyLookup()
{
    QFETCH(QString, field);
    QFETCH(QVariant, value);
    QFETCH(QString, shown);
    {
        // The block closes this table again before load(), so the form opens the file that holds
        // the changed value.
        auto dept = m_folder->open(QStringLiteral("DEPT"));
        QVERIFY(dept->Locate(QStringLiteral("DE_NO"), QStringLiteral("A01")));
        dept->Edit();
        dept->FieldByName(field)->SetValue(value);
        dept->Post();
    }
    load();
    TKwDBCEdit *dept = edit("DeptEdit");
    // Changed after load(), so the list now holds two results: the tested field first, then
    // DE_NAME.
    dept->SetLookUpResultFields(field + QStringLiteral(";DE_NAME"));
    QStringList results;
    dept->OnLookUpResult = [&results](QObject *, const QStringList &r) { results = r; };
    // Moving away and back makes the lookup run again with the new result fields on record A01.
    table()->Next();
    table()->First();
    QCOMPARE(m_form->Component<TLabel>(QStringLiteral("DeptLabel"))->Caption(), shown);
    QCOMPARE(results, (QStringList{shown, QStringLiteral("人事部")}));
    // The text shown in the label and in the edit itself is the same money text.
    dept->SetShowOnSelf(true);
    QCOMPARE(dept->LookupText(), shown);
}

// Every way text reaches an edit with a letter case takes that case: the field's text
// as the record is shown, typing and pasting. What the edit holds is what is written.
void TestKwDBCEdit::charCase_data()
{
    // In the upper row, typed "xY" becomes "XY" and the pasted full-width "ａb" becomes "ＡB", so
    // the stored name is the second record's name with "XYＡB" appended.
    QTest::addColumn<int>("charCase");
    QTest::addColumn<QString>("first");  // the first record as shown
    QTest::addColumn<QString>("second"); // the second
    QTest::addColumn<QString>("stored"); // after typing "xY", pasting "ａb" and Enter
    QTest::newRow("normal") << int(ecNormal) << "Wang Xiao" << "chen TAI-man" << "chen TAI-manxYａb";
    QTest::newRow("upper") << int(ecUpperCase) << "WANG XIAO" << "CHEN TAI-MAN" << "CHEN TAI-MANXYＡB";
    QTest::newRow("lower") << int(ecLowerCase) << "wang xiao" << "chen tai-man" << "chen tai-manxyａb";
}

void TestKwDBCEdit::charCase()
{
    QFETCH(int, charCase);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, stored);
    // Mixed-case names replace the first two rows before the table is written, so each case rule
    // has something to change.
    m_rows[0][1] = QStringLiteral("Wang Xiao");
    m_rows[1][1] = QStringLiteral("chen TAI-man");
    load();
    TKwDBCEdit *name = edit("NameEdit");
    name->SetCharCase(TEditCharCase(charCase));
    QCOMPARE(name->Text(), first);
    focus(name);
    // Another record shown while the edit has the focus is no typing.
    QTest::keyClick(name, Qt::Key_PageDown);
    QCOMPARE(name->Text(), second);
    // The field text matches what the edit shows, so the case rule also applies to the text loaded
    // with a record.
    QCOMPARE(name->FieldText(), second);
    QCOMPARE(panel()->PanelState(), int(psBrowse));

    // End drops the selection that focus made, so the typed text is appended instead of replacing
    // the name.
    QTest::keyClick(name, Qt::Key_End);
    typeText(name, QStringLiteral("xY"));
    QCOMPARE(panel()->PanelState(), int(psEdit));
    QApplication::clipboard()->setText(QStringLiteral("ａb"));
    QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(name->Text(), stored);
    QTest::keyClick(name, Qt::Key_Return);
    QCOMPARE(panel()->PanelState(), int(psBrowse));
    // Record 0003 has sex -1, so the row ends in " -1" after the stored name.
    QCOMPARE(employees().value(1), QStringLiteral("0003 ") + stored + QStringLiteral(" -1"));
}

void TestKwDBCEdit::charCaseOfACodeLookedUp()
{
    load();
    TKwDBCEdit *dept = edit("DeptEdit");
    // DeptEdit's design asks for upper case, so a typed code is written and looked up in upper
    // case.
    QCOMPARE(dept->CharCase(), ecUpperCase); // from the design
    auto *label = m_form->Component<TLabel>(QStringLiteral("DeptLabel"));
    QCOMPARE(label->Caption(), QStringLiteral("人事部"));
    focus(dept);
    // Typed lower case, the code becomes B02 in the edit. After the write it matches the DEPT key,
    // so the label turns to the second department.
    QTest::keyClicks(dept, QStringLiteral("b02"));
    QCOMPARE(dept->Text(), QStringLiteral("B02"));
    QCOMPARE(panel()->PanelState(), int(psEdit));
    QTest::mouseClick(m_form->Component<TKwDBButton>(QStringLiteral("WriteButton")), Qt::LeftButton);
    QCOMPARE(panel()->PanelState(), int(psBrowse));
    // Read from the file's fourth column, EM_DEPT, which employees() does not print.
    QCOMPARE(m_folder->rows(QStringLiteral("EMPLOYEE")).value(0).value(3).toString(), QStringLiteral("B02"));
    QCOMPARE(label->Caption(), QStringLiteral("會計部"));
}

// The input method an edit remembered comes back when the edit is entered, as long as
// IBus still has it; otherwise the system's default layout does, without a word.
void TestKwDBCEdit::inputMethodFallback_data()
{
    // In the second row, array30 is not among the three engines, so entering gives the default
    // layout. Leaving with that layout remembers nothing. In the third row the user's switch to
    // cangjie is what is kept.
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<QString>("onEnter");
    QTest::addColumn<QString>("leaveWith");
    QTest::addColumn<QString>("kept");
    QTest::newRow("an engine IBus has") << "chewing" << "chewing" << "chewing" << "chewing";
    QTest::newRow("an engine IBus does not have: the default layout")
        << "array30" << "xkb:us::eng" << "xkb:us::eng" << "";
    QTest::newRow("nothing remembered: the default layout") << "" << "xkb:us::eng" << "cangjie" << "cangjie";
}

void TestKwDBCEdit::inputMethodFallback()
{
    QFETCH(QString, remembered);
    QFETCH(QString, onEnter);
    QFETCH(QString, leaveWith);
    QFETCH(QString, kept);
    // The layout is not the first engine, so the fallback cannot be a plain "first".
    StandInIBus ibus({{QStringLiteral("chewing"), QStringLiteral("Chewing")},
                      {QStringLiteral("cangjie"), QStringLiteral("Cangjie")},
                      {QStringLiteral("xkb:us::eng"), QStringLiteral("English (US)")}},
                     QStringLiteral("cangjie"));
    // The input-method tests need the service running; its error text is shown if it cannot start.
    QVERIFY2(ibus.start(), qPrintable(ibus.error()));
    // Written before load(), so the form reads this remembered name when it is built.
    TIniFile(programFile(QStringLiteral("IME")))
        .WriteString(QStringLiteral("TEmployeeForm"), QStringLiteral("NameEdit"), remembered);
    load();
    TKwDBCEdit *name = edit("NameEdit");
    QCOMPARE(name->ImeRemembered(), remembered);
    // The global engine is set to something other than the expected one, so the switch made on
    // entering is visible.
    ibus.setGlobalEngine(QStringLiteral("cangjie"));
    focus(name);
    QCOMPARE(ibus.globalEngine(), onEnter);
    // Entering does not overwrite the remembered name, even when the default layout was used.
    QCOMPARE(name->ImeName(), remembered);

    ibus.setGlobalEngine(leaveWith); // the user switches while typing
    focus(edit("NoEdit"));
    QCOMPARE(name->ImeRemembered(), kept);
    // The fallback to the default layout must happen without any message.
    QCOMPARE(m_messages->texts(), QStringList());
    m_form.reset();
    // The "?" default tells a missing key apart from the empty name the second row expects.
    QCOMPARE(TIniFile(programFile(QStringLiteral("IME")))
                 .ReadString(QStringLiteral("TEmployeeForm"), QStringLiteral("NameEdit"), QStringLiteral("?")),
             kept);
}

// ----------------------------------------------------------- order in a grid

void TestKwDBCEdit::changeOrder_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("allow");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QStringList>("calls");
    // Swapping exchanges the two ORD values: Ctrl+Down from S1 turns 10 and 20 into S1 20, S2 10.
    // At the first or last record the grid is still asked, but nothing moves and there is no
    // "after" call.
    const QStringList unchanged{"S1 10", "S2 20", "S3 30"};
    QTest::newRow("Ctrl+Down swaps with the next record")
        << "S1" << int(Qt::Key_Down) << true << QStringList{"S1 20", "S2 10", "S3 30"}
        << QStringList{"before 1", "after 1"};
    QTest::newRow("Ctrl+Up swaps with the prior record")
        << "S3" << int(Qt::Key_Up) << true << QStringList{"S1 10", "S2 30", "S3 20"}
        << QStringList{"before 0", "after 0"};
    QTest::newRow("Ctrl+Up on the first record") << "S1" << int(Qt::Key_Up) << true << unchanged
                                                 << QStringList{"before 0"};
    QTest::newRow("Ctrl+Down on the last record") << "S3" << int(Qt::Key_Down) << true << unchanged
                                                  << QStringList{"before 1"};
    QTest::newRow("the grid refuses") << "S2" << int(Qt::Key_Down) << false << unchanged
                                      << QStringList{"before 1"};
}

void TestKwDBCEdit::changeOrder()
{
    QFETCH(QString, start);
    QFETCH(int, key);
    QFETCH(bool, allow);
    QFETCH(QStringList, order);
    QFETCH(QStringList, calls);
    loadGrid();
    // Set before any key, so the grid's answer to HostBeforeChangeOrder is fixed for the row.
    grid()->allowOrderChange = allow;
    QVERIFY(steps()->Locate(QStringLiteral("ST_NO"), start));
    TKwDBCEdit *editor = gridEdit();
    // The Ctrl key itself reaches the form; the arrow must not.
    int keyDowns = 0;
    editor->OnKeyDown = [&keyDowns](QObject *, Word &key, TShiftState) { keyDowns += key == 38 || key == 40; };
    focus(editor);
    // Captured so the test can prove the editor still shows the same record's name after the move.
    const QString shown = editor->Text();
    QTest::keyClick(editor, Qt::Key(key), Qt::ControlModifier);
    QCOMPARE(stepOrder(), order);
    QCOMPARE(grid()->calls, calls);
    QCOMPARE(currentStep(), start); // the moved record stays the current one
    QCOMPARE(editor->Text(), shown);
    // After a move, or a refused one, the table is browsing and no transaction is left open.
    QCOMPARE(steps()->State(), dsBrowse);
    QVERIFY(!steps()->Database()->InTransaction());
    QCOMPARE(keyDowns, 0);
    QCOMPARE(m_messages->texts(), QStringList());
}

void TestKwDBCEdit::changeOrderOnlyWhileBrowsingInAGrid_data()
{
    // A grid without an ORD column is still asked once, but nothing moves. Editing or appending on
    // the panel, or editing the dataset, blocks the move before the grid is even asked.
    QTest::addColumn<QString>("orderField");
    QTest::addColumn<int>("panelState");
    QTest::addColumn<bool>("dataSetEdits");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("no ORD field") << "SEQ" << int(psBrowse) << false << QStringList{"before 1"};
    QTest::newRow("the panel edits") << "ORD" << int(psEdit) << false << QStringList();
    QTest::newRow("the panel appends") << "ORD" << int(psAppend) << false << QStringList();
    QTest::newRow("the dataset edits") << "ORD" << int(psBrowse) << true << QStringList();
}

void TestKwDBCEdit::changeOrderOnlyWhileBrowsingInAGrid()
{
    QFETCH(QString, orderField);
    QFETCH(int, panelState);
    QFETCH(bool, dataSetEdits);
    QFETCH(QStringList, calls);
    loadGrid(orderField);
    TKwDBCEdit *editor = gridEdit();
    focus(editor);
    // The panel state is forced directly, without pressing any of the buttons.
    stepPanel()->SetPanelState(panelState);
    if (dataSetEdits)
        steps()->Edit();
    QTest::keyClick(editor, Qt::Key_Down, Qt::ControlModifier);
    // Cancelled after the key, so the checks see the table back in browse with the original
    // values.
    if (dataSetEdits)
        steps()->Cancel();
    QCOMPARE(grid()->calls, calls);
    QCOMPARE(stepOrder(), (QStringList{"S1 10", "S2 20", "S3 30"}));
    QCOMPARE(currentStep(), QStringLiteral("S1"));
}

// Another program holds one of the two records for a while: the move waits for it and
// then goes through, whichever of the two it is.
void TestKwDBCEdit::changeOrderWaitsForAnotherProgram_data()
{
    QTest::addColumn<QString>("held");
    QTest::newRow("the neighbour, taken first") << "S2";
    QTest::newRow("the moved record, taken inside the transaction") << "S1";
}

void TestKwDBCEdit::changeOrderWaitsForAnotherProgram()
{
    QFETCH(QString, held);
    loadGrid();
    // The helper is given the folder, table, key field and the record to hold. It prints LOCKED
    // once it holds the record and RELEASED when it lets go.
    QProcess holder;
    holder.start(qEnvironmentVariable("KWDBCTRLS_RECORD_LOCK_HELPER"),
                 {m_folder->path(), QStringLiteral("STEPS"), QStringLiteral("ST_NO"), held, QStringLiteral("700")});
    QVERIFY(holder.waitForStarted(10000));
    // Waits for LOCKED before any key is pressed; if nothing arrives, the helper's error output
    // explains why.
    QVERIFY2(holder.waitForReadyRead(10000), holder.readAllStandardError().constData());
    QCOMPARE(holder.readLine().trimmed(), QByteArray("LOCKED"));
    QElapsedTimer waited;
    waited.start();
    focus(gridEdit());
    QTest::keyClick(gridEdit(), Qt::Key_Down, Qt::ControlModifier);
    // At least 300 ms passing shows the move waited for the helper's lock instead of failing.
    QVERIFY2(waited.elapsed() >= 300, qPrintable(QStringLiteral("%1 ms").arg(waited.elapsed())));
    QVERIFY(holder.waitForFinished(10000));
    QCOMPARE(holder.exitCode(), 0);
    QVERIFY(holder.readAllStandardOutput().contains("RELEASED"));
    QCOMPARE(stepOrder(), (QStringList{"S1 20", "S2 10", "S3 30"}));
    QCOMPARE(grid()->calls, (QStringList{"before 1", "after 1"}));
    QCOMPARE(currentStep(), QStringLiteral("S1"));
}

// The second post fails after the first went through: both are undone, nothing is
// shown, and neither record stays locked against other programs.
void TestKwDBCEdit::failedChangeOrderIsUndone()
{
    loadGrid();
    int posts = 0;
    // The second post throws, after the first record's new order value was already posted.
    steps()->BeforePost = [&posts](TDataSet *) {
        if (++posts == 2)
            throw EDatabaseError(QStringLiteral("the disk is full"));
    };
    focus(gridEdit());
    QTest::keyClick(gridEdit(), Qt::Key_Down, Qt::ControlModifier);
    // Both posts were attempted, yet the files keep 10, 20, 30, so the first post was rolled back
    // with the second.
    QCOMPARE(posts, 2);
    QCOMPARE(stepOrder(), (QStringList{"S1 10", "S2 20", "S3 30"}));
    QCOMPARE(steps()->State(), dsBrowse);
    QVERIFY(!steps()->Database()->InTransaction());
    QCOMPARE(currentStep(), QStringLiteral("S1"));
    QCOMPARE(steps()->FieldByName(QStringLiteral("ORD"))->AsInteger(), 10);
    // The grid is told about the end of the change even though the move failed.
    QCOMPARE(grid()->calls, (QStringList{"before 1", "after 1"}));
    QCOMPARE(m_messages->texts(), QStringList());
    // For each of the two records, the helper takes the lock and gives it back at once. Printing
    // LOCKED then RELEASED proves that no lock was left behind.
    for (const QString &record : {QStringLiteral("S1"), QStringLiteral("S2")}) {
        QProcess holder;
        holder.start(qEnvironmentVariable("KWDBCTRLS_RECORD_LOCK_HELPER"),
                     {m_folder->path(), QStringLiteral("STEPS"), QStringLiteral("ST_NO"), record, QStringLiteral("0")});
        QVERIFY(holder.waitForFinished(10000));
        QCOMPARE(holder.readAllStandardOutput(), QByteArray("LOCKED\nRELEASED\n"));
    }

    // Once posting works again, so does the move.
    steps()->BeforePost = nullptr;
    // With BeforePost cleared, the same key swaps S1 and S2 as in changeOrder.
    QTest::keyClick(gridEdit(), Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(stepOrder(), (QStringList{"S1 20", "S2 10", "S3 30"}));
}

// Up from a new record in a grid asks whether to save it.
void TestKwDBCEdit::upFromANewRecordInAGrid_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QString>("current");
    const QStringList before{"S1 10", "S2 20", "S3 30"};
    // Yes writes S4 with order 40 and moves to S3, the prior record. No drops S4 and also moves to
    // S3. Cancel keeps the append open on S4.
    QTest::newRow("yes: saved, then the prior record")
        << "是" << int(psBrowse) << QStringList{"S1 10", "S2 20", "S3 30", "S4 40"} << "S3";
    QTest::newRow("no: dropped") << "否" << int(psBrowse) << before << "S3";
    QTest::newRow("cancel: still appending") << "取消" << int(psAppend) << before << "S4";
}

void TestKwDBCEdit::upFromANewRecordInAGrid()
{
    QFETCH(QString, answer);
    QFETCH(int, state);
    QFETCH(QStringList, records);
    QFETCH(QString, current);
    loadGrid();
    auto *append = m_gridForm->Component<TKwDBButton>(QStringLiteral("StepAppend"));
    auto *write = m_gridForm->Component<TKwDBButton>(QStringLiteral("StepWrite"));
    auto *cancel = m_gridForm->Component<TKwDBButton>(QStringLiteral("StepCancel"));
    TKwDBCEdit *editor = gridEdit();
    QCOMPARE(editor->ButtonW(), nullptr); // a design's buttons do not reach an edit in a grid
    // The grid's edit gets its buttons through this call instead of the design; the two null
    // arguments leave those buttons unset.
    editor->SetHostButtons(append, nullptr, nullptr, write, cancel);
    // Starting from the last record, the new step is appended after S3.
    steps()->Last();
    QTest::mouseClick(append, Qt::LeftButton);
    QCOMPARE(stepPanel()->PanelState(), int(psAppend));
    QCOMPARE(steps()->State(), dsInsert);
    // Key and order are set on the fields directly; only the name goes through the edit.
    steps()->FieldByName(QStringLiteral("ST_NO"))->SetAsString(QStringLiteral("S4"));
    steps()->FieldByName(QStringLiteral("ORD"))->SetAsInteger(40);
    focus(editor);
    editor->SetText(QStringLiteral("結案"));
    int keyDowns = 0;
    editor->OnKeyDown = [&keyDowns](QObject *, Word &, TShiftState) { ++keyDowns; };

    // The answerer clicks the button with the given text on the next modal dialog and records the
    // dialog's text.
    hvtest::ModalAnswerer answers;
    answers.click(answer);
    QTest::keyClick(editor, Qt::Key_Up);
    QVERIFY(answers.allAnswered());
    QCOMPARE(answers.seen().size(), 1);
    QVERIFY(answers.seen().value(0).contains(QStringLiteral("是否將資料存檔？")));
    QCOMPARE(stepPanel()->PanelState(), state);
    QCOMPARE(stepOrder(), records);
    QCOMPARE(currentStep(), current);
    // Up is handled by the edit itself and never reaches OnKeyDown.
    QCOMPARE(keyDowns, 0);
    if (state == psAppend) {
        QCOMPARE(steps()->State(), dsInsert);
        // The cancel button ends the append that the "cancel" answer left open.
        QTest::mouseClick(cancel, Qt::LeftButton);
    }
}

// Creates the application and runs every private slot, each between init() and cleanup().
QTEST_MAIN(TestKwDBCEdit)
#include "tst_kwdbcedit.moc"
