/*
 * Tests TIniFile, which writes each change to the profile file at once, and TMemIniFile, which
 * keeps changes in memory until UpdateFile. Each test writes or reads raw bytes directly so it can
 * act as another program and check the exact text on disk, including line ends, Big5 or UTF-8
 * bytes, modes and inode identity. Every slot works on one path inside a temporary folder, and
 * init removes that file first. The executable also runs as its own child: when HV_INIFILE_CHILD
 * is set, main hands the arguments to childMain, which the concurrent-writer test starts several
 * times.
 */
#include "platform/system/IniFile.h"

#include "platform/system/CodePage.h"
#include "platform/system/MemIniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A missing or unreadable file reads as empty bytes. Tests that expect a file's absence check
// QFile::exists instead.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The bytes go to disk unconverted, as another program would leave them. The QFile is closed by
// its destructor, so the content is complete when the function returns.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Sets a file's times well into the past, as for a file nobody touched lately.
void age(const QString &path)
{
    // Access and modification times are both moved back, so any later write by the test gives the
    // file a modification time clearly different from this one, even within the same second.
    const struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

struct stat statOf(const QString &path)
{
    // The result of lstat is not checked; a missing path gives a zero-filled struct.
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Bytes this process has read through system calls so far.
qint64 bytesRead()
{
    // rchar counts the bytes passed through read-like system calls by this process, including
    // reads of /proc itself. -1 marks a system without this file.
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// The second program of the tests with several writers: one command from its
// arguments.
//   single FILE PREFIX COUNT      COUNT single writes of PREFIX<n>=<n> to section S
//   batch FILE PREFIX COUNT N     N rounds of COUNT writes each, through UpdateFile
int childMain(const QStringList &args)
{
    const QString op = args.value(0);
    const QString file = args.value(1);
    const QString prefix = args.value(2);
    // A missing count parses as 0, so the loops below do nothing.
    const int count = args.value(3).toInt();
    // Each key goes through a separate TIniFile write, so every write competes with the other
    // processes. The first failed write ends the child with exit code 1.
    if (op == QLatin1String("single")) {
        TIniFile ini(file);
        for (int i = 0; i < count; ++i)
            if (!ini.WriteInteger(QStringLiteral("S"), prefix + QString::number(i), i))
                return 1;
        return 0;
    }
    // Keys are numbered round * count + i, so every round adds new keys. For "C 40 3" that gives
    // C0 to C119, 120 keys written in three UpdateFile calls.
    if (op == QLatin1String("batch")) {
        TMemIniFile ini(file);
        for (int round = 0; round < args.value(4).toInt(); ++round) {
            for (int i = 0; i < count; ++i)
                ini.WriteInteger(QStringLiteral("S"), prefix + QString::number(round * count + i), i);
            if (!ini.UpdateFile())
                return 1;
        }
        return 0;
    }
    // Exit code 2 marks an unknown command.
    return 2;
}

} // namespace

class TestIniFile : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // The temporary folder lives as long as the test object, so every slot reuses the same path.
    QString path() const { return m_dir.filePath(QStringLiteral("HalvernNetLink.ini")); }

private slots:
    // Runs before each slot and data row, so a row starts with no file unless it writes one.
    void init() { QFile::remove(path()); }

    // Reads of a file as another program left it.
    void read_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        // The content mixes CR LF line ends, a leading comment, blanks around a key and a value, a
        // quoted value that keeps its trailing blank, an empty value and Big5-encoded names.
        const QByteArray file = "; comment\r\n[LINK]\r\nPayLink.exe=//server/hr/Client/PayClient.exe\r\n"
                                "[PAY]\r\n  DRIVER = PARADOX  \r\nDATAPATH=\"/srv/hr db \"\r\nEMPTY=\r\n"
                                "[\xa4\xa4\xa4\xe5]\r\n\xa6\x57\xba\xd9=\xb8\xea\xae\xc6\r\n"
                                // 也 ends in the byte of ']', 吆 in that of '[', 許 in '\\'
                                "[\xa4\x5d\xa6\x5b]\r\n\xb3\x5c=\xa4\x5d\r\n";
        QTest::newRow("plain") << file << "LINK" << "PayLink.exe" << "//server/hr/Client/PayClient.exe";
        QTest::newRow("section case") << file << "link" << "PayLink.exe" << "//server/hr/Client/PayClient.exe";
        QTest::newRow("key case") << file << "LINK" << "PAYLINK.EXE" << "//server/hr/Client/PayClient.exe";
        QTest::newRow("blanks trimmed") << file << "pay" << "driver" << "PARADOX";
        QTest::newRow("quotes removed") << file << "PAY" << "DATAPATH" << "/srv/hr db ";
        QTest::newRow("empty value") << file << "PAY" << "EMPTY" << "";
        // "default" is the value ReadString falls back to. read() also treats it as the sign that
        // ValueExists must be false, so no row may expect a stored value spelled "default".
        QTest::newRow("missing key") << file << "PAY" << "SERVERNAME" << "default";
        QTest::newRow("missing section") << file << "HR" << "DRIVER" << "default";
        QTest::newRow("key of other section") << file << "PAY" << "PayLink.exe" << "default";
        QTest::newRow("big5 names") << file << QStringLiteral("中文") << QStringLiteral("名稱") << QStringLiteral("資料");
        QTest::newRow("big5 bytes like brackets") << file << QStringLiteral("也吆") << QStringLiteral("許") << QStringLiteral("也");
        // A null byte array means no file is written. Because init removed the file, the read sees
        // a missing file.
        QTest::newRow("missing file") << QByteArray() << "LINK" << "PayLink.exe" << "default";
    }
    void read()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        if (!content.isNull())
            writeBytes(path(), content);
        const TIniFile ini(path());
        QCOMPARE(ini.ReadString(section, key, QStringLiteral("default")), expected);
        // An empty stored value still exists, as the "empty value" row shows: it returns "" and
        // not the default.
        QCOMPARE(ini.ValueExists(section, key), expected != QLatin1String("default"));
    }

    void integersAndBooleans_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("expected");
        // Blanks around the number are ignored. "$" and "0x" both mark hexadecimal. Trailing
        // garbage, an empty value and a value beyond int range all fall back to the default -1.
        QTest::newRow("decimal") << QByteArray("42") << 42;
        QTest::newRow("negative") << QByteArray(" -7 ") << -7;
        QTest::newRow("pascal hex") << QByteArray("$1F") << 31;
        QTest::newRow("c hex") << QByteArray("0x10") << 16;
        QTest::newRow("not a number") << QByteArray("12a") << -1;
        QTest::newRow("empty") << QByteArray("") << -1;
        QTest::newRow("too large") << QByteArray("99999999999") << -1;
    }
    void integersAndBooleans()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, expected);
        writeBytes(path(), "[S]\nN=" + value + "\n");
        const TIniFile ini(path());
        QCOMPARE(ini.ReadInteger("S", "N", -1), expected);
        // For the rows that fall back, ReadBool uses its default true. That matches expected != 0,
        // because -1 is nonzero.
        QCOMPARE(ini.ReadBool("S", "N", true), expected != 0);
    }

    void writesKeepOrderAndOtherLines()
    {
        writeBytes(path(), "; kept comment\r\n[LINK]\r\nA.exe=1\r\n\r\n; about PAY\r\n[PAY]\r\nDRIVER=PARADOX\r\nforeign line\r\n");
        TIniFile ini(path());
        // Section and key match regardless of case, and the stored line keeps the file's spelling
        // "A.exe".
        QVERIFY(ini.WriteString("link", "a.EXE", "2"));    // replace, keeps the key's spelling
        QVERIFY(ini.WriteString("LINK", "B.exe", "3"));    // new key after the last one
        QVERIFY(ini.WriteString("HR", "DRIVER", "MSSQL")); // new section at the end
        QVERIFY(ini.WriteInteger("PAY", "COUNT", 5));
        QVERIFY(ini.WriteBool("PAY", "ON", true));
        // In the expected bytes, a new key goes after the last non-blank line of its section, so
        // the blank line and the comment before [PAY] stay in place. The "foreign line" is kept. A
        // new section is appended at the end. WriteBool stores 1. The file keeps its CR LF line
        // ends.
        QCOMPARE(readBytes(path()),
                 QByteArray("; kept comment\r\n[LINK]\r\nA.exe=2\r\nB.exe=3\r\n\r\n; about PAY\r\n[PAY]\r\n"
                            "DRIVER=PARADOX\r\nforeign line\r\nCOUNT=5\r\nON=1\r\n[HR]\r\nDRIVER=MSSQL\r\n"));
        QCOMPARE(ini.ReadSections(), QStringList({"LINK", "PAY", "HR"}));
        // The line without "=" is not reported as a key.
        QCOMPARE(ini.ReadSection("pay"), QStringList({"DRIVER", "COUNT", "ON"}));
        QCOMPARE(ini.ReadSectionValues("LINK"), QStringList({"A.exe=2", "B.exe=3"}));
    }

    void newFileUsesPlainLineEnds()
    {
        TIniFile ini(path());
        QVERIFY(ini.WriteString("LINK", "PayLink.exe", "/srv/hr/PayClient.exe"));
        // With no existing file to follow, lines end in a single LF.
        QCOMPARE(readBytes(path()), QByteArray("[LINK]\nPayLink.exe=/srv/hr/PayClient.exe\n"));
    }

    void textIsBig5OnDisk()
    {
        TIniFile ini(path());
        QVERIFY(ini.WriteString(QStringLiteral("中文"), QStringLiteral("名稱"), QStringLiteral("網路未連結")));
        const QByteArray bytes = readBytes(path());
        // By default, names and values are stored in the encoding produced by hv::cp950::encode.
        QCOMPARE(bytes, "[" + hv::cp950::encode(QStringLiteral("中文")) + "]\n" + hv::cp950::encode(QStringLiteral("名稱"))
                            + "=" + hv::cp950::encode(QStringLiteral("網路未連結")) + "\n");
        QVERIFY(bytes.contains("\xba\xf4\xb8\xf4")); // 網路
        QCOMPARE(ini.ReadString(QStringLiteral("中文"), QStringLiteral("名稱"), QString()), QStringLiteral("網路未連結"));
    }

    void utf8FileOnRequest()
    {
        TIniFile ini(path(), TIniFile::Encoding::Utf8);
        QVERIFY(ini.WriteString("S", "K", QStringLiteral("資料")));
        // With Encoding::Utf8, the value is stored as UTF-8 bytes instead.
        QCOMPARE(readBytes(path()), QByteArray("[S]\nK=\xe8\xb3\x87\xe6\x96\x99\n"));
    }

    void lineBreakCannotInjectKeys_data()
    {
        QTest::addColumn<QString>("value");
        // Each value carries a line break followed by text that would read as another key or
        // section. The U+2028 row checks a Unicode line break as well.
        QTest::newRow("lf") << QStringLiteral("PARADOX\nDATAPATH=/evil");
        QTest::newRow("crlf") << QStringLiteral("PARADOX\r\n[LINK]\r\nA.exe=/evil");
        QTest::newRow("cr") << QStringLiteral("PARADOX\rDATAPATH=/evil");
        QTest::newRow("line separator") << QStringLiteral("PARADOX\u2028DATAPATH=/evil");
    }
    void lineBreakCannotInjectKeys()
    {
        QFETCH(QString, value);
        TIniFile ini(path());
        QVERIFY(ini.WriteString("PAY", "DRIVER", value));
        // Only the text before the first break is kept. The file ends up with two LF bytes, one
        // after the section line and one after the key line.
        QCOMPARE(ini.ReadString("PAY", "DRIVER", QString()), QStringLiteral("PARADOX"));
        QVERIFY(!ini.ValueExists("PAY", "DATAPATH"));
        QCOMPARE(ini.ReadSections(), QStringList{"PAY"});
        QCOMPARE(readBytes(path()).count('\n'), 2);
    }

    void unstorableNamesRefused_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        // Each row would be read back as something else: a split key, a section header, a comment,
        // or nothing. Each write must fail without creating the file.
        QTest::newRow("key with =") << "S" << "A=B";
        QTest::newRow("key like a section") << "S" << "[X]";
        QTest::newRow("key like a comment") << "S" << ";K";
        QTest::newRow("empty key") << "S" << "";
        QTest::newRow("section with ]") << "S]X" << "K";
        QTest::newRow("empty section") << "" << "K";
    }
    void unstorableNamesRefused()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        TIniFile ini(path());
        QVERIFY(!ini.WriteString(section, key, "v"));
        QVERIFY(!QFile::exists(path()));
    }

    void eraseSectionAndDeleteKey()
    {
        writeBytes(path(), "[A]\nX=1\nY=2\n[B]\nZ=3\n[a]\nW=4\n");
        TIniFile ini(path());
        // "x" matches the key X regardless of case, and only that line is removed.
        QVERIFY(ini.DeleteKey("A", "x"));
        QCOMPARE(readBytes(path()), QByteArray("[A]\nY=2\n[B]\nZ=3\n[a]\nW=4\n"));
        // [A] and [a] are the same section once case is ignored, so erasing "a" removes both, with
        // their keys.
        QVERIFY(ini.EraseSection("a"));
        QCOMPARE(readBytes(path()), QByteArray("[B]\nZ=3\n"));
        QVERIFY(!ini.SectionExists("A"));
        QVERIFY(ini.SectionExists("b"));
        // Erasing a section or deleting a key that is not there succeeds, and the bytes stay the
        // same.
        QVERIFY(ini.EraseSection("none"));
        QVERIFY(ini.DeleteKey("B", "none"));
        QCOMPARE(readBytes(path()), QByteArray("[B]\nZ=3\n"));
    }

    void changesByOthersAreSeen()
    {
        TIniFile ini(path());
        QVERIFY(ini.WriteString("S", "K", "1"));
        writeBytes(path(), "[S]\nK=2\n");
        // The second value was written behind the object's back, and the read still returns it, so
        // a read does not rely on an older copy of the file.
        QCOMPARE(ini.ReadString("S", "K", QString()), QStringLiteral("2"));
    }

    // The write is on disk when the call returns: a second process sees it at once,
    // and the file keeps its permission bits across the replacement.
    void writeIsOnDiskAtReturn()
    {
        writeBytes(path(), "[S]\nK=0\n");
        QVERIFY(QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        TIniFile ini(path());
        QVERIFY(ini.WriteString("S", "K", "written"));
        QProcess cat;
        // A separate process reads the file, so the test shows the bytes are visible outside this
        // process at once.
        cat.start(QStringLiteral("cat"), {path()});
        QVERIFY(cat.waitForFinished(5000));
        QCOMPARE(cat.readAllStandardOutput(), QByteArray("[S]\nK=written\n"));
        // Qt's permission flags keep owner bits in 0x7000, current-user bits in 0x0700, group bits
        // in 0x0070 and others in 0x0007. The mask leaves out the current-user bits.
        QCOMPARE(QFile::permissions(path()) & 0x7077, // owner, group, others
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        // Only the profile file remains, so no temporary file from the replacement is left beside
        // it.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"HalvernNetLink.ini"});
    }

    void writeToUnwritablePlaceFails()
    {
        TIniFile ini(m_dir.filePath(QStringLiteral("missing/folder/x.ini")));
        // The parent folders do not exist and are not created, so the write fails.
        QVERIFY(!ini.WriteString("S", "K", "v"));
    }

    // The parsed file is kept: reads of a file that did not change do not read it again,
    // and the first read after a change sees it.
    void readsTheFileOnlyWhenItChanged()
    {
        // 2000 keys make the file larger than what 200 cached lookups may read in total, so a
        // single re-read shows in the bytesRead check.
        QByteArray content = "[S]\n";
        for (int i = 0; i < 2000; ++i)
            content += "Key" + QByteArray::number(i) + "=value of key " + QByteArray::number(i) + "\n";
        writeBytes(path(), content);
        // The file is aged before the first read, so the in-place rewrite below, which keeps the
        // size, still changes the modification time.
        age(path());
        const TIniFile ini(path());
        QCOMPARE(ini.ReadString("S", "Key7", QString()), QStringLiteral("value of key 7"));
        const qint64 before = bytesRead();
        QVERIFY(before >= 0);
        // Each value starts with "value of", so ReadInteger returns -1. The lookups still go
        // through the read path 200 times.
        for (int i = 0; i < 200; ++i)
            QCOMPARE(ini.ReadInteger("S", "Key" + QString::number(i), -1), -1); // "value of ..." is no number
        QVERIFY2(bytesRead() - before < content.size(), qPrintable(QString::number(bytesRead() - before)));

        // Another program changes one byte in place, keeping the size.
        content.replace("Key7=value of key 7", "Key7=value of key 8");
        // "7" becomes "8", so the size stays the same and only the content and the modification
        // time differ.
        writeBytes(path(), content);
        QCOMPARE(ini.ReadString("S", "Key7", QString()), QStringLiteral("value of key 8"));
        // ... or replaces the file.
        writeBytes(path() + ".new", "[S]\nKey7=replaced\n");
        // rename puts a new inode under the same name, with a different size.
        QVERIFY(::rename(QFile::encodeName(path() + ".new").constData(), QFile::encodeName(path()).constData()) == 0);
        QCOMPARE(ini.ReadString("S", "Key7", QString()), QStringLiteral("replaced"));
    }

    void writeThatChangesNothingWritesNothing()
    {
        writeBytes(path(), "; settings\r\n[S]\r\nK=v\r\n");
        age(path());
        const struct stat before = statOf(path());
        TIniFile ini(path());
        // This stores the value already there, differing only in the case of its names.
        QVERIFY(ini.WriteString("s", "k", "v"));
        QVERIFY(ini.DeleteKey("S", "none"));
        QVERIFY(ini.EraseSection("none"));
        // The fresh TMemIniFile holds no changes, so UpdateFile has nothing to write.
        QVERIFY(TMemIniFile(path()).UpdateFile());
        const struct stat after = statOf(path());
        // The same inode and the same modification second, on a file aged beforehand, show that
        // none of the four calls rewrote or replaced the file.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        QCOMPARE(readBytes(path()), QByteArray("; settings\r\n[S]\r\nK=v\r\n"));
        // Removing from a file that is not there does not make one.
        TIniFile none(m_dir.filePath(QStringLiteral("none.ini")));
        // Removing from a missing file reports success and does not create the file.
        QVERIFY(none.EraseSection("S"));
        QVERIFY(none.DeleteKey("S", "K"));
        QVERIFY(!QFileInfo::exists(none.FileName()));
    }

    // A profile file that is a symbolic link to a file kept elsewhere: the target gets
    // the new text and keeps its mode, the link stays a link, and no temporary file is
    // left in either folder.
    void symbolicLinkIsWrittenThrough()
    {
        QVERIFY(QDir(m_dir.path()).mkpath("shared"));
        QVERIFY(QDir(m_dir.path()).mkpath("ws"));
        const QString target = m_dir.filePath("shared/HalvernNetLink.ini");
        const QString link = m_dir.filePath("ws/HalvernNetLink.ini");
        writeBytes(target, "[LINK]\r\nA=1\r\n");
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0640) == 0);
        QFile::remove(link);
        // The relative link target is resolved from the ws folder.
        QVERIFY(QFile::link("../shared/HalvernNetLink.ini", link));

        TIniFile ini(link);
        QVERIFY(ini.WriteString("LINK", "B", "2"));
        TMemIniFile batch(link);
        batch.WriteString("LINK", "C", "3");
        QVERIFY(batch.UpdateFile());

        QVERIFY(QFileInfo(link).isSymLink());
        // symLinkTarget resolves the relative link to an absolute path, which is why it can be
        // compared with target.
        QCOMPARE(QFileInfo(link).symLinkTarget(), target);
        QCOMPARE(readBytes(target), QByteArray("[LINK]\r\nA=1\r\nB=2\r\nC=3\r\n"));
        // The target keeps its 0640 mode through both TIniFile and TMemIniFile writes.
        QCOMPARE(statOf(target).st_mode & 07777, mode_t(0640));
        QCOMPARE(QDir(m_dir.filePath("shared")).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{"HalvernNetLink.ini"});
        QCOMPARE(QDir(m_dir.filePath("ws")).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{"HalvernNetLink.ini"});
        // A link whose target is missing: the target is made.
        QFile::remove(target);
        // The dangling link is written through: the missing target is created as a new file, so it
        // uses LF line ends.
        QVERIFY(ini.WriteString("LINK", "D", "4"));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(readBytes(target), QByteArray("[LINK]\nD=4\n"));
    }

    void ownerAndGroupAreKept()
    {
        if (::geteuid() != 0)
            QSKIP("only the administrator can give a file to another user");
        writeBytes(path(), "[S]\nK=1\n");
        QVERIFY(::chown(QFile::encodeName(path()).constData(), 4321, 4322) == 0);
        TIniFile ini(path());
        QVERIFY(ini.WriteString("S", "K", "2"));
        QCOMPARE(statOf(path()).st_uid, uid_t(4321));
        QCOMPARE(statOf(path()).st_gid, gid_t(4322));
    }

    // A file the writer cannot read must not be replaced by a file holding only the
    // new key.
    void unreadableFileIsLeftAlone()
    {
        if (::geteuid() == 0)
            QSKIP("the administrator reads every file");
        writeBytes(path(), "[S]\nK=1\nOTHER=kept\n");
        // 0200 lets the owner write but not read, so the existing keys cannot be read before the
        // write.
        QVERIFY(::chmod(QFile::encodeName(path()).constData(), 0200) == 0);
        TIniFile ini(path());
        QVERIFY(!ini.WriteString("S", "K", "2"));
        // The read permission is restored only so the test can check the old bytes.
        QVERIFY(::chmod(QFile::encodeName(path()).constData(), 0600) == 0);
        QCOMPARE(readBytes(path()), QByteArray("[S]\nK=1\nOTHER=kept\n"));
    }

    void memIniFileWritesOnUpdateFile()
    {
        writeBytes(path(), "; layout\n[Form1]\nLeft=1\nOld=x\n[Gone]\nA=1\n");
        TMemIniFile layout(path());
        layout.WriteInteger("Form1", "Left", 10);
        layout.WriteInteger("Form1", "Top", 20);
        layout.WriteString("Grid", "Columns", "3");
        layout.DeleteKey("Form1", "Old");
        // These changes are held in memory only, and reads on the object return them below.
        layout.EraseSection("Gone");
        // Read back from memory; the file is untouched so far.
        QCOMPARE(layout.ReadInteger("form1", "TOP", 0), 20);
        QVERIFY(!layout.ValueExists("Form1", "Old"));
        QCOMPARE(layout.ReadSections(), QStringList({"Form1", "Grid"}));
        QCOMPARE(readBytes(path()), QByteArray("; layout\n[Form1]\nLeft=1\nOld=x\n[Gone]\nA=1\n"));

        // Another program writes meanwhile; its key stays.
        QVERIFY(TIniFile(path()).WriteString("Other", "Key", "theirs"));
        // UpdateFile merges with the file as it is now. The expected bytes keep the comment, apply
        // Left and Top, drop Old and [Gone], keep [Other] from the other program, and append
        // [Grid] after it.
        QVERIFY(layout.UpdateFile());
        QCOMPARE(readBytes(path()),
                 QByteArray("; layout\n[Form1]\nLeft=10\nTop=20\n[Other]\nKey=theirs\n[Grid]\nColumns=3\n"));
        // A second call with no pending changes still returns true.
        QVERIFY(layout.UpdateFile()); // nothing left to write

        // Writes never passed to UpdateFile are dropped with the object.
        {
            TMemIniFile dropped(path());
            // The object is destroyed without UpdateFile, so this value must never reach the file.
            dropped.WriteString("Form1", "Left", "99");
        }
        QCOMPARE(TIniFile(path()).ReadString("Form1", "Left", QString()), QStringLiteral("10"));
    }

    // Several programs write one profile file at the same moment, with single writes
    // and with batches: no write is lost.
    void concurrentWritersLoseNothing()
    {
        // The file holds only the section header, so every key comes from the writers below.
        writeBytes(path(), "[S]\n");
        QList<QProcess *> children;
        // A and B each make 120 single writes. C makes 3 batches of 40, giving 120 keys numbered
        // C0 to C119.
        const QList<QStringList> commands = {
            {"single", path(), "A", "120"},
            {"single", path(), "B", "120"},
            {"batch", path(), "C", "40", "3"},
        };
        for (const QStringList &command : commands) {
            auto *child = new QProcess(this);
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // This variable makes main in the child run childMain instead of the tests.
            env.insert("HV_INIFILE_CHILD", "1");
            child->setProcessEnvironment(env);
            // The child is this same executable, so the writers run the same TIniFile and
            // TMemIniFile code in separate processes.
            child->start(QCoreApplication::applicationFilePath(), command);
            QVERIFY(child->waitForStarted());
            children.append(child);
        }
        // This process writes D0 to D79 while the children are running.
        TIniFile mine(path());
        for (int i = 0; i < 80; ++i)
            QVERIFY(mine.WriteInteger("S", "D" + QString::number(i), i));
        for (QProcess *child : children) {
            QVERIFY(child->waitForFinished(60000));
            QCOMPARE(child->exitCode(), 0);
            // The children have the test object as parent, but each is deleted as soon as it has
            // finished, so none outlives this slot.
            delete child;
        }
        const TIniFile result(path());
        const QStringList keys = result.ReadSection("S");
        for (const auto &[prefix, count] : {std::pair{"A", 120}, std::pair{"B", 120}, std::pair{"C", 120},
                                            std::pair{"D", 80}})
            for (int i = 0; i < count; ++i)
                QVERIFY2(keys.contains(prefix + QString::number(i)), qPrintable(prefix + QString::number(i)));
        // The counts add up to 120 + 120 + 120 + 80 = 440 keys. The exact size therefore rules out
        // both lost keys and duplicate keys.
        QCOMPARE(keys.size(), 440);
        // No temporary or side file whose name contains the profile's name may remain after all
        // writers have finished.
        QCOMPARE(QDir(m_dir.path()).entryList({"*HalvernNetLink.ini*"}, QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{"HalvernNetLink.ini"});
    }
};

int main(int argc, char **argv)
{
    // The application object exists before the environment check, so childMain can read
    // app.arguments().
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("HV_INIFILE_CHILD"))
        return childMain(app.arguments().mid(1));
    TestIniFile test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_inifile.moc"
