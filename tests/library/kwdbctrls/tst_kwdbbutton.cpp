// The action button over real Paradox tables: a form read from its design with a panel,
// two registered test controls that record the commands they receive, and append,
// edit, delete, write and cancel buttons clicked with the mouse.

#include "library/kwdbctrls/DataServices.h"
#include "library/kwdbctrls/KwDBButton.h"
#include "library/kwdbctrls/KwDBCtrls.h"
#include "library/kwdbctrls/KwPanel.h"
#include "library/kwdbctrls/KwStartup.h"
#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/TMemoryTable.h"
#include "platform/dbengine/TQuery.h"
#include "platform/forms/ClassRegistry.h"
#include "platform/forms/Exception.h"
#include "platform/forms/FormStream.h"

#include "DataFolder.h"
#include "ModalAnswerer.h"
#include "PopupAnswerer.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <memory>

namespace {

// Every command any test control received, in order: "Edit1:2" ...
QStringList g_commands;

// A data-bound control as the panel protocol sees it: it registers through its
// ControlPanel, clears, loads, writes and checks its field when told, and records
// every command.
class TPanelTestEdit : public TEdit, public TMessageHandler {
    Q_OBJECT
    Q_PROPERTY(TKwPanel *ControlPanel READ ControlPanel WRITE SetControlPanel)
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(bool EditDataDisable READ EditDataDisable WRITE SetEditDataDisable)
public:
    explicit TPanelTestEdit(QWidget *parent = nullptr) : TEdit(parent) {}
    TKwPanel *ControlPanel() const { return m_panel; }
    // Unregisters from the old panel before registering with the new one, so a change or a null
    // never leaves the edit in two panels' registries. The design's ControlPanel property is
    // written through this setter when the form is read.
    void SetControlPanel(TKwPanel *panel)
    {
        if (m_panel)
            m_panel->UnregisterControl(this);
        m_panel = panel;
        if (panel)
            panel->RegisterControl(this);
    }
    QString DataField() const { return m_field; }
    void SetDataField(const QString &field) { m_field = field; }
    bool EditDataDisable() const { return m_editDataDisable; }
    void SetEditDataDisable(bool on) { m_editDataDisable = on; }

    // Set in code by init, not by the design. While it is null or inactive, the load and write
    // commands find no field and do nothing.
    TDataSet *DataSet = nullptr;
    // When set, the check command ORs psCheckFailed into the panel state, which makes the write
    // button refuse the write, as writeRefusedByCheck shows.
    bool RefuseCheck = false;

    // Ignores every message other than WM_KWPANELCOMMAND. Each command is recorded as
    // "name:number" before it is acted on, so the log lists commands even when no field is found.
    void WndProc(TMessage &message) override
    {
        if (message.Msg != WM_KWPANELCOMMAND)
            return;
        g_commands << objectName() + QLatin1Char(':') + QString::number(message.WParam);
        TField *field = DataSet && DataSet->Active() ? DataSet->FindField(m_field) : nullptr;
        switch (message.WParam) {
        case pcClearForAppend: clear(); break;
        case pcLoadForEdit: if (field) setText(field->AsString()); break;
        case pcWriteField: if (field) field->SetAsString(text()); break;
        case pcCheckValue:
            if (RefuseCheck)
                m_panel->SetPanelState(m_panel->PanelState() | psCheckFailed);
            break;
        default: break;
        }
    }

private:
    // A QPointer, so after the panel is deleted, as in freeNotification, this reads null and the
    // setter does not unregister from a destroyed panel.
    QPointer<TKwPanel> m_panel;
    QString m_field;
    bool m_editDataDisable = false;
};

// Form design read by init. Both test edits sit in KwPanel1 and name it as their ControlPanel.
// OtherEdit lies outside the panel, giving a focus target that is not registered. All five buttons
// share the panel. Only Delete and Write name OnClick handlers, which init defines before reading.
const char *const kDesign = R"(object EmployeeForm: TForm
  Caption = '員工資料'
  ClientWidth = 500
  ClientHeight = 300
  object KwPanel1: TKwPanel
    Width = 500
    Height = 200
    object Edit1: TPanelTestEdit
      Left = 10
      Top = 10
      Width = 120
      Height = 24
      ControlPanel = KwPanel1
      DataField = 'EM_NO'
    end
    object Edit2: TPanelTestEdit
      Left = 10
      Top = 40
      Width = 120
      Height = 24
      ControlPanel = KwPanel1
      DataField = 'EM_NAME'
    end
  end
  object OtherEdit: TEdit
    Left = 10
    Top = 210
  end
  object AppendButton: TKwDBButton
    Left = 10
    Top = 260
    Width = 60
    Height = 25
    Caption = '新增'
    ButtonAction = baAppendBlank
    ControlPanel = KwPanel1
  end
  object EditButton: TKwDBButton
    Left = 80
    Top = 260
    Width = 60
    Height = 25
    Caption = '修改'
    ButtonAction = baEdit
    ControlPanel = KwPanel1
  end
  object DeleteButton: TKwDBButton
    Left = 150
    Top = 260
    Width = 60
    Height = 25
    Caption = '刪除'
    ButtonAction = baDelete
    ControlPanel = KwPanel1
    OnClick = DeleteButtonClick
  end
  object WriteButton: TKwDBButton
    Left = 220
    Top = 260
    Width = 60
    Height = 25
    Caption = '存檔'
    ButtonAction = baWrite
    ControlPanel = KwPanel1
    OnClick = WriteButtonClick
  end
  object CancelButton: TKwDBButton
    Left = 290
    Top = 260
    Width = 60
    Height = 25
    Caption = '取消'
    ButtonAction = baCancel
    ControlPanel = KwPanel1
  end
end
)";

// EM_NO has four characters and true as the fourth TFieldDef argument; EM_NAME has twenty. init
// creates the table keyed on EM_NO, which is why employees() lists rows as 0001, 0002, 0003 after
// 0002 is added last.
QList<TFieldDef> employeeFields()
{
    return {TFieldDef(QStringLiteral("EM_NO"), ftString, 4, true),
            TFieldDef(QStringLiteral("EM_NAME"), ftString, 20)};
}

} // namespace

// Every test function gets a fresh folder, table and form from init, and cleanup tears them down.
// The slots are grouped into click behaviour, the action log and key text, and the enable rule
// with freeing and a design round trip.
class TestKwDBButton : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void appendCycle();
    void editFocusRule_data();
    void editFocusRule();
    void writeRefusedByCheck();
    void deleteQuestion_data();
    void deleteQuestion();
    void databaseErrorBoxes_data();
    void databaseErrorBoxes();
    void otherErrorsReachTheCaller();
    void insertModeInsertsBeforeOrd_data();
    void insertModeInsertsBeforeOrd();
    void cancelReturnsToBrowse();
    void stopClickSkipsTheAfterSteps();
    void emptyDataSetNeedsEmptyAction();
    void beforeClickAndClickBusy();
    void popClickDropsTheMenu();

    void logEvent_data();
    void logEvent();
    void keyDescription();

    void enableRule_data();
    void enableRule();
    void buttonActionEnables();
    void freeNotification();
    void designRoundTrip();

private:
    TKwDBButton *button(const char *name) const { return m_form->Component<TKwDBButton>(QString::fromLatin1(name)); }
    TPanelTestEdit *edit(const char *name) const { return m_form->Component<TPanelTestEdit>(QString::fromLatin1(name)); }
    TKwPanel *panel() const { return m_form->Component<TKwPanel>(QStringLiteral("KwPanel1")); }
    // A real mouse click, so user-facing error handling applies. Tests that call Click() directly
    // instead see exceptions escape, as otherErrorsReachTheCaller shows.
    void click(const char *name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    // Enabled states of the append, edit, delete, write and cancel buttons, as "+" and "-".
    QString enables() const;
    QStringList employees();

    QTemporaryDir m_logDir;
    // Collects the message texts that deleteQuestion, databaseErrorBoxes,
    // otherErrorsReachTheCaller and appendCycle check. init clears it before each test.
    std::unique_ptr<dstest::MessageLog> m_messages;
    std::unique_ptr<dstest::DataFolder> m_folder;
    std::unique_ptr<TTable> m_table;
    // Declared after the table. cleanup still resets the form first explicitly, so the buttons and
    // edits are gone before the dataset they point at.
    std::unique_ptr<TForm> m_form;
    // What the write button's handler does; by default what a form does: the controls
    // write their fields, then the record is posted and flushed.
    std::function<void()> m_writeHandler;
    // Counts runs of the WriteButtonClick handler. It stays 0 when a failed check stops the write
    // before that handler.
    int m_writeRuns = 0;
    // Filled only by logEvent and installed as the global DataContext. cleanup sets DataContext
    // back to null before the folder's database is destroyed.
    TDataContext m_context;
};

// Registers the library classes and the test edit by class name, so ReadComponentText can create
// "TPanelTestEdit" objects from the design. This runs once, before any init.
void TestKwDBButton::initTestCase()
{
    hv::kwdbctrls::RegisterLibraryClasses(hv::kwdbctrls::TProgramKind::SetupLauncher);
    hv::forms::RegisterClass<TPanelTestEdit>(QStringLiteral("TPanelTestEdit"));
    m_messages = std::make_unique<dstest::MessageLog>(m_logDir.filePath(QStringLiteral("messages.log")));
}

void TestKwDBButton::init()
{
    g_commands.clear();
    m_messages->clear();
    m_writeRuns = 0;
    // A new folder per test, so rows written by one test never reach the next.
    m_folder = std::make_unique<dstest::DataFolder>(QStringLiteral("BUTTONDB"));
    m_folder->createTable(QStringLiteral("EMPLOYEE"), employeeFields(), QStringLiteral("EM_NO"),
                          {{QStringLiteral("0001"), QStringLiteral("王小明")},
                           {QStringLiteral("0003"), QStringLiteral("陳大文")}});
    m_table = m_folder->open(QStringLiteral("EMPLOYEE"));

    // The default write: send pcWriteField to each registered control, post, then flush. The flush
    // lets employees(), which reads rows through the folder, see the posted record.
    m_writeHandler = [this] {
        for (int i = 0; i < panel()->RegisteredControlCount(); ++i)
            SendMessage(panel()->RegisteredControl(i), WM_KWPANELCOMMAND, pcWriteField, 0);
        m_table->Post();
        FlushToDisk({m_table.get()});
    };
    hv::forms::THandlers handlers;
    // The handler calls through m_writeHandler, so a test can change what the write does after the
    // form is read.
    handlers.Define(QStringLiteral("WriteButtonClick"), std::function<void(QObject *)>([this](QObject *) {
                        ++m_writeRuns;
                        m_writeHandler();
                    }));
    handlers.Define(QStringLiteral("DeleteButtonClick"),
                    std::function<void(QObject *)>([this](QObject *) { m_table->Delete(); }));
    m_form = std::make_unique<TForm>();
    // The handlers must be defined before this read, because the design names them in its OnClick
    // lines.
    hv::forms::ReadComponentText(m_form.get(), QString::fromUtf8(kDesign), &handlers);
    // The main dataset is not part of the design, so each button gets it here after reading.
    for (const char *name : {"AppendButton", "EditButton", "DeleteButton", "WriteButton", "CancelButton"})
        button(name)->SetMainDataSet(m_table.get());
    edit("Edit1")->DataSet = m_table.get();
    edit("Edit2")->DataSet = m_table.get();
    // The form must be shown and active for mouse clicks to land and for the focus checks in
    // editFocusRule to work.
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

void TestKwDBButton::cleanup()
{
    m_form.reset();
    m_table.reset();
    // Cleared before the folder goes, because logEvent points the context at the folder's
    // database.
    DataContext = nullptr;
    m_folder.reset();
}

// One character per button in the order append, edit, delete, write, cancel. For example, "+++--"
// is the browse layout.
QString TestKwDBButton::enables() const
{
    QString out;
    for (const char *name : {"AppendButton", "EditButton", "DeleteButton", "WriteButton", "CancelButton"})
        out += button(name)->isEnabled() ? QLatin1Char('+') : QLatin1Char('-');
    return out;
}

// One "EM_NO name" string per stored row, in the order the folder returns them.
QStringList TestKwDBButton::employees()
{
    QStringList out;
    for (const QVariantList &row : m_folder->rows(QStringLiteral("EMPLOYEE")))
        out << row.value(0).toString() + QLatin1Char(' ') + row.value(1).toString();
    return out;
}

// ------------------------------------------------------------------- the click

void TestKwDBButton::appendCycle()
{
    QCOMPARE(enables(), QStringLiteral("+++--")); // write and cancel start disabled
    // Leftover text that the append must clear.
    edit("Edit1")->SetText(QStringLiteral("left over"));

    click("AppendButton");
    // Each command goes to every registered control in registration order, Edit1 then Edit2,
    // before the next command is sent.
    QCOMPARE(g_commands, (QStringList{"Edit1:2", "Edit2:2", "Edit1:3", "Edit2:3"}));
    QCOMPARE(edit("Edit1")->Text(), QString());
    QCOMPARE(panel()->PanelState(), int(psAppend));
    QCOMPARE(m_table->State(), dsInsert); // the new record
    QCOMPARE(enables(), QStringLiteral("---++"));
    // The busy flag set during the click is released when it returns.
    QVERIFY(!panel()->ClickBusy());

    g_commands.clear();
    // Typed text reaches the record only through the handler's pcWriteField messages.
    edit("Edit1")->SetText(QStringLiteral("0002"));
    edit("Edit2")->SetText(QStringLiteral("林美玲"));
    click("WriteButton");
    QCOMPARE(m_writeRuns, 1);
    // The 1s are the handler's own pcWriteField messages. So the 6s are sent before the handler
    // runs and the 5s after it.
    QCOMPARE(g_commands, (QStringList{"Edit1:6", "Edit2:6", "Edit1:1", "Edit2:1", "Edit1:5", "Edit2:5"}));
    QCOMPARE(panel()->PanelState(), int(psBrowse));
    QCOMPARE(m_table->State(), dsBrowse);
    QCOMPARE(enables(), QStringLiteral("+++--"));
    // The new key 0002 lands between the two existing rows.
    QCOMPARE(employees(), (QStringList{"0001 王小明", "0002 林美玲", "0003 陳大文"}));
    QVERIFY(m_messages->texts().isEmpty());
}

void TestKwDBButton::editFocusRule_data()
{
    QTest::addColumn<bool>("firstDisabled"); // Edit1's EditDataDisable
    QTest::addColumn<QString>("focusBefore");
    QTest::addColumn<QString>("focusAfter");
    // Focus is outside the panel, so the first registered control whose EditDataDisable is false
    // receives it.
    QTest::newRow("focus elsewhere: the first editable control") << false << "OtherEdit" << "Edit1";
    QTest::newRow("the first refuses editing: the second") << true << "OtherEdit" << "Edit2";
    // Focus already on a registered control is left where it is.
    QTest::newRow("a registered control keeps its focus") << false << "Edit2" << "Edit2";
}

void TestKwDBButton::editFocusRule()
{
    QFETCH(bool, firstDisabled);
    QFETCH(QString, focusBefore);
    QFETCH(QString, focusAfter);
    // Moves off the first record so the loaded values clearly come from record 0003.
    m_table->Locate(QStringLiteral("EM_NO"), QStringLiteral("0003"));
    edit("Edit1")->SetEditDataDisable(firstDisabled);
    auto *before = m_form->Component<QWidget>(focusBefore);
    before->setFocus();
    // QTRY_COMPARE, because focus changes reach QApplication asynchronously.
    QTRY_COMPARE(QApplication::focusWidget(), before);

    click("EditButton");
    QCOMPARE(QApplication::focusWidget(), m_form->Component<QWidget>(focusAfter));
    QCOMPARE(g_commands, (QStringList{"Edit1:4", "Edit2:4"}));
    QCOMPARE(edit("Edit1")->Text(), QStringLiteral("0003")); // loaded for editing
    QCOMPARE(edit("Edit2")->Text(), QStringLiteral("陳大文"));
    QCOMPARE(panel()->PanelState(), int(psEdit));
    QCOMPARE(enables(), QStringLiteral("---++"));

    // The write after an edit.
    m_table->Edit();
    edit("Edit2")->SetText(QStringLiteral("陳大同"));
    click("WriteButton");
    QCOMPARE(employees(), (QStringList{"0001 王小明", "0003 陳大同"}));
    QCOMPARE(panel()->PanelState(), int(psBrowse));
}

void TestKwDBButton::writeRefusedByCheck()
{
    click("AppendButton");
    g_commands.clear();
    edit("Edit2")->RefuseCheck = true;
    edit("Edit1")->SetText(QStringLiteral("0002"));
    click("WriteButton");
    QCOMPARE(m_writeRuns, 0); // the form's handler does not run
    // Only the check commands were sent: neither the writes nor the reload followed.
    QCOMPARE(g_commands, (QStringList{"Edit1:6", "Edit2:6"}));
    QCOMPARE(panel()->PanelState(), int(psAppend)); // the bit is gone, the state stays
    QCOMPARE(m_table->State(), dsInsert);
    QCOMPARE(enables(), QStringLiteral("---++"));
    QCOMPARE(employees().size(), 2);

    edit("Edit2")->RefuseCheck = false;
    click("WriteButton");
    // With the check passing, the same click now completes the write.
    QCOMPARE(m_writeRuns, 1);
    QCOMPARE(employees().size(), 3);
}

void TestKwDBButton::deleteQuestion_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("answer");
    // An empty DeleteMessage makes the button ask its own default question. Cancelling leaves
    // rows, state, commands and enables as they were.
    QTest::newRow("cancel") << QString() << "刪除資料？" << "取消";
    // A set DeleteMessage is asked word for word. Answering yes runs the handler, which deletes
    // the current record, 0001, and is followed by reload commands.
    QTest::newRow("own question, yes") << "刪除這位員工？" << "刪除這位員工？" << "是";
}

void TestKwDBButton::deleteQuestion()
{
    QFETCH(QString, message);
    QFETCH(QString, asked);
    QFETCH(QString, answer);
    button("DeleteButton")->SetDeleteMessage(message);
    const QString states = enables();
    hvtest::ModalAnswerer answers;
    // Queues a click on the named button of the next modal box the click opens.
    answers.click(answer);
    click("DeleteButton");
    QVERIFY(answers.allAnswered());
    QCOMPARE(m_messages->texts(), QStringList{asked});
    // The first tab-separated field of what the answerer recorded must be the confirmation
    // caption.
    QCOMPARE(answers.seen().value(0).section(QLatin1Char('\t'), 0, 0), QStringLiteral("確認"));
    if (answer == QStringLiteral("取消")) {
        QCOMPARE(employees().size(), 2);
        QCOMPARE(panel()->PanelState(), int(psBrowse));
        QCOMPARE(g_commands, QStringList());
        QCOMPARE(enables(), states);
    } else {
        QCOMPARE(employees(), QStringList{"0003 陳大文"});
        QCOMPARE(g_commands, (QStringList{"Edit1:5", "Edit2:5"}));
    }
    QVERIFY(!panel()->ClickBusy());
}

void TestKwDBButton::databaseErrorBoxes_data()
{
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("shown"); // %1: the engine's message
    QTest::newRow("engine error: a key violation")
        << "key" << QStringLiteral("資料庫存取失敗，錯誤訊息： %1\\n錯誤代碼： 9729");
    QTest::newRow("other database error")
        << "data" << QStringLiteral("資料庫存取失敗，錯誤訊息：欄位 X 不存在");
}

void TestKwDBButton::databaseErrorBoxes()
{
    QFETCH(QString, error);
    QFETCH(QString, shown);
    QString engineMessage;
    int engineCode = 0;
    if (error == QLatin1String("data"))
        m_writeHandler = [] { throw EDatabaseError(QStringLiteral("欄位 X 不存在")); };
    else
        m_writeHandler = [&] {
            try {
                m_table->Post();
            } catch (const EDBEngineError &e) {
                engineMessage = e.Message();
                engineCode = e.ErrorCode();
                m_table->Cancel();
                throw;
            }
        };
    click("AppendButton");
    // Sets the key field straight to 0001, which already exists, so Post fails.
    m_table->FieldByName(QStringLiteral("EM_NO"))->SetAsString(QStringLiteral("0001")); // taken
    hvtest::ModalAnswerer answers;
    answers.click(QStringLiteral("確定"));
    click("WriteButton");
    QVERIFY(answers.allAnswered());
    if (error == QLatin1String("key")) {
        QCOMPARE(engineCode, 9729);
        // The engine text is only known after the handler ran, so %1 is filled in here.
        shown = shown.arg(engineMessage);
    }
    QCOMPARE(m_messages->texts(), QStringList{shown});
    QCOMPARE(answers.seen().value(0).section(QLatin1Char('\t'), 0, 0), QStringLiteral("錯誤"));
    // The click stopped after the handler: the panel stays where step 6 left it.
    QCOMPARE(panel()->PanelState(), int(psAppend));
    // The reload command, 5, is never sent after a failed write.
    QVERIFY(!g_commands.contains(QStringLiteral("Edit1:5")));
    QCOMPARE(enables(), QStringLiteral("---++"));
    QVERIFY(!panel()->ClickBusy());
    QCOMPARE(employees().size(), 2);
}

void TestKwDBButton::otherErrorsReachTheCaller()
{
    m_writeHandler = [] { throw Exception(QStringLiteral("別的錯誤")); };
    click("AppendButton");
    // Called directly, a non-database Exception escapes Click(). The busy flag is still released
    // and the panel state is unchanged.
    QVERIFY_THROWS_EXCEPTION(Exception, button("WriteButton")->Click());
    QVERIFY(!panel()->ClickBusy());
    QCOMPARE(panel()->PanelState(), int(psAppend));

    // Clicked by the user, the error is shown as the application shows errors.
    hvtest::ModalAnswerer answers;
    answers.click(QStringLiteral("確定"));
    click("WriteButton");
    QVERIFY(answers.allAnswered());
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("別的錯誤")});
    QVERIFY(!panel()->ClickBusy());
}

void TestKwDBButton::insertModeInsertsBeforeOrd_data()
{
    QTest::addColumn<bool>("paradox");
    // A Paradox table keyed on ORD keeps the new record before the current one by its
    // key; a table without a key keeps it there by position.
    QTest::newRow("Paradox table keyed on ORD") << true;
    QTest::newRow("memory table without a key") << false;
}

void TestKwDBButton::insertModeInsertsBeforeOrd()
{
    QFETCH(bool, paradox);
    // ORD gets true as its fourth argument only in the Paradox case, the case keyed on ORD.
    const QList<TFieldDef> fields = {TFieldDef(QStringLiteral("ORD"), ftInteger, 0, paradox),
                                     TFieldDef(QStringLiteral("NAME"), ftString, 10)};
    const QList<QVariantList> rows = {{5, QStringLiteral("五")}, {7, QStringLiteral("七")}, {9, QStringLiteral("九")}};
    std::unique_ptr<TTable> items;
    if (paradox) {
        m_folder->createTable(QStringLiteral("ITEMS"), fields, QStringLiteral("ORD"), rows);
        items = m_folder->open(QStringLiteral("ITEMS"));
    } else {
        // The memory table has no key, so rows stay in the order appended: 5, 7, 9.
        auto memory = std::make_unique<TMemoryTable>();
        for (const TFieldDef &def : fields)
            memory->FieldDefs().Add(def);
        memory->CreateTable();
        memory->Open();
        for (const QVariantList &row : rows)
            memory->AppendRecord(row);
        items = std::move(memory);
    }
    // Walks from First to Eof, so it moves the cursor of items.
    const auto order = [&items] {
        QStringList names;
        for (items->First(); !items->Eof(); items->Next())
            names << items->FieldByName(QStringLiteral("NAME"))->AsString();
        return names;
    };
    // Only these three buttons are repointed. The edit and delete buttons keep m_table.
    for (const char *name : {"AppendButton", "WriteButton", "CancelButton"})
        button(name)->SetMainDataSet(items.get());
    edit("Edit1")->SetDataField(QStringLiteral("ORD"));
    edit("Edit2")->SetDataField(QStringLiteral("NAME"));
    edit("Edit1")->DataSet = items.get();
    edit("Edit2")->DataSet = items.get();
    m_writeHandler = [&] {
        for (int i = 0; i < panel()->RegisteredControlCount(); ++i)
            SendMessage(panel()->RegisteredControl(i), WM_KWPANELCOMMAND, pcWriteField, 0);
        items->Post();
    };
    // Stands on ORD 7, with 5 before it.
    QVERIFY(items->Locate(QStringLiteral("ORD"), 7));
    panel()->SetInsertMode(true);

    click("AppendButton");
    // Standing on 7 after 5, the panel offers 6 as the order number for the new record.
    QCOMPARE(panel()->InsertOrd(), 6);
    QCOMPARE(items->State(), dsInsert);
    QVERIFY(!items->Eof()); // inserted where the dataset stood, not appended at the end
    // The test itself types the offered number into the ORD edit.
    edit("Edit1")->SetText(QString::number(panel()->InsertOrd()));
    edit("Edit2")->SetText(QStringLiteral("六"));
    click("WriteButton");
    QVERIFY(!panel()->InsertMode()); // the write ends insert mode
    QCOMPARE(order(), (QStringList{"五", "六", "七", "九"}));

    // Without insert mode the next append goes to the end.
    QVERIFY(items->Locate(QStringLiteral("ORD"), 5));
    click("AppendButton");
    QVERIFY(items->Eof());
    edit("Edit1")->SetText(QStringLiteral("10"));
    edit("Edit2")->SetText(QStringLiteral("十"));
    click("WriteButton");
    QCOMPARE(order(), (QStringList{"五", "六", "七", "九", "十"}));
    if (paradox) {
        QStringList stored;
        for (const QVariantList &row : m_folder->rows(QStringLiteral("ITEMS")))
            stored << row.value(0).toString();
        // The stored keys confirm that 6 and 10 were posted into the file, not only shown by the
        // cursor.
        QCOMPARE(stored, (QStringList{"5", "6", "7", "9", "10"}));
    }
    // The local items table dies when this function returns, before cleanup. Detaching here keeps
    // the buttons and edits from holding a dangling dataset.
    for (const char *name : {"AppendButton", "WriteButton", "CancelButton"})
        button(name)->SetMainDataSet(nullptr);
    edit("Edit1")->DataSet = nullptr;
    edit("Edit2")->DataSet = nullptr;
}

void TestKwDBButton::cancelReturnsToBrowse()
{
    click("AppendButton");
    // Insert mode is turned on after the append to show that cancel clears it too.
    panel()->SetInsertMode(true);
    g_commands.clear();
    click("CancelButton");
    QCOMPARE(m_table->State(), dsBrowse); // cancelled before, shown again after
    QCOMPARE(panel()->PanelState(), int(psBrowse));
    QVERIFY(!panel()->InsertMode());
    // Cancel sends only the reload command.
    QCOMPARE(g_commands, (QStringList{"Edit1:5", "Edit2:5"}));
    QCOMPARE(enables(), QStringLiteral("+++--"));
    QCOMPARE(employees().size(), 2);
}

void TestKwDBButton::stopClickSkipsTheAfterSteps()
{
    int after = 0;
    // AfterClick counts the runs of the steps after the handler.
    button("WriteButton")->AfterClick = [&](QObject *) { ++after; };
    click("AppendButton");
    g_commands.clear();
    // A handler that sets psStopClick makes the button drop that bit and skip the reload,
    // AfterClick and the return to browse.
    m_writeHandler = [this] { panel()->SetPanelState(panel()->PanelState() | psStopClick); };
    click("WriteButton");
    QCOMPARE(panel()->PanelState(), int(psAppend)); // the bit removed, nothing else done
    QCOMPARE(g_commands, (QStringList{"Edit1:6", "Edit2:6"}));
    QCOMPARE(after, 0);
    QCOMPARE(enables(), QStringLiteral("---++"));

    // This handler cancels the insert without stopping the click, so the after steps run once and
    // the panel returns to browse.
    m_writeHandler = [this] { m_table->Cancel(); };
    click("WriteButton");
    QCOMPARE(after, 1);
    QCOMPARE(panel()->PanelState(), int(psBrowse));
}

void TestKwDBButton::emptyDataSetNeedsEmptyAction()
{
    // The table is emptied while closed, then reopened.
    m_table->Close();
    m_table->EmptyTable();
    m_table->Open();
    QVERIFY(m_table->IsEmpty());
    // With a panel and an empty dataset, the edit click does nothing: no state change and no
    // commands.
    click("EditButton");
    QCOMPARE(panel()->PanelState(), int(psBrowse));
    QCOMPARE(g_commands, QStringList());

    // EmptyAction lets the click act on an empty dataset.
    button("EditButton")->SetEmptyAction(true);
    click("EditButton");
    QCOMPARE(panel()->PanelState(), int(psEdit));
    QCOMPARE(g_commands, (QStringList{"Edit1:4", "Edit2:4"}));

    // Without a panel the button always acts.
    auto *plain = new TKwDBButton(m_form.get());
    plain->SetButtonAction(baEdit);
    plain->SetMainDataSet(m_table.get());
    int clicks = 0;
    plain->OnClick = [&](QObject *) { ++clicks; };
    plain->Click();
    QCOMPARE(clicks, 1);
}

void TestKwDBButton::beforeClickAndClickBusy()
{
    // A click on another button of the panel while one runs is ignored.
    int editClicks = 0;
    button("EditButton")->OnClick = [&](QObject *) { ++editClicks; };
    // BeforeClick runs while ClickBusy is set. The nested Click on EditButton is therefore
    // dropped, and editClicks stays 0.
    button("AppendButton")->BeforeClick = [&](QObject *, bool &allow) {
        QVERIFY(panel()->ClickBusy());
        button("EditButton")->Click();
        allow = true;
    };
    click("AppendButton");
    QCOMPARE(editClicks, 0);
    QCOMPARE(panel()->PanelState(), int(psAppend));
    QVERIFY(!panel()->ClickBusy());

    // BeforeClick may forbid the click.
    button("CancelButton")->BeforeClick = [](QObject *, bool &allow) { allow = false; };
    g_commands.clear();
    // With allow false, nothing follows: no commands and no state change.
    click("CancelButton");
    QCOMPARE(panel()->PanelState(), int(psAppend));
    QCOMPARE(g_commands, QStringList());
    QVERIFY(!panel()->ClickBusy());
}

void TestKwDBButton::popClickDropsTheMenu()
{
    // Owned by the form and freed with it.
    auto *menu = new TPopupMenu(m_form.get());
    QStringList order;
    for (const char *caption : {"依代號", "依姓名"}) {
        auto *item = new TMenuItem(menu);
        item->SetCaption(QString::fromUtf8(caption));
        // Each item records its caption when chosen, to show the order against OnClick.
        item->OnClick = [&order, item](QObject *) { order << item->Caption(); };
    }
    TKwDBButton *b = button("EditButton");
    b->SetPopupMenu(menu);
    // With PopClick set, the click first drops the popup menu.
    b->SetPopClick(true);
    b->OnClick = [&](QObject *) { order << QStringLiteral("OnClick"); };

    hvtest::PopupAnswerer popup;
    bool firstHighlighted = false;
    // PopupAnswerer hands the shown menu to this callback while it is open.
    popup.run([&](QMenu *shown) {
        QTRY_VERIFY(shown->activeAction());
        firstHighlighted = shown->activeAction() == shown->actions().value(0);
        QTest::keyClick(shown, Qt::Key_Down);
        QTest::keyClick(shown, Qt::Key_Return); // the second entry
    });
    click("EditButton");
    QVERIFY(popup.allAnswered());
    QVERIFY(firstHighlighted);
    // The menu opens at the button's bottom-left corner, in global coordinates.
    QCOMPARE(popup.positions().value(0), b->mapToGlobal(QPoint(0, b->height())));
    // The chosen item's handler runs before the button's OnClick.
    QCOMPARE(order, (QStringList{"依姓名", "OnClick"}));
    // The edit action still takes place after the menu.
    QCOMPARE(panel()->PanelState(), int(psEdit));
}

// ---------------------------------------------------------------------- action log

void TestKwDBButton::logEvent_data()
{
    QTest::addColumn<QString>("steps"); // buttons clicked before the logged one
    QTest::addColumn<QString>("logged");
    QTest::addColumn<QString>("text");
    // A write after an append joins the form caption, the preceding button's caption and a write
    // text with "->". It then adds a blank before the key description. After an edit no blank
    // comes before it. Any other button logs its own caption followed directly by the key.
    QTest::newRow("write after an append") << "AppendButton" << "WriteButton"
                                           << "員工資料->新增->寫入 EMPLOYEE;EM_NO=0001";
    QTest::newRow("write after an edit") << "EditButton" << "WriteButton"
                                         << "員工資料->修改->寫入EMPLOYEE;EM_NO=0001";
    QTest::newRow("any other button") << "" << "EditButton" << "員工資料->修改EMPLOYEE;EM_NO=0001";
}

void TestKwDBButton::logEvent()
{
    QFETCH(QString, steps);
    QFETCH(QString, logged);
    QFETCH(QString, text);
    SetSessionPasswords(&Session()); // the log table is protected
    // Creates the log table in the test folder's database.
    CreateActionLogTable(&m_folder->database(), QStringLiteral("ACTIONLOG"));
    // Points every database in the context at the test folder, so the button finds ACTIONLOG
    // there.
    m_context.MainSession = &Session();
    m_context.SystemDatabase = &m_folder->database();
    m_context.MainDatabase = &m_folder->database();
    m_context.ContextDatabaseName = m_folder->name();
    DataContext = &m_context;
    // Leaves exactly one record, 0001, so the key text in each log line is fixed.
    m_table->Close();
    m_table->EmptyTable();
    m_table->Open();
    m_table->AppendRecord({QStringLiteral("0001"), QStringLiteral("王小明")});
    // The record is there already; the log is what counts.
    m_writeHandler = [this] { m_table->Cancel(); };

    TKwDBButton *b = m_form->Component<TKwDBButton>(logged);
    b->SetLogEvent(true);
    if (!steps.isEmpty())
        m_form->Component<TKwDBButton>(steps)->Click();
    if (m_table->State() == dsInsert) // what the controls would have typed
        m_table->FieldByName(QStringLiteral("EM_NO"))->SetAsString(QStringLiteral("0001"));
    click(logged.toLatin1().constData());
    QStringList rows;
    for (const QVariantList &row : m_folder->rows(QStringLiteral("ACTIONLOG")))
        rows << row.value(5).toString();
    QCOMPARE(rows, QStringList{text});
}

void TestKwDBButton::keyDescription()
{
    // A null dataset gives an empty string.
    QCOMPARE(KeyDescription(nullptr), QString());
    QVERIFY(m_table->Locate(QStringLiteral("EM_NO"), QStringLiteral("0001")));
    // A single-field key reads "TABLE;FIELD=value".
    QCOMPARE(KeyDescription(m_table.get()), QStringLiteral("EMPLOYEE;EM_NO=0001"));

    // A key of two fields, in key order.
    m_folder->createTable(QStringLiteral("SALARY"),
                          {TFieldDef(QStringLiteral("YM"), ftString, 6, true),
                           TFieldDef(QStringLiteral("EM_NO"), ftString, 4, true),
                           TFieldDef(QStringLiteral("PAY"), ftInteger)},
                          QStringLiteral("YM;EM_NO"), {{QStringLiteral("202401"), QStringLiteral("0003"), 1000}});
    auto salary = m_folder->open(QStringLiteral("SALARY"));
    // Each key field is added as ";FIELD=value", in key order.
    QCOMPARE(KeyDescription(salary.get()), QStringLiteral("SALARY;YM=202401;EM_NO=0003"));
    salary->Close();
    QCOMPARE(KeyDescription(salary.get()), QString()); // closed

    // Without a primary index there is nothing to name the record by.
    m_folder->createTable(QStringLiteral("NOTES"), {TFieldDef(QStringLiteral("TEXT"), ftString, 10)},
                          QString(), {{QStringLiteral("a")}});
    // The table has no key, so there is nothing to describe.
    QCOMPARE(KeyDescription(m_folder->open(QStringLiteral("NOTES")).get()), QString());

    m_folder->createTable(QStringLiteral("T"),
                          {TFieldDef(QStringLiteral("A"), ftInteger), TFieldDef(QStringLiteral("B"), ftInteger)},
                          QString(), {{1, 2}});
    TQuery query;
    query.SetDatabaseName(m_folder->name());
    query.SetSQL({QStringLiteral("SELECT A, B FROM T")});
    QCOMPARE(KeyDescription(&query), QString()); // not open
    query.Open();
    // An open query reads "Query" followed by each field=value, with no separators.
    QCOMPARE(KeyDescription(&query), QStringLiteral("QueryA=1B=2"));
}

// ------------------------------------------------------------------ enable rule

void TestKwDBButton::enableRule_data()
{
    QTest::addColumn<int>("state");
    // One character per action, in TBAction order (normal, append blank, append
    // default, delete, edit, write, cancel, confirm): "+" enabled, "-" disabled,
    // "=" unchanged.
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << int(psNone) << "=++++--+";
    QTest::newRow("browse") << int(psBrowse) << "=++++--+";
    QTest::newRow("append") << int(psAppend) << "=----++-";
    QTest::newRow("edit") << int(psEdit) << "=----++-";
    QTest::newRow("check failed alone") << int(psCheckFailed) << "=----++-";
    QTest::newRow("append, check failed") << int(psAppend | psCheckFailed) << "=----++-";
    QTest::newRow("edit, check failed") << int(psEdit | psCheckFailed) << "=----++-";
    // A state holding psStopClick leaves every button as it was.
    QTest::newRow("stop click") << int(psStopClick) << "========";
    // Append and edit together also change nothing.
    QTest::newRow("append and edit") << int(psAppend | psEdit) << "========";
}

void TestKwDBButton::enableRule()
{
    QFETCH(int, state);
    QFETCH(QString, expected);
    // Two panels, so a notice about the wrong panel can be sent.
    TKwPanel panel;
    TKwPanel other;
    std::vector<std::unique_ptr<TKwDBButton>> buttons;
    // One button per action from baNormal to baConfirm, each registered with the panel.
    for (int action = baNormal; action <= baConfirm; ++action) {
        auto b = std::make_unique<TKwDBButton>();
        b->SetButtonAction(TBAction(action));
        b->SetControlPanel(&panel);
        b->setEnabled(action % 2 == 0); // a mix, so that "unchanged" shows
        buttons.push_back(std::move(b));
    }
    const auto states = [&buttons] {
        QString out;
        for (auto &b : buttons)
            out += b->isEnabled() ? QLatin1Char('+') : QLatin1Char('-');
        return out;
    };
    const QString before = states();
    // The enable states are compared only after explicit WM_KWNOTIFY messages, whose WParam
    // carries the panel.
    panel.SetPanelState(state);
    // A notice about another panel changes nothing.
    other.SetPanelState(psAppend);
    // A button ignores a notice whose WParam names a panel other than its own.
    for (auto &b : buttons)
        SendMessage(b.get(), WM_KWNOTIFY, WPARAM(&other), 0);
    QCOMPARE(states(), before);

    for (auto &b : buttons)
        SendMessage(b.get(), WM_KWNOTIFY, WPARAM(&panel), 0);
    // Each '=' is replaced by the state before. For example, the normal button keeps its own
    // setting in every row.
    QString want = expected;
    for (int i = 0; i < want.size(); ++i)
        if (want.at(i) == QLatin1Char('='))
            want[i] = before.at(i);
    QCOMPARE(states(), want);
}

void TestKwDBButton::buttonActionEnables()
{
    TKwDBButton b;
    // A new button is enabled, shows a pointing-hand cursor and logs to ACTIONLOG.
    QVERIFY(b.isEnabled());
    QCOMPARE(b.cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(b.LogEventTableName(), QStringLiteral("ACTIONLOG"));
    QVERIFY(b.focusPolicy() == Qt::NoFocus); // a speed button never takes the focus
    b.SetButtonAction(baWrite);
    // Choosing the write action disables the button, and choosing edit enables it again.
    QVERIFY(!b.isEnabled());
    b.SetButtonAction(baEdit);
    QVERIFY(b.isEnabled());
    b.setEnabled(false);
    b.SetButtonAction(baEdit); // unchanged: the enabled state stays
    QVERIFY(!b.isEnabled());
    // Cancel disables like write does; confirm enables.
    b.SetButtonAction(baCancel);
    QVERIFY(!b.isEnabled());
    b.SetButtonAction(baConfirm);
    QVERIFY(b.isEnabled());
}

void TestKwDBButton::freeNotification()
{
    TKwDBButton *b = button("WriteButton");
    // The owning form is taken from the design read.
    QCOMPARE(b->ParentFormRef(), m_form.get());
    QCOMPARE(b->ControlPanel(), panel());
    // Destroying the table clears MainDataSet on its own.
    m_table.reset();
    QCOMPARE(b->MainDataSet(), nullptr);
    // Deleting the panel clears ControlPanel on its own.
    delete panel();
    QCOMPARE(b->ControlPanel(), nullptr);
    // Without panel or dataset the button is a plain button.
    m_writeRuns = 0;
    m_writeHandler = [] {};
    click("WriteButton");
    QCOMPARE(m_writeRuns, 0); // a write button stays disabled
    // Enabled by hand, the button without panel or dataset just runs OnClick.
    b->setEnabled(true);
    click("WriteButton");
    QCOMPARE(m_writeRuns, 1);
}

void TestKwDBButton::designRoundTrip()
{
    TKwDBButton *b = button("DeleteButton");
    // Non-default values, so that each one must appear in the written text.
    b->SetDeleteMessage(QStringLiteral("刪除？"));
    b->SetBitmapFile(QStringLiteral("delete.bmp"));
    b->SetLogEvent(true);
    b->SetEmptyAction(true);
    const QString text = hv::forms::WriteComponentText(m_form.get());
    // On failure the written text is printed.
    QVERIFY2(text.contains(QLatin1String("ButtonAction = baDelete")), qPrintable(text));
    QVERIFY(text.contains(QLatin1String("ControlPanel = KwPanel1")));

    // The text names both handlers, so reading it back needs them defined.
    hv::forms::THandlers handlers;
    const std::function<void(QObject *)> nothing = [](QObject *) {};
    handlers.Define(QStringLiteral("WriteButtonClick"), nothing);
    handlers.Define(QStringLiteral("DeleteButtonClick"), nothing);
    TForm again;
    hv::forms::ReadComponentText(&again, text, &handlers);
    auto *read = again.Component<TKwDBButton>(QStringLiteral("DeleteButton"));
    QVERIFY(read);
    QCOMPARE(read->ButtonAction(), baDelete);
    QCOMPARE(read->DeleteMessage(), QStringLiteral("刪除？"));
    QCOMPARE(read->BitmapFile(), QStringLiteral("delete.bmp"));
    QVERIFY(read->LogEvent());
    QVERIFY(read->EmptyAction());
    QCOMPARE(read->ControlPanel(), again.Component<TKwPanel>(QStringLiteral("KwPanel1")));
    QCOMPARE(read->ParentFormRef(), &again);
    // The write button comes back disabled because of its action.
    QVERIFY(!again.Component<TKwDBButton>(QStringLiteral("WriteButton"))->isEnabled());
    // Setting ControlPanel while reading registers both edits again.
    QCOMPARE(again.Component<TKwPanel>(QStringLiteral("KwPanel1"))->RegisteredControlCount(), 2);
    // Writing the read form again gives identical text, so the round trip is stable.
    QCOMPARE(hv::forms::WriteComponentText(&again), text);
}

QTEST_MAIN(TestKwDBButton)
#include "tst_kwdbbutton.moc"
