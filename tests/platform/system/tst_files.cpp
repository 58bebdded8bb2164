/*
 * Checks hv::sys's file helpers in a private temporary folder that init empties before every slot.
 * The slots cover existence and attribute tests, switching read-only on and off, copying, listing
 * by wildcard mask, and deleting. Failures are read back through lastError, which holds errno
 * values such as ENOENT. writeBytes, readBytes and modeOf give the tests direct access that does
 * not go through the code under test.
 */
#include "platform/system/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>

namespace {

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    f.write(bytes);
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

mode_t modeOf(const QString &path)
{
    // A failed stat leaves the zeroed struct, so a missing file reads as mode 0.
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    // Keeps the permission bits and the set-id and sticky bits, and drops the file-type bits.
    return st.st_mode & 07777;
}

} // namespace

class TestFiles : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Every path a slot uses lies under the temporary folder.
    QString at(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void init()
    {
        // Removing and recreating the folder gives each slot an empty start, even after a slot
        // that failed.
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }

    void existenceAndAttributes()
    {
        writeBytes(at("PayClient.exe"), "x");
        writeBytes(at(".hidden"), "x");
        QDir().mkdir(at("DataBase"));
        QVERIFY(hv::sys::fileExists(at("PayClient.exe")));
        // fileExists is true only for a regular file, while pathExists also accepts a folder.
        QVERIFY(!hv::sys::fileExists(at("DataBase")));
        QVERIFY(hv::sys::pathExists(at("DataBase")));
        QVERIFY(!hv::sys::pathExists(at("missing")));
        // A failed check leaves its errno for lastError.
        QCOMPARE(hv::sys::lastError(), ENOENT);

        auto a = hv::sys::attributes(at("PayClient.exe"));
        QVERIFY(a.exists && !a.readOnly && !a.hidden && !a.system && !a.directory);
        // A name that starts with a dot counts as hidden.
        QVERIFY(hv::sys::attributes(at(".hidden")).hidden);
        QVERIFY(hv::sys::attributes(at("DataBase")).directory);
        QVERIFY(!hv::sys::attributes(at("missing")).exists);

        QVERIFY(hv::sys::setReadOnly(at("PayClient.exe"), true));
        QVERIFY(hv::sys::attributes(at("PayClient.exe")).readOnly);
        // Read-only clears the write bit for owner, group and others alike.
        QCOMPARE(modeOf(at("PayClient.exe")) & 0222, mode_t(0));
        QVERIFY(hv::sys::setReadOnly(at("PayClient.exe"), false));
        QVERIFY(!hv::sys::attributes(at("PayClient.exe")).readOnly);
    }

    void copyOverReadOnlyTargetKeepsSourceBitsAndTime()
    {
        writeBytes(at("src.exe"), QByteArray(300000, 'a'));
        QVERIFY(::chmod(QFile::encodeName(at("src.exe")).constData(), 0750) == 0);
        const QDateTime old = QDateTime::currentDateTime().addDays(-3);
        QFile src(at("src.exe"));
        QVERIFY(src.open(QIODevice::ReadWrite));
        QVERIFY(src.setFileTime(old, QFileDevice::FileModificationTime));
        src.close();

        writeBytes(at("dst.exe"), "old content");
        // The target is read-only for everyone, yet the copy must still replace it.
        QVERIFY(::chmod(QFile::encodeName(at("dst.exe")).constData(), 0444) == 0);

        QVERIFY(hv::sys::copyFile(at("src.exe"), at("dst.exe"), false));
        QCOMPARE(readBytes(at("dst.exe")), QByteArray(300000, 'a'));
        // The target ends up with the source's mode, 0750, not its own 0444.
        QCOMPARE(modeOf(at("dst.exe")), mode_t(0750));
        // Times are compared in whole seconds.
        QCOMPARE(QFileInfo(at("dst.exe")).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch());
        // No leftovers of the copy in the folder.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"dst.exe", "src.exe"}));
    }

    void copyFailures_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("failIfExists");
        QTest::addColumn<int>("error");
        // Each row must fail with the given errno and leave dst still holding "old".
        QTest::newRow("missing source") << "nothing" << "dst" << false << ENOENT;
        QTest::newRow("target exists") << "src" << "dst" << true << EEXIST;
        // A target inside a folder that does not exist fails with ENOENT.
        QTest::newRow("missing target folder") << "src" << "no/such/dst" << false << ENOENT;
        QTest::newRow("source is a folder") << "folder" << "dst" << false << EISDIR;
    }
    void copyFailures()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, failIfExists);
        QFETCH(int, error);
        writeBytes(at("src"), "new");
        writeBytes(at("dst"), "old");
        QDir().mkdir(at("folder"));
        QVERIFY(!hv::sys::copyFile(at(from), at(to), failIfExists));
        QCOMPARE(hv::sys::lastError(), error);
        QCOMPARE(readBytes(at("dst")), QByteArray("old"));
    }

    void copyWithFailIfExistsToNewTarget()
    {
        writeBytes(at("src"), "new");
        QVERIFY(hv::sys::copyFile(at("src"), at("fresh"), true));
        QCOMPARE(readBytes(at("fresh")), QByteArray("new"));
    }

    void listByMask_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QStringList>("expected");
        // "*.*" also matches names without a dot, such as README, and includes the dot-named lock
        // file. It leaves out the folder Sub.db and lists names in byte order, capitals before
        // small letters.
        QTest::newRow("star dot star") << "*.*" << QStringList({".pdox.lck", "A.DB", "B.db", "PayClient.exe", "README", "a1.px", "a22.px"});
        // Matching ignores case, so "*.db" finds both A.DB and B.db.
        QTest::newRow("extension, any case") << "*.db" << QStringList({"A.DB", "B.db"});
        // "?" stands for exactly one character, so a22.px is left out.
        QTest::newRow("question mark") << "a?.px" << QStringList({"a1.px"});
        // PayClient.exe contains an "a" but does not end in "x", so only the two .px files match.
        QTest::newRow("two stars") << "*a*.*x" << QStringList({"a1.px", "a22.px"});
        QTest::newRow("plain name") << "README" << QStringList({"README"});
        QTest::newRow("hidden lock") << "*.lck" << QStringList({".pdox.lck"});
        QTest::newRow("no match") << "*.txt" << QStringList();
    }
    void listByMask()
    {
        QFETCH(QString, mask);
        QFETCH(QStringList, expected);
        for (const char *name : {"A.DB", "B.db", "a1.px", "a22.px", "PayClient.exe", "README", ".pdox.lck"})
            writeBytes(at(name), "x");
        // A folder whose name fits several masks is still left out of a file listing.
        QDir().mkdir(at("Sub.db"));
        QCOMPARE(hv::sys::listFiles(m_dir.path(), mask), expected);
    }

    void listAllEntriesIncludesFolders()
    {
        writeBytes(at("a.db"), "x");
        QDir().mkdir(at("b.db"));
        // AllEntries adds folders, so b.db joins a.db.
        QCOMPARE(hv::sys::listFiles(m_dir.path(), "*.db", hv::sys::ListEntries::AllEntries), QStringList({"a.db", "b.db"}));
        // A folder that does not exist gives an empty list.
        QCOMPARE(hv::sys::listFiles(at("missing"), "*.*"), QStringList());
    }

    void deleteFile()
    {
        writeBytes(at("x.lck"), "x");
        QVERIFY(hv::sys::deleteFile(at("x.lck")));
        QVERIFY(!QFile::exists(at("x.lck")));
        // Deleting the file a second time fails and sets ENOENT.
        QVERIFY(!hv::sys::deleteFile(at("x.lck")));
        QCOMPARE(hv::sys::lastError(), ENOENT);
    }
};

QTEST_GUILESS_MAIN(TestFiles)
#include "tst_files.moc"
