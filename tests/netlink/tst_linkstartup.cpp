// The link launcher's start-up sequence, run in-process: every way it ends, the first
// run, the access code and the alias name of a launcher's file name.

#include "library/kwdbctrls/KwDBCtrls.h"
#include "netlink/AccessCode.h"
#include "netlink/ClientFileDialog.h"
#include "netlink/LinkStartup.h"
#include "platform/dbengine/EngineConfig.h"
#include "platform/dbengine/TSession.h"
#include "platform/forms/Dialogs.h"
#include "platform/system/CodePage.h"
#include "platform/system/IniFile.h"
#include "platform/system/NetworkNames.h"
#include "tests/support/ModalAnswerer.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPasswordDigestor>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>

using namespace hv::netlink;

namespace {

// The arguments the injected alias and update steps received; a list left empty means the run
// never reached that step.
struct Calls {
    QStringList alias;  // alias, driver, data path, server
    QStringList update; // target, local folder, driver
};

} // namespace

// Runs TLinkStartup in-process with its steps replaced by lambdas; init empties m_dir before each
// test, so each starts without a configuration, while m_codes keeps the system code file for the
// whole run.
class TestLinkStartup : public QObject {
    Q_OBJECT

private slots:
    void init();
    void aliasName_data();
    void aliasName();
    void normalStart_data();
    void normalStart();
    void firstRunDialogCancelled();
    void firstRunKnownDriverSkipsForm();
    void firstRunSetupFormCancelledThenNormalStart();
    void firstRunSetupFormAccepted();
    void accessCode_data();
    void accessCode();
    void accessCodeThroughInputText();
    void accessCodeFile();
    void accessCodeRecordsMadeElsewhere_data();
    void accessCodeRecordsMadeElsewhere();
    void accessCodeFileIsTheSystemOne();
    void engineErrorIsNotCaught();
    void twoCopiesShareTheFile();
    void clientFileDialog();
    void networkShareThroughMounts();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    TIniFile config() const { return TIniFile(path(QStringLiteral("HalvernNetLink.ini"))); }
    // A run of the launcher `name` in the test folder whose steps 8 and 9 are recorded.
    TLinkStartup launcher(const QString &name, Calls &calls);
    QString messageLog() const;
    // The access code's file of the tests, standing in for the system's; its code.
    QString systemCodeFile() const { return m_codes.filePath(QStringLiteral("HalvernNetLink.access")); }
    static inline const QString kCode = QStringLiteral("rosebud-7");

    QTemporaryDir m_dir;
    // Kept apart from m_dir so that init's clearing never removes the system code file.
    QTemporaryDir m_codes;
};

void TestLinkStartup::init()
{
    QVERIFY(m_dir.isValid());
    // Only the contents are removed; the folder itself belongs to the QTemporaryDir.
    for (const QString &entry : QDir(m_dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFileInfo info(path(entry));
        if (info.isDir())
            QDir(info.filePath()).removeRecursively();
        else
            QFile::remove(info.filePath());
    }
    // Messages shown to the user are logged into m_dir, fresh for each test, for messageLog to
    // read.
    qputenv("HALVERN_MESSAGE_LOG", path(QStringLiteral("messages.log")).toLocal8Bit());
    // Otherwise a value left by an earlier test would leak into the next.
    qunsetenv("HALVERN_ACCESS_CODE_FILE");
    // DriverName is a global that the run sets; resetting it lets normalStart see which driver
    // this run chose.
    DriverName = QStringLiteral("PARADOX");
    QVERIFY(m_codes.isValid());
    // Written only once, since m_codes lasts across tests.
    if (!QFileInfo::exists(systemCodeFile()))
        QVERIFY(WriteAccessCodeFile(systemCodeFile(), kCode));
}

TLinkStartup TestLinkStartup::launcher(const QString &name, Calls &calls)
{
    // This is the launcher's full path: its file name gives the alias, the caption and the LINK
    // key, and its folder holds the configuration and is the update's local folder.
    TLinkStartup run(path(name));
    run.RecreateAlias = [&calls](const QString &a, const QString &d, const QString &p, const QString &s) {
        calls.alias = {a, d, p, s};
    };
    run.UpdateAndStartClient = [&calls](const QString &t, const QString &l, const QString &d) {
        calls.update = {t, l, d};
    };
    // qFatal aborts the whole test program, so any test that expects a first run must replace
    // ChooseClient.
    run.ChooseClient = [] {
        qFatal("the file dialog is not expected");
        return std::optional<QString>();
    };
    // A first run is the administrator's, who knows the code.
    run.AccessCodeFile = systemCodeFile();
    // The default answer is kCode, which matches the file written in init, so the code check
    // passes unless a test replaces these.
    run.AskAccessCode = [](const QString &, QString &code) {
        code = kCode;
        return true;
    };
    return run;
}

QString TestLinkStartup::messageLog() const
{
    QFile file(path(QStringLiteral("messages.log")));
    // No log file means no message was shown; tests compare with an empty string for that.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

void TestLinkStartup::aliasName_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("alias");
    // The alias is the file name before the first LINK, found without case, in upper case:
    // aLinkbLink.exe gives A and LINKHR.EXE gives an empty alias; with no LINK the whole name is
    // upper-cased, extension included, so Client.exe gives CLIENT.EXE.
    QTest::newRow("HrLink.exe") << "HrLink.exe" << "HR";
    QTest::newRow("PayLink.exe") << "PayLink.exe" << "PAY";
    QTest::newRow("LINKHR.EXE") << "LINKHR.EXE" << "";
    QTest::newRow("Client.exe") << "Client.exe" << "CLIENT.EXE";
    QTest::newRow("no extension") << "HrLink" << "HR";
    QTest::newRow("second LINK") << "aLinkbLink.exe" << "A";
    QTest::newRow("Big5 name") << QStringLiteral("人事Link.exe") << QStringLiteral("人事");
    // Big5 characters whose second byte is "L" (0x4C) or "l" (0x6C): the character is
    // kept whole and never taken for, or turned into, a letter.
    const QString trailUpperL = hv::cp950::decode(QByteArray("\xA4\x4C"));
    const QString trailLowerL = hv::cp950::decode(QByteArray("\xA4\x6C"));
    // No LINK is found inside the character, so the whole name is upper-cased and the character
    // stays as decoded.
    QTest::newRow("trail byte L") << trailUpperL + "INK.exe" << trailUpperL + "INK.EXE";
    QTest::newRow("trail byte l") << trailLowerL + "ink.exe" << trailLowerL + "INK.EXE";
    // Only ASCII letters are upper-cased; ä stays as it is.
    QTest::newRow("non-ASCII letters") << QStringLiteral("ärzteLink") << QStringLiteral("äRZTE");
}

void TestLinkStartup::aliasName()
{
    QFETCH(QString, fileName);
    QFETCH(QString, alias);
    QCOMPARE(LinkAliasName(fileName), alias);
}

void TestLinkStartup::normalStart_data()
{
    // Configuration: target (missing / file / dir), DRIVER (absent when "-"), data path
    // exists?; then how the run ends and the message shown.
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("driver");
    QTest::addColumn<bool>("dataExists");
    QTest::addColumn<TLinkEnd>("end");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("driverUsed");
    // driverUsed is the driver that the alias and update steps get and that DriverName ends as;
    // message is logged after the caption and a tab.
    QTest::newRow("target missing") << "missing" << "PARADOX" << true << TLinkEnd::TargetMissing
                                    << kTargetMissingMessage << "PARADOX";
    QTest::newRow("paradox without data") << "file" << "PARADOX" << false << TLinkEnd::DatabaseMissing
                                          << kDatabaseMissingMessage << "PARADOX";
    // A missing DRIVER key counts as PARADOX, so the data folder is checked.
    QTest::newRow("no DRIVER key is PARADOX") << "file" << "-" << false << TLinkEnd::DatabaseMissing
                                              << kDatabaseMissingMessage << "PARADOX";
    QTest::newRow("paradox") << "file" << "PARADOX" << true << TLinkEnd::Finished << "" << "PARADOX";
    QTest::newRow("no DRIVER key, data there") << "file" << "-" << true << TLinkEnd::Finished << ""
                                               << "PARADOX";
    // A folder as target passes the existence check.
    QTest::newRow("target is a folder") << "dir" << "PARADOX" << true << TLinkEnd::Finished << ""
                                        << "PARADOX";
    // Only PARADOX checks the data folder; the comparison keeps case, so lower-case paradox skips
    // the check and is passed on unchanged.
    QTest::newRow("mssql needs no folder") << "file" << "MSSQL" << false << TLinkEnd::Finished << ""
                                           << "MSSQL";
    QTest::newRow("oracle") << "file" << "ORACLE" << false << TLinkEnd::Finished << "" << "ORACLE";
    QTest::newRow("lower-case paradox is not PARADOX") << "file" << "paradox" << false
                                                       << TLinkEnd::Finished << "" << "paradox";
}

void TestLinkStartup::normalStart()
{
    QFETCH(QString, target);
    QFETCH(QString, driver);
    QFETCH(bool, dataExists);
    QFETCH(TLinkEnd, end);
    QFETCH(QString, message);
    QFETCH(QString, driverUsed);

    // An empty client file; target picks it, its folder or the never-created Gone.
    QVERIFY(QDir().mkpath(path("server/Client")));
    QFile client(path("server/Client/HrClient"));
    QVERIFY(client.open(QIODevice::WriteOnly));
    client.close();
    const QString targetPath = target == "file" ? path("server/Client/HrClient")
        : target == "dir"                       ? path("server/Client")
                                                : path("server/Client/Gone");
    const QString dataPath = path("server/Client/DataBase");
    if (dataExists)
        QVERIFY(QDir().mkpath(dataPath));
    TIniFile ini = config();
    // The LINK key is the launcher's file name, HrLink, and the settings section is its alias, HR.
    ini.WriteString("LINK", "HrLink", targetPath);
    ini.WriteString("HR", "DATAPATH", dataPath);
    ini.WriteString("HR", "SERVERNAME", "HRSQL01");
    if (driver != "-")
        ini.WriteString("HR", "DRIVER", driver);

    Calls calls;
    TLinkStartup run = launcher("HrLink", calls);
    // A box is expected only when a message is; allAnswered proves the queued click was used.
    hvtest::ModalAnswerer answers;
    if (!message.isEmpty())
        answers.click(QStringLiteral("確定"));
    QCOMPARE(run.Run(), end);
    QVERIFY(answers.allAnswered());
    QCOMPARE(messageLog(), message.isEmpty() ? QString() : "HrLink\t" + message + "\n");
    QCOMPARE(DriverName, driverUsed);
    if (end == TLinkEnd::Finished) {
        // The alias step gets alias, driver, data path and server; the update step gets target,
        // the launcher's folder and driver.
        QCOMPARE(calls.alias, QStringList({"HR", driverUsed, dataPath, "HRSQL01"}));
        QCOMPARE(calls.update, QStringList({targetPath, m_dir.path(), driverUsed}));
    } else {
        // An early end stops before both steps.
        QVERIFY(calls.alias.isEmpty());
        QVERIFY(calls.update.isEmpty());
    }
}

void TestLinkStartup::firstRunDialogCancelled()
{
    Calls calls;
    TLinkStartup run = launcher("PayLink.exe", calls);
    int asked = 0;
    run.ChooseClient = [&asked] {
        ++asked;
        return std::optional<QString>();
    };
    // No LINK entry makes this a first run; cancelling the file dialog ends it with no message and
    // writes no LINK section.
    QCOMPARE(run.Run(), TLinkEnd::FileDialogCancelled);
    QCOMPARE(asked, 1);
    QCOMPARE(messageLog(), QString());
    QVERIFY(!config().SectionExists("LINK"));
    QVERIFY(calls.alias.isEmpty());
}

void TestLinkStartup::firstRunKnownDriverSkipsForm()
{
    QVERIFY(QDir().mkpath(path("mnt/Client")));
    // The chosen path goes through .., so the stored universal name, here the plain local path,
    // differs from the path the run itself uses.
    const QString chosen = path("mnt/Client/../Client/PayClient.exe");
    TIniFile ini = config();
    // A known driver in the PAY section makes the run skip the set-up form; the qFatal lambda
    // proves it.
    ini.WriteString("PAY", "DRIVER", "MSSQL");
    ini.WriteString("PAY", "SERVERNAME", "HRSQL01");

    Calls calls;
    TLinkStartup run = launcher("PayLink.exe", calls);
    run.ChooseClient = [&] { return std::optional<QString>(chosen); };
    run.RunAliasSetForm = [](TAliasSetRequest &) {
        qFatal("the set-up form is not expected");
        return false;
    };
    QCOMPARE(run.Run(), TLinkEnd::Finished);
    // The stored target is the universal form; this run uses the path as chosen.
    QCOMPARE(ini.ReadString("LINK", "PayLink.exe", QString()), hv::sys::universalName(chosen));
    QCOMPARE(ini.ReadString("LINK", "PayLink.exe", QString()), path("mnt/Client/PayClient.exe"));
    QCOMPARE(run.TargetPath(), chosen);
    // The data path is empty because the PAY section has no DATAPATH.
    QCOMPARE(calls.alias, QStringList({"PAY", "MSSQL", "", "HRSQL01"}));
    QCOMPARE(calls.update, QStringList({chosen, m_dir.path(), "MSSQL"}));
}

void TestLinkStartup::firstRunSetupFormCancelledThenNormalStart()
{
    QVERIFY(QDir().mkpath(path("srv/Client")));
    QFile client(path("srv/Client/PayClient.exe"));
    QVERIFY(client.open(QIODevice::WriteOnly));
    client.close();
    config().WriteString("PAY", "DRIVER", "DBASE"); // not a kind the launcher takes

    Calls calls;
    TLinkStartup run = launcher("PayLink.exe", calls);
    run.ChooseClient = [&] { return std::optional<QString>(path("srv/Client/PayClient.exe")); };
    TAliasSetRequest seen;
    run.RunAliasSetForm = [&seen](TAliasSetRequest &request) {
        seen = request;
        return false;
    };
    QCOMPARE(run.Run(), TLinkEnd::SetupCancelled);
    // The form gets the alias, the client's folder with DataBase as the preset path, kind index 0,
    // and non-null session and configuration pointers.
    QCOMPARE(seen.AliasName, QStringLiteral("PAY"));
    QCOMPARE(seen.PathPreset, path("srv/Client/DataBase"));
    QCOMPARE(seen.DatabaseKindIndex, 0);
    QVERIFY(seen.AliasSession);
    QVERIFY(seen.ConfigFile);
    QCOMPARE(messageLog(), QString());
    QVERIFY(calls.alias.isEmpty());
    // The LINK entry stays although the form was cancelled, so the next start is a normal one.
    QCOMPARE(config().ReadString("LINK", "PayLink.exe", QString()), path("srv/Client/PayClient.exe"));

    // The next start is a normal one; "DBASE" is not PARADOX, so there is no folder
    // check. Without the alias section it is PARADOX and the folder is missing.
    config().EraseSection("PAY");
    Calls again;
    TLinkStartup next = launcher("PayLink.exe", again);
    hvtest::ModalAnswerer answers;
    answers.click(QStringLiteral("確定"));
    QCOMPARE(next.Run(), TLinkEnd::DatabaseMissing);
    QVERIFY(answers.allAnswered());
    QCOMPARE(messageLog(), "PayLink\t" + kDatabaseMissingMessage + "\n");
}

void TestLinkStartup::firstRunSetupFormAccepted()
{
    QVERIFY(QDir().mkpath(path("srv/Client/DataBase")));
    Calls calls;
    TLinkStartup run = launcher("PayLink.exe", calls);
    run.ChooseClient = [&] { return std::optional<QString>(path("srv/Client/PayClient.exe")); };
    run.RunAliasSetForm = [](TAliasSetRequest &request) {
        // What the form stores when the administrator picks the preset folder.
        request.ConfigFile->WriteString(request.AliasName, "DRIVER", "PARADOX");
        request.ConfigFile->WriteString(request.AliasName, "DATAPATH", request.PathPreset);
        DriverName = QStringLiteral("PARADOX");
        return true;
    };
    // The run reads back what the form wrote: PAY, PARADOX, the preset path, and an empty server
    // since none was set.
    QCOMPARE(run.Run(), TLinkEnd::Finished);
    QCOMPARE(calls.alias, QStringList({"PAY", "PARADOX", path("srv/Client/DataBase"), ""}));
    QCOMPARE(calls.update.value(0), path("srv/Client/PayClient.exe"));
}

void TestLinkStartup::accessCode_data()
{
    // The system's code file (the code, "-": none there, "dir": unreadable); a code file
    // in the launcher's own folder ("-": none) and in HALVERN_ACCESS_CODE_FILE ("-": the
    // variable unset); what is typed ("-": the prompt cancelled); how the run ends.
    QTest::addColumn<QString>("system");
    QTest::addColumn<QString>("beside");
    QTest::addColumn<QString>("environment");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<TLinkEnd>("end");
    const TLinkEnd wrong = TLinkEnd::AccessCodeWrong;
    const TLinkEnd passed = TLinkEnd::FileDialogCancelled; // the next step, the file dialog
    QTest::newRow("right") << "rosebud-7" << "-" << "-" << "rosebud-7" << passed;
    QTest::newRow("wrong") << "rosebud-7" << "-" << "-" << "guess" << wrong;
    QTest::newRow("case matters") << "rosebud-7" << "-" << "-" << "ROSEBUD-7" << wrong;
    QTest::newRow("cancelled") << "rosebud-7" << "-" << "-" << "-" << TLinkEnd::AccessCodeCancelled;
    // What the user the code is meant to stop can change does not switch it off.
    QTest::newRow("system file missing") << "-" << "-" << "-" << "" << wrong;
    // Even kCode is refused when the file is missing.
    QTest::newRow("system file missing, code typed") << "-" << "-" << "-" << "rosebud-7" << wrong;
    QTest::newRow("system file unreadable") << "dir" << "-" << "-" << "" << wrong;
    QTest::newRow("own file beside the launcher") << "-" << "mine" << "-" << "mine" << wrong;
    QTest::newRow("file beside the launcher deleted") << "rosebud-7" << "-" << "-" << "" << wrong;
    // Only the file given as AccessCodeFile is read; the variable changes nothing, whether it
    // names a file with another code or no file at all.
    QTest::newRow("variable names another file") << "rosebud-7" << "-" << "mine" << "mine" << wrong;
    QTest::newRow("variable names a missing file") << "rosebud-7" << "-" << "/missing" << "" << wrong;
    QTest::newRow("variable set, right code") << "rosebud-7" << "-" << "/missing" << "rosebud-7" << passed;
}

void TestLinkStartup::accessCode()
{
    QFETCH(QString, system);
    QFETCH(QString, beside);
    QFETCH(QString, environment);
    QFETCH(QString, typed);
    QFETCH(TLinkEnd, end);

    // The system file lives in m_dir here and replaces launcher()'s default through AccessCodeFile
    // below.
    QVERIFY(QDir().mkpath(path("system")));
    const QString systemFile = path("system/HalvernNetLink.access");
    // A folder at the file's path makes the file unreadable.
    if (system == "dir")
        QVERIFY(QDir().mkpath(systemFile));
    else if (system != "-")
        QVERIFY(WriteAccessCodeFile(systemFile, system));
    if (beside != "-")
        QVERIFY(WriteAccessCodeFile(path("HalvernNetLink.access"), beside));
    if (environment == "mine") {
        QVERIFY(WriteAccessCodeFile(path("mine.access"), "mine"));
        qputenv("HALVERN_ACCESS_CODE_FILE", path("mine.access").toLocal8Bit());
    } else if (environment != "-") {
        qputenv("HALVERN_ACCESS_CODE_FILE", environment.toLocal8Bit());
    }

    Calls calls;
    TLinkStartup run = launcher("HrLink.exe", calls);
    run.AccessCodeFile = systemFile;
    QStringList prompts;
    // Records each prompt's caption; the value - stands for the user cancelling the prompt.
    run.AskAccessCode = [&](const QString &caption, QString &code) {
        prompts << caption;
        if (typed == "-")
            return false;
        code = typed;
        return true;
    };
    int dialogs = 0;
    run.ChooseClient = [&dialogs] {
        ++dialogs;
        return std::optional<QString>();
    };
    hvtest::ModalAnswerer answers;
    if (end == TLinkEnd::AccessCodeWrong)
        answers.click(QStringLiteral("確定"));
    QCOMPARE(run.Run(), end);
    QVERIFY(answers.allAnswered());
    QCOMPARE(prompts, QStringList{"HrLink"}); // the code is always asked for
    // The file dialog is reached only when the code passes.
    QCOMPARE(dialogs, end == TLinkEnd::FileDialogCancelled ? 1 : 0);
    QCOMPARE(messageLog(), end == TLinkEnd::AccessCodeWrong ? "HrLink\t" + kWrongAccessCodeMessage + "\n" : QString());
    // The code is never written to the configuration file.
    QFile ini(path("HalvernNetLink.ini"));
    if (ini.open(QIODevice::ReadOnly))
        QVERIFY(!ini.readAll().contains("rosebud"));
    // Unset here as well, so the next row and test start without it.
    qunsetenv("HALVERN_ACCESS_CODE_FILE");
}

void TestLinkStartup::accessCodeThroughInputText()
{
    Calls calls;
    TLinkStartup run = launcher("HrLink.exe", calls);
    // Without AskAccessCode the run asks through its own input box; the answerer types the code
    // into every line edit and clicks the 確定 button, and the caption must be the launcher's name.
    run.AskAccessCode = nullptr;
    run.ChooseClient = [] { return std::optional<QString>(); };
    hvtest::ModalAnswerer answers;
    QString caption;
    answers.run([&caption](QWidget *dialog) {
        caption = dialog->windowTitle();
        for (QLineEdit *edit : dialog->findChildren<QLineEdit *>())
            edit->setText("rosebud-7");
        for (QPushButton *button : dialog->findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("確定"))
                button->click();
    });
    QCOMPARE(run.Run(), TLinkEnd::FileDialogCancelled);
    QVERIFY(answers.allAnswered());
    QCOMPARE(caption, QStringLiteral("HrLink"));
}

void TestLinkStartup::accessCodeFile()
{
    const QString file = path("codes/code.access");
    // Neither the file nor its codes folder exists yet, so loading gives an invalid code.
    QVERIFY(!TAccessCode::Load(file).IsValid());
    QVERIFY(WriteAccessCodeFile(file, QStringLiteral("密碼 123"))); // makes its folder
    QFile stored(file);
    QVERIFY(stored.open(QIODevice::ReadOnly));
    const QByteArray record = stored.readAll();
    // The record is tagged with its scheme and holds no trace of the code's digits.
    QVERIFY(record.startsWith("pbkdf2-sha256$"));
    QVERIFY(!record.contains("123"));
    // The launchers run as the users: they read it; only its owner writes it.
    QCOMPARE(stored.permissions() & 0x7077, // owner, group, others
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    stored.close();
    const TAccessCode code = TAccessCode::Load(file);
    QVERIFY(code.IsValid());
    QVERIFY(code.Matches(QStringLiteral("密碼 123")));
    QVERIFY(!code.Matches(QStringLiteral("密碼 124")));
    // An empty code never matches.
    QVERIFY(!code.Matches(QString()));
    // The same code gets a different salt each time.
    QVERIFY(MakeAccessCodeRecord("x", 1000) != MakeAccessCodeRecord("x", 1000));

    // A damaged file matches nothing.
    const QByteArray good = MakeAccessCodeRecord("x", 1000);
    // The damaged forms are a record with empty fields, an empty file, a lone newline, two
    // records, a tail of characters outside Base64, and an iteration count raised to 99999999;
    // each loads as invalid and matches neither an empty code nor the real one.
    for (const QByteArray &damaged : {QByteArray("pbkdf2-sha256$abc$$\n"), QByteArray(), QByteArray("\n"),
                                      good + "\n" + good, good.left(good.size() - 4) + "!!!=",
                                      QByteArray(good).replace("$1000$", "$99999999$")}) {
        QVERIFY(stored.open(QIODevice::WriteOnly | QIODevice::Truncate));
        stored.write(damaged);
        stored.close();
        const TAccessCode read = TAccessCode::Load(file);
        // The damaged bytes are printed on failure.
        QVERIFY2(!read.IsValid(), damaged.constData());
        QVERIFY(!read.Matches(QString()));
        QVERIFY(!read.Matches(QStringLiteral("x")));
    }
}

void TestLinkStartup::accessCodeRecordsMadeElsewhere_data()
{
    // Keys of PBKDF2-HMAC-SHA-256 as other implementations derive them (the published
    // test values, and a record as an earlier halvern-access-code wrote it), so that
    // every code file already on the administrators' computers keeps matching.
    QTest::addColumn<QString>("code");
    QTest::addColumn<QByteArray>("salt");
    QTest::addColumn<int>("iterations");
    QTest::addColumn<QByteArray>("keyHex");
    QTest::newRow("one round") << "password" << QByteArray("salt") << 1
                               << QByteArray("120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
    QTest::newRow("4096 rounds") << "password" << QByteArray("salt") << 4096
                                 << QByteArray("c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
    QTest::newRow("another code") << "passwd" << QByteArray("salt") << 1
                                  << QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc");
    // The salt is bytes 0 to 15, zero included, and the key comes from QPasswordDigestor over the
    // UTF-8 code, so this row checks Load against Qt's derivation for a non-ASCII code.
    QByteArray salt;
    for (char i = 0; i < 16; ++i)
        salt += i;
    QTest::newRow("Chinese code, binary salt")
        << QStringLiteral("密碼 123") << salt << 1000
        << QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, QStringLiteral("密碼 123").toUtf8(),
                                              salt, 1000, 32)
               .toHex();
}

void TestLinkStartup::accessCodeRecordsMadeElsewhere()
{
    QFETCH(QString, code);
    QFETCH(QByteArray, salt);
    QFETCH(int, iterations);
    QFETCH(QByteArray, keyHex);
    const QString file = path("elsewhere.access");
    QFile stored(file);
    QVERIFY(stored.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The record is built by hand as scheme, iteration count, Base64 salt and Base64 key separated
    // by $, then a newline, so Matches must derive the key from the stored salt and count.
    stored.write("pbkdf2-sha256$" + QByteArray::number(iterations) + '$' + salt.toBase64() + '$'
                 + QByteArray::fromHex(keyHex).toBase64() + '\n');
    stored.close();
    const TAccessCode read = TAccessCode::Load(file);
    QVERIFY(read.IsValid());
    QVERIFY(read.Matches(code));
    // One character more or less does not match.
    QVERIFY(!read.Matches(code + u'x'));
    QVERIFY(!read.Matches(code.left(code.size() - 1)));
}

void TestLinkStartup::accessCodeFileIsTheSystemOne()
{
    // Even with the variable set, the path is the built-in one: absolute and outside m_dir.
    qputenv("HALVERN_ACCESS_CODE_FILE", path("mine.access").toLocal8Bit());
    QCOMPARE(AccessCodeFilePath(), QStringLiteral(HALVERN_TEST_ACCESS_CODE_FILE));
    QVERIFY(AccessCodeFilePath().startsWith(QLatin1Char('/')));
    QVERIFY(!AccessCodeFilePath().startsWith(m_dir.path()));
    qunsetenv("HALVERN_ACCESS_CODE_FILE");
}

void TestLinkStartup::engineErrorIsNotCaught()
{
    QVERIFY(QDir().mkpath(path("Client/DataBase")));
    TIniFile ini = config();
    // LINK names an existing folder and DATAPATH exists, so the run gets as far as the alias step.
    ini.WriteString("LINK", "HrLink", path("Client"));
    ini.WriteString("HR", "DATAPATH", path("Client/DataBase"));
    Calls calls;
    TLinkStartup run = launcher("HrLink", calls);
    run.RecreateAlias = [](const QString &, const QString &, const QString &, const QString &) {
        throw std::runtime_error("alias");
    };
    // The exception leaves Run unchanged and the update step is never called, so a failed alias
    // stops the client start.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, run.Run());
    QVERIFY(calls.update.isEmpty());
}

void TestLinkStartup::twoCopiesShareTheFile()
{
    QVERIFY(QDir().mkpath(path("a")));
    QVERIFY(QDir().mkpath(path("b")));
    // Two launchers in one folder share HalvernNetLink.ini; each first run adds its own LINK key
    // and keeps the other's.
    for (const auto &[name, folder] : {std::pair{"PayLink.exe", "a"}, std::pair{"HrLink.exe", "b"}}) {
        Calls calls;
        TLinkStartup run = launcher(name, calls);
        run.ChooseClient = [&, folder = QString::fromLatin1(folder)] {
            return std::optional<QString>(path(folder + "/Client"));
        };
        // ORACLE is a known kind with no folder check, so each run finishes without the set-up
        // form.
        config().WriteString(LinkAliasName(name), "DRIVER", "ORACLE");
        QCOMPARE(run.Run(), TLinkEnd::Finished);
    }
    TIniFile ini = config();
    QCOMPARE(ini.ReadSection("LINK"), QStringList({"PayLink.exe", "HrLink.exe"}));
    // The lower-case key finds PayLink.exe, while ReadSection shows the keys as written.
    QCOMPARE(ini.ReadString("LINK", "paylink.exe", QString()), path("a/Client"));
    QCOMPARE(ini.ReadString("LINK", "HrLink.exe", QString()), path("b/Client"));
    QVERIFY(ini.SectionExists("PAY"));
    QVERIFY(ini.SectionExists("HR"));
}

void TestLinkStartup::clientFileDialog()
{
    QFile client(path("Client.exe"));
    QVERIFY(client.open(QIODevice::WriteOnly));
    client.close();
    hvtest::ModalAnswerer answers;
    QString filter;
    answers.run([&](QWidget *dialog) {
        auto *files = qobject_cast<QFileDialog *>(dialog);
        QVERIFY(files);
        filter = files->selectedNameFilter();
        hvtest::acceptFile(files, path("Client.exe"));
    });
    // The first dialog is answered by accepting Client.exe and recording its filter, the second
    // with Escape, which cancels it.
    answers.key(Qt::Key_Escape);
    QCOMPARE(ChooseClientFile(), std::optional<QString>(path("Client.exe")));
    QCOMPARE(filter, QStringLiteral("*.exe"));
    QCOMPARE(ChooseClientFile(), std::optional<QString>());
    QVERIFY(answers.allAnswered());
}

// A client and its data on a share, //fileserver/hr, mounted (in a mount table made
// for the test) on a folder of the test. The first run stores the client's universal
// name; that and every later start resolve it through the mounts, copy the client and
// start it, and give the alias the local path of the DATAPATH. Without the mount, the
// user gets the messages for a missing client or database.
void TestLinkStartup::networkShareThroughMounts()
{
    QVERIFY(QDir().mkpath(path("mnt/hr/Client")));
    QVERIFY(QDir().mkpath(path("mnt/hr/DataBase")));
    QVERIFY(QDir().mkpath(path("ws")));
    // This is the canonical path, as a mount table would list it; the alias path is compared
    // against it too.
    const QString mountPoint = QFileInfo(path("mnt/hr")).canonicalFilePath();
    // Writes a table in the layout of Linux mountinfo: the root file system and, when withShare is
    // set, a cifs mount of //fileserver/hr on mountPoint.
    const auto writeTable = [&](const QString &file, bool withShare) {
        QFile table(path(file));
        QVERIFY(table.open(QIODevice::WriteOnly));
        table.write("22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n");
        if (withShare)
            table.write("40 22 0:40 / " + QFile::encodeName(mountPoint)
                        + " rw,relatime shared:20 - cifs //fileserver/hr rw,vers=3.1.1\n");
    };
    writeTable(QStringLiteral("mounted"), true);
    writeTable(QStringLiteral("unmounted"), false);

    // The client is a shell script that records its arguments, one per line, and its working
    // folder in a temporary file and then renames it, so the test never reads a half-written
    // record.
    const QByteArray script = "#!/bin/sh\n{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; pwd; } > \"$HALVERN_DEMO_RECORD.tmp\"\n"
                              "mv \"$HALVERN_DEMO_RECORD.tmp\" \"$HALVERN_DEMO_RECORD\"\n";
    QFile client(path("mnt/hr/Client/PayClient"));
    QVERIFY(client.open(QIODevice::WriteOnly));
    client.write(script);
    client.close();
    QVERIFY(client.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QFile list(path("mnt/hr/Client/UpdateList.ini"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    // The update list names Pay.dll, so it is copied along with the client; its 11 bytes, report
    // code, are checked on the second start.
    list.write("[Pay.dll]\r\n");
    list.close();
    QFile dll(path("mnt/hr/Client/Pay.dll"));
    QVERIFY(dll.open(QIODevice::WriteOnly));
    dll.write("report code");
    dll.close();

    const QString record = path("record.txt");
    qputenv("HALVERN_DEMO_RECORD", QFile::encodeName(record));
    // The session's engine file is in m_dir, so aliasPath reads what the run stored.
    hv::db::EngineConfig engine(path("engine.ini"));
    Session().SetConfig(&engine);
    const QString ws = path("ws");
    TIniFile wsConfig(QDir(ws).filePath(QStringLiteral("HalvernNetLink.ini")));
    wsConfig.WriteString("PAY", "DRIVER", "PARADOX");
    // The data path is stored as a universal name; the alias must get the local path through the
    // mounts.
    wsConfig.WriteString("PAY", "DATAPATH", "//fileserver/hr/DataBase");

    const auto start = [&](const QString &table) {
        QFile::remove(record);
        TLinkStartup run(QDir(ws).filePath(QStringLiteral("PayLink")));
        // The table file replaces the system's mount table for this run.
        run.MountTable = path(table);
        run.AccessCodeFile = systemCodeFile();
        run.AskAccessCode = [](const QString &, QString &code) {
            code = kCode;
            return true;
        };
        run.ChooseClient = [&] { return std::optional<QString>(path("mnt/hr/Client/PayClient")); };
        return run.Run();
    };
    const auto clientStarted = [&] {
        // qWaitFor keeps the event loop running for up to 10 s until the client's record appears.
        if (!QTest::qWaitFor([&] { return QFileInfo::exists(record); }, 10000))
            return false;
        QFile file(record);
        // These are the first two arguments the client got: the driver, then GENUINE.
        return file.open(QIODevice::ReadOnly) && file.readAll().startsWith("PARADOX\nGENUINE\n");
    };
    const auto aliasPath = [&] {
        hv::db::EngineConfig reread(path("engine.ini"));
        const auto alias = reread.alias(QStringLiteral("PAY"));
        // The first PATH= parameter of the stored PAY alias, or empty when there is none.
        return alias ? alias->params.filter(QStringLiteral("PATH=")).value(0) : QString();
    };

    // First run: the universal name is stored, the client copied and started.
    QCOMPARE(start(QStringLiteral("mounted")), TLinkEnd::Finished);
    QCOMPARE(wsConfig.ReadString("LINK", "PayLink", QString()), QStringLiteral("//fileserver/hr/Client/PayClient"));
    QVERIFY(clientStarted());
    QCOMPARE(aliasPath(), "PATH=" + mountPoint + "/DataBase");

    // Next start: the stored name resolves through the same mounts.
    QVERIFY(QFile::remove(QDir(ws).filePath(QStringLiteral("PayClient"))));
    QVERIFY(QFile::remove(QDir(ws).filePath(QStringLiteral("Pay.dll"))));
    QCOMPARE(start(QStringLiteral("mounted")), TLinkEnd::Finished);
    QVERIFY(clientStarted());
    QCOMPARE(QFile(QDir(ws).filePath(QStringLiteral("Pay.dll"))).size(), qint64(11));
    QCOMPARE(aliasPath(), "PATH=" + mountPoint + "/DataBase");
    QCOMPARE(messageLog(), QString());

    // The share not mounted: the client is missing...
    hvtest::ModalAnswerer answers;
    answers.click(QStringLiteral("確定"));
    // Without the mount the stored universal name does not resolve, so the client is missing.
    QCOMPARE(start(QStringLiteral("unmounted")), TLinkEnd::TargetMissing);
    // ... and with the client found elsewhere, the database is.
    wsConfig.WriteString("LINK", "PayLink", path("mnt/hr/Client/PayClient"));
    answers.click(QStringLiteral("確定"));
    QCOMPARE(start(QStringLiteral("unmounted")), TLinkEnd::DatabaseMissing);
    QVERIFY(answers.allAnswered());
    // Both messages appear, and nothing from the successful starts.
    QCOMPARE(messageLog(), "PayLink\t" + kTargetMissingMessage + "\nPayLink\t" + kDatabaseMissingMessage + "\n");

    // The session stops using engine before that local goes out of scope.
    Session().SetConfig(nullptr);
    qunsetenv("HALVERN_DEMO_RECORD");
}

// A full application object is needed, since the tests show message boxes, input boxes and file
// dialogs.
QTEST_MAIN(TestLinkStartup)
#include "tst_linkstartup.moc"
