// The engine's configuration file shared by programs: each check runs this test program
// again as a second program (a child process) working on the same file.

#include "platform/dbengine/EngineConfig.h"
#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/TSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The second program: one command from its arguments, on Session() and the file named
// by HALVERN_ENGINE_CONFIG.
int childMain(const QStringList &args)
{
    // Session() is the program-wide session. The child reads and writes the file named by
    // HALVERN_ENGINE_CONFIG through it, runs one command and exits, so each save the parent sees
    // comes from another process.
    TSession &s = Session();
    const QString op = args.value(0);
    try {
        if (op == "add-standard") {
            // The three values become the alias name, its PATH and its DEFAULT DRIVER. The parent
            // reads them back as PATH=... and DEFAULT DRIVER=PARADOX under the driver STANDARD.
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
            // In session mode the alias lives only in memory. IsAlias, called after switching back
            // to cmAll, checks that the combined view still sees it; exit code 3 reports that it
            // does not. The save that follows must leave the alias out of the file.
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
                // One line per alias, as name|driver|parameters with the parameters joined by ';'.
                // The tests search these lines with contains().
                std::printf("%s|%s|%s\n", qPrintable(name), qPrintable(s.GetAliasDriverName(name)),
                            qPrintable(params.join(';')));
            }
        } else if (op == "churn") {
            // Saves again and again, so that a reader can look for half-written files.
            for (int i = 0; i < args.value(1).toInt(); ++i) {
                // The 200-character path makes each save long, so a reader that caught the file
                // mid-write would see a cut PATH line. Adding and deleting in turn changes the
                // file on every save.
                s.AddStandardAlias("CHURN", "/data/" + QString(200, QChar('x')), "PARADOX");
                s.SaveConfigFile();
                s.DeleteAlias("CHURN");
                s.SaveConfigFile();
            }
        } else {
            return 2;
        }
    } catch (const EDatabaseError &e) {
        // Exit codes are 0 for success, 1 for a database error, 2 for an unknown or missing
        // command and 3 for a lost session alias. The message goes to standard error, which run()
        // prints only when the exit code is not the one expected.
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}

} // namespace

// Each test gets its own file inside one temporary directory that lives as long as the test
// object. The other program is played through run().
class TestEngineConfig : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_path;

    // Starts this same executable with HV_ENGINE_CONFIG_CHILD set, which main() routes to
    // childMain(), and with HALVERN_ENGINE_CONFIG naming the current file. It blocks until the
    // child ends and returns the child's standard output.
    QString run(const QStringList &args, int expectedExit = 0)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HALVERN_ENGINE_CONFIG", m_path);
        env.insert("HV_ENGINE_CONFIG_CHILD", "1");
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(), args);
        // A hung child aborts the whole run through qFatal rather than failing one check.
        if (!p.waitForFinished(20000))
            qFatal("second program hangs");
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        if (p.exitCode() != expectedExit)
            qWarning("%s", p.readAllStandardError().constData());
        // On failure QCOMPARE leaves its function with a bare return, which cannot compile in a
        // function returning QString. It therefore sits in a void lambda: the failure is recorded
        // and the output is still returned.
        [&] { QCOMPARE(p.exitCode(), expectedExit); }();
        return out;
    }

    // A file that cannot be opened reads as an empty array, the same as an empty file.
    static QByteArray readBytes(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void writeBytes(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
    }
    // lstat does not follow a symbolic link. A failed call returns the zeroed struct, so a missing
    // file shows inode 0.
    static struct stat statOf(const QString &path)
    {
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        return st;
    }
    // Stamps both times with one fixed second. Any later write sets the current time, so it shows
    // as a changed st_mtim even within the same second as the previous save.
    static void age(const QString &path)
    {
        const struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
    }

    QString fileText() const
    {
        QFile f(m_path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private slots:
    void init()
    {
        // init() runs before every test and every data row, so the rows of one data-driven test
        // share a file name. Removing the file gives each row an empty start.
        m_path = m_dir.filePath(QStringLiteral("engine-%1.ini").arg(QTest::currentTestFunction()));
        QFile::remove(m_path);
    }

    // HALVERN_ENGINE_CONFIG wins over XDG_CONFIG_HOME, which wins over the fallback under the home
    // directory. Each variable is unset again so that it affects no later test.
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

    // The session reads the shared file through its EngineConfig, so the child's saved alias shows
    // up without reopening anything, and "hrdata" finds it regardless of letter case. An alias
    // added here reaches the child only after SaveConfigFile.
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

    // A child's delete reaches this already open EngineConfig on its next query. Deleting the same
    // name again fails with exit code 1 and must leave every byte of the file as it was.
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

    // cmSession lists only the session aliases, and cmAll lists them ahead of the file's. A save
    // under cmAll still skips the session aliases.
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

    // This view was read before the child saved. Saving here must keep THEIRS rather than write
    // out the stale view, and the file's existing alias stays ahead of the newly added one.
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

    // The child saves 60 times 2, that is 120 times. While it does, every read must be a complete
    // file that begins with BASE, ends in a blank line and holds any CHURN section whole.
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
            // The 1 ms wait lets QProcess notice the exit and update state().
            churn.waitForFinished(1);
        }
        QCOMPARE(churn.exitCode(), 0);
        QVERIFY(reads > 0);
        QVERIFY(!mine.isAlias("CHURN"));
        // No temporary file is left beside the configuration.
        const QString name = QFileInfo(m_path).fileName();
        QCOMPARE(QDir(m_dir.path()).entryList({"*" + name + "*"}, QDir::Files | QDir::Hidden),
                 (QStringList{name, name + ".lock"}));
    }

    // A newline in a value would start a new section line, and a parameter needs a name before its
    // equals sign. Once X exists, "x" and " x " count as the same name and are refused as
    // duplicates.
    void badNamesAreRefused()
    {
        hv::db::EngineConfig mine(m_path);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, mine.addAlias({"", "STANDARD", {}}));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, mine.addAlias({"A]B", "STANDARD", {}}));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, mine.addAlias({"X", "STANDARD", {"PATH=/a\n[Y]"}}));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, mine.addAlias({"X", "STANDARD", {"=nameless"}}));
        mine.addAlias({"X", "STANDARD", {}});
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, mine.addAlias({"x", "STANDARD", {}}));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, mine.addAlias({" x ", "STANDARD", {}}));
    }

    // One rule for alias names in every call: trimmed, letter case not counting. A
    // launcher named "Pay Link" looks for "PAY ".
    void namesAreTrimmedAndCaseBlind()
    {
        hv::db::EngineConfig mine(m_path);
        TSession session;
        session.SetSessionName("names");
        session.SetConfig(&mine);
        // Each pass deletes any PAY and adds it again in one transaction. Whatever case or blanks
        // the name is given in, the file ends up with one section named PAY, trimmed.
        for (int start = 0; start < 3; ++start) {
            hv::db::EngineConfig::Transaction step(mine);
            if (session.IsAlias("PAY ")) {
                session.DeleteAlias("PAY ");
                session.SaveConfigFile();
            }
            session.AddStandardAlias("PAY ", "/srv/pay", "PARADOX");
            session.SaveConfigFile();
            step.commit();
            QCOMPARE(mine.aliasNames(), QStringList{"PAY"});
        }
        QVERIFY(session.IsAlias(" pay"));
        // The section name in brackets, the Driver line first, then the parameters as NAME =
        // value, and a blank line closing the section.
        QCOMPARE(fileText(), QString("[PAY]\nDriver = STANDARD\nPATH = /srv/pay\nDEFAULT DRIVER = PARADOX\n\n"));
        session.SetConfigMode(cmSession);
        session.AddAlias(" TEMP ", "MEMORY", {});
        QVERIFY(session.IsAlias("temp"));
        session.DeleteAlias("Temp  ");
        QVERIFY(!session.IsAlias("TEMP"));
    }

    // The alias step on a file edited by hand and by other programs: only the section
    // of the alias changes; other aliases keep their bytes (Big5 and Latin-1 text,
    // comments, line ends, a last line without its end), and a second section of the
    // same name (letter case aside) goes, because it is the same alias.
    void aliasStepKeepsOtherBytes_data()
    {
        // before is written to the file raw, and after is the exact file expected after each step.
        // pathBefore is the PATH of PAY before the step, or empty where the file has no PAY.
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QString>("pathBefore");

        const QByteArray payOld = "[PAY]\nDriver = STANDARD\nPATH = /old\nDEFAULT DRIVER = PARADOX\n";
        const QByteArray payNew = "[PAY]\nDriver = STANDARD\nPATH = /new\nDEFAULT DRIVER = PARADOX\n";
        QTest::newRow("big5 and latin-1 paths")
            << "[PAYROLL]\nDriver = STANDARD\nPATH = /srv/\xC1\x7E\xB8\xEA\n\n" + payOld
                   + "\n[HR]\nDriver = STANDARD\nPATH = /caf\xe9\n"
            << "[PAYROLL]\nDriver = STANDARD\nPATH = /srv/\xC1\x7E\xB8\xEA\n\n" + payNew
                   + "\n[HR]\nDriver = STANDARD\nPATH = /caf\xe9\n"
            << "/old";
        // The comments before PAY stay, and the comment inside the old PAY section goes with it.
        // The comment after its blank line stays with HR, and a semicolon after a value belongs to
        // the value.
        QTest::newRow("comments")
            << QByteArray("; aliases of this machine\n# kept by hand\n[PAY]\n; the pay data\nDriver = STANDARD\n"
                          "PATH = /old\n\n; HR moved in 2023\n[HR]\nDriver=STANDARD\nPATH=/hr ; not a comment\n")
            << "; aliases of this machine\n# kept by hand\n" + payNew
                   + "\n; HR moved in 2023\n[HR]\nDriver=STANDARD\nPATH=/hr ; not a comment\n"
            << "/old";
        // The new section takes the file's CR LF line ends, and the unfinished last line of X
        // stays unfinished.
        QTest::newRow("crlf, no last line end")
            << QByteArray("[HR]\r\nDriver = STANDARD\r\nPATH = /hr\r\n\r\n[PAY]\r\nDriver = STANDARD\r\n"
                          "PATH = /old\r\n\r\n[X]\r\nPATH = /x")
            << QByteArray("[HR]\r\nDriver = STANDARD\r\nPATH = /hr\r\n\r\n[PAY]\r\nDriver = STANDARD\r\n"
                          "PATH = /new\r\nDEFAULT DRIVER = PARADOX\r\n\r\n[X]\r\nPATH = /x")
            << "/old";
        // The first section, despite the blanks in its brackets, is the one read, and it is
        // replaced where it stands. The later lower-case section goes, together with its blank
        // line.
        QTest::newRow("two sections of one name")
            << QByteArray("[ PAY ]\nDriver = STANDARD\nPATH = /first\n\n[HR]\nDriver = STANDARD\nPATH = /hr\n\n"
                          "[pay]\nDriver = MSSQL\nSERVER NAME = X\n\n; end\n")
            << payNew + "\n[HR]\nDriver = STANDARD\nPATH = /hr\n\n; end\n"
            << "/first";
        // A CR at the end of a line without a line end becomes a CR LF once the alias
        // follows it; the alias keeps its own line ends at the next save.
        QTest::newRow("last line ends in a lone CR")
            << QByteArray("[HR]\nDriver = STANDARD\nPATH = /hr\nstray\r")
            << "[HR]\nDriver = STANDARD\nPATH = /hr\nstray\r\n\n" + payNew + "\n"
            << QString();
        // The CR LF of the first line sets the line ends of the new section, while the unfinished
        // last line is closed with LF.
        QTest::newRow("first line CR LF, the others LF")
            << QByteArray("[HR]\r\nDriver = STANDARD\nPATH = /hr")
            << QByteArray("[HR]\r\nDriver = STANDARD\nPATH = /hr\n\r\n[PAY]\r\nDriver = STANDARD\r\n"
                          "PATH = /new\r\nDEFAULT DRIVER = PARADOX\r\n\r\n")
            << QString();
        QTest::newRow("new alias at the end")
            << QByteArray("[HR]\nDriver = STANDARD\nPATH = /caf\xe9")
            << "[HR]\nDriver = STANDARD\nPATH = /caf\xe9\n\n" + payNew + "\n"
            << QString();
    }
    // The second pass repeats the step on a file that already holds its result and must give the
    // same bytes.
    void aliasStepKeepsOtherBytes()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(QString, pathBefore);
        writeBytes(m_path, before);
        hv::db::EngineConfig mine(m_path);
        TSession session;
        session.SetSessionName("bytes");
        session.SetConfig(&mine);
        QStringList params;
        if (!pathBefore.isEmpty()) {
            session.GetAliasParams("pay", params);
            QCOMPARE(params.value(0), "PATH=" + pathBefore);
        }
        for (int start = 0; start < 2; ++start) {
            hv::db::EngineConfig::Transaction step(mine);
            if (session.IsAlias("PAY")) {
                session.DeleteAlias("PAY");
                session.SaveConfigFile();
            }
            session.AddStandardAlias("PAY", "/new", "PARADOX");
            session.SaveConfigFile();
            step.commit();
            QCOMPARE(readBytes(m_path), after);
        }
        // Another program reads the other aliases as they were.
        if (before.contains("[HR]"))
            QVERIFY(run({"show"}).contains("HR|STANDARD|PATH="));
    }

    // Re-creating an alias that is already as configured writes nothing; one that
    // changes is written once.
    void unchangedAliasStepWritesNothing()
    {
        // Writing "/a" twice must leave the file untouched: the same inode and, after age(), the
        // same modification second.
        hv::db::EngineConfig mine(m_path);
        const auto step = [&](const QString &path) {
            hv::db::EngineConfig::Transaction transaction(mine);
            if (mine.isAlias("PAY")) {
                mine.deleteAlias("PAY");
                mine.save();
            }
            mine.addAlias({"PAY", "STANDARD", {"PATH=" + path, "DEFAULT DRIVER=PARADOX"}});
            mine.save();
            transaction.commit();
        };
        step("/a");
        age(m_path);
        const struct stat first = statOf(m_path);
        step("/a");
        const struct stat second = statOf(m_path);
        QCOMPARE(second.st_ino, first.st_ino);
        QCOMPARE(second.st_mtim.tv_sec, first.st_mtim.tv_sec);
        // The new inode shows that a changed alias replaces the file with a new one rather than
        // rewriting it in place.
        step("/b");
        QVERIFY(statOf(m_path).st_ino != first.st_ino);
        QVERIFY(fileText().contains("PATH = /b\n"));
    }

    // A configuration shared through a symbolic link, with a mode of its own: the save
    // goes to the link's target, the link stays, the mode stays, and the lock lies
    // beside the target, where every user of the shared file takes it.
    void symbolicLinkAndModeAreKept()
    {
        QVERIFY(QDir(m_dir.path()).mkpath("shared"));
        QVERIFY(QDir(m_dir.path()).mkpath("home"));
        const QString target = m_dir.filePath("shared/engine.ini");
        const QString link = m_dir.filePath("home/engine.ini");
        writeBytes(target, "[HR]\nDriver = STANDARD\nPATH = /hr\n\n");
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0600) == 0);
        QFile::remove(link);
        QVERIFY(QFile::link(target, link));

        hv::db::EngineConfig mine(link);
        mine.addAlias({"PAY", "STANDARD", {"PATH=/pay"}});
        mine.save();
        // The link stays a link, and the target gets the new section appended while keeping its
        // 0600 mode. The lock sits next to the target, and home/ holds only the link.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(readBytes(target), QByteArray("[HR]\nDriver = STANDARD\nPATH = /hr\n\n[PAY]\nDriver = STANDARD\nPATH = /pay\n\n"));
        QCOMPARE(statOf(target).st_mode & 07777, mode_t(0600));
        QVERIFY(QFileInfo::exists(target + ".lock"));
        QCOMPARE(QDir(m_dir.filePath("home")).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{"engine.ini"});
        QCOMPARE(QDir(m_dir.filePath("shared")).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 (QStringList{"engine.ini", "engine.ini.lock"}));
        // Only root may give the file to other ids. In that case a save must keep the owner and
        // group just set.
        if (::geteuid() == 0) {
            QVERIFY(::chown(QFile::encodeName(target).constData(), 4321, 4322) == 0);
            mine.deleteAlias("PAY");
            mine.save();
            QCOMPARE(statOf(target).st_uid, uid_t(4321));
            QCOMPARE(statOf(target).st_gid, gid_t(4322));
        }
    }

    // While a transaction holds the configuration, another program's save waits, and
    // then keeps what the transaction wrote.
    void transactionHoldsOtherSavesBack()
    {
        // Inside the block the transaction holds the configuration. Nothing from this process
        // reaches the file before the commit, and the child's save must still be waiting after 700
        // ms. The child is awaited only after the closing brace, once step has committed and been
        // destroyed. It saves on top of the committed file, so THEIRS follows MINE.
        hv::db::EngineConfig mine(m_path);
        QProcess other;
        {
            hv::db::EngineConfig::Transaction step(mine);
            mine.addAlias({"MINE", "STANDARD", {"PATH=/mine"}});
            mine.save();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("HALVERN_ENGINE_CONFIG", m_path);
            env.insert("HV_ENGINE_CONFIG_CHILD", "1");
            other.setProcessEnvironment(env);
            other.start(QCoreApplication::applicationFilePath(), {"add-standard", "THEIRS", "/theirs"});
            QVERIFY(other.waitForStarted());
            QVERIFY(!other.waitForFinished(700));
            QVERIFY(!fileText().contains("MINE")); // nothing is written before the commit
            step.commit();
        }
        QVERIFY(other.waitForFinished(20000));
        QCOMPARE(other.exitCode(), 0);
        QCOMPARE(mine.aliasNames(), (QStringList{"MINE", "THEIRS"}));
    }
};

// One executable serves both as the test runner and as the child, chosen by the variable that
// run() sets. mid(1) drops the program path, so childMain sees only the command and its values.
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
