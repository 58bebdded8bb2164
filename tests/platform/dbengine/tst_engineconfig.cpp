// The engine's configuration file shared by programs: each check runs this test program
// again as a second program (a child process) working on the same file.

#include "platform/dbengine/EngineConfig.h"
#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/TSession.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

// The second program: one command from its arguments, on Session() and the file named
// by HALVERN_ENGINE_CONFIG.
int childMain(const QStringList &args)
{
    TSession &s = Session();
    const QString op = args.value(0);
    try {
        if (op == "add-standard") {
            s.AddStandardAlias(args.value(1), args.value(2), "PARADOX");
            s.SaveConfigFile();
        } else if (op == "add-mssql") {
            s.AddAlias(args.value(1), "MSSQL",
                       {"SERVER NAME=" + args.value(2), "DATABASE NAME=VEZuviDiza",
                        "USER NAME=dknkuxm", "LANGDRIVER=Paradox Taiwan 950"});
            s.SaveConfigFile();
        } else if (op == "delete") {
            s.DeleteAlias(args.value(1));
            s.SaveConfigFile();
        } else if (op == "session-only") {
            s.SetConfigMode(cmSession);
            s.AddStandardAlias(args.value(1), "/tmp", "PARADOX");
            s.SetConfigMode(cmAll);
            if (!s.IsAlias(args.value(1)))
                return 3;
            s.SaveConfigFile();
        } else if (op == "show") {
            QStringList names;
            s.GetAliasNames(names);
            for (const QString &name : names) {
                QStringList params;
                s.GetAliasParams(name, params);
                std::printf("%s|%s|%s\n", qPrintable(name), qPrintable(s.GetAliasDriverName(name)),
                            qPrintable(params.join(';')));
            }
        } else if (op == "churn") {
            // Saves again and again, so that a reader can look for half-written files.
            for (int i = 0; i < args.value(1).toInt(); ++i) {
                s.AddStandardAlias("CHURN", "/data/" + QString(200, QChar('x')), "PARADOX");
                s.SaveConfigFile();
                s.DeleteAlias("CHURN");
                s.SaveConfigFile();
            }
        } else {
            return 2;
        }
    } catch (const EDatabaseError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}

} // namespace

class TestEngineConfig : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_path;

    QString run(const QStringList &args, int expectedExit = 0)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HALVERN_ENGINE_CONFIG", m_path);
        env.insert("HV_ENGINE_CONFIG_CHILD", "1");
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(), args);
        if (!p.waitForFinished(20000))
            qFatal("second program hangs");
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        if (p.exitCode() != expectedExit)
            qWarning("%s", p.readAllStandardError().constData());
        [&] { QCOMPARE(p.exitCode(), expectedExit); }();
        return out;
    }

    QString fileText() const
    {
        QFile f(m_path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private slots:
    void init()
    {
        m_path = m_dir.filePath(QStringLiteral("engine-%1.ini").arg(QTest::currentTestFunction()));
        QFile::remove(m_path);
    }

    void defaultPathFollowsTheEnvironment()
    {
        qputenv("HALVERN_ENGINE_CONFIG", "/somewhere/engine.ini");
        QCOMPARE(hv::db::EngineConfig::defaultPath(), QString("/somewhere/engine.ini"));
        qunsetenv("HALVERN_ENGINE_CONFIG");
        qputenv("XDG_CONFIG_HOME", "/cfg");
        QCOMPARE(hv::db::EngineConfig::defaultPath(), QString("/cfg/halvern/engine.ini"));
        qunsetenv("XDG_CONFIG_HOME");
        QVERIFY(hv::db::EngineConfig::defaultPath().endsWith("/.config/halvern/engine.ini"));
    }

    void anotherProgramSeesASavedAlias()
    {
        hv::db::EngineConfig mine(m_path);
        TSession session;
        session.SetSessionName("mine");
        session.SetConfig(&mine);
        QVERIFY(!session.IsAlias("HRDATA"));

        run({"add-standard", "HRDATA", "/srv/hr/DATABASE"});
        QVERIFY(session.IsAlias("hrdata"));
        QStringList params;
        session.GetAliasParams("HRDATA", params);
        QCOMPARE(params, (QStringList{"PATH=/srv/hr/DATABASE", "DEFAULT DRIVER=PARADOX"}));
        QCOMPARE(session.GetAliasDriverName("HRDATA"), QString("STANDARD"));

        // And the other way round, with the SQL-server parameter lines in their order.
        session.AddAlias("PAYSQL", "MSSQL", {"SERVER NAME=HQ", "DATABASE NAME=VEZuviDiza",
                                             "USER NAME=dknkuxm", "LANGDRIVER=Paradox Taiwan 950"});
        QVERIFY(!run({"show"}).contains("PAYSQL")); // not saved yet
        session.SaveConfigFile();
        const QString shown = run({"show"});
        QVERIFY2(shown.contains("HRDATA|STANDARD|PATH=/srv/hr/DATABASE;DEFAULT DRIVER=PARADOX\n"), qPrintable(shown));
        QVERIFY2(shown.contains("PAYSQL|MSSQL|SERVER NAME=HQ;DATABASE NAME=VEZuviDiza;USER NAME=dknkuxm;"
                                "LANGDRIVER=Paradox Taiwan 950\n"), qPrintable(shown));
        QVERIFY(!fileText().contains("PASSWORD", Qt::CaseInsensitive));
    }

    void deletingAndSavingRemovesIt()
    {
        hv::db::EngineConfig mine(m_path);
        mine.addAlias({"KEEP", "STANDARD", {"PATH=/keep"}});
        mine.addAlias({"GONE", "STANDARD", {"PATH=/gone"}});
        mine.save();
        run({"delete", "GONE"});
        QVERIFY(!mine.isAlias("GONE"));
        QVERIFY(mine.isAlias("KEEP"));
        QVERIFY(!fileText().contains("GONE"));
        // Deleting what is not there is an error, and the file stays as it was.
        const QString before = fileText();
        run({"delete", "GONE"}, 1);
        QCOMPARE(fileText(), before);
    }

    void sessionOnlyAliasIsNeverWritten()
    {
        run({"add-standard", "SHARED", "/shared"});
        run({"session-only", "PRIVATE1"});
        QVERIFY(!fileText().contains("PRIVATE1"));
        QVERIFY(fileText().contains("SHARED"));
        QVERIFY(!run({"show"}).contains("PRIVATE1"));

        hv::db::EngineConfig mine(m_path);
        TSession session;
        session.SetSessionName("only");
        session.SetConfig(&mine);
        session.SetConfigMode(cmSession);
        session.AddAlias("MEMONLY", "MEMORY", {});
        QVERIFY(session.IsAlias("MEMONLY"));
        QStringList names;
        session.GetAliasNames(names);
        QCOMPARE(names, QStringList{"MEMONLY"});
        session.SetConfigMode(cmAll);
        session.GetAliasNames(names);
        QCOMPARE(names, (QStringList{"MEMONLY", "SHARED"}));
        session.SaveConfigFile();
        QVERIFY(!fileText().contains("MEMONLY"));
    }

    void twoProgramsKeepEachOthersAliases()
    {
        hv::db::EngineConfig mine(m_path);
        QVERIFY(mine.aliasNames().isEmpty()); // read before the other program saves
        mine.addAlias({"MINE", "STANDARD", {"PATH=/mine"}});
        run({"add-mssql", "THEIRS", "SQLHOST"});
        mine.save();
        QCOMPARE(mine.aliasNames(), (QStringList{"THEIRS", "MINE"}));
        const QString shown = run({"show"});
        QVERIFY(shown.contains("MINE|STANDARD|PATH=/mine"));
        QVERIFY(shown.contains("THEIRS|MSSQL|SERVER NAME=SQLHOST"));
    }

    void aReaderNeverSeesHalfAFile()
    {
        hv::db::EngineConfig mine(m_path);
        mine.addAlias({"BASE", "STANDARD", {"PATH=/base"}});
        mine.save();
        QProcess churn;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HALVERN_ENGINE_CONFIG", m_path);
        env.insert("HV_ENGINE_CONFIG_CHILD", "1");
        churn.setProcessEnvironment(env);
        churn.start(QCoreApplication::applicationFilePath(), {"churn", "60"});
        QVERIFY(churn.waitForStarted());
        int reads = 0;
        while (churn.state() != QProcess::NotRunning) {
            const QString text = fileText();
            QVERIFY2(text.startsWith("[BASE]\n") && text.endsWith("\n\n"), qPrintable(text));
            if (text.contains("[CHURN]"))
                QVERIFY(text.contains("PATH = /data/" + QString(200, QChar('x')) + "\nDEFAULT DRIVER = PARADOX\n"));
            QVERIFY(mine.isAlias("BASE"));
            ++reads;
            churn.waitForFinished(1);
        }
        QCOMPARE(churn.exitCode(), 0);
        QVERIFY(reads > 0);
        QVERIFY(!mine.isAlias("CHURN"));
        // No temporary file is left beside the configuration.
        QCOMPARE(QDir(m_dir.path()).entryList({"*.tmp.*"}, QDir::Files), QStringList());
    }

    void badNamesAreRefused()
    {
        hv::db::EngineConfig mine(m_path);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, mine.addAlias({"", "STANDARD", {}}));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, mine.addAlias({"A]B", "STANDARD", {}}));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, mine.addAlias({"X", "STANDARD", {"PATH=/a\n[Y]"}}));
        mine.addAlias({"X", "STANDARD", {}});
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, mine.addAlias({"x", "STANDARD", {}}));
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("HV_ENGINE_CONFIG_CHILD")) {
        QCoreApplication app(argc, argv);
        return childMain(app.arguments().mid(1));
    }
    QCoreApplication app(argc, argv);
    TestEngineConfig test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_engineconfig.moc"
