// CheckProgramRight over real Ct103 and Ct104 tables, with the password dialog answered
// from the test.

#include "library/dialogs/LibraryDialogs.h"
#include "library/kwdbctrls/DataServices.h"
#include "library/kwdbctrls/KwDBCtrls.h"

#include "DataFolder.h"
#include "ModalAnswerer.h"

#include <QLineEdit>
#include <QTest>

class TestProgramRight : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void nobodyLoggedIn();
    void rights_data();
    void rights();
    void withoutPermissionTables();
    void passwordDialog();

private:
    QTemporaryDir m_logDir;
    std::unique_ptr<dstest::MessageLog> m_messages;
    std::unique_ptr<dstest::DataFolder> m_folder;
    std::unique_ptr<TKwTable> m_programs;
    std::unique_ptr<TKwTable> m_rights;
};

void TestProgramRight::initTestCase()
{
    // Installs the library dialogs, so the password prompt and the message boxes are real widgets
    // that ModalAnswerer can answer.
    hv::dialogs::InstallLibraryDialogs();
    m_messages = std::make_unique<dstest::MessageLog>(m_logDir.filePath(QStringLiteral("messages.log")));
    // The folder and its two tables are made once for the whole run; each test gets only new,
    // unopened datasets over them.
    m_folder = std::make_unique<dstest::DataFolder>(QStringLiteral("RIGHTSDB"));
    // Ct103 catalogues programs by PRG_NO. The tests pass SE_IND, 102 to 105, as the index to
    // CheckProgramRight, and 999 matches no row.
    m_folder->createTable(QStringLiteral("Ct103"),
                          {TFieldDef(QStringLiteral("PRG_NO"), ftString, 16, true),
                           TFieldDef(QStringLiteral("SE_IND"), ftInteger),
                           TFieldDef(QStringLiteral("PRG_NAME"), ftString, 40),
                           TFieldDef(QStringLiteral("PRG_DESC"), ftString, 60),
                           TFieldDef(QStringLiteral("SHOWORDER"), ftInteger)},
                          QStringLiteral("PRG_NO"),
                          {{QStringLiteral("HR0102"), 102, QStringLiteral("資料轉出"), QString(), 1},
                           {QStringLiteral("HR0103"), 103, QStringLiteral("薪資計算"), QString(), 2},
                           {QStringLiteral("HR0104"), 104, QStringLiteral("薪資查詢"), QString(), 3},
                           {QStringLiteral("HR0105"), 105, QStringLiteral("人事異動"), QString(), 4}});
    const QList<TFieldDef> rightsFields{
        TFieldDef(QStringLiteral("USR_ID"), ftString, 16, true),
        TFieldDef(QStringLiteral("PRG_NO"), ftString, 16, true),
        TFieldDef(QStringLiteral("PRG1"), ftString, 2), TFieldDef(QStringLiteral("PRG2"), ftString, 4),
        TFieldDef(QStringLiteral("PRG3"), ftString, 4), TFieldDef(QStringLiteral("PRG4"), ftString, 6),
        TFieldDef(QStringLiteral("SEC"), ftString, 4), TFieldDef(QStringLiteral("SYS_NO"), ftString, 2),
        TFieldDef(QStringLiteral("USES"), ftBoolean)};
    // Builds a Ct104 row in which only the user, the program, SEC (the password) and USES vary;
    // the PRG fields are empty and SYS_NO is "01".
    auto right = [](const char *user, const char *program, const QVariant &sec, bool uses) {
        return QVariantList{QString::fromUtf8(user), QString::fromUtf8(program), QString(), QString(),
                            QString(), QString(), sec, QStringLiteral("01"), uses};
    };
    // U01 has a usable right, an unusable one and one with password 2081. U02 has only HR0105.
    // U03's password row has USES false. U04's password mixes upper and lower case.
    m_folder->createTable(QStringLiteral("Ct104"), rightsFields, QStringLiteral("USR_ID;PRG_NO"),
                          {right("U01", "HR0102", QVariant(), true),
                           right("U01", "HR0103", QVariant(), false),
                           right("U01", "HR0104", QStringLiteral("2081"), true),
                           right("U02", "HR0105", QVariant(), true),
                           right("U03", "HR0104", QStringLiteral("2081"), false),
                           right("U04", "HR0104", QStringLiteral("AbCd"), true)});
}

void TestProgramRight::init()
{
    m_messages->clear();
    // Both datasets are created closed and installed in ProgramTable and RightsTable, which
    // CheckProgramRight reads.
    m_programs = std::make_unique<TKwTable>();
    m_programs->SetDatabaseName(m_folder->name());
    m_programs->SetTableName(QStringLiteral("Ct103"));
    m_rights = std::make_unique<TKwTable>();
    m_rights->SetDatabaseName(m_folder->name());
    m_rights->SetTableName(QStringLiteral("Ct104"));
    ProgramTable = m_programs.get();
    RightsTable = m_rights.get();
}

void TestProgramRight::cleanup()
{
    // Clears the logged-in user so that the next test starts with nobody logged in.
    CurrentUserID.clear();
    m_programs.reset();
    m_rights.reset();
    RestoreScreenCursor();
}

void TestProgramRight::nobodyLoggedIn()
{
    // With no user, any index is allowed and neither table is opened.
    QVERIFY(CheckProgramRight(102));
    QVERIFY(CheckProgramRight(999));
    QVERIFY(!m_programs->Active());
    QVERIFY(!m_rights->Active());
    QVERIFY(m_messages->texts().isEmpty());
}

void TestProgramRight::rights_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("typed"); // null: no password dialog expected; "-": cancelled
    QTest::addColumn<bool>("allowed");
    QTest::newRow("function not catalogued") << "U01" << 999 << QString() << true;
    QTest::newRow("no right row") << "U01" << 105 << QString() << false;
    QTest::newRow("other user's right row") << "U02" << 102 << QString() << false;
    QTest::newRow("USES false") << "U01" << 103 << QString() << false;
    QTest::newRow("USES false with a password: no dialog") << "U03" << 104 << QString() << false;
    QTest::newRow("USES true, no password") << "U01" << 102 << QString() << true;
    // The right password works; another one, a case change, an empty entry or a cancelled dialog
    // is refused.
    QTest::newRow("password typed right") << "U01" << 104 << "2081" << true;
    QTest::newRow("password typed wrong") << "U01" << 104 << "2080" << false;
    QTest::newRow("password compared with its case") << "U04" << 104 << "ABCD" << false;
    QTest::newRow("password of letters typed right") << "U04" << 104 << "AbCd" << true;
    QTest::newRow("nothing typed") << "U01" << 104 << "" << false;
    QTest::newRow("dialog cancelled") << "U01" << 104 << "-" << false;
    // The password field takes at most 4 characters, as passwordDialog checks, so typing 20819
    // leaves 2081 and succeeds.
    QTest::newRow("typed beyond 4 characters") << "U01" << 104 << "20819" << true;
}

void TestProgramRight::rights()
{
    QFETCH(QString, user);
    QFETCH(int, index);
    QFETCH(QString, typed);
    QFETCH(bool, allowed);
    CurrentUserID = user;
    hvtest::ModalAnswerer answers;
    // The right password is typed and then the dialog is cancelled, so the refusal comes from the
    // cancel.
    if (typed == QLatin1String("-"))
        answers.type(QStringLiteral("2081")).click(QStringLiteral("取消"));
    else if (!typed.isNull())
        answers.type(typed).click(QStringLiteral("確定"));
    // Each refusal also brings a message box, answered with 確定 after the password dialog if there
    // was one.
    if (!allowed)
        answers.click(QStringLiteral("確定"));
    QCOMPARE(CheckProgramRight(index), allowed);
    QVERIFY(answers.allAnswered());
    QStringList dialogs;
    if (!typed.isNull())
        dialogs << QStringLiteral("密碼輸入\t密碼");
    if (!allowed)
        dialogs << QStringLiteral("無使用權限");
    QStringList seen = answers.seen();
    // Each seen entry is "title\ttext". The password dialog keeps its title and the first line of
    // its text; any other box keeps only its text.
    for (QString &s : seen) {
        if (s.startsWith(QStringLiteral("密碼輸入\t")))
            s = QStringLiteral("密碼輸入\t") + s.section(QLatin1Char('\t'), 1).section(QLatin1Char('\n'), 0, 0);
        else
            s = s.section(QLatin1Char('\t'), 1);
    }
    QCOMPARE(seen, dialogs);
    QCOMPARE(m_messages->texts(), allowed ? QStringList() : QStringList{QStringLiteral("無使用權限")});
}

// With nobody's rights readable a logged-in user is refused.
void TestProgramRight::withoutPermissionTables()
{
    CurrentUserID = QStringLiteral("U01");
    // Without the rights table a logged-in user is refused and shown the refusal message.
    RightsTable = nullptr;
    hvtest::ModalAnswerer answers;
    answers.click(QStringLiteral("確定"));
    QVERIFY(!CheckProgramRight(102));
    QVERIFY(answers.allAnswered());
    QCOMPARE(m_messages->texts(), QStringList{QStringLiteral("無使用權限")});
}

void TestProgramRight::passwordDialog()
{
    int maxLength1 = 0, maxLength2 = 0;
    bool confirmationShown = true;
    hvtest::ModalAnswerer answers;
    // The callback reads the dialog's two edits, types the password into the first and presses
    // Return there.
    answers.run([&](QWidget *dialog) {
        const QList<QLineEdit *> edits = dialog->findChildren<QLineEdit *>();
        QCOMPARE(edits.size(), 2);
        maxLength1 = edits.at(0)->maxLength();
        maxLength2 = edits.at(1)->maxLength();
        // The second edit, the confirmation, must be hidden, so one entry is enough.
        confirmationShown = edits.at(1)->isVisible();
        edits.at(0)->setText(QStringLiteral("2081"));
        edits.at(0)->setFocus();
        QTest::keyClick(edits.at(0), Qt::Key_Return); // OK at once: no confirmation
    });
    // Called directly with the expected password, so the dialog's own OK path decides the result.
    QVERIFY(ConfirmProgramPassword(QStringLiteral("2081")));
    QVERIFY(answers.allAnswered());
    QCOMPARE(answers.seen().value(0).section(QLatin1Char('\t'), 0, 0), QStringLiteral("密碼輸入"));
    QCOMPARE(maxLength1, 4);
    QCOMPARE(maxLength2, 4);
    QVERIFY(!confirmationShown);
}

QTEST_MAIN(TestProgramRight)
#include "tst_programright.moc"
