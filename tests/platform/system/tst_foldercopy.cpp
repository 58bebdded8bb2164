// Copies into a folder that hold against symbolic links, odd source files, long names
// and interrupted copies: a workstation folder with links leading out of it, a FIFO,
// socket and device on the source side, names at the file system's limit, a temporary
// file still locked by a copy in progress.

#include "platform/system/Files.h"
#include "platform/system/FolderCopy.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using hv::sys::FolderCopy;

namespace {

// Creates the parent folders first, because opening a file for writing does not create them.
// Permissions are set only when some are given; otherwise the file keeps the mode it was created
// with. A failed QVERIFY here returns only from this helper, so the calling test goes on after the
// failure is recorded.
void writeFile(const QString &path, const QByteArray &content, QFile::Permissions permissions = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();
    if (permissions)
        QVERIFY(QFile::setPermissions(path, permissions));
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as the text "<missing>" rather than as empty bytes, so a
    // copy that never arrived cannot match an expected empty content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

mode_t modeOf(const QString &path)
{
    struct stat st {};
    // lstat reports a symbolic link's own mode, not its target's. A path that cannot be examined
    // gives 0, so S_ISREG on it is false.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

QStringList temporaryFiles(const QString &folder)
{
    QStringList found;
    // Hidden is needed because the temporary names used here begin with a dot. System adds special
    // entries such as dangling links, so leftovers of any kind are listed. Each name is tested in
    // the local byte encoding, the same form the copy code receives.
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (FolderCopy::isTemporaryName(QFile::encodeName(name)))
            found << name;
    return found;
}

} // namespace

// Each test function and each data row starts in a new temporary tree with three sibling folders:
// the workstation folder that copies go into, the server folder they come from, and an outside
// folder whose contents must not change. Failed stages are checked through the error number that
// FolderCopy::stage writes back.
class TestFolderCopy : public QObject {
    Q_OBJECT

private slots:
    void init();
    void copiesAndReplaces();
    void links_data();
    void links();
    void onlyRegularFiles_data();
    void onlyRegularFiles();
    void longNames_data();
    void longNames();
    void failIfExists();
    void interruptedCopiesAreRemoved();
    void commitKeepsOrderAndReportsFailures();

private:
    // With no name these give the folder itself, which is how FolderCopy and temporaryFiles get
    // their roots.
    QString ws(const QString &name = {}) const { return m_dir->filePath(QStringLiteral("ws/") + name); }
    QString server(const QString &name = {}) const { return m_dir->filePath(QStringLiteral("server/") + name); }
    QString outside(const QString &name = {}) const { return m_dir->filePath(QStringLiteral("outside/") + name); }

    // Replacing the pointer in init destroys the previous QTemporaryDir, which removes the tree of
    // the previous row.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestFolderCopy::init()
{
    // QtTest calls init before every test function and before every data row, so no row sees files
    // left by another row.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir().mkpath(ws()));
    QVERIFY(QDir().mkpath(server()));
    QVERIFY(QDir().mkpath(outside()));
}

void TestFolderCopy::copiesAndReplaces()
{
    writeFile(server("a.dll"), "new", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The destination is read-only (0400), yet the copy is expected to replace it. The result must
    // carry the source's 0700 mode and leave no temporary file behind.
    writeFile(ws("a.dll"), "old", QFile::ReadOwner); // read-only
    QVERIFY(hv::sys::copyFile(server("a.dll"), ws("a.dll"), false));
    QCOMPARE(readFile(ws("a.dll")), QByteArray("new"));
    QCOMPARE(modeOf(ws("a.dll")) & 0777, mode_t(0700));
    QCOMPARE(temporaryFiles(ws()), QStringList());
}

// Symbolic and hard links in the workstation folder: whatever the copy does, nothing
// outside the folder changes.
void TestFolderCopy::links_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("layout"); // how the workstation folder is laid out
    // An errno value that stage must report, or 0 when the entry must be copied.
    QTest::addColumn<int>("error");      // 0: copied
    QTest::newRow("file is a link to a read-only outside file") << "a.dll" << "file-link" << 0;
    QTest::newRow("file is a hard link to a read-only outside file") << "a.dll" << "hard-link" << 0;
    // EXDEV is expected whenever the destination path resolves to a place outside the workstation
    // folder, whether the link is relative, absolute or nested one level down.
    QTest::newRow("subfolder is a link out of the folder") << "sub/b.rpt" << "folder-link" << EXDEV;
    QTest::newRow("subfolder link to an absolute path") << "sub/b.rpt" << "absolute-folder-link" << EXDEV;
    QTest::newRow("nested link climbing out") << "in/up/b.rpt" << "climbing-link" << EXDEV;
    // This link resolves to a folder inside the workstation folder, so it may be followed.
    QTest::newRow("subfolder is a link inside the folder") << "sub/b.rpt" << "inner-link" << 0;
}

void TestFolderCopy::links()
{
    QFETCH(QString, entry);
    QFETCH(QString, layout);
    QFETCH(int, error);

    writeFile(server(entry), "server");
    writeFile(outside("a.dll"), "outside", QFile::ReadOwner | QFile::ReadGroup);
    writeFile(outside("b.rpt"), "outside", QFile::ReadOwner | QFile::ReadGroup);
    if (layout == "file-link") {
        QVERIFY(QFile::link(outside("a.dll"), ws("a.dll")));
    } else if (layout == "hard-link") {
        QCOMPARE(::link(QFile::encodeName(outside("a.dll")).constData(), QFile::encodeName(ws("a.dll")).constData()), 0);
    } else if (layout == "folder-link") {
        // A relative target is resolved from the folder that holds the link, here the workstation
        // folder, so "../outside" reaches the sibling folder.
        QCOMPARE(::symlink("../outside", QFile::encodeName(ws("sub")).constData()), 0);
    } else if (layout == "absolute-folder-link") {
        QVERIFY(QFile::link(outside(), ws("sub")));
    } else if (layout == "climbing-link") {
        QVERIFY(QDir().mkpath(ws("in")));
        // The link lives in ws/in, so "../../outside" climbs two levels to reach the outside
        // folder.
        QCOMPARE(::symlink("../../outside", QFile::encodeName(ws("in/up")).constData()), 0);
    } else if (layout == "inner-link") {
        QVERIFY(QDir().mkpath(ws("real")));
        QCOMPARE(::symlink("real", QFile::encodeName(ws("sub")).constData()), 0);
    }
    // Taken before the copy, these modes let the test prove afterwards that neither outside file
    // was made writable or changed in any other way.
    const mode_t outsideModes[] = {modeOf(outside("a.dll")), modeOf(outside("b.rpt"))};

    FolderCopy copy(ws());
    int got = 0;
    // The fourth argument is the id that commit reports with a failure. A refused entry returns
    // false, sets the error and is not carried into commit, which is why commit reports no
    // failures in every row.
    const bool staged = copy.stage(server(entry), entry, false, 1, &got);
    QCOMPARE(staged, error == 0);
    QCOMPARE(got, error);
    QCOMPARE(copy.commit().size(), 0);

    // Outside: same bytes, same mode.
    QCOMPARE(readFile(outside("a.dll")), QByteArray("outside"));
    QCOMPARE(readFile(outside("b.rpt")), QByteArray("outside"));
    QCOMPARE(modeOf(outside("a.dll")), outsideModes[0]);
    QCOMPARE(modeOf(outside("b.rpt")), outsideModes[1]);
    QCOMPARE(temporaryFiles(outside()), QStringList());
    // For the hard-link row, both names share one inode. The outside file can keep its old bytes
    // only if the workstation entry is replaced rather than rewritten in place.
    if (error == 0) {
        // The link itself was replaced by the copy, or the inner link was followed.
        QCOMPARE(readFile(ws(entry)), QByteArray("server"));
        // Through the inner link, ws/sub/b.rpt and ws/real/b.rpt name the same file.
        if (layout == "inner-link")
            QCOMPARE(readFile(ws("real/b.rpt")), QByteArray("server"));
        else
            QVERIFY(S_ISREG(modeOf(ws(entry))));
    }
}

// Only regular files are copied, and an odd one is refused at once, without blocking;
// the next entry is still copied.
void TestFolderCopy::onlyRegularFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("error");
    // Special files are refused with EINVAL, a folder with EISDIR and a missing source with
    // ENOENT. A symbolic link on the source side is followed when it leads to a regular file.
    QTest::newRow("fifo") << "fifo" << EINVAL;
    QTest::newRow("socket") << "socket" << EINVAL;
    QTest::newRow("character device") << "device" << EINVAL;
    QTest::newRow("folder") << "folder" << EISDIR;
    QTest::newRow("missing") << "missing" << ENOENT;
    QTest::newRow("link to a regular file") << "link" << 0;
}

void TestFolderCopy::onlyRegularFiles()
{
    QFETCH(QString, kind);
    QFETCH(int, error);

    const QString odd = server("odd");
    const QByteArray odd8 = QFile::encodeName(odd);
    int socketFd = -1;
    if (kind == "fifo") {
        // Opening a FIFO for reading without O_NONBLOCK waits for a writer. A copy that opened it
        // would stall, and the timer check below would catch that.
        QCOMPARE(::mkfifo(odd8.constData(), 0644), 0);
    } else if (kind == "socket") {
        socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // sun_path has a fixed size, so the path and its terminating NUL must fit before strcpy. A
        // deep temporary folder could exceed it.
        QVERIFY(size_t(odd8.size()) < sizeof address.sun_path);
        std::strcpy(address.sun_path, odd8.constData());
        // bind creates the socket's entry on disk. The descriptor is kept so it can be closed at
        // the end.
        QCOMPARE(::bind(socketFd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    } else if (kind == "device") {
        // The source is a symbolic link to a character device. Reading /dev/zero never ends, so a
        // copy that followed this link without refusing it would not finish.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), odd));
    } else if (kind == "folder") {
        QVERIFY(QDir().mkpath(odd));
    } else if (kind == "link") {
        writeFile(server("target"), "through a link");
        QVERIFY(QFile::link(server("target"), odd));
    }
    writeFile(server("next.dll"), "next");

    QElapsedTimer timer;
    timer.start();
    FolderCopy copy(ws());
    int got = 0;
    QCOMPARE(copy.stage(odd, QStringLiteral("odd"), false, 1, &got), error == 0);
    QCOMPARE(got, error);
    // After a refusal, the same FolderCopy must still accept and commit the next entry.
    QVERIFY(copy.stage(server("next.dll"), QStringLiteral("next.dll"), false, 2, &got));
    QCOMPARE(copy.commit().size(), 0);
    QVERIFY2(timer.elapsed() < 2000, "an odd entry held the copy up");
    QCOMPARE(readFile(ws("next.dll")), QByteArray("next"));
    // A refused entry must leave nothing under its name in the workstation folder.
    QCOMPARE(QFileInfo::exists(ws("odd")), error == 0);
    if (error == 0)
        QCOMPARE(readFile(ws("odd")), QByteArray("through a link"));
    QCOMPARE(temporaryFiles(ws()), QStringList());
    if (socketFd >= 0)
        ::close(socketFd);
}

void TestFolderCopy::longNames_data()
{
    QTest::addColumn<int>("bytes");
    QTest::newRow("243 bytes") << 243;
    QTest::newRow("250 bytes") << 250;
    // 255 bytes is the longest single name that common Linux file systems accept.
    QTest::newRow("255 bytes, the limit") << 255;
}

void TestFolderCopy::longNames()
{
    QFETCH(int, bytes);
    // Three-byte characters make the name long in bytes, as Chinese names are.
    QString name = QString(bytes / 3, QChar(0x4EBA));
    // Worked example: with 250 bytes, 250 / 3 gives 83 characters of three bytes each (249 bytes),
    // and 250 % 3 adds one 'x', for 250 bytes. With 255 bytes it is 85 characters and no 'x'.
    name += QString(bytes % 3, QLatin1Char('x'));
    // This guards the premise of the row, so that a failure is about the copy and not about a name
    // of the wrong length.
    QCOMPARE(QFile::encodeName(name).size(), bytes);
    writeFile(server(name), "long");
    QVERIFY(hv::sys::copyFile(server(name), ws(name), false));
    QCOMPARE(readFile(ws(name)), QByteArray("long"));
}

void TestFolderCopy::failIfExists()
{
    writeFile(server("a.dll"), "new");
    writeFile(ws("a.dll"), "old");
    // When the last argument is true, an existing destination is refused. The reason comes back
    // through lastError as EEXIST, and the old bytes are kept.
    QVERIFY(!hv::sys::copyFile(server("a.dll"), ws("a.dll"), true));
    QCOMPARE(hv::sys::lastError(), EEXIST);
    QCOMPARE(readFile(ws("a.dll")), QByteArray("old"));
    QVERIFY(hv::sys::copyFile(server("a.dll"), ws("b.dll"), true));
    QCOMPARE(readFile(ws("b.dll")), QByteArray("new"));
}

// A temporary file whose copy still runs (its lock held, here by another open file
// description) stays; one whose program is gone goes; other files stay whatever
// their names.
void TestFolderCopy::interruptedCopiesAreRemoved()
{
    // The six-character suffixes in this name and the next one are names that isTemporaryName
    // accepts.
    writeFile(ws(".hvcopy-Ab3dE9"), "left by a killed copy");
    writeFile(ws("sub/.hvcopy-zzzzzz"), "left in a subfolder");
    // This name has seven characters after the prefix, so it is not a temporary name and must
    // survive.
    writeFile(ws(".hvcopy-Running"), "not ours: seven characters");
    writeFile(ws(".hvcopy-Runnin"), "being written");
    writeFile(outside(".hvcopy-Linked"), "outside");
    // A link that merely has a temporary name is expected to stay a link, and its outside target
    // must stay untouched.
    QVERIFY(QFile::link(outside(".hvcopy-Linked"), ws(".hvcopy-Linked")));
    // The file is opened a second time so that the lock belongs to an open file description
    // separate from any the removal code opens.
    const int running = ::open(QFile::encodeName(ws(".hvcopy-Runnin")).constData(), O_RDWR);
    QVERIFY(running >= 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    // An open-file-description lock conflicts even with locks taken by the same process through
    // another descriptor, which a plain process lock would not. The zeroed struct covers the whole
    // file from offset 0.
    QCOMPARE(::fcntl(running, F_OFD_SETLK, &lock), 0);

    FolderCopy folder(ws());
    // Only .hvcopy-Ab3dE9 goes: the running file is locked, the seven-character name is not
    // temporary and the link is kept. The root call does not descend into sub, so sub needs its
    // own call.
    QCOMPARE(folder.removeInterruptedCopies(), 1);
    QCOMPARE(folder.removeInterruptedCopies(QStringLiteral("sub")), 1);
    QVERIFY(!QFileInfo::exists(ws(".hvcopy-Ab3dE9")));
    QVERIFY(!QFileInfo::exists(ws("sub/.hvcopy-zzzzzz")));
    QVERIFY(QFileInfo::exists(ws(".hvcopy-Running")));
    QVERIFY(QFileInfo::exists(ws(".hvcopy-Runnin")));
    QVERIFY(QFileInfo(ws(".hvcopy-Linked")).isSymLink());
    QCOMPARE(readFile(outside(".hvcopy-Linked")), QByteArray("outside"));

    ::close(running); // the copy's program ended
    // Closing the only descriptor released the lock, so the formerly running file now counts as
    // interrupted.
    QCOMPARE(folder.removeInterruptedCopies(), 1);
    QVERIFY(!QFileInfo::exists(ws(".hvcopy-Runnin")));
}

void TestFolderCopy::commitKeepsOrderAndReportsFailures()
{
    writeFile(server("a"), "first");
    writeFile(server("b"), "second");
    writeFile(server("c"), "third");
    FolderCopy copy(ws());
    int error = 0;
    // Both entries target the same name. The stages are kept as separate entries, as stagedCount
    // shows, and commit applies them in staging order, so id 2 is written last.
    QVERIFY(copy.stage(server("a"), QStringLiteral("same"), false, 1, &error));
    QVERIFY(copy.stage(server("b"), QStringLiteral("same"), false, 2, &error));
    // This entry must not replace an existing file. The check is repeated at commit time, so the
    // file created below, after staging, makes only this entry fail, with id 3 and EEXIST.
    QVERIFY(copy.stage(server("c"), QStringLiteral("fresh"), true, 3, &error));
    // Made meanwhile by another program: the copy that must not replace it fails.
    writeFile(ws("fresh"), "another program's");
    QCOMPARE(copy.stagedCount(), 3);
    const QList<FolderCopy::Failure> failures = copy.commit();
    QCOMPARE(failures.size(), 1);
    QCOMPARE(failures.first().id, 3);
    QCOMPARE(failures.first().error, EEXIST);
    QCOMPARE(readFile(ws("same")), QByteArray("second")); // the later copy wins
    QCOMPARE(readFile(ws("fresh")), QByteArray("another program's"));
    // Neither the failed entry nor the overwritten one may leave a temporary file behind.
    QCOMPARE(temporaryFiles(ws()), QStringList());
}

// QTEST_GUILESS_MAIN creates a QCoreApplication, not a GUI application, before running the slots.
QTEST_GUILESS_MAIN(TestFolderCopy)
#include "tst_foldercopy.moc"
