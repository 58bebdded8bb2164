// The client update in-process: a server folder and a local folder in a temporary
// folder, a real client program (a shell script that records its command line and
// working folder), real copies, and the copy-failure boxes answered from a timer.

#include "netlink/LinkUpdate.h"

#include "ModalAnswerer.h"
#include "library/dialogs/ShowProGress.h"
#include "platform/system/CodePage.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

const qint64 kBase = 1700000000; // an even second

// Creates missing parent folders, truncates the file and then sets both its access and
// modification times to mtime in whole seconds. This lets a test fix the exact timestamps that
// SameFileVersion compares. A failed QVERIFY or QCOMPARE here returns from this helper only; the
// failure is still recorded for the calling test.
void writeFile(const QString &path, const QByteArray &content, qint64 mtime = kBase)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A file that an earlier step left read-only gets owner write permission back, or the open
    // below would fail.
    if (file.exists())
        file.setPermissions(file.permissions() | QFile::WriteOwner);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();
    // Index 0 is the access time and index 1 the modification time; zero nanoseconds keeps the
    // times on exact seconds.
    const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// An unreadable file yields "<missing>" rather than an empty array, so it can never match expected
// content, including an expected empty file.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A client that writes its arguments, one per line, and its working folder into
// $HALVERN_DEMO_RECORD, like the demo client.
QByteArray clientScript(const QByteArray &marker)
{
    // The record is written to a .tmp name and then renamed, so waitForRecord, which polls for the
    // final name, never reads it half written. The marker sits in a comment line, so "server" and
    // "locals" give scripts of equal size with different bytes.
    return "#!/bin/sh\n# " + marker + "\n"
           "{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; pwd; } > \"$HALVERN_DEMO_RECORD.tmp\"\n"
           "mv \"$HALVERN_DEMO_RECORD.tmp\" \"$HALVERN_DEMO_RECORD\"\n";
}

} // namespace

// Each slot runs against a fresh temporary tree with a server folder and a local folder; the
// client script reports back through a record file.
class TestLinkUpdate : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this before every test function, so no files or environment paths carry over
    // between tests.
    void init();
    void sameFileVersion_data();
    void sameFileVersion();
    void updateEntries();
    void safeEntries_data();
    void safeEntries();
    void copiesChangedFilesAndStartsClient();
    void copyFailuresAreReported();
    void missingListChecksOnlyClient();
    void targetFolderDoesNothing();
    void unchangedClientStartsWithoutCopy();
    void oddEntriesAreRefusedQuickly();
    void linksOutOfTheFolderAreNotFollowed();
    void longNameCopies();
    void clientEnvironmentHasNoSecrets();
    void largeCopyUnderPaintedWindow();

private:
    // With no name, the result is the folder itself with a trailing slash.
    QString server(const QString &name = {}) const { return m_dir->filePath(QStringLiteral("server/") + name); }
    QString local(const QString &name = {}) const { return m_dir->filePath(QStringLiteral("local/") + name); }
    void makeClient(const QString &path, const QByteArray &marker);
    QStringList waitForRecord();

    // Replacing the pointer in init destroys the previous QTemporaryDir, which deletes its whole
    // tree.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_record;
    // The tests expect each message box shown by the update as one line of this file, title and
    // text separated by a tab.
    QString m_log;
};

void TestLinkUpdate::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(server()));
    QVERIFY(QDir().mkpath(local()));
    m_record = m_dir->filePath(QStringLiteral("record.txt"));
    m_log = m_dir->filePath(QStringLiteral("messages.log"));
    // Exported so that the client the launcher starts inherits both paths.
    qputenv("HALVERN_DEMO_RECORD", QFile::encodeName(m_record));
    qputenv("HALVERN_MESSAGE_LOG", QFile::encodeName(m_log));
}

void TestLinkUpdate::makeClient(const QString &path, const QByteArray &marker)
{
    writeFile(path, clientScript(marker));
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

// qWaitFor keeps processing events while it polls, so timers keep firing. The result holds the
// client's arguments in order, followed by its working folder as the last line.
QStringList TestLinkUpdate::waitForRecord()
{
    // An empty list when the client did not start within 10 s.
    if (!QTest::qWaitFor([&] { return QFileInfo::exists(m_record); }, 10000))
        return {};
    return QString::fromUtf8(readFile(m_record)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// SameFileVersion compares size and time, not content. Times are taken at two-second resolution,
// and rounded times 4 s apart still count as the same.
void TestLinkUpdate::sameFileVersion_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<qint64>("sourceTime");
    QTest::addColumn<QByteArray>("destination"); // "<none>": no such file
    QTest::addColumn<qint64>("destinationTime");
    QTest::addColumn<bool>("same");

    QTest::newRow("identical") << QByteArray("abc") << kBase << QByteArray("abc") << kBase << true;
    QTest::newRow("same size, other bytes") << QByteArray("abc") << kBase << QByteArray("xyz") << kBase << true;
    QTest::newRow("sizes differ") << QByteArray("abc") << kBase << QByteArray("abcd") << kBase << false;
    QTest::newRow("4 s apart") << QByteArray("abc") << kBase << QByteArray("abc") << kBase + 4 << true;
    QTest::newRow("4 s apart, other way") << QByteArray("abc") << kBase + 4 << QByteArray("abc") << kBase << true;
    // Two-second resolution: an odd second counts as the even one before it.
    QTest::newRow("5 s apart from an odd second") << QByteArray("abc") << kBase + 1 << QByteArray("abc") << kBase + 6 << false;
    // kBase and kBase + 5 round to kBase and kBase + 4, which are 4 s apart, so they match. In the
    // row above, kBase + 1 and kBase + 6 round to kBase and kBase + 6, which are 6 s apart, so
    // they do not.
    QTest::newRow("5 s apart from an even second") << QByteArray("abc") << kBase << QByteArray("abc") << kBase + 5 << true;
    QTest::newRow("6 s apart") << QByteArray("abc") << kBase << QByteArray("abc") << kBase + 6 << false;
    QTest::newRow("local newer by a minute") << QByteArray("abc") << kBase << QByteArray("abc") << kBase + 60 << false;
    // Without a local file the answer is false, whatever the server file holds.
    QTest::newRow("no destination") << QByteArray("abc") << kBase << QByteArray("<none>") << kBase << false;
}

void TestLinkUpdate::sameFileVersion()
{
    QFETCH(QByteArray, source);
    QFETCH(qint64, sourceTime);
    QFETCH(QByteArray, destination);
    QFETCH(qint64, destinationTime);
    QFETCH(bool, same);

    writeFile(server(QStringLiteral("a.dll")), source, sourceTime);
    if (destination != "<none>")
        writeFile(local(QStringLiteral("a.dll")), destination, destinationTime);
    QCOMPARE(SameFileVersion(server(QStringLiteral("a.dll")), local(QStringLiteral("a.dll"))), same);
    // Both argument orders are checked, so the comparison must not care which file is newer.
    QCOMPARE(SameFileVersion(local(QStringLiteral("a.dll")), server(QStringLiteral("a.dll"))), same);
    // A file that does not exist is not the same version even as itself.
    QVERIFY(!SameFileVersion(server(QStringLiteral("gone.dll")), server(QStringLiteral("gone.dll"))));
}

void TestLinkUpdate::updateEntries()
{
    // Sections in file order, trimmed, Big5 on disk, keys ignored; the client comes last
    // even when the list names it too.
    QByteArray list = "[PayReport.dll]\r\nKey=1\r\n[ \tForms\\Main.frm ]\r\n[";
    list += QByteArray::fromHex("b3f8aaed"); // 報表
    list += ".rpt]\r\n[Client]\r\n";
    writeFile(server(QStringLiteral("UpdateList.ini")), list);
    // "Client" appears twice: once as the list's last section and once more appended after the
    // list.
    QCOMPARE(hv::link::UpdateEntries(server(), QStringLiteral("Client")),
             (QStringList{QStringLiteral("PayReport.dll"), QStringLiteral("Forms\\Main.frm"),
                          QStringLiteral("報表.rpt"), QStringLiteral("Client"), QStringLiteral("Client")}));
    // The local folder has no UpdateList.ini, so only the client is left to check.
    QCOMPARE(hv::link::UpdateEntries(local(), QStringLiteral("Client")), QStringList{QStringLiteral("Client")});
}

void TestLinkUpdate::safeEntries_data()
{
    // IsSafeEntry accepts both slash kinds as separators. It refuses ".." only as a whole path
    // part, as "a..b/..x" shows, and refuses any leading separator or drive letter.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("safe");
    QTest::newRow("plain") << "PayReport.dll" << true;
    QTest::newRow("subfolder") << "Reports\\Pay.rpt" << true;
    QTest::newRow("dots in a name") << "a..b/..x" << true;
    QTest::newRow("parent") << "..\\evil.dll" << false;
    QTest::newRow("parent inside") << "Reports/../../evil.dll" << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    QTest::newRow("absolute backslash") << "\\Windows\\x.dll" << false;
    QTest::newRow("drive letter") << "C:\\x.dll" << false;
}

void TestLinkUpdate::safeEntries()
{
    QFETCH(QString, entry);
    QFETCH(bool, safe);
    QCOMPARE(hv::link::IsSafeEntry(entry), safe);
}

// Covers every copy decision in one run. Equal size and rounded time keep the local file even when
// its bytes differ, and any other difference copies the server file, even when the local file is a
// minute newer.
void TestLinkUpdate::copiesChangedFilesAndStartsClient()
{
    writeFile(server(QStringLiteral("UpdateList.ini")),
              "[size.dll]\r\n[same.dll]\r\n[four.dll]\r\n[five.dll]\r\n[newer.dll]\r\n"
              "[readonly.dll]\r\n[Reports\\Pay.rpt]\r\n[gone.dll]\r\n[ spaced.dll ]\r\n");
    const struct {
        const char *name;
        QByteArray serverContent;
        qint64 serverTime;
        QByteArray localContent;
        qint64 localTime;
        // A row with localTime 0 has no local file to begin with.
        bool copied;
    } files[] = {
        {"size.dll", "new content", kBase, "old", kBase, true},
        {"same.dll", "server", kBase, "local!", kBase, false},
        {"four.dll", "server", kBase, "local!", kBase + 4, false},
        {"five.dll", "server", kBase + 1, "local!", kBase + 6, true},
        {"newer.dll", "server", kBase, "local!", kBase + 60, true},
        {"readonly.dll", "server", kBase, "loc", kBase, true},
        {"Reports/Pay.rpt", "report", kBase, "", 0, true},
        {"spaced.dll", "spaced", kBase, "", 0, true},
    };
    for (const auto &f : files) {
        writeFile(server(QString::fromUtf8(f.name)), f.serverContent, f.serverTime);
        if (f.localTime)
            writeFile(local(QString::fromUtf8(f.name)), f.localContent, f.localTime);
    }
    // Reports exists locally before the update; without it the copy fails with ENOENT, as
    // copyFailuresAreReported shows.
    QDir().mkpath(local(QStringLiteral("Reports")));
    // "loc" is 3 bytes against 6 on the server, so the read-only file must still be replaced.
    QVERIFY(QFile::setPermissions(local(QStringLiteral("readonly.dll")), QFile::ReadOwner | QFile::ReadGroup));
    makeClient(server(QStringLiteral("Client")), "server");

    // The client receives this word as its first argument and GENUINE as its second, and it runs
    // in the canonical local folder.
    UpdateAndStartClient(server(QStringLiteral("Client")), local(), QStringLiteral("PARADOX"));

    for (const auto &f : files) {
        const QByteArray expected = f.copied ? f.serverContent : f.localContent;
        QCOMPARE(readFile(local(QString::fromUtf8(f.name))), expected);
        if (f.copied)
            QVERIFY2(SameFileVersion(server(QString::fromUtf8(f.name)), local(QString::fromUtf8(f.name))), f.name);
    }
    // gone.dll is listed but absent on the server: nothing is created locally, and no box appears
    // (the log check below).
    QVERIFY(!QFileInfo::exists(local(QStringLiteral("gone.dll"))));
    QCOMPARE(readFile(local(QStringLiteral("Client"))), readFile(server(QStringLiteral("Client"))));
    QCOMPARE(waitForRecord(), (QStringList{QStringLiteral("PARADOX"), QStringLiteral("GENUINE"),
                                           QFileInfo(local()).canonicalFilePath()}));
    QVERIFY(!QFileInfo::exists(m_log)); // no message box
    // No temporary copies are left behind.
    QCOMPARE(QDir(local()).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral(".copy.")), QStringList());
}

void TestLinkUpdate::copyFailuresAreReported()
{
    // The four entries give a plain copy, a target subfolder missing locally, an entry leaving the
    // folder, and another plain copy.
    writeFile(server(QStringLiteral("UpdateList.ini")),
              "[first.dll]\r\n[NoSuchFolder\\Pay.rpt]\r\n[..\\outside.dll]\r\n[last.dll]\r\n");
    writeFile(server(QStringLiteral("first.dll")), "first");
    writeFile(server(QStringLiteral("NoSuchFolder/Pay.rpt")), "report");
    writeFile(m_dir->filePath(QStringLiteral("outside.dll")), "outside");
    writeFile(server(QStringLiteral("last.dll")), "last");
    makeClient(server(QStringLiteral("Client")), "server");

    // Two boxes are expected, and each is answered by clicking 確定 once it appears.
    hvtest::ModalAnswerer answers;
    answers.click(QStringLiteral("確定"));
    answers.click(QStringLiteral("確定"));
    UpdateAndStartClient(server(QStringLiteral("Client")), local(), QStringLiteral("MSSQL"));
    QVERIFY(answers.allAnswered());

    const QString title = QCoreApplication::applicationName();
    const QString missingSource = server(QStringLiteral("NoSuchFolder/Pay.rpt"));
    const QString missingTarget = local(QStringLiteral("NoSuchFolder/Pay.rpt"));
    // The tab joins the title and the box text. The text holds a backslash followed by n, so each
    // box stays on one log line. The ".." entry shows its backslash turned into a slash in both
    // paths.
    QCOMPARE(QString::fromUtf8(readFile(m_log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             (QStringList{
                 title + QStringLiteral("\t檔案複製失敗(%1)：\\n").arg(ENOENT) + missingSource + "->" + missingTarget,
                 title + QStringLiteral("\t檔案複製失敗(%1)：\\n").arg(EINVAL) + server(QStringLiteral("../outside.dll"))
                     + "->" + local(QStringLiteral("../outside.dll")),
             }));
    // Exactly two boxes appear; neither failure stops the entries after it or the client start.
    QCOMPARE(answers.seen().size(), 2);
    QVERIFY(answers.seen().at(0).contains(missingSource + "->" + missingTarget));

    // The entry leaving the local folder was not copied, the others were.
    QCOMPARE(readFile(m_dir->filePath(QStringLiteral("outside.dll"))), QByteArray("outside"));
    QCOMPARE(readFile(local(QStringLiteral("first.dll"))), QByteArray("first"));
    QCOMPARE(readFile(local(QStringLiteral("last.dll"))), QByteArray("last"));
    // A copy failure does not leave a local subfolder behind.
    QVERIFY(!QFileInfo::exists(local(QStringLiteral("NoSuchFolder"))));
    QCOMPARE(waitForRecord().mid(0, 2), (QStringList{QStringLiteral("MSSQL"), QStringLiteral("GENUINE")}));
}

// With no UpdateList.ini on the server, only the client is copied; other.dll stays on the server.
void TestLinkUpdate::missingListChecksOnlyClient()
{
    writeFile(server(QStringLiteral("other.dll")), "other");
    makeClient(server(QStringLiteral("Client")), "server");
    UpdateAndStartClient(server(QStringLiteral("Client")), local(), QStringLiteral("ORACLE"));
    QCOMPARE(waitForRecord().mid(0, 2), (QStringList{QStringLiteral("ORACLE"), QStringLiteral("GENUINE")}));
    // The copied client keeps its execute permission, or it could not have started.
    QVERIFY(QFileInfo(local(QStringLiteral("Client"))).isExecutable());
    QVERIFY(!QFileInfo::exists(local(QStringLiteral("other.dll"))));
}

// The client path names a folder here, so nothing is copied and nothing is started.
void TestLinkUpdate::targetFolderDoesNothing()
{
    QVERIFY(QDir().mkpath(server(QStringLiteral("Client"))));
    writeFile(server(QStringLiteral("UpdateList.ini")), "[a.dll]\r\n");
    writeFile(server(QStringLiteral("a.dll")), "a");
    // Even a local client of that name is not started.
    makeClient(local(QStringLiteral("Client")), "local");
    UpdateAndStartClient(server(QStringLiteral("Client")), local(), QStringLiteral("PARADOX"));
    // Gives a wrongly started client time to write its record before the checks.
    QTest::qWait(300);
    QVERIFY(!QFileInfo::exists(m_record));
    QVERIFY(!QFileInfo::exists(local(QStringLiteral("a.dll"))));
}

void TestLinkUpdate::unchangedClientStartsWithoutCopy()
{
    // The local client differs from the server's only in its bytes, so it stays: the
    // recorded marker tells which copy ran. The launcher also runs from the server
    // folder itself here and compares every file with itself.
    makeClient(server(QStringLiteral("Client")), "server");
    makeClient(local(QStringLiteral("Client")), "locals");
    UpdateAndStartClient(server(QStringLiteral("Client")), local(), QStringLiteral("PARADOX"));
    // Three lines: the argument, GENUINE and the working folder.
    QVERIFY(waitForRecord().size() == 3);
    QVERIFY(readFile(local(QStringLiteral("Client"))).contains("locals"));

    QFile::remove(m_record);
    // The local folder is the server folder itself.
    UpdateAndStartClient(server(QStringLiteral("Client")), server(), QStringLiteral("PARADOX"));
    QCOMPARE(waitForRecord().last(), QFileInfo(server()).canonicalFilePath());
    // Comparing each file with itself raises no box.
    QVERIFY(!QFileInfo::exists(m_log));
}

// A FIFO named by the update list would block an open for ever: it is refused at once
// with its error box, and the entries after it are still copied.
void TestLinkUpdate::oddEntriesAreRefusedQuickly()
{
    writeFile(server(QStringLiteral("UpdateList.ini")), "[pipe]\r\n[after.dll]\r\n");
    // Opening a FIFO for reading waits for a writer, so a plain open would hang here.
    QCOMPARE(::mkfifo(QFile::encodeName(server(QStringLiteral("pipe"))).constData(), 0644), 0);
    writeFile(server(QStringLiteral("after.dll")), "after");
    makeClient(server(QStringLiteral("Client")), "server");

    hvtest::ModalAnswerer answers;
    answers.click(QStringLiteral("確定"));
    QElapsedTimer timer;
    timer.start();
    UpdateAndStartClient(server(QStringLiteral("Client")), local(), QStringLiteral("PARADOX"));
    QVERIFY(answers.allAnswered());
    // The update with its one box must finish within 5 s.
    QVERIFY2(timer.elapsed() < 5000, "the FIFO held the update up");
    // The FIFO is reported with EINVAL.
    QCOMPARE(QString::fromUtf8(readFile(m_log)).trimmed(),
             QCoreApplication::applicationName() + QStringLiteral("\t檔案複製失敗(%1)：\\n").arg(EINVAL)
                 + server(QStringLiteral("pipe")) + "->" + local(QStringLiteral("pipe")));
    QCOMPARE(readFile(local(QStringLiteral("after.dll"))), QByteArray("after"));
    QCOMPARE(waitForRecord().mid(0, 2), (QStringList{QStringLiteral("PARADOX"), QStringLiteral("GENUINE")}));
}

// The workstation folder holds links out of it: a file that is a link to a read-only
// file elsewhere, a subfolder that is a link to a folder elsewhere. The update replaces
// the first link with the copy and refuses the second entry; nothing outside changes.
void TestLinkUpdate::linksOutOfTheFolderAreNotFollowed()
{
    const QString elsewhere = m_dir->filePath(QStringLiteral("elsewhere/"));
    writeFile(elsewhere + QStringLiteral("a.dll"), "outside");
    writeFile(elsewhere + QStringLiteral("b.rpt"), "outside");
    QVERIFY(QFile::setPermissions(elsewhere + QStringLiteral("a.dll"), QFile::ReadOwner));
    // Local a.dll is a symbolic link to a read-only file outside the local folder.
    QVERIFY(QFile::link(elsewhere + QStringLiteral("a.dll"), local(QStringLiteral("a.dll"))));
    // Local sub is a symbolic link to the outside folder, so sub\b.rpt would land outside.
    QVERIFY(QFile::link(elsewhere, local(QStringLiteral("sub"))));
    writeFile(server(QStringLiteral("UpdateList.ini")), "[a.dll]\r\n[sub\\b.rpt]\r\n");
    // The server copies are 100 s newer, and their sizes differ, so both entries need copying.
    writeFile(server(QStringLiteral("a.dll")), "server a", kBase + 100);
    writeFile(server(QStringLiteral("sub/b.rpt")), "server b", kBase + 100);
    makeClient(server(QStringLiteral("Client")), "server");

    hvtest::ModalAnswerer answers;
    answers.click(QStringLiteral("確定"));
    UpdateAndStartClient(server(QStringLiteral("Client")), local(), QStringLiteral("PARADOX"));
    QVERIFY(answers.allAnswered());
    // The refused subfolder entry is reported with EXDEV.
    QVERIFY(answers.seen().value(0).contains(QStringLiteral("檔案複製失敗(%1)").arg(EXDEV)));

    QCOMPARE(readFile(elsewhere + QStringLiteral("a.dll")), QByteArray("outside"));
    // The outside file is still without owner write permission, so its permissions were not
    // touched.
    QCOMPARE(QFileInfo(elsewhere + QStringLiteral("a.dll")).permissions() & QFile::WriteOwner, QFile::Permissions());
    QCOMPARE(readFile(elsewhere + QStringLiteral("b.rpt")), QByteArray("outside"));
    // No temporary or extra file was written into the outside folder.
    QCOMPARE(QDir(elsewhere).entryList(QDir::Files | QDir::Hidden), (QStringList{"a.dll", "b.rpt"}));
    // The link itself was replaced by a regular file holding the server's bytes.
    QVERIFY(!QFileInfo(local(QStringLiteral("a.dll"))).isSymLink());
    QCOMPARE(readFile(local(QStringLiteral("a.dll"))), QByteArray("server a"));
    QVERIFY(!waitForRecord().isEmpty());
}

void TestLinkUpdate::longNameCopies()
{
    // 250 bytes: 83 three-byte characters and a letter.
    const QString name = QString(83, QChar(0x85AA)) + QLatin1Char('x');
    // The name is 250 bytes as a UTF-8 path, yet it is written in Big5 in the list, so the
    // launcher must decode the list and encode the path again.
    QCOMPARE(QFile::encodeName(name).size(), 250);
    writeFile(server(QStringLiteral("UpdateList.ini")), "[" + hv::cp950::encode(name) + "]\r\n"); // lists are Big5
    writeFile(server(name), "long name");
    makeClient(server(QStringLiteral("Client")), "server");
    UpdateAndStartClient(server(QStringLiteral("Client")), local(), QStringLiteral("PARADOX"));
    // On failure, the logged box text is shown as the message.
    QVERIFY2(!QFileInfo::exists(m_log), readFile(m_log).constData());
    QCOMPARE(readFile(local(name)), QByteArray("long name"));
    QVERIFY(!waitForRecord().isEmpty());
}

// The client gets the launcher's environment less its secret settings.
void TestLinkUpdate::clientEnvironmentHasNoSecrets()
{
    // The client records its whole environment instead of its arguments.
    const QByteArray client = "#!/bin/sh\nenv > \"$HALVERN_DEMO_RECORD.tmp\"\nmv \"$HALVERN_DEMO_RECORD.tmp\" \"$HALVERN_DEMO_RECORD\"\n";
    writeFile(server(QStringLiteral("Client")), client);
    QFile::setPermissions(server(QStringLiteral("Client")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HALVERN_SQL_TEST_PASSWORD", "sql-secret");
    qputenv("HALVERN_DB_PASSWORD", "db-secret");
    qputenv("HALVERN_FORMS_STORE", "/kept/forms");
    // The variables are set only around the call, so the next tests do not see them; the client's
    // environment is set when the call starts it.
    UpdateAndStartClient(server(QStringLiteral("Client")), local(), QStringLiteral("PARADOX"));
    qunsetenv("HALVERN_SQL_TEST_PASSWORD");
    qunsetenv("HALVERN_DB_PASSWORD");
    qunsetenv("HALVERN_FORMS_STORE");
    const QStringList environment = waitForRecord();
    QVERIFY(!environment.isEmpty());
    // A HALVERN_ variable that is not secret is still passed, so the removal is selective.
    QVERIFY(environment.contains(QStringLiteral("HALVERN_FORMS_STORE=/kept/forms")));
    for (const QString &line : environment) {
        // No secret value may appear under any name.
        QVERIFY2(!line.contains(QLatin1String("secret")), qPrintable(line));
        QVERIFY2(!line.startsWith(QLatin1String("HALVERN_SQL_TEST_PASSWORD=")), qPrintable(line));
        QVERIFY2(!line.startsWith(QLatin1String("HALVERN_DB_PASSWORD=")), qPrintable(line));
    }
}

// A large client under the real progress window: the window is painted before the
// copy writes its first byte, and the user-interface thread keeps running (a timer
// keeps firing) while the copy runs.
void TestLinkUpdate::largeCopyUnderPaintedWindow()
{
    // 200 MiB, so the copy lasts long enough for several 5 ms timer ticks.
    const qint64 size = 200 * 1024 * 1024;
    {
        QFile big(server(QStringLiteral("Client")));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QByteArray block(1024 * 1024, '\0');
        // The bytes vary within each block, so the file is not all zeros.
        for (qsizetype i = 0; i < block.size(); ++i)
            block[i] = char(i * 131 + 7);
        // 200 writes of 1 MiB each; the enclosing braces close the file before the copy starts.
        for (qint64 written = 0; written < size; written += block.size())
            QCOMPARE(big.write(block), block.size());
    }

    // What the window and the timer saw, in the order they saw it.
    struct Watch : QObject {
        QString folder;
        bool paintedBeforeFirstByte = false;
        bool painted = false;
        int ticks = 0;
        int ticksWhileCopying = 0;
        // A copy is in progress while the local folder holds a file whose name starts with
        // ".hvcopy-".
        bool copying() const
        {
            for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
                if (name.startsWith(QLatin1String(".hvcopy-")))
                    return true;
            return false;
        }
        // Installed on the application, the filter sees events for every object. Only the first
        // paint of the progress window is recorded, and returning false lets every event through.
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && !painted && qobject_cast<TShowProGressForm *>(watched)) {
                painted = true;
                paintedBeforeFirstByte = !copying();
            }
            return false;
        }
    } watch;
    watch.folder = local();
    qApp->installEventFilter(&watch);
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &watch, [&watch] {
        ++watch.ticks;
        if (watch.copying())
            ++watch.ticksWhileCopying;
    });
    // A 5 ms interval gives ticks only while the event loop keeps running during the copy.
    ticker.start(5);

    // Copies the single entry directly, with no list and no client start.
    hv::link::CopyEntries(server(), local(), {QStringLiteral("Client")});
    qApp->removeEventFilter(&watch);
    ticker.stop();

    QVERIFY(watch.painted);
    QVERIFY(watch.paintedBeforeFirstByte);
    // At least 3 ticks arrived while the temporary file existed; the message shows the actual
    // count.
    QVERIFY2(watch.ticksWhileCopying >= 3, qPrintable(QString::number(watch.ticksWhileCopying)));
    QCOMPARE(QFileInfo(local(QStringLiteral("Client"))).size(), size);
    // The full size and the preserved time make the pair the same version.
    QVERIFY(SameFileVersion(server(QStringLiteral("Client")), local(QStringLiteral("Client"))));
}

QTEST_MAIN(TestLinkUpdate)
#include "tst_linkupdate.moc"
