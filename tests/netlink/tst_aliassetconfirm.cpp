// The setting form's confirm, without the form: the Paradox path check and the
// SQL-server connection test against a real server (the private PostgreSQL cluster of
// AliasSetFixture).

#include "library/kwdbctrls/KwDBCtrls.h"
#include "netlink/AccessCode.h"
#include "netlink/AliasSetConfirm.h"
#include "netlink/LinkStartup.h"
#include "netlink/LinkAlias.h"
#include "platform/dbengine/TSession.h"
#include "platform/system/IniFile.h"

#include "AliasSetFixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace hv::netlink;

// Takes AliasSetFixture as a second base, so every slot shares one temporary folder, one
// PostgreSQL cluster and the fixture's environment variables, and reaches its members (m_linkIni,
// m_cluster, path()) directly.
class TestAliasSetConfirm : public QObject, protected AliasSetFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void paradoxPaths_data();
    void paradoxPaths();
    void paradoxOnANetworkMount();
    void otherKindsDoNothing();
    void sqlServerUp();
    void sqlServerNothingListening();
    void sqlServerWrongPassword();
    void launcherFirstRunFailedTestThenCancel();
    void launcherFirstRunParadoxChosen();
};

void TestAliasSetConfirm::initTestCase()
{
    // If the folder, cluster, role or database cannot be set up, the whole run fails here with the
    // fixture's text, before any test slot runs.
    const QString failure = startFixture();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestAliasSetConfirm::cleanupTestCase()
{
    stopFixture();
}

// Runs before each test function and each data row: both configuration files are removed and
// DriverName is set back to PARADOX, so no test sees what an earlier one wrote.
void TestAliasSetConfirm::init()
{
    resetFixture();
}

void TestAliasSetConfirm::paradoxPaths_data()
{
    addParadoxPathRows();
}

// Kind 0 is the Paradox branch of Confirm; the server argument is given as "ignored" and no row
// expects any effect from it. Accepted rows store the folder in full form, so data + "/../data/"
// is written as data.
void TestAliasSetConfirm::paradoxPaths()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QString, written);
    // The refused rows check afterwards that this file still does not exist, so opening the
    // configuration here must not create it.
    TIniFile config(m_linkIni);
    TAliasSetConfirm confirm(Session(), config, QStringLiteral("PAY"));
    const TAliasSetResult result = confirm.Confirm(0, typed, QStringLiteral("ignored"));
    QCOMPARE(result.Accepted, message.isEmpty());
    QCOMPARE(result.Message, message);
    if (message.isEmpty()) {
        const TIniFile reread(m_linkIni);
        QCOMPARE(reread.ReadString("PAY", "DRIVER", QString()), QStringLiteral("PARADOX"));
        QCOMPARE(reread.ReadString("PAY", "DATAPATH", QString()), written);
        QCOMPARE(DriverName, QStringLiteral("PARADOX"));
    } else {
        QVERIFY(!QFileInfo::exists(m_linkIni));
    }
    // No alias is made for a Paradox folder.
    QCOMPARE(storedAliasDriver(), QString());
}

void TestAliasSetConfirm::paradoxOnANetworkMount()
{
    const QString mountPoint = path(QStringLiteral("mnt/hr"));
    QVERIFY(QDir().mkpath(mountPoint + QStringLiteral("/DataBase")));
    // The mount table names the mount point by its canonical path, so the local form typed below
    // is built from the same text.
    const QString canonical = QFileInfo(mountPoint).canonicalFilePath();
    QFile table(path(QStringLiteral("mountinfo")));
    QVERIFY(table.open(QIODevice::WriteOnly));
    // Lines in mountinfo form: after the "-" separator come the file system type and its source,
    // here a cifs share //fileserver/hr mounted on the canonical folder.
    table.write("22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n");
    table.write("40 22 0:40 / " + QFile::encodeName(canonical)
                + " rw,relatime shared:20 - cifs //fileserver/hr rw,vers=3.1.1\n");
    table.close();

    // Both the local path under the mount point and the share path itself must end as the share
    // form //fileserver/hr/DataBase, each starting from no configuration file.
    for (const QString &typed : {canonical + QStringLiteral("/DataBase"), QStringLiteral("//fileserver/hr/DataBase")}) {
        QFile::remove(m_linkIni);
        TIniFile config(m_linkIni);
        TAliasSetConfirm confirm(Session(), config, QStringLiteral("PAY"));
        // The confirm reads its mounts from the table written above.
        confirm.MountTable = path(QStringLiteral("mountinfo"));
        const TAliasSetResult result = confirm.ConfirmParadox(typed);
        QVERIFY2(result.Accepted, qPrintable(result.Message));
        QCOMPARE(TIniFile(m_linkIni).ReadString("PAY", "DATAPATH", QString()),
                 QStringLiteral("//fileserver/hr/DataBase"));
    }
    // A share that is not mounted names no folder.
    TIniFile config(m_linkIni);
    TAliasSetConfirm confirm(Session(), config, QStringLiteral("PAY"));
    confirm.MountTable = path(QStringLiteral("mountinfo"));
    // //otherserver appears in no line of the table, so it gets the same missing-path message as a
    // local folder that does not exist.
    QCOMPARE(confirm.ConfirmParadox(QStringLiteral("//otherserver/hr/DataBase")).Message,
             QStringLiteral("路徑//otherserver/hr/DataBase不存在！"));
}

void TestAliasSetConfirm::otherKindsDoNothing()
{
    TIniFile config(m_linkIni);
    TAliasSetConfirm confirm(Session(), config, QStringLiteral("PAY"));
    // Kinds other than 0 and 1 are refused with an empty message, and nothing is written to either
    // file.
    for (int kind : {-1, 2}) {
        const TAliasSetResult result = confirm.Confirm(kind, path(QString()), QStringLiteral("127.0.0.1"));
        QVERIFY(!result.Accepted);
        QVERIFY(result.Message.isEmpty());
    }
    QVERIFY(!QFileInfo::exists(m_linkIni));
    // After resetFixture the engine's configuration may not exist at all; either way it must hold
    // no alias PAY.
    QVERIFY(!QFileInfo::exists(m_engineConfig) || storedAliasDriver().isEmpty());
}

void TestAliasSetConfirm::sqlServerUp()
{
    // An old alias of that name is replaced.
    Session().AddStandardAlias(QStringLiteral("PAY"), path(QString()), QStringLiteral("PARADOX"));
    Session().SaveConfigFile();
    // An alias added through AddStandardAlias is read back with driver STANDARD, even though
    // PARADOX was passed; the confirm below must turn it into MSSQL.
    QCOMPARE(storedAliasDriver(), QStringLiteral("STANDARD"));

    TIniFile config(m_linkIni);
    TAliasSetConfirm confirm(Session(), config, QStringLiteral("PAY"));
    // Server text is host, comma, port, pointing the MSSQL kind at the private cluster's port.
    const QString server = QStringLiteral("127.0.0.1,%1").arg(m_cluster.port());
    const TAliasSetResult result = confirm.Confirm(1, QString(), server);
    QVERIFY2(result.Accepted, qPrintable(result.Message));
    const TIniFile reread(m_linkIni);
    QCOMPARE(reread.ReadString("PAY", "DRIVER", QString()), QStringLiteral("MSSQL"));
    QCOMPARE(reread.ReadString("PAY", "SERVERNAME", QString()), server);
    // The "none" default coming back shows that no DATAPATH key is written for an SQL server.
    QCOMPARE(reread.ReadString("PAY", "DATAPATH", QStringLiteral("none")), QStringLiteral("none"));
    QCOMPARE(DriverName, QStringLiteral("MSSQL"));
    QCOMPARE(storedAliasDriver(), QStringLiteral("MSSQL"));
    QCOMPARE(confirm.SqlServerParams(), SqlServerAliasParams(server));
    // The password is never part of the alias.
    QVERIFY(!fileBytes(m_engineConfig).contains(m_testPassword.toUtf8()));
}

void TestAliasSetConfirm::sqlServerNothingListening()
{
    // Binding to a free local port and closing it again yields a port where, most likely, nothing
    // listens.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();

    TIniFile config(m_linkIni);
    // The configuration already holds a LINK entry, so the check below shows a failed test leaves
    // an existing file byte for byte as it was.
    config.WriteString("LINK", "PayLink", "/srv/Client/PayClient");
    const QByteArray before = fileBytes(m_linkIni);
    TAliasSetConfirm confirm(Session(), config, QStringLiteral("PAY"));
    QElapsedTimer timer;
    timer.start();
    const TAliasSetResult result = confirm.ConfirmSqlServer(QStringLiteral("127.0.0.1,%1").arg(port));
    // Within the login timeout (5 s) and some slack for a busy machine.
    QVERIFY2(timer.elapsed() < 15000, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!result.Accepted);
    QVERIFY(result.EngineErrorCode != 0);
    QVERIFY2(!result.Message.isEmpty(), "the engine's error is given back");
    QVERIFY(!result.Message.contains(m_testPassword));
    // The configuration file as it was; the alias stays in the engine's configuration.
    QCOMPARE(fileBytes(m_linkIni), before);
    QCOMPARE(DriverName, QStringLiteral("PARADOX"));
    // The engine's configuration was removed by resetFixture, so this MSSQL alias was written by
    // this confirm before its connection failed, and the failure does not remove it.
    QCOMPARE(storedAliasDriver(), QStringLiteral("MSSQL"));
}

void TestAliasSetConfirm::sqlServerWrongPassword()
{
    // The server answers, but not to this password: the server's refusal comes back.
    qputenv("HALVERN_SQL_TEST_PASSWORD", "not-the-password");
    TIniFile config(m_linkIni);
    TAliasSetConfirm confirm(Session(), config, QStringLiteral("PAY"));
    const TAliasSetResult result = confirm.ConfirmSqlServer(QStringLiteral("127.0.0.1,%1").arg(m_cluster.port()));
    qputenv("HALVERN_SQL_TEST_PASSWORD", m_testPassword.toUtf8());
    QVERIFY(!result.Accepted);
    // Either the role name or the word "password" in the message is taken as the server's refusal.
    QVERIFY2(result.Message.contains(QStringLiteral("dknkuxm")) || result.Message.contains(QStringLiteral("password")),
             qPrintable(result.Message));
    QVERIFY(!QFileInfo::exists(m_linkIni));
    QCOMPARE(storedAliasDriver(), QStringLiteral("MSSQL"));
}

// The launcher's first run with the confirm where its setting form would call it: a
// failed connection test, then 取消, ends the run; the alias the test made stays.
void TestAliasSetConfirm::launcherFirstRunFailedTestThenCancel()
{
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();

    const QString ws = path(QStringLiteral("ws-cancel"));
    const QString client = path(QStringLiteral("server/PayClient"));
    QVERIFY(QDir().mkpath(ws));
    QVERIFY(QDir().mkpath(QFileInfo(client).path()));
    QFile(client).open(QIODevice::WriteOnly);
    const QString codeFile = path(QStringLiteral("codes/HalvernNetLink.access"));
    // The access code file holds the same code that AskAccessCode answers with, so the access step
    // passes and the run reaches the alias form.
    QVERIFY(WriteAccessCodeFile(codeFile, QStringLiteral("rosebud-7")));

    TLinkStartup run(QDir(ws).filePath(QStringLiteral("PayLink")));
    run.AccessCodeFile = codeFile;
    run.AskAccessCode = [](const QString &, QString &code) { code = QStringLiteral("rosebud-7"); return true; };
    run.ChooseClient = [&] { return std::optional<QString>(client); };
    QStringList shown;
    // The form hook runs the confirm once against the closed port and returns Accepted; the run is
    // expected to end SetupCancelled after this single call, with no second call to the hook.
    run.RunAliasSetForm = [&](TAliasSetRequest &request) {
        TAliasSetConfirm confirm(*request.AliasSession, *request.ConfigFile, request.AliasName);
        const TAliasSetResult result = confirm.Confirm(1, request.PathPreset,
                                                       QStringLiteral("127.0.0.1,%1").arg(port));
        shown << result.Message;
        return result.Accepted; // the form stays open on failure; the user then cancels
    };
    bool recreated = false;
    // A cancelled setup must never reach alias re-creation.
    run.RecreateAlias = [&](const QString &, const QString &, const QString &, const QString &) { recreated = true; };
    run.UpdateAndStartClient = [](const QString &, const QString &, const QString &) {};
    QCOMPARE(run.Run(), TLinkEnd::SetupCancelled);
    QCOMPARE(shown.size(), 1);
    QVERIFY(!shown.first().isEmpty());
    QVERIFY(!recreated);
    const TIniFile config(QDir(ws).filePath(QStringLiteral("HalvernNetLink.ini")));
    QCOMPARE(config.ReadString("PAY", "DRIVER", QStringLiteral("none")), QStringLiteral("none"));
    // The MSSQL alias written by the failed confirm stays, while the launcher's own configuration
    // gets no PAY driver.
    QCOMPARE(storedAliasDriver(), QStringLiteral("MSSQL"));
}

// An accepted Paradox folder lets the run go on: the alias is re-created for it.
void TestAliasSetConfirm::launcherFirstRunParadoxChosen()
{
    const QString ws = path(QStringLiteral("ws-paradox"));
    const QString client = path(QStringLiteral("server2/PayClient"));
    const QString data = path(QStringLiteral("server2/DataBase"));
    QVERIFY(QDir().mkpath(ws));
    // The data folder must exist, or the Paradox branch refuses the preset path and the run cannot
    // go on.
    QVERIFY(QDir().mkpath(data));
    QFile(client).open(QIODevice::WriteOnly);
    const QString codeFile = path(QStringLiteral("codes/HalvernNetLink.access"));
    QVERIFY(WriteAccessCodeFile(codeFile, QStringLiteral("rosebud-7")));

    TLinkStartup run(QDir(ws).filePath(QStringLiteral("PayLink")));
    run.AccessCodeFile = codeFile;
    run.AskAccessCode = [](const QString &, QString &code) { code = QStringLiteral("rosebud-7"); return true; };
    run.ChooseClient = [&] { return std::optional<QString>(client); };
    run.RunAliasSetForm = [&](TAliasSetRequest &request) {
        // The form opens with the client's folder + "DataBase" as the path.
        TAliasSetConfirm confirm(*request.AliasSession, *request.ConfigFile, request.AliasName);
        return confirm.Confirm(0, request.PathPreset, QString()).Accepted;
    };
    bool started = false;
    // Set true only when the kind passed on to the client step is PARADOX.
    run.UpdateAndStartClient = [&](const QString &, const QString &, const QString &kind) {
        started = kind == QLatin1String("PARADOX");
    };
    QCOMPARE(run.Run(), TLinkEnd::Finished);
    QVERIFY(started);
    QCOMPARE(run.DataPath(), data);
    // The Paradox confirm makes no alias and the engine's configuration was removed before this
    // test, so the STANDARD alias here is the one written by the run's re-creation step.
    QCOMPARE(storedAliasDriver(), QStringLiteral("STANDARD"));
}

QTEST_GUILESS_MAIN(TestAliasSetConfirm)
#include "tst_aliassetconfirm.moc"
