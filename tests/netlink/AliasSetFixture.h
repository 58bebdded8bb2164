#pragma once
// What the tests of the database setting form share: a folder holding the launcher's
// HalvernNetLink.ini and the engine's configuration (the environment points the
// programs there), and a private PostgreSQL cluster with the database and user the
// SQL-server alias names. No SQL Server runs here, so the "MSSQL" kind is pointed at
// the cluster through its ODBC driver (HALVERN_MSSQL_ODBC_DRIVER). A test class takes
// it as a second base:
//
//   class TestAliasSetConfirm : public QObject, protected AliasSetFixture { ... };
//   void initTestCase() { const QString failure = startFixture(); QVERIFY2(failure.isEmpty(), ...); }
//   void init() { resetFixture(); }

#include "library/kwdbctrls/KwDBCtrls.h"
#include "platform/dbengine/EngineConfig.h"
#include "platform/dbengine/TDatabase.h"
#include "platform/dbengine/TQuery.h"

#include "../platform/dbengine/sql/PgTestCluster.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QRandomGenerator>
#include <QTemporaryDir>

class AliasSetFixture {
protected:
    // The folder, the environment, the cluster and the alias's database and user on it;
    // what went wrong, or an empty text.
    QString startFixture()
    {
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        m_engineConfig = path(QStringLiteral("engine.ini"));
        m_linkIni = path(QStringLiteral("HalvernNetLink.ini"));
        qputenv("HALVERN_ENGINE_CONFIG", QFile::encodeName(m_engineConfig));
        qputenv("HALVERN_MSSQL_ODBC_DRIVER", "PostgreSQL Unicode");
        m_testPassword = QStringLiteral("t%1").arg(QRandomGenerator::global()->generate64(), 0, 36);
        qputenv("HALVERN_SQL_TEST_PASSWORD", m_testPassword.toUtf8());

        const QString failure = m_cluster.start();
        if (!failure.isEmpty())
            return failure;
        TDatabase admin;
        admin.SetDatabaseName(QStringLiteral("PGADMIN"));
        admin.SetDriverName(QStringLiteral("ODBC"));
        admin.SetParams({QStringLiteral("ODBC DRIVER=PostgreSQL Unicode"), QStringLiteral("SERVER NAME=127.0.0.1"),
                         QStringLiteral("Port=%1").arg(m_cluster.port()), QStringLiteral("DATABASE NAME=postgres"),
                         QStringLiteral("USER NAME=%1").arg(m_cluster.user()),
                         QStringLiteral("PASSWORD=%1").arg(m_cluster.password())});
        admin.SetLoginPrompt(false);
        admin.Open();
        TQuery q;
        q.SetDatabaseName(QStringLiteral("PGADMIN"));
        q.SetSQL({QStringLiteral("CREATE ROLE dknkuxm LOGIN PASSWORD '%1'").arg(m_testPassword)});
        q.ExecSQL();
        q.SetSQL({QStringLiteral("CREATE DATABASE \"VEZuviDiza\" OWNER dknkuxm")});
        q.ExecSQL();
        admin.SetConnected(false);
        return QString();
    }
    void stopFixture() { m_cluster.stop(); }
    // Before each test: no configuration yet, and Paradox the kind the library runs on.
    void resetFixture()
    {
        QFile::remove(m_linkIni);
        QFile::remove(m_engineConfig);
        DriverName = QStringLiteral("PARADOX");
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }
    static QByteArray fileBytes(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The Paradox folders typed as a data folder, with the message the confirm gives
    // (empty: accepted) and the folder it writes: the rows of a data-driven test.
    void addParadoxPathRows() const
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("written");
        const QString data = path(QStringLiteral("data"));
        QDir().mkpath(data);
        QFile(path(QStringLiteral("afile"))).open(QIODevice::WriteOnly);
        const auto missing = [](const QString &typed) { return QStringLiteral("路徑") + typed + QStringLiteral("不存在！"); };
        QTest::newRow("empty") << QString() << QStringLiteral("路徑不存在！") << QString();
        QTest::newRow("missing") << path(QStringLiteral("nothing")) << missing(path(QStringLiteral("nothing"))) << QString();
        QTest::newRow("a file") << path(QStringLiteral("afile")) << missing(path(QStringLiteral("afile"))) << QString();
        QTest::newRow("folder") << data << QString() << data;
        QTest::newRow("folder, not in full form") << data + QStringLiteral("/../data/") << QString() << data;
    }
    // The driver of the alias PAY, as another program reads the engine's configuration.
    QString storedAliasDriver() const
    {
        hv::db::EngineConfig reader(m_engineConfig);
        const std::optional<hv::db::AliasInfo> alias = reader.alias(QStringLiteral("PAY"));
        return alias ? alias->driver : QString();
    }

    QTemporaryDir m_dir;
    QString m_engineConfig;
    QString m_linkIni;
    PgTestCluster m_cluster;
    QString m_testPassword;
};
