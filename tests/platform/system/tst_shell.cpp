/*
 * Checks shellOpen and the word splitter it uses. splitShellWords splits a parameter string with
 * shell-style quoting but no expansion. shellOpen refuses parameters that do not split. It starts
 * a program in the given working folder as the leader of its own session and reaps it once it
 * ends, and it hands a file that is no program to xdg-open. Failures come back as errno codes. The
 * programs started write what they saw to a file, and waitForRecord polls for that file.
 */
#include "platform/system/Shell.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

class TestShell : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // What the stand-in client recorded: working directory, then one argument a line.
    QStringList waitForRecord(const QString &path)
    {
        // Waits up to 10 s; on timeout, a marker line makes the later comparison fail with a
        // readable value. The scripts here write to a .part name and then rename it, so once the
        // file exists it is complete.
        if (!QTest::qWaitFor([&] { return QFile::exists(path); }, 10000))
            return {QStringLiteral("<nothing recorded>")};
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
        lines.removeLast(); // after the final line break
        return lines;
    }

private slots:
    void splitting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("driver kind and blank") << "PARADOX GENUINE " << QStringList({"PARADOX", "GENUINE"});
        QTest::newRow("runs of blanks") << "  a \t b  " << QStringList({"a", "b"});
        QTest::newRow("double quotes") << "\"two words\" x" << QStringList({"two words", "x"});
        // Inside single quotes nothing is special: double quotes and $ are kept as they are.
        QTest::newRow("single quotes") << "'a \"b\" $c' d" << QStringList({"a \"b\" $c", "d"});
        QTest::newRow("escaped blank") << "a\\ b" << QStringList({"a b"});
        // Inside double quotes, a backslash escapes the quote but stays before n, so "a\"b\n"
        // becomes a"b\n.
        QTest::newRow("escape inside double quotes") << "\"a\\\"b\\n\"" << QStringList({"a\"b\\n"});
        // A quoted empty string is a word of its own, unlike blanks.
        QTest::newRow("empty quoted word") << "'' x" << QStringList({"", "x"});
        // Variables, globs and ';' are kept as plain text.
        QTest::newRow("no expansion") << "$HOME *.exe ;ls" << QStringList({"$HOME", "*.exe", ";ls"});
        // Empty text gives no words and still succeeds.
        QTest::newRow("empty") << "" << QStringList();
    }
    void splitting()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        QStringList got;
        QVERIFY(hv::sys::splitShellWords(text, got));
        QCOMPARE(got, words);
    }

    void unterminatedQuoteIsRefused()
    {
        QStringList got;
        // The split fails, so shellOpen starts nothing and reports EINVAL.
        QVERIFY(!hv::sys::splitShellWords("\"open", got));
        const QString program = qEnvironmentVariable("RECORDARGS_PROGRAM");
        const auto result = hv::sys::shellOpen(program, "\"open", m_dir.path());
        QVERIFY(!result.started);
        QCOMPARE(result.error, EINVAL);
    }

    void startsProgramWithParametersAndWorkingDir_data()
    {
        QTest::addColumn<QString>("parameters");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("client start") << "PARADOX GENUINE " << QStringList({"PARADOX", "GENUINE"});
        QTest::newRow("quoted") << "MSSQL 'a b' \"c;d\"" << QStringList({"MSSQL", "a b", "c;d"});
        // No parameters give no arguments, not a single empty one.
        QTest::newRow("none") << "" << QStringList();
    }
    void startsProgramWithParametersAndWorkingDir()
    {
        QFETCH(QString, parameters);
        QFETCH(QStringList, arguments);
        const QString program = qEnvironmentVariable("RECORDARGS_PROGRAM");
        QVERIFY2(QFile::exists(program), "the stand-in client was not built");
        const QString workDir = m_dir.filePath(QStringLiteral("local dir"));
        QVERIFY(QDir().mkpath(workDir));
        // Each row records to its own file, named from the data tag with blanks as underscores, so
        // a late write from one row cannot satisfy the next.
        const QString record = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'));
        // The started program inherits this variable and writes its record there.
        qputenv("RECORDARGS_OUTPUT", QFile::encodeName(record));

        const auto result = hv::sys::shellOpen(program, parameters, workDir);
        QVERIFY(result.started);
        QVERIFY(result.pid > 0);
        // A folder reported by the process itself has symbolic links resolved, so workDir is
        // compared in canonical form.
        QCOMPARE(waitForRecord(record), QStringList{QFileInfo(workDir).canonicalFilePath()} + arguments);
    }

    // The started program leads a session of its own (it outlives the terminal that
    // started its caller), and once it ends it is reaped: a caller that lives on keeps
    // no finished process behind.
    void startedProgramHasItsOwnSessionAndIsReaped()
    {
        const QString record = m_dir.filePath(QStringLiteral("session"));
        const QString script = m_dir.filePath(QStringLiteral("session.sh"));
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The script reads its own /proc/<pid>/stat line and writes it to the file named by its
        // first argument.
        file.write("#!/bin/sh\nread -r stat < /proc/$$/stat\nprintf '%s\\n' \"$stat\" > \"$1.part\" && mv \"$1.part\" \"$1\"\n");
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        // The record path is single-quoted so the splitter keeps it as one argument even if it
        // holds blanks.
        const auto result = hv::sys::shellOpen(script, QLatin1Char('\'') + record + QLatin1Char('\''), m_dir.path());
        QVERIFY(result.started);
        const QStringList lines = waitForRecord(record);
        QCOMPARE(lines.size(), 1);
        // pid (comm) state ppid pgrp session ...
        const QStringList fields = lines.first().mid(lines.first().lastIndexOf(u')') + 2).split(u' ');
        QVERIFY(fields.size() > 3);
        // A session ID equal to the program's pid means the program leads its session.
        QCOMPARE(fields.at(3).toLongLong(), result.pid);
        const QString proc = QStringLiteral("/proc/%1").arg(result.pid);
        // /proc/<pid> stays while an ended process is not yet waited for, so its going away shows
        // the program was reaped.
        QVERIFY2(QTest::qWaitFor([&] { return !QFileInfo::exists(proc); }, 10000), "the ended program was not reaped");
    }

    void missingFileIsNotStarted()
    {
        const auto result = hv::sys::shellOpen(m_dir.filePath(QStringLiteral("PayClient.exe")), "PARADOX GENUINE ", m_dir.path());
        QVERIFY(!result.started);
        // A program file that does not exist gives ENOENT, and nothing starts.
        QCOMPARE(result.error, ENOENT);
    }

    void missingWorkingDirIsNotStarted()
    {
        const auto result = hv::sys::shellOpen(qEnvironmentVariable("RECORDARGS_PROGRAM"), QString(),
                                               m_dir.filePath(QStringLiteral("no such dir")));
        QVERIFY(!result.started);
        // A working folder that does not exist also gives ENOENT, even with an existing program.
        QCOMPARE(result.error, ENOENT);
    }

    // A file that is not a program goes to the desktop's opener. Point the opener at a
    // recording script to see that it was asked with the file's full path.
    void otherFileGoesToXdgOpen()
    {
        const QString bin = m_dir.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        const QString record = m_dir.filePath(QStringLiteral("opened"));
        QFile opener(bin + QStringLiteral("/xdg-open"));
        QVERIFY(opener.open(QIODevice::WriteOnly));
        // The recording opener writes each argument it receives on a line of its own.
        opener.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$RECORDARGS_OUTPUT.part\" && mv \"$RECORDARGS_OUTPUT.part\" \"$RECORDARGS_OUTPUT\"\n");
        opener.close();
        QVERIFY(opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString document = m_dir.filePath(QStringLiteral("Report.pdf"));
        QFile doc(document);
        QVERIFY(doc.open(QIODevice::WriteOnly));
        // An empty file without execute permission, so shellOpen treats it as a document.
        doc.close();

        const QByteArray oldPath = qgetenv("PATH");
        // The recording folder goes first on PATH, so its xdg-open is found before any other.
        qputenv("PATH", QFile::encodeName(bin) + ':' + oldPath);
        qputenv("RECORDARGS_OUTPUT", QFile::encodeName(record));
        const auto result = hv::sys::shellOpen(document, QString(), m_dir.path());
        // Restored straight after the call, so later cases use the usual PATH.
        qputenv("PATH", oldPath);
        QVERIFY(result.started);
        // The opener gets exactly one argument: the document's full path.
        QCOMPARE(waitForRecord(record), QStringList{document});
    }
};

QTEST_GUILESS_MAIN(TestShell)
#include "tst_shell.moc"
