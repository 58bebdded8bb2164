// Data components in form designs: sessions, databases, tables, data sources and a
// data-aware edit written and read back over a real Paradox table; Active and Connected
// applied once the design is read; the engine's enumerations by name; data modules and
// references to components of other forms and data modules.

#include "platform/component/DataModule.h"
#include "platform/dbengine/TDataSource.h"
#include "platform/dbengine/TDatabase.h"
#include "platform/dbengine/TQuery.h"
#include "platform/dbengine/TSession.h"
#include "platform/dbengine/TTable.h"
#include "platform/forms/DBCtrls.h"
#include "platform/forms/Form.h"
#include "platform/forms/FormStream.h"
#include "platform/forms/StdCtrls.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// A form with a handler for its table's AfterOpen, which notes what the form held when
// the table opened.
class TEmployeeForm : public TForm {
    Q_OBJECT
public:
    explicit TEmployeeForm(QWidget *owner = nullptr) : TForm(owner)
    {
        // Registers the member under the name that the design's AfterOpen line uses. A read given
        // this form's Handlers() can then bind the table's AfterOpen to this form's own method.
        Handlers().Define(QStringLiteral("EmployeeTableAfterOpen"), this, &TEmployeeForm::EmployeeTableAfterOpen);
    }
    // Runs on every open of the bound table and overwrites the flag each time. The flag is true
    // only if, at that moment, NameEdit exists, has a source, is bound to NAME, and the data set
    // is already active. After a read, the test expects opens to be 1 with the flag true.
    void EmployeeTableAfterOpen(TDataSet *DataSet)
    {
        ++opens;
        // Opened during the read, the table would find no edit yet, or one not bound.
        auto *edit = Component<TDBEdit>(QStringLiteral("NameEdit"));
        openedWithEverythingRead = edit && edit->DataSource() && edit->DataField() == QLatin1String("NAME")
                                   && DataSet->Active();
    }
    // Counts AfterOpen calls. A design read that applied Active more than once would show a number
    // above 1.
    int opens = 0;
    bool openedWithEverythingRead = false;
};

// Creates a component under owner and names it. Widget classes take a parent QWidget, so the owner
// is cast for them; other components take the QObject owner as is. The cast is static, so a widget
// type must be given a widget owner.
template <class T>
T *make(QObject *owner, const char *name)
{
    T *o;
    if constexpr (std::is_base_of_v<QWidget, T>)
        o = new T(static_cast<QWidget *>(owner));
    else
        o = new T(owner);
    o->setObjectName(QLatin1String(name));
    return o;
}

// Reads text into root, then writes root back. Callers compare the result with text, so an equal
// string shows the round trip neither lost nor added anything. Read errors propagate to the
// caller.
QString readWrite(QObject *root, const QString &text, const hv::forms::THandlers *handlers = nullptr)
{
    hv::forms::ReadComponentText(root, text, handlers);
    return hv::forms::WriteComponentText(root);
}

} // namespace

// The tests share m_dir, the temporary folder holding the EMPLOYEE table that initTestCase builds
// with two records. designWrittenAndReadBack renames record 2, so the later tests rely only on
// record 1, whose name is read back unchanged.
class TestDataDesigns : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Data module design whose database PATH is m_dir, so its table opens the one initTestCase
    // built. dataModuleFormReference compares the module's written text with this string. The
    // property order, values and layout here must therefore match the writer's output exactly.
    QString dataModuleText() const
    {
        return QStringLiteral(
                   "object EmployeeData: TDataModule\n"
                   "  Width = 215\n"
                   "  Height = 150\n"
                   "  object HRDatabase: TDatabase\n"
                   "    DatabaseName = 'HRDM'\n"
                   "    DriverName = 'STANDARD'\n"
                   "    Params.Strings = (\n"
                   "      'PATH=%1')\n"
                   "    LoginPrompt = False\n"
                   "    Connected = True\n"
                   "    Left = 16\n"
                   "    Top = 8\n"
                   "  end\n"
                   "  object EmployeeTable: TTable\n"
                   "    Active = True\n"
                   "    DatabaseName = 'HRDM'\n"
                   "    TableName = 'EMPLOYEE'\n"
                   "    TableType = ttParadox\n"
                   "    Left = 64\n"
                   "    Top = 8\n"
                   "  end\n"
                   "  object EmployeeSource: TDataSource\n"
                   "    DataSet = EmployeeTable\n"
                   "    Left = 112\n"
                   "    Top = 8\n"
                   "  end\n"
                   "end\n")
            .arg(m_dir.path());
    }

    // DataSource is qualified with the data module's name, EmployeeData. It is therefore a
    // reference into another root, resolved either at once or when that module is read.
    static QString editFormText()
    {
        return QStringLiteral("object EditForm: TForm\n"
                              "  object NameEdit: TDBEdit\n"
                              "    DataSource = EmployeeData.EmployeeSource\n"
                              "    DataField = 'NAME'\n"
                              "  end\n"
                              "end\n");
    }

private slots:
    void initTestCase()
    {
        // Classes must be registered before any design is read, since the reader looks components
        // up by class name.
        hv::forms::RegisterStandardClasses();
        hv::forms::RegisterClass<TEmployeeForm>(QStringLiteral("TEmployeeForm"));
        // Builds the table through a throwaway alias, SETUP, whose PATH is m_dir. The designs
        // later reach the same EMPLOYEE table through other aliases (HR, HRDM) with the same PATH.
        TDatabase db;
        db.SetDatabaseName(QStringLiteral("SETUP"));
        db.SetDriverName(QStringLiteral("STANDARD"));
        db.SetParams({QStringLiteral("PATH=%1").arg(m_dir.path())});
        db.SetLoginPrompt(false);
        TTable t;
        t.SetDatabaseName(QStringLiteral("SETUP"));
        t.SetTableName(QStringLiteral("EMPLOYEE"));
        t.FieldDefs().Add(QStringLiteral("ID"), ftInteger, 0, true);
        t.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
        // ID carries a primary unique index, by which check.Locate later finds record 2.
        t.IndexDefs().Add(QString(), QStringLiteral("ID"), ixPrimary | ixUnique);
        t.CreateTable();
        t.Open();
        // Record 1 (ID 1) is the record a freshly opened table and its bound edit show first;
        // record 2 is the one renamed later.
        t.AppendRecord({1, QStringLiteral("王小明")});
        t.AppendRecord({2, QStringLiteral("Alice")});
        t.Close();
    }

    // The form is built and written inside an inner scope and destroyed before the copy is read.
    // The copy therefore cannot reach the original's components. The copy is read with its own
    // Handlers, so AfterOpen binds to the copy's method.
    void designWrittenAndReadBack()
    {
        QString text;
        {
            TEmployeeForm form;
            form.setObjectName(QStringLiteral("EmployeeForm"));
            auto *session = make<TSession>(&form, "PayrollSession");
            session->SetSessionName(QStringLiteral("Payroll"));
            auto *db = make<TDatabase>(&form, "HRDatabase");
            db->SetDatabaseName(QStringLiteral("HR"));
            db->SetSessionName(QStringLiteral("Payroll"));
            db->SetDriverName(QStringLiteral("STANDARD"));
            db->SetParams({QStringLiteral("PATH=%1").arg(m_dir.path())});
            db->SetLoginPrompt(false);
            // Connecting the database and opening the table while building makes the written text
            // carry Connected = True and Active = True, which the loop below checks.
            db->SetConnected(true);
            auto *table = make<TTable>(&form, "EmployeeTable");
            table->SetSessionName(QStringLiteral("Payroll"));
            table->SetDatabaseName(QStringLiteral("HR"));
            table->SetTableName(QStringLiteral("EMPLOYEE"));
            table->SetTableType(ttParadox);
            table->SetUpdateMode(upWhereKeyOnly);
            // Both steps are needed. The lambda makes the handler run now, and SetBoundHandler
            // records the name the writer puts on the AfterOpen line.
            table->AfterOpen = [&form](TDataSet *ds) { form.EmployeeTableAfterOpen(ds); };
            hv::forms::SetBoundHandler(table, QStringLiteral("AfterOpen"), QStringLiteral("EmployeeTableAfterOpen"));
            table->Open();
            auto *source = make<TDataSource>(&form, "EmployeeSource");
            source->SetDataSet(table);
            auto *edit = make<TDBEdit>(&form, "NameEdit");
            edit->setGeometry(8, 8, 120, 21);
            edit->SetDataSource(source);
            edit->SetDataField(QStringLiteral("NAME"));
            // Bound to an open table, the edit shows record 1's NAME at once.
            QCOMPARE(edit->Text(), QStringLiteral("王小明"));
            text = hv::forms::WriteComponentText(&form);
        }
        // Each expected line is checked separately; QVERIFY2 reports the missing one.
        for (const char *line : {"object HRDatabase: TDatabase", "Connected = True", "SessionName = 'Payroll'",
                                 "object EmployeeTable: TTable", "Active = True", "TableType = ttParadox",
                                 "UpdateMode = upWhereKeyOnly", "AfterOpen = EmployeeTableAfterOpen",
                                 "DataSet = EmployeeTable", "DataSource = EmployeeSource", "DataField = 'NAME'"})
            QVERIFY2(text.contains(QLatin1String(line)), line);
        // The edit's text is the field's, not the design's; a session's private folder
        // is kept only when one was chosen.
        QVERIFY(!text.contains(QStringLiteral("王小明")));
        QVERIFY(!text.contains(QStringLiteral("PrivateDir")));

        TEmployeeForm copy;
        // Comparing the written-back text with the original shows the read kept every property,
        // reference and handler name.
        QCOMPARE(readWrite(&copy, text, &copy.Handlers()), text);
        auto *table = copy.Component<TTable>(QStringLiteral("EmployeeTable"));
        QVERIFY(table->Active());
        QCOMPARE(table->TableType(), ttParadox);
        // Exactly one open. Active is applied once, after the whole design is read, and
        // openedWithEverythingRead confirms the edit was already read and bound then.
        QCOMPARE(copy.opens, 1);
        QVERIFY(copy.openedWithEverythingRead);
        // SessionName is resolved to a session object; reading its name back gives Payroll.
        QCOMPARE(copy.Component<TDatabase>(QStringLiteral("HRDatabase"))->Session()->SessionName(),
                 QStringLiteral("Payroll"));
        auto *edit = copy.Component<TDBEdit>(QStringLiteral("NameEdit"));
        QCOMPARE(edit->Text(), QStringLiteral("王小明"));
        // Moving the table to record 2 moves the bound edit with it.
        table->Next();
        QCOMPARE(edit->Text(), QStringLiteral("Alice"));

        // Typing puts the table into edit mode and the post writes the text.
        edit->selectAll();
        // selectAll makes the typed text replace Alice. The first keystroke puts the table into
        // dsEdit, which is checked before Post.
        QTest::keyClicks(edit, QStringLiteral("Bob"));
        QCOMPARE(table->State(), dsEdit);
        // Post stores the change. The check table opens its own cursor through the same session
        // and alias, so it reads the stored value, not the edit's text.
        table->Post();
        TTable check;
        check.SetSessionName(QStringLiteral("Payroll"));
        check.SetDatabaseName(QStringLiteral("HR"));
        check.SetTableName(QStringLiteral("EMPLOYEE"));
        check.Open();
        QVERIFY(check.Locate(QStringLiteral("ID"), 2));
        QCOMPARE(check.FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Bob"));
    }

    // A name of the property's own enumeration is read, as is a plain number taken as the value:
    // "1" gives ttParadox. An unknown name is refused, and so is a valid name of a different
    // enumeration. A value of -1 marks the refused rows.
    void enumerationsByName_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("written");
        QTest::addColumn<int>("value"); // -1: refused
        QTest::newRow("table type") << "TableType" << "ttDBase" << int(ttDBase);
        QTest::newRow("table type by number") << "TableType" << "1" << int(ttParadox);
        QTest::newRow("update mode") << "UpdateMode" << "upWhereChanged" << int(upWhereChanged);
        QTest::newRow("unknown name") << "TableType" << "ttNope" << -1;
        QTest::newRow("another enumeration's name") << "TableType" << "upWhereAll" << -1;
    }
    void enumerationsByName()
    {
        QFETCH(QString, property);
        QFETCH(QString, written);
        QFETCH(int, value);
        // The "%1 = %2" line is the fourth line of the text, which is the line a refused value
        // must report.
        const QString text = QStringLiteral("object Holder: TDataModule\n"
                                            "  object T: TTable\n"
                                            "    TableName = 'X'\n"
                                            "    %1 = %2\n"
                                            "  end\n"
                                            "end\n")
                                 .arg(property, written);
        TDataModule holder;
        // Refused rows must throw EReadError naming the offending value; if the read returns
        // normally, QFAIL ends the row.
        if (value < 0) {
            try {
                hv::forms::ReadComponentText(&holder, text);
                QFAIL("an unknown value was read");
            } catch (const hv::forms::EReadError &e) {
                QCOMPARE(e.Line(), 4);
                QVERIFY(e.Message().contains(written));
            }
            return;
        }
        hv::forms::ReadComponentText(&holder, text);
        // The property is read through Qt's property system, and EnumValue turns the variant into
        // its integer for the comparison.
        const QVariant read = hv::forms::FindComponent(&holder, QStringLiteral("T"))->property(qPrintable(property));
        QCOMPARE(hv::forms::EnumValue(read), value);
        // Written back by name.
        const QString back = hv::forms::WriteComponentText(&holder);
        // The pattern needs two lower-case letters followed by an upper-case one, as in ttDBase or
        // upWhereChanged, so a number written back fails it. Rows whose value is 0 skip the check.
        if (value != 0)
            QVERIFY2(back.contains(QRegularExpression(property + QStringLiteral(" = [a-z][a-z][A-Z]"))), qPrintable(back));
    }

    // Both reading orders must end with the reference resolved and nothing pending.
    void dataModuleFormReference_data()
    {
        QTest::addColumn<bool>("moduleFirst");
        QTest::newRow("data module created first") << true;
        QTest::newRow("form created first") << false;
    }
    void dataModuleFormReference()
    {
        QFETCH(bool, moduleFirst);
        // Held by unique_ptr so the module can be destroyed partway through while the form and
        // edit stay alive.
        auto module = std::make_unique<TDataModule>();
        TForm form;
        if (moduleFirst)
            hv::forms::ReadComponentText(module.get(), dataModuleText());
        // When the module has not been read, the qualified DataSource cannot be resolved yet. It
        // is left pending against the edit rather than raised as an error.
        hv::forms::ReadComponentText(&form, editFormText());
        auto *edit = form.Component<TDBEdit>(QStringLiteral("NameEdit"));
        if (!moduleFirst) {
            // Waiting for the data module, not an error.
            QVERIFY(!edit->DataSource());
            // With a component, PendingGlobalFixups lists only that component's unresolved names,
            // in the written form.
            QCOMPARE(hv::forms::PendingGlobalFixups(edit), QStringList{"EmployeeData.EmployeeSource"});
            // Reading the module completes the reference waiting in the form.
            hv::forms::ReadComponentText(module.get(), dataModuleText());
        }
        // Without an argument the list covers every component, so an empty list means nothing is
        // left anywhere.
        QVERIFY(hv::forms::PendingGlobalFixups().isEmpty());
        auto *source = qobject_cast<TDataSource *>(hv::forms::FindComponent(module.get(), QStringLiteral("EmployeeSource")));
        QCOMPARE(edit->DataSource(), source);
        // The bound edit shows record 1's name from the module's open table.
        QCOMPARE(edit->Text(), QStringLiteral("王小明"));

        // Both are written as they were read, the reference with its data module's name.
        const QString formText = hv::forms::WriteComponentText(&form);
        QVERIFY2(formText.contains(QStringLiteral("DataSource = EmployeeData.EmployeeSource")), qPrintable(formText));
        const QString moduleText = hv::forms::WriteComponentText(module.get());
        QVERIFY(moduleText.contains(QStringLiteral("Left = 64")));
        // The module's text comes back identical to the design it was read from.
        QCOMPARE(moduleText, dataModuleText());

        // The data module goes: the edit lets go of its source.
        module.reset();
        // Destroying the module clears the edit's DataSource and empties its text. The edit keeps
        // no pointer into the freed module.
        QVERIFY(!edit->DataSource());
        QCOMPARE(edit->Text(), QString());
    }

    // formB is read first, so the name FormB is known. A label in another form pointing at its
    // edit is written as FormB.Edit1, and reading that into a fresh form resolves to the same
    // edit1.
    void referencesToOtherFormsReadBack()
    {
        TForm formB;
        hv::forms::ReadComponentText(&formB, QStringLiteral("object FormB: TForm\n"
                                                            "  object Edit1: TEdit\n"
                                                            "  end\n"
                                                            "end\n"));
        auto *edit1 = formB.Component<TEdit>(QStringLiteral("Edit1"));
        QString text;
        {
            // formA lives only long enough to be written; the copy read below is a different
            // object.
            TForm formA;
            formA.setObjectName(QStringLiteral("FormA"));
            auto *label = make<TLabel>(&formA, "Label1");
            label->SetFocusControl(edit1);
            text = hv::forms::WriteComponentText(&formA);
        }
        QVERIFY2(text.contains(QStringLiteral("FocusControl = FormB.Edit1")), qPrintable(text));
        TForm formA;
        QCOMPARE(readWrite(&formA, text), text);
        QCOMPARE(formA.Component<TLabel>(QStringLiteral("Label1"))->FocusControl(), edit1);

        // The form's own name may qualify its own components.
        TForm self;
        // Edit2 appears after Label1, so FormC.Edit2 resolves only once the whole text has been
        // read.
        hv::forms::ReadComponentText(&self, QStringLiteral("object FormC: TForm\n"
                                                           "  object Label1: TLabel\n"
                                                           "    FocusControl = FormC.Edit2\n"
                                                           "  end\n"
                                                           "  object Edit2: TEdit\n"
                                                           "  end\n"
                                                           "end\n"));
        QCOMPARE(self.Component<TLabel>(QStringLiteral("Label1"))->FocusControl(), self.Component<TEdit>(QStringLiteral("Edit2")));

        // A form that is there without that component is an error at its line.
        TForm wrong;
        try {
            hv::forms::ReadComponentText(&wrong, QStringLiteral("object FormD: TForm\n"
                                                                "  object Label1: TLabel\n"
                                                                "    FocusControl = FormB.Nope\n"
                                                                "  end\n"
                                                                "end\n"));
            QFAIL("a missing component was read");
        } catch (const hv::forms::EReadError &e) {
            QCOMPARE(e.Line(), 3);
            QVERIFY2(e.Message().contains(QStringLiteral("FormB.Nope")), qPrintable(e.Message()));
        }

        // A reference waiting for a form goes with the component that made it.
        {
            // Inner scope: waiting is destroyed at its end while its reference is still pending.
            TForm waiting;
            hv::forms::ReadComponentText(&waiting, QStringLiteral("object FormE: TForm\n"
                                                                  "  object Label1: TLabel\n"
                                                                  "    FocusControl = FormNotYet.Edit1\n"
                                                                  "  end\n"
                                                                  "end\n"));
            QCOMPARE(hv::forms::PendingGlobalFixups(waiting.Component<TLabel>(QStringLiteral("Label1"))),
                     QStringList{"FormNotYet.Edit1"});
        }
        // Destroying the component removed its pending reference from the global list, so no entry
        // is left pointing at a freed label.
        QVERIFY(hv::forms::PendingGlobalFixups().filter(QStringLiteral("FormNotYet")).isEmpty());
    }
};

QTEST_MAIN(TestDataDesigns)
#include "tst_datadesigns.moc"
