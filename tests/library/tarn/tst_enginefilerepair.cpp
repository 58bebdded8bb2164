// The repair of the engine file on fixture files: found through the registry stand-in,
// patched in place with its times kept, left alone while another process holds it, and
// left alone (times included) when the byte sequence is not there.

#include "library/tarn/EngineFileRepair.h"
#include "library/tarn/TarnStartup.h"
#include "library/tarn/TarnText.h"
#include "library/kwdbctrls/KwDBCtrls.h"
#include "platform/system/CodePage.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>

using namespace hv::tarn;

namespace {

const QByteArray kPatched = QByteArray::fromHex("8B45F4F76DFCF76DF87103");

struct Times {
    timespec access, write;
    bool operator==(const Times &o) const
    {
        return access.tv_sec == o.access.tv_sec && access.tv_nsec == o.access.tv_nsec
            && write.tv_sec == o.write.tv_sec && write.tv_nsec == o.write.tv_nsec;
    }
};

Times timesOf(const QString &file)
{
    struct stat st {};
    ::stat(QFile::encodeName(file).constData(), &st);
    return {st.st_atim, st.st_mtim};
}

// Writes `content` and dates the file back: last write 2001, last access 2002. The
// inode changed just now, so any read (relatime included) moves the last-access time
// unless the reader avoids it; the checks of the times come before the test's reads.
void writeFixture(const QString &file, const QByteArray &content)
{
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(content), content.size());
    f.close();
    const timespec times[2] = {{1010000000, 123456789}, {980000000, 987654321}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
}

QByteArray contentOf(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An engine-like file body: code around the faulty sequence, which sits at `at`.
QByteArray engineBody(qsizetype at, const QByteArray &sequence = kEngineFaultSequence)
{
    QByteArray body(at, '\x90');
    body += sequence;
    body += QByteArray(4096, '\xCC');
    return body;
}

} // namespace

class TestEngineFileRepair : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void pathFromTheRegistry_data();
    void pathFromTheRegistry();
    void patchedWithTimesKept();
    void withoutTheSequenceUntouched_data();
    void withoutTheSequenceUntouched();
    void heldByAnotherProcessUntouched_data();
    void heldByAnotherProcessUntouched();
    void throughASymbolicLink();
    void startupRepairsAndRegistersTheTextProvider();
    void startupWithoutDllPathDoesNothing();

private:
    void writeRegistry(const QString &dllPathLine);

    QTemporaryDir m_dir;
    QString m_engine; // m_dir/bde/IDAPI32.DLL
};

void TestEngineFileRepair::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("bde"))));
    m_engine = m_dir.filePath(QStringLiteral("bde/IDAPI32.DLL"));
    qputenv("HALVERN_REGISTRY", QFile::encodeName(m_dir.filePath(QStringLiteral("registry.ini"))));
    qputenv("HALVERN_FORMS_STORE", QFile::encodeName(m_dir.filePath(QStringLiteral("forms"))));
    qputenv("HALVERN_PRINTERS", "");
}

void TestEngineFileRepair::init()
{
    QFile::remove(m_engine);
    QFile::remove(m_dir.filePath(QStringLiteral("registry.ini")));
}

void TestEngineFileRepair::writeRegistry(const QString &dllPathLine)
{
    QFile f(m_dir.filePath(QStringLiteral("registry.ini")));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[HKEY_LOCAL_MACHINE\\Software\\Borland\\Database Engine]\n");
    f.write(dllPathLine.toUtf8() + '\n');
}

void TestEngineFileRepair::pathFromTheRegistry_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("path");
    QTest::newRow("no value") << "OTHER=1" << "";
    QTest::newRow("empty") << "DLLPATH=" << "";
    QTest::newRow("plain") << "DLLPATH=/opt/bde" << "/opt/bde/IDAPI32.DLL";
    QTest::newRow("one backslash dropped") << "DLLPATH=/opt/bde\\" << "/opt/bde/IDAPI32.DLL";
    QTest::newRow("one slash dropped") << "DLLPATH=/opt/bde/" << "/opt/bde/IDAPI32.DLL";
    QTest::newRow("only one dropped") << "DLLPATH=/opt/bde//" << "/opt/bde//IDAPI32.DLL";
}

void TestEngineFileRepair::pathFromTheRegistry()
{
    QFETCH(QString, line);
    QFETCH(QString, path);
    writeRegistry(line);
    QCOMPARE(EngineFilePath(), path);
}

void TestEngineFileRepair::patchedWithTimesKept()
{
    // The sequence twice: only the first is the fault's place.
    QByteArray body = engineBody(1000);
    body += kEngineFaultSequence;
    writeFixture(m_engine, body);
    const Times before = timesOf(m_engine);
    struct stat inode {};
    ::stat(QFile::encodeName(m_engine).constData(), &inode);

    QCOMPARE(RepairEngineFile(m_engine), TEngineRepair::Patched);
    QVERIFY(timesOf(m_engine) == before); // (before the test's own read moves them)
    QByteArray expected = body;
    expected[1000 + 9] = char(0x71);
    QCOMPARE(contentOf(m_engine), expected);
    struct stat after {};
    ::stat(QFile::encodeName(m_engine).constData(), &after);
    QCOMPARE(after.st_ino, inode.st_ino); // patched in place

    // A repaired file has nothing left to repair at that place; the second copy is
    // patched next time, as the engine's own code would meet it.
    QCOMPARE(RepairEngineFile(m_engine), TEngineRepair::Patched);
    expected[expected.size() - 2] = char(0x71);
    QCOMPARE(contentOf(m_engine), expected);
    QCOMPARE(RepairEngineFile(m_engine), TEngineRepair::NotFound);
}

void TestEngineFileRepair::withoutTheSequenceUntouched_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("already repaired") << engineBody(500, kPatched);
    QTest::newRow("one byte differs") << engineBody(500, QByteArray::fromHex("8B45F4F76DFCF76DF8EB04"));
    QTest::newRow("sequence cut at the end") << QByteArray(64, '\x90') + kEngineFaultSequence.left(10);
    QTest::newRow("empty file") << QByteArray();
}

void TestEngineFileRepair::withoutTheSequenceUntouched()
{
    QFETCH(QByteArray, body);
    writeFixture(m_engine, body);
    const Times before = timesOf(m_engine);
    QCOMPARE(RepairEngineFile(m_engine), TEngineRepair::NotFound);
    QVERIFY(timesOf(m_engine) == before);
    QCOMPARE(contentOf(m_engine), body);
}

void TestEngineFileRepair::heldByAnotherProcessUntouched_data()
{
    QTest::addColumn<QString>("hold");
    // A program that reads the file, one that has it mapped as a loaded library is (its
    // descriptor closed), and one that holds a record lock on it.
    QTest::newRow("open") << "open";
    QTest::newRow("mapped") << "map";
    QTest::newRow("locked") << "lock";
}

void TestEngineFileRepair::heldByAnotherProcessUntouched()
{
    QFETCH(QString, hold);
    const QByteArray body = engineBody(2000);
    writeFixture(m_engine, body);

    QProcess holder;
    holder.start(qEnvironmentVariable("ENGINE_FILE_HOLDER"), {hold, m_engine});
    QVERIFY(holder.waitForStarted());
    QVERIFY(holder.waitForReadyRead(10000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("ready"));
    // (Mapping the file is a use of it that moves its last-access time.)
    const Times before = timesOf(m_engine);

    QCOMPARE(RepairEngineFile(m_engine), TEngineRepair::InUse);
    QVERIFY(timesOf(m_engine) == before);
    QCOMPARE(contentOf(m_engine), body);

    holder.kill();
    QVERIFY(holder.waitForFinished());
    // Once the other program is gone the file is repaired.
    QCOMPARE(RepairEngineFile(m_engine), TEngineRepair::Patched);
}

void TestEngineFileRepair::throughASymbolicLink()
{
    // The engine folder holds a link to the engine file kept elsewhere: the file it
    // names is what is repaired, and a program holding that file by its own name keeps
    // it from being touched.
    const QString real = m_dir.filePath(QStringLiteral("shared-engine.dll"));
    QFile::remove(real);
    const QByteArray body = engineBody(300);
    writeFixture(real, body);
    QVERIFY(QFile::link(real, m_engine));

    QProcess holder;
    holder.start(qEnvironmentVariable("ENGINE_FILE_HOLDER"), {QStringLiteral("open"), real});
    QVERIFY(holder.waitForStarted());
    QVERIFY(holder.waitForReadyRead(10000));
    QCOMPARE(RepairEngineFile(m_engine), TEngineRepair::InUse);
    holder.kill();
    QVERIFY(holder.waitForFinished());

    QCOMPARE(RepairEngineFile(m_engine), TEngineRepair::Patched);
    QVERIFY(QFileInfo(m_engine).isSymLink());
    QCOMPARE(contentOf(real).at(300 + 9), char(0x71));
}

void TestEngineFileRepair::startupRepairsAndRegistersTheTextProvider()
{
    writeRegistry(QStringLiteral("DLLPATH=%1\\").arg(m_dir.filePath(QStringLiteral("bde"))));
    const QByteArray body = engineBody(77);
    writeFixture(m_engine, body);
    const Times before = timesOf(m_engine);
    QVERIFY(!TextProvider);

    TarnStartup(m_dir.path());
    QVERIFY(timesOf(m_engine) == before);
    QCOMPARE(contentOf(m_engine).at(77 + 9), char(0x71));
    QCOMPARE(TarnCodePage, 950);
    QVERIFY(!TarnOSVersion.kernelRelease.isEmpty());
    QVERIFY(TarnTextLock());
    // The library's texts now pass through TarnText.
    QCOMPARE(LibraryText(QStringLiteral("第一行#LF第二行#CR"), QStringLiteral("VC00000000000194")),
             QStringLiteral("第一行\n第二行\r"));
    QCOMPARE(TarnTextToBytes(QStringLiteral("薪資")), hv::cp950::encode(QStringLiteral("薪資")));
    QCOMPARE(TarnTextToBytes(QStringLiteral("薪資")).size(), 4);
    QCOMPARE(TarnBytesToText(TarnTextToBytes(QStringLiteral("薪資"))), QStringLiteral("薪資"));
    QCOMPARE(MakeTextKey(QStringLiteral("TMutiSalary_NO_SelectForm"), QStringLiteral("Label1")),
             QStringLiteral("TMUTISALARY_NO_SELECTFORM&LABEL1&BG_NO&&"));

    TarnFinalize();
    QVERIFY(!TextProvider);
    QVERIFY(!TarnTextLock());
    QCOMPARE(LibraryText(QStringLiteral("a#LFb"), QString()), QStringLiteral("a#LFb"));
}

void TestEngineFileRepair::startupWithoutDllPathDoesNothing()
{
    // The engine file lies where a DLLPATH would point, but the registry names none.
    writeRegistry(QStringLiteral("OTHER=%1").arg(m_dir.filePath(QStringLiteral("bde"))));
    const QByteArray body = engineBody(10);
    writeFixture(m_engine, body);
    const Times before = timesOf(m_engine);
    TarnStartup(m_dir.path());
    QVERIFY(timesOf(m_engine) == before);
    QCOMPARE(contentOf(m_engine), body);
    TarnFinalize();
    // No registry file at all.
    QFile::remove(m_dir.filePath(QStringLiteral("registry.ini")));
    QCOMPARE(EngineFilePath(), QString());
    QCOMPARE(RepairEngineFile(EngineFilePath()), TEngineRepair::NoEngine);
}

QTEST_GUILESS_MAIN(TestEngineFileRepair)
#include "tst_enginefilerepair.moc"
