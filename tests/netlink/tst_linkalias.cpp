// The alias step on the engine's default session, checked in the engine's
// configuration file as another program would read it.

#include "netlink/LinkAlias.h"
#include "platform/dbengine/EngineConfig.h"
#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/TSession.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>

// All tests share the one engine file in m_dir, chosen through HALVERN_ENGINE_CONFIG, so aliases
// made by one test are still there in the next; recreate clears PAY itself for each row.
class TestLinkAlias : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void recreate_data();
    void recreate();
    void unchangedSettingsRebuildTheAlias();
    void launcherNameWithABlank();
    void unchangedStartWritesNothing();
    void engineErrorsPropagate();
    void testPassword();

private:
    QString configText() const;
    hv::db::AliasInfo storedAlias(const QString &name) const;

    QTemporaryDir m_dir;
    QString m_config;
};

void TestLinkAlias::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_config = m_dir.filePath(QStringLiteral("engine.ini"));
    // The variable is set before the session is first used; the compare confirms that the default
    // session took this file.
    qputenv("HALVERN_ENGINE_CONFIG", QFile::encodeName(m_config));
    QCOMPARE(Session().Config().path(), m_config);
}

QString TestLinkAlias::configText() const
{
    QFile file(m_config);
    // A missing or unreadable file gives an empty string, so the contains checks in recreate then
    // pass.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

hv::db::AliasInfo TestLinkAlias::storedAlias(const QString &name) const
{
    hv::db::EngineConfig reader(m_config);
    // A fresh reader sees the file as saved rather than the session's copy; a missing alias yields
    // a default AliasInfo, whose empty params fail any compare with expected lines.
    return reader.alias(name).value_or(hv::db::AliasInfo{});
}

void TestLinkAlias::recreate_data()
{
    QTest::addColumn<QString>("before"); // driver of an alias made before, or empty
    QTest::addColumn<QString>("driverKind");
    QTest::addColumn<QString>("driver"); // stored driver, empty: no alias
    QTest::addColumn<QStringList>("params");

    const QStringList paradox{QStringLiteral("PATH=/srv/hr/DataBase"), QStringLiteral("DEFAULT DRIVER=PARADOX")};
    const QStringList sql{QStringLiteral("SERVER NAME=HRSQL01"), QStringLiteral("DATABASE NAME=VEZuviDiza"),
                          QStringLiteral("USER NAME=dknkuxm"), QStringLiteral("LANGDRIVER=Paradox Taiwan 950")};
    // PARADOX is stored with driver STANDARD and the data path; MSSQL with the server and fixed
    // settings; any other kind, lower-case paradox included since the kind is compared with its
    // case, leaves no PAY alias and removes an earlier one.
    QTest::newRow("paradox, new") << QString() << "PARADOX" << "STANDARD" << paradox;
    QTest::newRow("paradox over sql") << "MSSQL" << "PARADOX" << "STANDARD" << paradox;
    QTest::newRow("sql, new") << QString() << "MSSQL" << "MSSQL" << sql;
    QTest::newRow("sql over paradox") << "STANDARD" << "MSSQL" << "MSSQL" << sql;
    QTest::newRow("informix deletes") << "STANDARD" << "INFORMIX" << QString() << QStringList();
    QTest::newRow("oracle deletes") << "MSSQL" << "ORACLE" << QString() << QStringList();
    QTest::newRow("interbase, none before") << QString() << "INTERBASE" << QString() << QStringList();
    QTest::newRow("lower-case paradox is another kind") << "STANDARD" << "paradox" << QString() << QStringList();
}

void TestLinkAlias::recreate()
{
    QFETCH(QString, before);
    QFETCH(QString, driverKind);
    QFETCH(QString, driver);
    QFETCH(QStringList, params);

    // Another alias in the same file must survive every step.
    hv::db::EngineConfig other(m_config);
    // OTHER is added only once, since the file outlives each row.
    if (!other.isAlias(QStringLiteral("OTHER"))) {
        other.addAlias({QStringLiteral("OTHER"), QStringLiteral("STANDARD"), {QStringLiteral("PATH=/other")}});
        other.save();
    }
    // PAY is removed and, for rows with a before driver, made again with params that must not
    // survive, PATH=/old and EXTRA=1, so each row starts from a known file.
    if (Session().IsAlias(QStringLiteral("PAY"))) {
        Session().DeleteAlias(QStringLiteral("PAY"));
        Session().SaveConfigFile();
    }
    if (!before.isEmpty()) {
        Session().AddAlias(QStringLiteral("PAY"), before, {QStringLiteral("PATH=/old"), QStringLiteral("EXTRA=1")});
        Session().SaveConfigFile();
    }

    // Arguments are alias, driver kind, data path and server; as the expected params show, only
    // the MSSQL rows use the server and only the PARADOX rows use the path.
    RecreateAlias(QStringLiteral("PAY"), driverKind, QStringLiteral("/srv/hr/DataBase"), QStringLiteral("HRSQL01"));

    hv::db::EngineConfig reader(m_config);
    QCOMPARE(reader.isAlias(QStringLiteral("PAY")), !driver.isEmpty());
    if (!driver.isEmpty()) {
        const hv::db::AliasInfo alias = storedAlias(QStringLiteral("PAY"));
        QCOMPARE(alias.driver, driver);
        QCOMPARE(alias.params, params);
    }
    QVERIFY(reader.isAlias(QStringLiteral("OTHER")));
    // Neither the key nor the test password's text reaches the file, even for the SQL Server rows.
    QVERIFY(!configText().contains(QStringLiteral("PASSWORD"), Qt::CaseInsensitive));
    QVERIFY(!configText().contains(SqlServerTestPassword()));
}

void TestLinkAlias::unchangedSettingsRebuildTheAlias()
{
    RecreateAlias(QStringLiteral("HR"), QStringLiteral("MSSQL"), QString(), QStringLiteral("HRSQL01"));
    // A hand edit of the stored alias is undone at the next start.
    hv::db::EngineConfig editor(m_config);
    // The separate EngineConfig replaces HR's params with one line and saves; the compare after it
    // proves the edit is on disk before the second call.
    editor.modifyAlias(QStringLiteral("HR"), {QStringLiteral("SERVER NAME=ELSEWHERE")});
    editor.save();
    QCOMPARE(storedAlias(QStringLiteral("HR")).params.first(), QStringLiteral("SERVER NAME=ELSEWHERE"));

    RecreateAlias(QStringLiteral("HR"), QStringLiteral("MSSQL"), QString(), QStringLiteral("HRSQL01"));
    // The params are rebuilt from the settings rather than kept from the file.
    QCOMPARE(storedAlias(QStringLiteral("HR")).params, SqlServerAliasParams(QStringLiteral("HRSQL01")));
}

// A launcher named "Pay Link" serves "PAY ": the blank does not count, at the first start
// or any later one, and the file holds the alias once, as PAY.
void TestLinkAlias::launcherNameWithABlank()
{
    for (int start = 0; start < 3; ++start) {
        RecreateAlias(QStringLiteral("PAY "), QStringLiteral("PARADOX"), QStringLiteral("/srv/pay"), QString());
        QCOMPARE(storedAlias(QStringLiteral("PAY")).params,
                 (QStringList{QStringLiteral("PATH=/srv/pay"), QStringLiteral("DEFAULT DRIVER=PARADOX")}));
        // Counted without case, so a second section spelt pay or Pay would also fail the test.
        QCOMPARE(configText().count(QStringLiteral("[PAY]"), Qt::CaseInsensitive), 1);
    }
}

// A start whose alias is already as configured leaves the engine's file alone: same
// file, same time stamp.
void TestLinkAlias::unchangedStartWritesNothing()
{
    RecreateAlias(QStringLiteral("HR"), QStringLiteral("PARADOX"), QStringLiteral("/srv/hr"), QString());
    // Both times are set to a fixed past value, so a rewrite within the same second as the first
    // call would still show as a changed tv_sec.
    const struct timespec old[2] = {{1700000000, 0}, {1700000000, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(m_config).constData(), old, 0), 0);
    struct stat before {};
    QCOMPARE(::stat(QFile::encodeName(m_config).constData(), &before), 0);
    // The same settings under the name with a trailing blank are taken as HR, so nothing changes.
    RecreateAlias(QStringLiteral("HR "), QStringLiteral("PARADOX"), QStringLiteral("/srv/hr"), QString());
    struct stat after {};
    QCOMPARE(::stat(QFile::encodeName(m_config).constData(), &after), 0);
    // The same inode rules out the file being replaced by a new one; the same mtime rules out a
    // rewrite in place.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    // A changed data folder is written.
    RecreateAlias(QStringLiteral("HR"), QStringLiteral("PARADOX"), QStringLiteral("/srv/hr2"), QString());
    QCOMPARE(storedAlias(QStringLiteral("HR")).params.first(), QStringLiteral("PATH=/srv/hr2"));
}

void TestLinkAlias::engineErrorsPropagate()
{
    // A configuration file that cannot be written: the save fails and the error reaches
    // the caller.
    QFile blocker(m_dir.filePath(QStringLiteral("not-a-folder")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    hv::db::EngineConfig unwritable(m_dir.filePath(QStringLiteral("not-a-folder/engine.ini")));
    Session().SetConfig(&unwritable);
    bool raised = false;
    try {
        RecreateAlias(QStringLiteral("PAY"), QStringLiteral("PARADOX"), QStringLiteral("/srv"), QString());
    } catch (const EDatabaseError &) {
        raised = true;
    }
    // The session is reset before the verify, since a failing QVERIFY returns at once and would
    // leave the session pointing at the local unwritable after it goes out of scope.
    Session().SetConfig(nullptr);
    QVERIFY(raised);
}

void TestLinkAlias::testPassword()
{
    // When the variable is unset, a built-in default is returned; when it is set, its value comes
    // back as is, blank included.
    qunsetenv("HALVERN_SQL_TEST_PASSWORD");
    QCOMPARE(SqlServerTestPassword(), QStringLiteral("brimtok"));
    qputenv("HALVERN_SQL_TEST_PASSWORD", "s3cret word");
    QCOMPARE(SqlServerTestPassword(), QStringLiteral("s3cret word"));
    qunsetenv("HALVERN_SQL_TEST_PASSWORD");
    // Whatever the password, the SQL Server params carry no password line.
    for (const QString &line : SqlServerAliasParams(QStringLiteral("X")))
        QVERIFY(!line.startsWith(QStringLiteral("PASSWORD"), Qt::CaseInsensitive));
}

QTEST_GUILESS_MAIN(TestLinkAlias)
#include "tst_linkalias.moc"
