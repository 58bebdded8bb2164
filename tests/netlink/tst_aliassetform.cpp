// The database setting form driven as an administrator drives it, with keys and clicks:
// its design, the kind switch, both pickers, the Paradox folder check, the SQL-server
// connection test against a real server, cancel, and the launcher's first run through
// the form both ways. The SQL server is the private PostgreSQL cluster of
// AliasSetFixture.

#include "library/dialogs/LibraryDialogs.h"
#include "library/dialogs/ListSelect.h"
#include "library/dialogs/SelectServer.h"
#include "library/kwdbctrls/KwDBCtrls.h"
#include "library/kwdbctrls/KwStartup.h"
#include "netlink/AccessCode.h"
#include "netlink/AliasSet.h"
#include "netlink/LinkAlias.h"
#include "netlink/LinkStartup.h"
#include "platform/dbengine/TSession.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Graphics.h"
#include "platform/system/IniFile.h"

#include "AliasSetFixture.h"
#include "ModalAnswerer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <functional>
#include <memory>

using namespace hv::netlink;

namespace {

// A loopback port on which nothing listens.
quint16 deadPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// The form's rows as (label enabled, edit enabled) for the folder row, then the server row.
QList<bool> rowStates(const TAliasSetForm &form)
{
    return {form.KwLabel2->isEnabled(), form.KwDBCEdit2->isEnabled(), form.KwLabel3->isEnabled(),
            form.KwDBCEdit3->isEnabled()};
}
const QList<bool> kFolderRow{true, true, false, false};
const QList<bool> kServerRow{false, false, true, true};

// Runs `action` from the event loop, after the current answer's step: a click that opens
// a modal box must not run inside the step, or the box would wait for an answer that the
// step itself holds up.
void later(std::function<void()> action)
{
    QTimer::singleShot(0, qApp, std::move(action));
}

void clickLater(QWidget *button)
{
    later([button] { QTest::mouseClick(button, Qt::LeftButton); });
}

TListSelectForm *openListPopup()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *popup = qobject_cast<TListSelectForm *>(w); popup && popup->isVisible())
            return popup;
    return nullptr;
}

} // namespace

class TestAliasSetForm : public QObject, protected AliasSetFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void design();
    void tabOrderAndReturn();
    void kindSwitch_data();
    void kindSwitch();
    void paradoxConfirm_data();
    void paradoxConfirm();
    void paradoxOnANetworkMount();
    void folderPicker_data();
    void folderPicker();
    void serverPicker();
    void sqlServerUp();
    void sqlServerNothingListening();
    void cancelAndCloseBox_data();
    void cancelAndCloseBox();
    void firstRunConfirmed();
    void firstRunSqlServerConfirmed();
    void firstRunFailedTestThenCancel();

private:
    // A form on the test's HalvernNetLink.ini for the alias PAY, shown.
    std::unique_ptr<TAliasSetForm> shownForm();
    // A launcher PayLink in `workstation` whose first run chooses `client`; its alias and
    // client steps are recorded into `alias` and `started`.
    std::unique_ptr<TLinkStartup> firstRunLauncher(const QString &workstation, const QString &client,
                                                   QStringList &alias, bool &started);

    QTemporaryDir m_home;
    std::unique_ptr<TIniFile> m_config;
};

void TestAliasSetForm::initTestCase()
{
    hv::kwdbctrls::RegisterLibraryClasses(hv::kwdbctrls::TProgramKind::LinkLauncher);
    hv::dialogs::InstallLibraryDialogs();
    hv::forms::SetApplicationTitle(QStringLiteral("PayLink"));
    // The server picker browses nothing but this machine: no Samba settings of the user.
    qputenv("HOME", m_home.path().toLocal8Bit());
    const QString failure = startFixture();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestAliasSetForm::cleanupTestCase()
{
    stopFixture();
}

void TestAliasSetForm::init()
{
    resetFixture();
    m_config = std::make_unique<TIniFile>(m_linkIni);
}

void TestAliasSetForm::cleanup()
{
    m_config.reset();
}

std::unique_ptr<TAliasSetForm> TestAliasSetForm::shownForm()
{
    auto form = std::make_unique<TAliasSetForm>();
    form->AliasSession = &Session();
    form->ConfigFile = m_config.get();
    form->AliasName = QStringLiteral("PAY");
    return form;
}

void TestAliasSetForm::design()
{
    TAliasSetForm f;
    QCOMPARE(f.Caption(), QStringLiteral("資料庫設定"));
    QCOMPARE(f.size(), QSize(507, 189));
    QCOMPARE(f.BorderStyle(), bsSingle);
    QCOMPARE(f.Position(), poDesktopCenter);
    const TFont font = TFont::fromWidget(&f);
    QCOMPARE(font.Name, QStringLiteral("細明體"));
    QCOMPARE(font.Height, -15);
    QVERIFY(!f.windowIcon().isNull());
    QVERIFY(!(f.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(f.windowFlags() & Qt::WindowMaximizeButtonHint));

    const struct {
        QWidget *control;
        QRect geometry;
        QString text;
    } controls[] = {
        {f.KwLabel1, {40, 16, 80, 15}, QStringLiteral("資料庫型態")},
        {f.KwDBCEdit1, {130, 12, 111, 23}, QStringLiteral("PARADOX")},
        {f.KwLabel2, {40, 60, 80, 15}, QStringLiteral("資料庫路徑")},
        {f.KwDBCEdit2, {130, 56, 327, 23}, QString()},
        {f.KwLabel3, {56, 104, 64, 15}, QStringLiteral("主機名稱")},
        {f.KwDBCEdit3, {130, 100, 327, 23}, QString()},
        {f.KwDBButton1, {128, 144, 105, 30}, QStringLiteral("確定")},
        {f.KwDBButton2, {288, 144, 105, 30}, QStringLiteral("取消")},
        {f.ListBox1, {16, 136, 73, 41}, QString()},
    };
    for (const auto &c : controls) {
        QCOMPARE(c.control->geometry(), c.geometry);
        if (auto *label = qobject_cast<TKwLabel *>(c.control)) {
            QCOMPARE(label->Caption(), c.text);
            // The labels keep their design: no run-time adjusting.
            QVERIFY(!label->RunTimeAdj());
            QVERIFY(!label->AdjustEdit());
        } else if (auto *edit = qobject_cast<TKwDBCEdit *>(c.control)) {
            QCOMPARE(edit->Text(), c.text);
            QVERIFY(edit->AllowPop());
            QCOMPARE(edit->ShortCut(), 115);
            QVERIFY(edit->ReturnNext());
        } else if (auto *button = qobject_cast<TKwDBButton *>(c.control)) {
            QCOMPARE(button->Caption(), c.text);
            QCOMPARE(button->ButtonAction(), baNormal);
            QCOMPARE(button->LogEventTableName(), QStringLiteral("ACTIONLOG"));
            QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
            QVERIFY(!button->icon().isNull());
        }
    }
    QVERIFY(f.KwDBCEdit1->ListValue());
    QVERIFY(f.KwDBCEdit1->ReadOnly());
    QCOMPARE(f.KwDBCEdit1->ListItems(), QStringList({QStringLiteral("PARADOX"), QStringLiteral("MS SQL")}));
    QCOMPARE(f.KwDBCEdit1->ItemIndex(), 0);
    QVERIFY(!f.KwDBCEdit2->ListValue());
    QVERIFY(!f.KwDBCEdit2->ReadOnly());
    // As designed: the folder row on, the server row off, the scratch list hidden.
    QCOMPARE(rowStates(f), kFolderRow);
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QVERIFY(!f.ListBox1->isVisible());
    QVERIFY(f.KwDBCEdit1->hasFocus());
}

// Tab walks the three edits (the hidden list and the buttons take no focus); Enter moves
// on as Tab does.
void TestAliasSetForm::tabOrderAndReturn()
{
    auto form = shownForm();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form->KwDBCEdit1, Qt::Key_Space); // the server row on
    QCOMPARE(rowStates(*form), kServerRow);
    form->KwDBCEdit2->setEnabled(true);
    form->KwDBCEdit1->setFocus();
    QTRY_VERIFY(form->KwDBCEdit1->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_VERIFY(form->KwDBCEdit2->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_VERIFY(form->KwDBCEdit3->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_VERIFY(form->KwDBCEdit1->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(form->KwDBCEdit2->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(form->KwDBCEdit3->hasFocus());
    // Nothing was confirmed by the Enter keys.
    QCOMPARE(form->ModalResult(), int(mrNone));
    QVERIFY(!QFileInfo::exists(m_linkIni));
}

void TestAliasSetForm::kindSwitch_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("space bar") << "space";
    QTest::newRow("F4 and the list, by keys") << "F4";
    QTest::newRow("pop button and the list, by mouse") << "mouse";
}

// Switching to "MS SQL" disables the folder row and enables the server row; switching
// back restores the start state.
void TestAliasSetForm::kindSwitch()
{
    QFETCH(QString, how);
    auto form = shownForm();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    TKwDBCEdit *kind = form->KwDBCEdit1;
    kind->setFocus();
    QTRY_VERIFY(kind->hasFocus());

    const auto pick = [&](int row) {
        if (how == "space") {
            QTest::keyClick(kind, Qt::Key_Space);
            return;
        }
        if (how == "F4")
            QTest::keyClick(kind, Qt::Key_F4);
        else
            QTest::mouseClick(kind->PopButton(), Qt::LeftButton);
        TListSelectForm *popup = nullptr;
        QTRY_VERIFY((popup = openListPopup()) != nullptr);
        QCOMPARE(popup->ListBox1->count(), 2);
        QPointer<TListSelectForm> guard(popup);
        if (how == "F4") {
            popup->ListBox1->setFocus();
            QTest::keyClick(popup->ListBox1, row == 1 ? Qt::Key_Down : Qt::Key_Up);
            QTest::keyClick(popup->ListBox1, Qt::Key_Return);
        } else {
            QWidget *viewport = popup->ListBox1->viewport();
            const QPoint centre = popup->ListBox1->visualItemRect(popup->ListBox1->item(row)).center();
            QTest::mouseMove(viewport, centre);
            QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, centre);
        }
        QTRY_VERIFY(guard.isNull());
    };

    QCOMPARE(rowStates(*form), kFolderRow);
    pick(1);
    QTRY_COMPARE(kind->ItemIndex(), 1);
    QCOMPARE(kind->Text(), QStringLiteral("MS SQL"));
    QCOMPARE(rowStates(*form), kServerRow);
    pick(0);
    QTRY_COMPARE(kind->ItemIndex(), 0);
    QCOMPARE(kind->Text(), QStringLiteral("PARADOX"));
    QCOMPARE(rowStates(*form), kFolderRow);
    // A pick list is picked, never typed.
    QTest::keyClicks(kind, QStringLiteral("abc"));
    QCOMPARE(kind->Text(), QStringLiteral("PARADOX"));
}

void TestAliasSetForm::paradoxConfirm_data()
{
    addParadoxPathRows();
}

// The folder typed into the path edit, confirmed with a click on 確定: a missing folder
// is said and the form stays for another try; an existing one is written and closes the
// form with OK.
void TestAliasSetForm::paradoxConfirm()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, written);
    auto form = shownForm();
    form->KwDBCEdit2->setText(QStringLiteral("preset"));
    bool stayedOpen = false;
    hvtest::ModalAnswerer answers;
    answers.run([&](QWidget *) {
        form->KwDBCEdit2->setFocus();
        form->KwDBCEdit2->selectAll();
        QTest::keyClick(form->KwDBCEdit2, Qt::Key_Delete);
        QTest::keyClicks(form->KwDBCEdit2, typed);
        clickLater(form->KwDBButton1);
    });
    if (!message.isEmpty()) {
        answers.click(QStringLiteral("確定")); // the message
        answers.run([&](QWidget *dialog) {
            stayedOpen = dialog == form.get() && form->isVisible();
            QTest::mouseClick(form->KwDBButton2, Qt::LeftButton);
        });
    }
    const int result = form->ShowModal();
    QVERIFY(answers.allAnswered());
    if (message.isEmpty()) {
        QCOMPARE(result, int(mrOk));
        QCOMPARE(answers.seen().size(), 1);
        const TIniFile reread(m_linkIni);
        QCOMPARE(reread.ReadString("PAY", "DRIVER", QString()), QStringLiteral("PARADOX"));
        QCOMPARE(reread.ReadString("PAY", "DATAPATH", QString()), written);
        QCOMPARE(DriverName, QStringLiteral("PARADOX"));
    } else {
        QCOMPARE(result, int(mrCancel));
        QVERIFY(stayedOpen);
        QCOMPARE(answers.seen().value(1), QStringLiteral("PayLink\t") + message);
        QVERIFY(!QFileInfo::exists(m_linkIni));
    }
    // No alias is made for a Paradox folder.
    QCOMPARE(storedAliasDriver(), QString());
}

// A folder on a network mount (a mount table fixture) is written in //server/share form.
void TestAliasSetForm::paradoxOnANetworkMount()
{
    const QString mountPoint = path(QStringLiteral("mnt/hr"));
    QVERIFY(QDir().mkpath(mountPoint + QStringLiteral("/DataBase")));
    const QString canonical = QFileInfo(mountPoint).canonicalFilePath();
    QFile table(path(QStringLiteral("mountinfo")));
    QVERIFY(table.open(QIODevice::WriteOnly));
    table.write("22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n");
    table.write("40 22 0:40 / " + QFile::encodeName(canonical)
                + " rw,relatime shared:20 - cifs //fileserver/hr rw,vers=3.1.1\n");
    table.close();

    auto form = shownForm();
    form->MountTable = path(QStringLiteral("mountinfo"));
    hvtest::ModalAnswerer answers;
    answers.run([&](QWidget *) {
        form->KwDBCEdit2->setText(canonical + QStringLiteral("/DataBase"));
        QTest::mouseClick(form->KwDBButton1, Qt::LeftButton);
    });
    QCOMPARE(form->ShowModal(), int(mrOk));
    QVERIFY(answers.allAnswered());
    QCOMPARE(TIniFile(m_linkIni).ReadString("PAY", "DATAPATH", QString()),
             QStringLiteral("//fileserver/hr/DataBase"));
}

void TestAliasSetForm::folderPicker_data()
{
    QTest::addColumn<bool>("chosen");
    QTest::newRow("a folder chosen") << true;
    QTest::newRow("cancelled") << false;
}

// F4 in the path edit opens the folder picker at the edit's folder; a chosen folder
// becomes the edit's text, a cancelled picker leaves it.
void TestAliasSetForm::folderPicker()
{
    QFETCH(bool, chosen);
    const QString start = path(QStringLiteral("server/Client/DataBase"));
    const QString other = path(QStringLiteral("server/Other"));
    QVERIFY(QDir().mkpath(start));
    QVERIFY(QDir().mkpath(other));
    auto form = shownForm();
    form->KwDBCEdit2->setText(start);
    QString title, startDir, status;
    hvtest::ModalAnswerer answers;
    answers.run([&](QWidget *) {
        form->KwDBCEdit2->setFocus();
        later([&] { QTest::keyClick(form->KwDBCEdit2, Qt::Key_F4); });
    });
    answers.run([&](QWidget *widget) {
        auto *dialog = qobject_cast<QFileDialog *>(widget);
        QVERIFY(dialog);
        title = dialog->windowTitle();
        startDir = dialog->directory().absolutePath();
        if (auto *label = dialog->findChild<QLabel *>(QStringLiteral("StatusText")))
            status = label->text();
        if (chosen)
            hvtest::acceptFile(dialog, other);
        else
            dialog->reject();
    });
    answers.run([&](QWidget *) { QTest::mouseClick(form->KwDBButton2, Qt::LeftButton); });
    QCOMPARE(form->ShowModal(), int(mrCancel));
    QVERIFY(answers.allAnswered());
    QCOMPARE(title, QStringLiteral("路徑選擇"));
    QCOMPARE(status, QStringLiteral("資料庫路徑選擇"));
    QCOMPARE(startDir, start);
    QCOMPARE(form->KwDBCEdit2->Text(), chosen ? other : start);
}

// F4 in the server edit opens the server picker; the server chosen there becomes the
// edit's text.
void TestAliasSetForm::serverPicker()
{
    auto form = shownForm();
    hvtest::ModalAnswerer answers;
    answers.run([&](QWidget *) {
        QTest::keyClick(form->KwDBCEdit1, Qt::Key_Space);
        form->KwDBCEdit3->setFocus();
        later([&] { QTest::keyClick(form->KwDBCEdit3, Qt::Key_F4); });
    });
    answers.click(QStringLiteral("確定")); // this machine browses no network
    answers.run([&](QWidget *dialog) {
        auto *picker = qobject_cast<TSelectServerForm *>(dialog);
        QVERIFY(picker);
        auto *domain = new QTreeWidgetItem(picker->Tree);
        domain->setText(0, QStringLiteral("WORKGROUP"));
        domain->setData(0, Qt::UserRole, TSelectServerForm::DomainImage);
        auto *server = new QTreeWidgetItem(domain);
        server->setText(0, QStringLiteral("HRSQL01"));
        server->setData(0, Qt::UserRole, TSelectServerForm::ServerImage);
        picker->Tree->setCurrentItem(server);
        QTest::mouseClick(picker->OKBtn, Qt::LeftButton);
    });
    answers.run([&](QWidget *) { QTest::mouseClick(form->KwDBButton2, Qt::LeftButton); });
    QCOMPARE(form->ShowModal(), int(mrCancel));
    QVERIFY(answers.allAnswered());
    QCOMPARE(form->KwDBCEdit3->Text(), QStringLiteral("HRSQL01"));
}

// "MS SQL" with a server that answers: the alias is made, the connection test passes,
// DRIVER and SERVERNAME are written and the form closes with OK.
void TestAliasSetForm::sqlServerUp()
{
    // An old alias of that name is replaced.
    Session().AddStandardAlias(QStringLiteral("PAY"), path(QString()), QStringLiteral("PARADOX"));
    Session().SaveConfigFile();
    QCOMPARE(storedAliasDriver(), QStringLiteral("STANDARD"));

    const QString server = QStringLiteral("127.0.0.1,%1").arg(m_cluster.port());
    auto form = shownForm();
    form->KwDBCEdit2->setText(path(QStringLiteral("no folder needed")));
    hvtest::ModalAnswerer answers;
    answers.run([&](QWidget *) {
        QTest::keyClick(form->KwDBCEdit1, Qt::Key_Space);
        form->KwDBCEdit3->setFocus();
        QTest::keyClicks(form->KwDBCEdit3, server);
        QTest::mouseClick(form->KwDBButton1, Qt::LeftButton);
    });
    QCOMPARE(form->ShowModal(), int(mrOk));
    QVERIFY(answers.allAnswered());
    QCOMPARE(answers.seen().size(), 1); // no message
    const TIniFile reread(m_linkIni);
    QCOMPARE(reread.ReadString("PAY", "DRIVER", QString()), QStringLiteral("MSSQL"));
    QCOMPARE(reread.ReadString("PAY", "SERVERNAME", QString()), server);
    QCOMPARE(reread.ReadString("PAY", "DATAPATH", QStringLiteral("none")), QStringLiteral("none"));
    QCOMPARE(DriverName, QStringLiteral("MSSQL"));
    QCOMPARE(storedAliasDriver(), QStringLiteral("MSSQL"));
    // The scratch list holds the alias's parameter lines, the typed server first.
    QStringList lines;
    for (int i = 0; i < form->ListBox1->count(); ++i)
        lines << form->ListBox1->item(i)->text();
    QCOMPARE(lines, SqlServerAliasParams(server));
    QCOMPARE(lines.value(0), QStringLiteral("SERVER NAME=") + server);
    QVERIFY(!fileBytes(m_engineConfig).contains(m_testPassword.toUtf8()));
}

// Nothing listening: the engine's error is shown within the login timeout, the form
// stays open, HalvernNetLink.ini is unchanged and the alias stays in the engine's
// configuration.
void TestAliasSetForm::sqlServerNothingListening()
{
    const quint16 port = deadPort();
    QVERIFY(port);
    m_config->WriteString("LINK", "PayLink", "/srv/Client/PayClient");
    const QByteArray before = fileBytes(m_linkIni);
    auto form = shownForm();
    qint64 elapsed = -1;
    bool stayedOpen = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    hvtest::ModalAnswerer answers;
    answers.run([&](QWidget *) {
        QTest::keyClick(form->KwDBCEdit1, Qt::Key_Space);
        QTest::keyClicks(form->KwDBCEdit3, QStringLiteral("127.0.0.1,%1").arg(port));
        clickLater(form->KwDBButton1);
    });
    QElapsedTimer timer;
    answers.run([&](QWidget *box) {
        elapsed = timer.elapsed();
        if (auto *message = qobject_cast<QMessageBox *>(box))
            icon = message->icon();
        QTest::mouseClick(box->findChild<QAbstractButton *>(), Qt::LeftButton);
    });
    answers.run([&](QWidget *dialog) {
        stayedOpen = dialog == form.get() && form->isVisible();
        QTest::mouseClick(form->KwDBButton2, Qt::LeftButton);
    });
    timer.start();
    QCOMPARE(form->ShowModal(), int(mrCancel));
    QVERIFY(answers.allAnswered());
    // Within the login timeout (5 s) and some slack for a busy machine.
    QVERIFY2(elapsed >= 0 && elapsed < 15000, qPrintable(QString::number(elapsed)));
    QVERIFY(stayedOpen);
    // Reported by the button as a database error of its click: the engine's message and
    // its error code.
    QCOMPARE(icon, QMessageBox::Critical);
    const QString shown = answers.seen().value(1);
    const QString head = QStringLiteral("錯誤\t資料庫存取失敗，錯誤訊息： ");
    QVERIFY2(shown.startsWith(head) && shown.size() > head.size() + 10, qPrintable(shown));
    const qsizetype codeAt = shown.indexOf(QStringLiteral("錯誤代碼： "));
    QVERIFY2(codeAt > 0, qPrintable(shown));
    QVERIFY2(shown.mid(codeAt + 6).trimmed().toInt() > 0, qPrintable(shown));
    QVERIFY(!shown.contains(m_testPassword));
    QCOMPARE(fileBytes(m_linkIni), before);
    QCOMPARE(DriverName, QStringLiteral("PARADOX"));
    QCOMPARE(storedAliasDriver(), QStringLiteral("MSSQL"));
}

void TestAliasSetForm::cancelAndCloseBox_data()
{
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("取消") << false;
    QTest::newRow("the window's close box") << true;
}

void TestAliasSetForm::cancelAndCloseBox()
{
    QFETCH(bool, closeBox);
    QVERIFY(QDir().mkpath(path(QStringLiteral("data"))));
    auto form = shownForm();
    form->KwDBCEdit2->setText(path(QStringLiteral("data")));
    hvtest::ModalAnswerer answers;
    answers.run([&](QWidget *) {
        if (closeBox)
            form->close();
        else
            QTest::mouseClick(form->KwDBButton2, Qt::LeftButton);
    });
    QCOMPARE(form->ShowModal(), int(mrCancel));
    QVERIFY(answers.allAnswered());
    QVERIFY(!QFileInfo::exists(m_linkIni));
    QCOMPARE(DriverName, QStringLiteral("PARADOX"));
}

std::unique_ptr<TLinkStartup> TestAliasSetForm::firstRunLauncher(const QString &workstation, const QString &client,
                                                                  QStringList &alias, bool &started)
{
    const QString codeFile = path(QStringLiteral("codes/HalvernNetLink.access"));
    if (!QFileInfo::exists(codeFile))
        WriteAccessCodeFile(codeFile, QStringLiteral("rosebud-7"));
    QDir().mkpath(workstation);
    auto run = std::make_unique<TLinkStartup>(QDir(workstation).filePath(QStringLiteral("PayLink")));
    run->AccessCodeFile = codeFile;
    run->AskAccessCode = [](const QString &, QString &code) {
        code = QStringLiteral("rosebud-7");
        return true;
    };
    run->ChooseClient = [client] { return std::optional<QString>(client); };
    run->RecreateAlias = [&alias](const QString &a, const QString &d, const QString &p, const QString &s) {
        alias = {a, d, p, s};
    };
    run->UpdateAndStartClient = [&started](const QString &, const QString &, const QString &) { started = true; };
    return run;
}

// A first run without a database kind shows the form with the client's folder +
// "DataBase"; confirming that folder lets the run go on to the alias and the client.
void TestAliasSetForm::firstRunConfirmed()
{
    const QString client = path(QStringLiteral("server1/Client/PayClient"));
    const QString data = path(QStringLiteral("server1/Client/DataBase"));
    QVERIFY(QDir().mkpath(data));
    QFile(client).open(QIODevice::WriteOnly);
    QStringList alias;
    bool started = false;
    auto run = firstRunLauncher(path(QStringLiteral("ws1")), client, alias, started);
    QString caption, preset;
    QList<bool> rows;
    int kind = -1;
    hvtest::ModalAnswerer answers;
    answers.run([&](QWidget *dialog) {
        auto *form = qobject_cast<TAliasSetForm *>(dialog);
        QVERIFY(form);
        caption = form->Caption();
        preset = form->KwDBCEdit2->Text();
        kind = form->KwDBCEdit1->ItemIndex();
        rows = rowStates(*form);
        QTest::mouseClick(form->KwDBButton1, Qt::LeftButton);
    });
    QCOMPARE(run->Run(), TLinkEnd::Finished);
    QVERIFY(answers.allAnswered());
    QCOMPARE(caption, QStringLiteral("資料庫設定"));
    QCOMPARE(preset, data);
    QCOMPARE(kind, 0);
    QCOMPARE(rows, kFolderRow);
    QCOMPARE(alias, QStringList({QStringLiteral("PAY"), QStringLiteral("PARADOX"), data, QString()}));
    QVERIFY(started);
    const TIniFile config(path(QStringLiteral("ws1/HalvernNetLink.ini")));
    QCOMPARE(config.ReadString("PAY", "DATAPATH", QString()), data);
    // The form is gone once the run goes on.
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<TAliasSetForm *>(w));
}

// The SQL server chosen at a first run: the run goes on with the kind and server the
// form wrote.
void TestAliasSetForm::firstRunSqlServerConfirmed()
{
    const QString client = path(QStringLiteral("server2/Client/PayClient"));
    QVERIFY(QDir().mkpath(QFileInfo(client).path()));
    QFile(client).open(QIODevice::WriteOnly);
    QStringList alias;
    bool started = false;
    auto run = firstRunLauncher(path(QStringLiteral("ws2")), client, alias, started);
    const QString server = QStringLiteral("127.0.0.1,%1").arg(m_cluster.port());
    hvtest::ModalAnswerer answers;
    answers.run([&](QWidget *dialog) {
        auto *form = qobject_cast<TAliasSetForm *>(dialog);
        QVERIFY(form);
        QTest::keyClick(form->KwDBCEdit1, Qt::Key_Space);
        QTest::keyClicks(form->KwDBCEdit3, server);
        QTest::mouseClick(form->KwDBButton1, Qt::LeftButton);
    });
    QCOMPARE(run->Run(), TLinkEnd::Finished);
    QVERIFY(answers.allAnswered());
    QCOMPARE(alias, QStringList({QStringLiteral("PAY"), QStringLiteral("MSSQL"), QString(), server}));
    QVERIFY(started);
    QCOMPARE(DriverName, QStringLiteral("MSSQL"));
}

// A failed connection test followed by 取消 ends the launcher; the alias the test made
// stays in the engine's configuration and nothing else happens.
void TestAliasSetForm::firstRunFailedTestThenCancel()
{
    const quint16 port = deadPort();
    QVERIFY(port);
    const QString client = path(QStringLiteral("server3/Client/PayClient"));
    QVERIFY(QDir().mkpath(QFileInfo(client).path()));
    QFile(client).open(QIODevice::WriteOnly);
    QStringList alias;
    bool started = false;
    auto run = firstRunLauncher(path(QStringLiteral("ws3")), client, alias, started);
    hvtest::ModalAnswerer answers;
    answers.run([&](QWidget *dialog) {
        auto *form = qobject_cast<TAliasSetForm *>(dialog);
        QVERIFY(form);
        QTest::keyClick(form->KwDBCEdit1, Qt::Key_Space);
        QTest::keyClicks(form->KwDBCEdit3, QStringLiteral("127.0.0.1,%1").arg(port));
        clickLater(form->KwDBButton1);
    });
    answers.click(QStringLiteral("確定")); // the engine's error
    answers.run([&](QWidget *dialog) {
        auto *form = qobject_cast<TAliasSetForm *>(dialog);
        QVERIFY(form);
        QTest::mouseClick(form->KwDBButton2, Qt::LeftButton);
    });
    QCOMPARE(run->Run(), TLinkEnd::SetupCancelled);
    QVERIFY(answers.allAnswered());
    QCOMPARE(answers.seen().size(), 3);
    QVERIFY(alias.isEmpty());
    QVERIFY(!started);
    const TIniFile config(path(QStringLiteral("ws3/HalvernNetLink.ini")));
    QCOMPARE(config.ReadString("PAY", "DRIVER", QStringLiteral("none")), QStringLiteral("none"));
    QCOMPARE(config.ReadString("LINK", "PayLink", QString()), client);
    QCOMPARE(storedAliasDriver(), QStringLiteral("MSSQL"));
}

QTEST_MAIN(TestAliasSetForm)
#include "tst_aliassetform.moc"
