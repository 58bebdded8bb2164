// The table utility in place, as the rescue and administrators use it: a damaged copy of
// a sound table is verified into VERIFY.DB with the code of its fault, rebuilt over the
// original with every untouched record kept, and read by pxlib afterwards; halvern-db
// gives the same through its exit status.

#include "../paradox/DamagedTables.h"

#include "platform/dbengine/DriverRegistry.h"
#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/TableUtility.h"
#include "platform/dbengine/VerifyCodes.h"
#include "platform/dbengine/paradox/TableFamily.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

extern "C" {
#include <paradox.h>
}

using namespace hv::db;
using DamagedTables::Damage;

// Registers Damage with Qt's metatype system so it can serve as a QTest data column and be read
// back with QFETCH.
Q_DECLARE_METATYPE(DamagedTables::Damage)

namespace {

// The private folder receives the utility's work tables (VERIFY, REBUILD and BACKUP). The password
// callback supplies none.
SessionContext sessionIn(const QString &privateDir)
{
    SessionContext s;
    s.privateDir = privateDir;
    s.passwords = [] { return QStringList(); };
    return s;
}

// Opens a STANDARD connection over a folder. It reads both the tables in the data folder and the
// work tables in the private folder.
std::unique_ptr<Connection> connectTo(const QString &folder)
{
    ConnectParams p;
    p.driverName = QStringLiteral("STANDARD");
    p.params.set(QStringLiteral("PATH"), folder);
    p.session.passwords = [] { return QStringList(); };
    return DriverRegistry::instance().find(QStringLiteral("STANDARD"))->connect(p);
}

// Reads every record of a table, keyed by its first field, the ID. Before and after can then be
// compared ID by ID. With duplicate IDs, QMap::insert keeps the last record read.
QMap<int, Record> recordsOf(Connection &c, const QString &table)
{
    TableOpenRequest r;
    r.tableName = table;
    auto cursor = c.openTable(r);
    QMap<int, Record> records;
    Record rec;
    for (int i = 0; i < cursor->recordCount(); ++i) {
        cursor->readRecord(i, rec);
        records.insert(rec[0].toInt(), rec);
    }
    return records;
}

// pxlib opens the file on its own and reports the record count. It returns -1 when it cannot open
// the file, so a table pxlib cannot read fails any comparison with a real count.
int pxlibRecordCount(const QString &path)
{
    pxdoc_t *doc = PX_new();
    int count = -1;
    if (PX_open_file(doc, QFile::encodeName(path).constData()) == 0) {
        count = PX_get_num_records(doc);
        PX_close(doc);
    }
    PX_delete(doc);
    return count;
}

struct Run {
    int status = -1;
    QString output;
};

// The folders where a repair kept the original files, as the tool names them.
void removeKeptOriginals(const QString &output)
{
    // Takes the absolute path after "kept in", up to the first whitespace. The loop climbs out of
    // every directory whose name starts with original. It removes the ancestor only if that one is
    // named halvern-...; otherwise it removes nothing.
    static const QRegularExpression kept(QStringLiteral("kept in (/\\S+)"));
    for (auto m = kept.globalMatch(output); m.hasNext();) {
        QDir dir(m.next().captured(1));
        while (dir.dirName().startsWith(QLatin1String("original")))
            dir.cdUp();
        if (dir.dirName().startsWith(QLatin1String("halvern-")))
            dir.removeRecursively();
    }
}

Run halvernDb(const QStringList &args)
{
    QProcess p;
    // The tool's path comes from HALVERN_DB_TOOL, and the wait lasts up to 120 seconds. The status
    // is -1 unless the process exits normally. The output holds stdout followed by stderr.
    p.start(qEnvironmentVariable("HALVERN_DB_TOOL"), args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

} // namespace

class TableUtilityTest : public QObject {
    Q_OBJECT
private slots:
    // pxlib is booted once for the whole test case and shut down after the last test.
    void initTestCase() { PX_boot(); }
    void cleanupTestCase() { PX_shutdown(); }

    void soundTableHasNoRows()
    {
        QTemporaryDir data, priv;
        // The sound table has 50 records. Verifying it finds all 50 and reports it sound.
        const QString path = DamagedTables::makeSoundTable(data.path(), QStringLiteral("SOUND"), 50);
        TableUtility utility(sessionIn(priv.path()));
        const auto v = utility.verifyTable(path);
        QVERIFY2(v.isSound(), qPrintable(v.failure));
        QCOMPARE(v.check.recordsFound, 50);
        // VERIFY exists in the private folder even for a sound table, with no rows in it.
        QCOMPARE(recordsOf(*connectTo(priv.path()), QStringLiteral("VERIFY")).size(), 0);
    }

    void damagedTable_data()
    {
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("repairable");
        // Each row gives a damage to apply, the verify code it must produce, and whether a rebuild
        // is then tried. A version 4 header is only verified, not rebuilt.
        QTest::newRow("flipped block header") << Damage::FlippedBlockHeader << int(vcBlockHeaderDamaged) << true;
        QTest::newRow("truncated last block") << Damage::TruncatedLastBlock << int(vcBlockCutShort) << true;
        QTest::newRow("chain loop") << Damage::ChainLoop << int(vcBlockChainBroken) << true;
        QTest::newRow("stale index") << Damage::StaleIndex << int(vcPrimaryIndexDamaged) << true;
        QTest::newRow("missing index") << Damage::MissingIndex << int(vcPrimaryIndexDamaged) << true;
        QTest::newRow("val counter") << Damage::WrongValidityCounter << int(vcValCounterWrong) << true;
        QTest::newRow("autoincrement") << Damage::AutoIncrementBelowRecords << int(vcAutoIncrementBelowHighest) << true;
        QTest::newRow("memo reference") << Damage::BadMemoReference << int(vcMemoReferenceBad) << true;
        QTest::newRow("version 4") << Damage::Version4Header << int(vcVersionNotSupported) << false;
    }

    void damagedTable()
    {
        QFETCH(Damage, damage);
        QFETCH(int, code);
        QFETCH(bool, repairable);
        QTemporaryDir data, priv;
        const QString path = DamagedTables::makeSoundTable(data.path(), QStringLiteral("HURT"));
        // The records are read before any damage, as the baseline for what the rebuild must keep.
        const QMap<int, Record> original = recordsOf(*connectTo(data.path()), QStringLiteral("HURT"));
        // made.lostIds lists the IDs this damage destroys; these IDs are left out of the
        // comparison after the rebuild.
        const DamagedTables::Made made = DamagedTables::damage(path, damage);
        // The bytes of the damaged file are kept to prove that verification leaves the file
        // unchanged.
        const QByteArray damagedBytes = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();

        TableUtility utility(sessionIn(priv.path()));
        const auto v = utility.verifyTable(path);
        QVERIFY2(v.verified, qPrintable(v.failure));
        // The verifier never writes to the table it checks.
        QFile again(path);
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), damagedBytes);
        again.close();

        // The rows are in VERIFY.DB, as the rescue reads them.
        TableOpenRequest r;
        r.tableName = QStringLiteral("VERIFY");
        auto cursor = connectTo(priv.path())->openTable(r);
        // VERIFY holds exactly one record per entry in v.rows.
        QCOMPARE(cursor->recordCount(), int(v.rows.size()));
        QStringList listed;
        bool found = false;
        Record rec;
        for (int i = 0; i < cursor->recordCount(); ++i) {
            cursor->readRecord(i, rec);
            // Column 2 holds the table name and column 6 the code. Columns 3 and 7 go into the
            // listing shown if the expected code is missing. found turns true once any row carries
            // the expected code.
            QCOMPARE(rec[2].toString(), QStringLiteral("HURT"));
            listed.append(QStringLiteral("%1 %2 %3").arg(rec[6].toInt()).arg(rec[3].toString(), rec[7].toString()));
            found = found || rec[6].toInt() == code;
        }
        // The VERIFY cursor is released here, so nothing holds the private folder's table open
        // during the rebuild.
        cursor.reset();
        QVERIFY2(found, qPrintable(QStringLiteral("expected code %1; got:\n%2").arg(code).arg(listed.join(u'\n'))));
        if (!repairable)
            return;

        const auto rebuilt = utility.rebuildTable(path);
        QVERIFY2(rebuilt.rebuilt, qPrintable(rebuilt.failure));
        QVERIFY(QFile::exists(rebuilt.backupPath));
        // What the rebuild could not carry over is listed in its error table.
        TableOpenRequest errors;
        errors.tableName = QStringLiteral("REBUILD");
        // REBUILD has one record per problem that the rebuild's check found.
        QCOMPARE(connectTo(priv.path())->openTable(errors)->recordCount(), int(rebuilt.check.problems.size()));
        const QMap<int, Record> after = recordsOf(*connectTo(data.path()), QStringLiteral("HURT"));
        for (auto it = original.begin(); it != original.end(); ++it) {
            if (made.lostIds.contains(it.key()))
                continue;
            QVERIFY2(after.contains(it.key()), qPrintable(QStringLiteral("record %1 lost").arg(it.key())));
            QCOMPARE(after[it.key()][1], it.value()[1]);
            // Column 1 is compared for every kept record. Column 2 is compared except when the
            // damage is a bad memo reference, since that damage is in the memo data.
            if (damage != Damage::BadMemoReference)
                QCOMPARE(after[it.key()][2], it.value()[2]);
        }
        // The rebuilt table must verify as sound. If it does not, the message shown is the first
        // row's message, or the failure when there are no rows.
        const auto v2 = utility.verifyTable(path);
        QVERIFY2(v2.isSound(), qPrintable(v2.rows.isEmpty() ? v2.failure : v2.rows.first().message));
        // pxlib must count the same number of records as the engine read back.
        QCOMPARE(pxlibRecordCount(path), int(after.size()));
    }

    void rebuildLeavesATableInUseAlone()
    {
        QTemporaryDir data, priv;
        const QString path = DamagedTables::makeSoundTable(data.path(), QStringLiteral("BUSY"), 30);
        const QByteArray before = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        // A second connection keeps BUSY open while the rebuild is tried.
        auto other = connectTo(data.path());
        TableOpenRequest r;
        r.tableName = QStringLiteral("BUSY");
        const auto open = other->openTable(r);
        TableUtility utility(sessionIn(priv.path()));
        const auto rebuilt = utility.rebuildTable(path);
        QVERIFY(!rebuilt.rebuilt);
        // The rebuild fails with errTableLocked, leaves the file byte for byte as it was, and the
        // open cursor still sees all 30 records.
        QCOMPARE(rebuilt.failureCode, int(errTableLocked));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        QCOMPARE(open->recordCount(), 30);
    }

    // The rebuilt family takes the original's place by renaming where the private folder
    // is on the table's file system, and by copying where it is not or where a file of the
    // table is a symbolic link (whose target must not move into the private folder).
    void rebuildExchange_data()
    {
        QTest::addColumn<QString>("privateRoot");
        QTest::addColumn<bool>("linkedMemo");
        QTest::newRow("one file system") << QString() << false;
        // This row is added only where /dev/shm is writable, and there the private folder is
        // placed on it.
        if (QFileInfo(QStringLiteral("/dev/shm")).isWritable())
            QTest::newRow("private folder on another file system") << QStringLiteral("/dev/shm") << false;
        QTest::newRow("memo file a symbolic link") << QString() << true;
    }

    void rebuildExchange()
    {
        QFETCH(QString, privateRoot);
        QFETCH(bool, linkedMemo);
        QTemporaryDir data, elsewhere;
        // The private folder is created under privateRoot when one is given, else under the system
        // temp folder, from the priv-XXXXXX template.
        QTemporaryDir priv(privateRoot.isEmpty() ? QDir::tempPath() + QStringLiteral("/priv-XXXXXX")
                                                 : privateRoot + QStringLiteral("/priv-XXXXXX"));
        QVERIFY(priv.isValid());
        const QString path = DamagedTables::makeSoundTable(data.path(), QStringLiteral("SWAP"), 120);
        // This is the path of SWAP's memo file, the companion with the MB extension.
        const QString mb = hv::paradox::TableFamily::companionPath(path, QStringLiteral("MB"));
        if (linkedMemo) {
            const QString target = QDir(elsewhere.path()).filePath(QStringLiteral("SWAP.MB"));
            // The memo file moves to another folder, and a symbolic link to it takes its usual
            // name.
            QVERIFY(QFile::rename(mb, target));
            QVERIFY(QFile::link(target, mb));
        }
        const DamagedTables::Made made = DamagedTables::damage(path, Damage::ChainLoop);
        const QByteArray damaged = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        // When linked, this reads the memo through the link; the BACKUP.MB copy must match these
        // bytes.
        const QByteArray memo = [&] { QFile f(mb); f.open(QIODevice::ReadOnly); return f.readAll(); }();

        TableUtility utility(sessionIn(priv.path()));
        const auto rebuilt = utility.rebuildTable(path);
        QVERIFY2(rebuilt.rebuilt, qPrintable(rebuilt.failure));
        // The original family, as it was, is the backup.
        QFile backup(rebuilt.backupPath);
        QVERIFY(backup.open(QIODevice::ReadOnly));
        QCOMPARE(backup.readAll(), damaged);
        QFile backupMemo(QDir(priv.path()).filePath(QStringLiteral("BACKUP.MB")));
        QVERIFY(backupMemo.open(QIODevice::ReadOnly));
        QCOMPARE(backupMemo.readAll(), memo);
        // Both backup files are real files even when the memo was a link.
        QVERIFY(!QFileInfo(rebuilt.backupPath).isSymLink());
        QVERIFY(!QFileInfo(backupMemo.fileName()).isSymLink());
        // The rebuilt family is in place with every record the damage left.
        QVERIFY(!QFile::exists(hv::paradox::TableFamily::companionPath(path, QStringLiteral("JNL"))));
        const QMap<int, Record> after = recordsOf(*connectTo(data.path()), QStringLiteral("SWAP"));
        // ChainLoop loses made.lostIds, so 120 minus that count must remain. That number must also
        // equal what the rebuild reports as written.
        QCOMPARE(after.size(), 120 - int(made.lostIds.size()));
        QCOMPARE(after.size(), int(rebuilt.check.recordsWritten));
        for (auto it = after.begin(); it != after.end(); ++it) {
            // Each surviving record's name and note match the values the generator gives for its
            // ID.
            QCOMPARE(it.value()[1].toString(), DamagedTables::nameFor(it.key()));
            QCOMPARE(it.value()[2].toString(), DamagedTables::noteFor(it.key()));
        }
        QCOMPARE(pxlibRecordCount(path), after.size());
        QVERIFY(utility.verifyTable(path).isSound());
    }

    void workTablesGoWithTheUtility()
    {
        QTemporaryDir data, priv;
        const QString path = DamagedTables::makeSoundTable(data.path(), QStringLiteral("T"), 20);
        DamagedTables::damage(path, Damage::ChainLoop);
        {
            // The utility lives in this scope. Once it is destroyed, BACKUP and REBUILD are gone
            // from the private folder and VERIFY remains.
            TableUtility utility(sessionIn(priv.path()));
            QVERIFY(utility.rebuildTable(path).rebuilt);
            QVERIFY(QFile::exists(QDir(priv.path()).filePath(QStringLiteral("BACKUP.DB"))));
            // Verifying after the rebuild makes sure VERIFY.DB exists when the utility goes away.
            utility.verifyTable(path);
        }
        QVERIFY(!QFile::exists(QDir(priv.path()).filePath(QStringLiteral("BACKUP.DB"))));
        QVERIFY(!QFile::exists(QDir(priv.path()).filePath(QStringLiteral("REBUILD.DB"))));
        QVERIFY(QFile::exists(QDir(priv.path()).filePath(QStringLiteral("VERIFY.DB"))));
    }

    void headerFields()
    {
        QTemporaryDir data;
        const QString path = DamagedTables::makeSoundTable(data.path(), QStringLiteral("H"), 20);
        auto fields = TableUtility::readHeaderFields(path);
        QVERIFY(fields);
        // A sound table made here has a version of 5 or more, a zero password check, and a
        // validity counter equal to its structure counter.
        QVERIFY(fields->version >= 5);
        QCOMPARE(fields->passwordCheck, 0u);
        QCOMPARE(TableUtility::validityCounter(path), int(fields->structureCounter));
        // Raising autoIncrement by 100 is written to the header and read back.
        TableUtility::setAutoIncrement(path, fields->autoIncrement + 100, {});
        QCOMPARE(TableUtility::readHeaderFields(path)->autoIncrement, fields->autoIncrement + 100);
        DamagedTables::damage(path, Damage::WrongValidityCounter);
        QVERIFY(TableUtility::validityCounter(path) != int(fields->structureCounter));
        // After the counter is damaged it differs from the structure counter; fixValidityCounter
        // succeeds and makes them equal again.
        QVERIFY(TableUtility::fixValidityCounter(path));
        QCOMPARE(TableUtility::validityCounter(path), int(fields->structureCounter));
        // A file that does not exist gives an empty result.
        QVERIFY(!TableUtility::readHeaderFields(data.filePath(QStringLiteral("NONE.DB"))));
    }

    void commandLine()
    {
        QTemporaryDir data;
        const QString sound = DamagedTables::makeSoundTable(data.path(), QStringLiteral("GOOD"), 20);
        const QString hurt = DamagedTables::makeSoundTable(data.path(), QStringLiteral("BAD"), 40);
        DamagedTables::damage(hurt, Damage::ChainLoop);

        Run run = halvernDb({QStringLiteral("verify"), sound});
        // verify exits with 0 for a sound table. For a damaged one it exits with 1 and prints the
        // code between tabs.
        QCOMPARE(run.status, 0);
        run = halvernDb({QStringLiteral("verify"), hurt});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.output.contains(QStringLiteral("\t%1\t").arg(int(vcBlockChainBroken))), qPrintable(run.output));

        run = halvernDb({QStringLiteral("check"), data.path()});
        // check on the folder exits with 1 because BAD is damaged. With --repair it exits with 0
        // and reports BAD.DB as repaired.
        QCOMPARE(run.status, 1);
        run = halvernDb({QStringLiteral("check"), data.path(), QStringLiteral("--repair")});
        QVERIFY2(run.status == 0, qPrintable(run.output));
        QVERIFY2(run.output.contains(QStringLiteral("BAD.DB: repaired")), qPrintable(run.output));
        // This removes the folders where the tool kept the original files, as named in its output.
        removeKeptOriginals(run.output);
        QCOMPARE(halvernDb({QStringLiteral("verify"), hurt}).status, 0);

        DamagedTables::damage(hurt, Damage::MissingIndex);
        run = halvernDb({QStringLiteral("rebuild"), hurt});
        removeKeptOriginals(run.output);
        QVERIFY2(run.status == 0, qPrintable(run.output));
        QCOMPARE(halvernDb({QStringLiteral("verify"), hurt}).status, 0);
        // Verifying a missing file exits with 1, and so does checking an empty folder.
        QCOMPARE(halvernDb({QStringLiteral("verify"), data.filePath(QStringLiteral("NONE.DB"))}).status, 1);

        QTemporaryDir empty;
        QCOMPARE(halvernDb({QStringLiteral("check"), empty.path()}).status, 1);
    }
};

QTEST_GUILESS_MAIN(TableUtilityTest)
#include "tst_tableutility.moc"
