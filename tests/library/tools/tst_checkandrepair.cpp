// The engine check and repair over real damaged tables in a temporary folder: what each
// rebuild mode reports and changes, the .VAL and autoincrement fixes, a header borrowed
// from a backup, orphaned detail records through OCHECK.INI, password-protected tables
// and the password prompt, a table another process holds, and links out of the folder.

#include "../../platform/dbengine/paradox/DamagedTables.h"
#include "../../support/ModalAnswerer.h"

#include "library/tools/Pswd.h"
#include "library/tools/Rbld1.h"

#include "platform/dbengine/DriverRegistry.h"
#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/TSession.h"
#include "platform/dbengine/TableUtility.h"
#include "platform/dbengine/VerifyCodes.h"
#include "platform/dbengine/paradox/TableFamily.h"
#include "platform/forms/Exception.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

extern "C" {
#include <paradox.h>
}

using namespace hv::db;
using DamagedTables::Damage;

// Registers Damage with Qt's meta-type system so it can be a QTest data column and read back with
// QFETCH.
Q_DECLARE_METATYPE(DamagedTables::Damage)

namespace {

// Holds one OnMessage call: the table name as reported, the code and the text. The callback's
// fourth argument is not kept.
struct Reported {
    QString table;
    int code;
    QString message;
};

// Collects what a CheckAndRepairTables run reported, together with its return value. has() and
// says() scan every message, and says() matches a substring. text() gives one "table code message"
// line per message for QVERIFY2 failure output.
struct Run {
    QList<Reported> messages;
    bool completed = false;

    bool has(int code) const
    {
        for (const Reported &r : messages)
            if (r.code == code)
                return true;
        return false;
    }
    bool says(const QString &text) const
    {
        for (const Reported &r : messages)
            if (r.message.contains(text))
                return true;
        return false;
    }
    QString text() const
    {
        QStringList lines;
        for (const Reported &r : messages)
            lines.append(QStringLiteral("%1 %2 %3").arg(r.table).arg(r.code).arg(r.message));
        return lines.join(u'\n');
    }
};

// options is taken by value, so setting RebuildMode and OnMessage leaves the caller's options
// untouched. The callback refers to the local run and lives only in this copy. Exceptions from
// CheckAndRepairTables are not caught here, and the tests that expect them catch them.
Run checkFolder(const QString &folder, int mode, TRbldOptions options = {})
{
    Run run;
    options.RebuildMode = mode;
    options.OnMessage = [&run](const QString &table, int code, const QString &message, int) {
        run.messages.append({table, code, message});
    };
    run.completed = CheckAndRepairTables(&Session(), folder, false, options);
    return run;
}

std::unique_ptr<Connection> connectTo(const QString &folder, const QStringList &passwords = {})
{
    ConnectParams p;
    p.driverName = QStringLiteral("STANDARD");
    p.params.set(QStringLiteral("PATH"), folder);
    // The session's password source returns the fixed list, so only tables whose passwords are
    // given can be opened through this connection.
    p.session.passwords = [passwords] { return passwords; };
    return DriverRegistry::instance().find(QStringLiteral("STANDARD"))->connect(p);
}

// Reads every record by index and keys it by field 0, the ID. If two records shared an ID, the
// later one would replace the earlier in the map.
QMap<int, Record> recordsOf(const QString &folder, const QString &table, const QStringList &passwords = {})
{
    auto c = connectTo(folder, passwords);
    TableOpenRequest r;
    r.tableName = table;
    auto cursor = c->openTable(r);
    QMap<int, Record> records;
    Record rec;
    for (int i = 0; i < cursor->recordCount(); ++i) {
        cursor->readRecord(i, rec);
        records.insert(rec[0].toInt(), rec);
    }
    return records;
}

// Concatenates each family file's path and bytes in sorted order, so two calls compare equal only
// if no file changed. .LCK files are skipped because the engine may make or rewrite them during
// any run. A file that fails to open adds only its name.
QByteArray familyBytes(const QString &dbPath)
{
    QByteArray all;
    QStringList files = hv::paradox::TableFamily::files(dbPath);
    files.sort();
    for (const QString &f : files) {
        if (f.endsWith(QLatin1String(".LCK"), Qt::CaseInsensitive))
            continue;
        QFile file(f);
        file.open(QIODevice::ReadOnly);
        all += f.toUtf8() + ':' + file.readAll();
    }
    return all;
}

// Counts records with pxlib, a reader independent of the engine. It returns -1 when pxlib cannot
// open the file, and PX_delete runs in both cases.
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

// A keyed table of (ID long integer key, <link field> long integer, NAME A20).
void makeKeyedTable(const QString &folder, const QString &name, const QString &linkField,
                    const QList<QPair<int, int>> &rows)
{
    auto c = connectTo(folder);
    TFieldDefs fields;
    fields.Add(QStringLiteral("ID"), ftInteger);
    if (!linkField.isEmpty())
        fields.Add(linkField, ftInteger);
    fields.Add(QStringLiteral("NAME"), ftString, 20);
    TIndexDefs indexes;
    // The primary index on ID makes the table keyed, which the orphan checks need for their master
    // links.
    indexes.Add(QString(), QStringLiteral("ID"), ixPrimary);
    c->createTable(name, fields, indexes, ttParadox);
    TableOpenRequest r;
    r.tableName = name;
    // Opened exclusively to fill it.
    r.exclusive = true;
    auto cursor = c->openTable(r);
    // Each pair is (ID, link value). The link value is dropped when the table has no link field,
    // and NAME becomes "R" followed by the ID.
    for (const auto &[id, link] : rows) {
        Record rec;
        rec.append(id);
        if (!linkField.isEmpty())
            rec.append(link);
        rec.append(QStringLiteral("R%1").arg(id));
        cursor->insertRecord(rec, cursor->recordCount());
    }
    // Writes the rows to disk before the cursor and connection go away at the end of the function.
    cursor->flush();
}

// Returns an empty array when the file cannot be read.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

// initTestCase boots pxlib once and points the shared Session's private folder at a temporary
// folder kept for the whole run. init clears known passwords before each test, so a password
// learned in one test never opens a table in another.
class CheckAndRepairTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        PX_boot();
        m_private.reset(new QTemporaryDir);
        Session().SetPrivateDir(m_private->path());
    }
    void cleanupTestCase() { PX_shutdown(); }
    void init() { ClearKnownPasswords(); }

    void damagedTables_data()
    {
        // Each damage is paired with the verify code a check-only run must report for it.
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<int>("code");
        QTest::newRow("flipped block header") << Damage::FlippedBlockHeader << int(vcBlockHeaderDamaged);
        QTest::newRow("truncated last block") << Damage::TruncatedLastBlock << int(vcBlockCutShort);
        QTest::newRow("chain loop") << Damage::ChainLoop << int(vcBlockChainBroken);
        QTest::newRow("stale index") << Damage::StaleIndex << int(vcPrimaryIndexDamaged);
        QTest::newRow("missing index") << Damage::MissingIndex << int(vcPrimaryIndexDamaged);
        QTest::newRow("val counter") << Damage::WrongValidityCounter << int(rcValOutOfDate);
        QTest::newRow("autoincrement") << Damage::AutoIncrementBelowRecords << int(vcAutoIncrementBelowHighest);
        QTest::newRow("memo reference") << Damage::BadMemoReference << int(vcMemoReferenceBad);
        QTest::newRow("version 4") << Damage::Version4Header << int(vcVersionNotSupported);
    }

    // Mode 0 reports and changes nothing; mode 1 repairs, keeps every record the damage
    // left, and leaves a table that verifies sound and that pxlib reads.
    void damagedTables()
    {
        QFETCH(Damage, damage);
        QFETCH(int, code);
        QTemporaryDir data;
        const QString path = DamagedTables::makeSoundTable(data.path(), QStringLiteral("HURT"));
        const QMap<int, Record> original = recordsOf(data.path(), QStringLiteral("HURT"));
        const DamagedTables::Made made = DamagedTables::damage(path, damage);
        const QByteArray damaged = familyBytes(path);

        // Check-only mode must finish, name the damage, and leave every family file byte for byte
        // as damaged.
        Run check = checkFolder(data.path(), rmCheckOnly);
        QVERIFY(check.completed);
        QVERIFY2(check.has(code), qPrintable(check.text()));
        QCOMPARE(familyBytes(path), damaged);

        Run repair = checkFolder(data.path(), rmRebuildDamaged);
        QVERIFY2(repair.has(code), qPrintable(repair.text()));
        // A version-4 header is reported but never rebuilt. The message carries the table's full
        // path, the files stay unchanged, and the rest of the test does not apply.
        if (damage == Damage::Version4Header) {
            QVERIFY(repair.says(QStringLiteral("未支援 Paradox version (%1)").arg(QDir(data.path()).filePath(QStringLiteral("HURT.DB")))));
            QCOMPARE(familyBytes(path), damaged);
            return;
        }
        QVERIFY2(!repair.has(rcUnrepairable), qPrintable(repair.text()));
        const QMap<int, Record> after = recordsOf(data.path(), QStringLiteral("HURT"));
        // Every record the damage did not destroy (made.lostIds) must survive with field 1 intact.
        // Field 2 is not compared for a bad memo reference.
        for (auto it = original.begin(); it != original.end(); ++it) {
            if (made.lostIds.contains(it.key()))
                continue;
            QVERIFY2(after.contains(it.key()), qPrintable(QStringLiteral("record %1 lost").arg(it.key())));
            QCOMPARE(after[it.key()][1], it.value()[1]);
            if (damage != Damage::BadMemoReference)
                QCOMPARE(after[it.key()][2], it.value()[2]);
        }
        // A second check-only run must find nothing, and pxlib must count the same records the
        // engine reads.
        Run again = checkFolder(data.path(), rmCheckOnly);
        QVERIFY2(again.messages.isEmpty(), qPrintable(again.text()));
        QCOMPARE(pxlibRecordCount(path), int(after.size()));
    }

    void validityFile()
    {
        QTemporaryDir data;
        const QString path = DamagedTables::makeSoundTable(data.path(), QStringLiteral("V"), 20);
        DamagedTables::damage(path, Damage::WrongValidityCounter);
        // The damage makes the .VAL counter differ from the header's structure counter, and the
        // fix is expected to copy the header value into the .VAL.
        const int header = TableUtility::readHeaderFields(path)->structureCounter;
        const int before = TableUtility::validityCounter(path);
        QVERIFY(before != header);

        Run check = checkFolder(data.path(), rmCheckOnly);
        QVERIFY(check.says(QStringLiteral("VAL file out of date")));
        QVERIFY(!check.says(QStringLiteral("VAL file fixed")));
        // The check names the stale .VAL but must neither fix it nor change its counter.
        QCOMPARE(TableUtility::validityCounter(path), before);

        Run fix = checkFolder(data.path(), rmRebuildDamaged);
        QVERIFY(fix.says(QStringLiteral("VAL file fixed")));
        QCOMPARE(TableUtility::validityCounter(path), header);
        QVERIFY2(checkFolder(data.path(), rmCheckOnly).messages.isEmpty(), "a fixed .VAL is sound");
    }

    void autoIncrement_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<bool>("raised");
        // Only a counter below the highest value in field 3 is reported and raised. For a highest
        // of 30, -7 sets 23, which the rebuild raises back to 30. A counter at or above the
        // highest is left as set.
        QTest::newRow("below the highest") << -7 << true;
        QTest::newRow("at the highest") << 0 << false;
        QTest::newRow("above the highest") << 5 << false;
    }

    void autoIncrement()
    {
        QFETCH(int, offset);
        QFETCH(bool, raised);
        QTemporaryDir data;
        const QString path = DamagedTables::makeSoundTable(data.path(), QStringLiteral("A"), 30);
        qint64 highest = 0;
        for (const Record &r : recordsOf(data.path(), QStringLiteral("A")))
            highest = std::max(highest, r[3].toLongLong());
        QVERIFY(highest > 10);
        TableUtility::setAutoIncrement(path, quint32(highest + offset), {});
        QCOMPARE(qint64(TableUtility::readHeaderFields(path)->autoIncrement), highest + offset);

        Run check = checkFolder(data.path(), rmCheckOnly);
        QCOMPARE(check.has(vcAutoIncrementBelowHighest), raised);
        QCOMPARE(qint64(TableUtility::readHeaderFields(path)->autoIncrement), highest + offset);

        Run fix = checkFolder(data.path(), rmRebuildDamaged);
        QVERIFY2(checkFolder(data.path(), rmCheckOnly).messages.isEmpty(), qPrintable(fix.text()));
        QCOMPARE(qint64(TableUtility::readHeaderFields(path)->autoIncrement), raised ? highest : highest + offset);
    }

    // A header the rebuild cannot read comes from the backup the header callback names.
    void borrowedHeader()
    {
        QTemporaryDir data, backup;
        const QString path = DamagedTables::makeSoundTable(data.path(), QStringLiteral("B"), 40);
        const QString copy = QDir(backup.path()).filePath(QStringLiteral("B.DB"));
        QVERIFY(QFile::copy(path, copy));
        const QMap<int, Record> original = recordsOf(data.path(), QStringLiteral("B"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // Overwrites the first 0x58 bytes with 0xEE so that the table's header cannot be read,
            // while the copy in backup stays sound.
            f.write(QByteArray(0x58, '\xEE'));
        }
        QStringList asked;
        TRbldOptions options;
        // The header callback receives the table's full path and returns the backup to borrow
        // from. It must be asked exactly once.
        options.OnHeader = [&](const QString &table) {
            asked.append(table);
            return copy;
        };
        Run run = checkFolder(data.path(), rmRebuildDamaged, options);
        QVERIFY2(run.says(QStringLiteral("Table header successfuly replaced")), qPrintable(run.text()));
        QCOMPARE(asked, QStringList{path});
        QCOMPARE(recordsOf(data.path(), QStringLiteral("B")).keys(), original.keys());
    }

    // Packing gives back the room of deleted records and keeps the others.
    void pack()
    {
        QTemporaryDir data;
        const QString path = DamagedTables::makeSoundTable(data.path(), QStringLiteral("K"), 300);
        {
            auto c = connectTo(data.path());
            TableOpenRequest r;
            r.tableName = QStringLiteral("K");
            auto cursor = c->openTable(r);
            // Deleting record 0 each time removes the first 250 of 300 and leaves 50. The block
            // ends before the check so the connection no longer holds the table.
            for (int i = 0; i < 250; ++i)
                cursor->deleteRecord(0);
            cursor->flush();
        }
        const QMap<int, Record> before = recordsOf(data.path(), QStringLiteral("K"));
        QCOMPARE(before.size(), 50);
        const qint64 size = QFileInfo(path).size();
        QList<int> packing;
        TRbldOptions options;
        options.PackTables = true;
        // Records the percentages reported during packing and returns cbrUSEDEF so the run goes
        // on.
        options.OnProgress = [&](const TRbldProgress &p) {
            if (p.ClientData == raPacking)
                packing.append(p.PercentDone);
            return cbrUSEDEF;
        };
        Run run = checkFolder(data.path(), rmRebuildDamaged, options);
        QVERIFY2(run.messages.isEmpty(), qPrintable(run.text()));
        QVERIFY(!packing.isEmpty());
        // The file must shrink while the 50 remaining records stay identical field for field.
        QVERIFY2(QFileInfo(path).size() < size, qPrintable(QStringLiteral("%1 -> %2").arg(size).arg(QFileInfo(path).size())));
        const QMap<int, Record> after = recordsOf(data.path(), QStringLiteral("K"));
        QCOMPARE(after.keys(), before.keys());
        for (auto it = before.begin(); it != before.end(); ++it)
            QCOMPARE(after[it.key()], it.value());
    }

    // Abort from the progress callback ends the run after the table in work.
    void abortFromProgress()
    {
        QTemporaryDir data;
        for (const char *name : {"T1", "T2", "T3"})
            DamagedTables::damage(DamagedTables::makeSoundTable(data.path(), QString::fromLatin1(name), 20), Damage::ChainLoop);
        QSet<int> phases;
        TRbldOptions options;
        // Returns cbrABORT on every call. The run still finishes the table in work, so only T1.DB
        // is reported, and the verify phases seen include phase 2. The return value is then false.
        options.OnProgress = [&](const TRbldProgress &p) {
            if (p.ClientData == raVerifying)
                phases.insert(p.Phase);
            return cbrABORT;
        };
        Run run = checkFolder(data.path(), rmCheckOnly, options);
        QVERIFY(!run.completed);
        QVERIFY(phases.contains(2));
        QSet<QString> tables;
        for (const Reported &r : run.messages)
            tables.insert(r.table);
        QCOMPARE(tables, QSet<QString>{QStringLiteral("T1.DB")});
    }

    void emptyFolderAndLockFile()
    {
        QTemporaryDir empty;
        try {
            // An empty folder raises an Exception with that message rather than returning false.
            checkFolder(empty.path(), rmCheckOnly);
            QFAIL("an empty folder must raise");
        } catch (const Exception &e) {
            QCOMPARE(e.Message(), QStringLiteral("選擇路徑內無任何表格存在"));
        }
        QTemporaryDir data;
        DamagedTables::makeSoundTable(data.path(), QStringLiteral("L"), 5);
        const QString lock = QDir(data.path()).filePath(QStringLiteral("PDOXUSRS.LCK"));
        writeFile(lock, "stale");
        TRbldOptions options;
        // With DeleteLockFile, the stale lock file is removed before the run, which then
        // completes.
        options.DeleteLockFile = true;
        QVERIFY(checkFolder(data.path(), rmCheckOnly, options).completed);
        // The engine makes the folder's control file anew for the run itself.
        QVERIFY(!QFile::exists(lock) || bytesOf(lock) != "stale");
        QFile::remove(lock);
        // A "lock file" that is a folder cannot be deleted as a file.
        QVERIFY(QDir(data.path()).mkdir(QStringLiteral("PDOXUSRS.LCK")));
        try {
            checkFolder(data.path(), rmCheckOnly, options);
            QFAIL("a lock file that stays must raise");
        } catch (const Exception &e) {
            QCOMPARE(e.Message(), QStringLiteral("資料庫使用中"));
        }
    }

    // Orphans are counted once per pass even when two links find them, records below a
    // pending orphan are orphans too, and Yes deletes them all.
    void orphans()
    {
        QTemporaryDir data;
        makeKeyedTable(data.path(), QStringLiteral("DEPT"), {}, {{1, 0}, {2, 0}});
        makeKeyedTable(data.path(), QStringLiteral("GROUP"), {}, {{1, 0}, {2, 0}, {3, 0}});
        // EMP: DEPT_ID links to DEPT, and (through the same field) to GROUP.
        makeKeyedTable(data.path(), QStringLiteral("EMP"), QStringLiteral("DEPT_ID"),
                       {{10, 1}, {11, 2}, {12, 7}, {13, 9}, {14, 3}});
        // TASK: EMP_ID links to EMP.
        makeKeyedTable(data.path(), QStringLiteral("TASK"), QStringLiteral("EMP_ID"),
                       {{100, 10}, {101, 12}, {102, 55}});
        // One section per detail table, with numbered MASTERn, MFIELDSn and DFIELDSn entries, one
        // set per link to a master.
        writeFile(QDir(data.path()).filePath(QStringLiteral("OCHECK.INI")),
                  "[EMP]\nMASTER1=DEPT\nMFIELDS1=ID\nDFIELDS1=DEPT_ID\n"
                  "MASTER2=GROUP\nMFIELDS2=ID\nDFIELDS2=DEPT_ID\n"
                  "[TASK]\nMASTER1=EMP\nMFIELDS1=ID\nDFIELDS1=EMP_ID\n");

        // EMP's DEPT_IDs are 1, 2, 7, 9 and 3. Against DEPT (1, 2) the orphans are 12, 13 and 14,
        // and against GROUP (1..3) they are 12 and 13. Their union is counted once: 3. TASK 101
        // points at orphan 12 and TASK 102 at a missing 55: 2.
        Run first = checkFolder(data.path(), rmCheckOnly);
        // EMP 12 and 13 have no DEPT (13 no GROUP either; 14 has a GROUP but no DEPT):
        // 12, 13, 14, each once. TASK 101 hangs below orphan 12, TASK 102 below nobody.
        QVERIFY2(first.says(QStringLiteral("Table contains orphaned records (total 3)")), qPrintable(first.text()));
        QVERIFY2(first.says(QStringLiteral("Table contains orphaned records (total 2)")), qPrintable(first.text()));
        QCOMPARE(recordsOf(data.path(), QStringLiteral("EMP")).size(), 5);

        // Rebuilding without DeleteOrphans reports the orphans as not removed and deletes nothing.
        Run second = checkFolder(data.path(), rmRebuildDamaged);
        QVERIFY2(second.says(QStringLiteral("Cannot remove orphaned records")), qPrintable(second.text()));

        hvtest::ModalAnswerer answers;
        // One "是" answer is queued per table asked about, EMP and TASK.
        answers.click(QStringLiteral("是"));
        answers.click(QStringLiteral("是"));
        TRbldOptions options;
        options.DeleteOrphans = true;
        Run deleting = checkFolder(data.path(), rmRebuildDamaged, options);
        QVERIFY(answers.allAnswered());
        QVERIFY2(deleting.says(QStringLiteral("Orphaned records successfuly removed")), qPrintable(deleting.text()));
        QCOMPARE(recordsOf(data.path(), QStringLiteral("EMP")).keys(), (QList<int>{10, 11}));
        QCOMPARE(recordsOf(data.path(), QStringLiteral("TASK")).keys(), (QList<int>{100}));
        QVERIFY(answers.seen().join(u'\n').contains(QStringLiteral("Orphaned records found in table EMP. Delete all orphaned records?")));
    }

    void orphanLinkErrors()
    {
        QTemporaryDir data;
        makeKeyedTable(data.path(), QStringLiteral("DEPT"), {}, {{1, 0}});
        makeKeyedTable(data.path(), QStringLiteral("EMP"), QStringLiteral("DEPT_ID"), {{10, 1}});
        writeFile(QDir(data.path()).filePath(QStringLiteral("OCHECK.INI")),
                  "[EMP]\nMASTER1=DEPT\nMFIELDS1=ID;NAME\nDFIELDS1=DEPT_ID\n");
        Run run = checkFolder(data.path(), rmCheckOnly);
        QVERIFY2(run.says(QStringLiteral("Cannot detect orphans :Invalid file OCHECK.INI for detail EMP: \nMaster=DEPT\nMaster fields=ID;NAME\nDetail fields=DEPT_ID")),
                 qPrintable(run.text()));
    }

    // An unknown password asks the prompt; Skip goes on, Abort ends the run, a wrong
    // password is refused with "錯誤密碼" and a right one opens the table.
    void passwordPrompt()
    {
        QTemporaryDir data;
        const QString path = DamagedTables::makeSoundTable(data.path(), QStringLiteral("P"), 20);
        DamagedTables::makeSoundTable(data.path(), QStringLiteral("Q"), 10);
        // After this call the header stores a non-zero check value, which PasswordCheckValue must
        // reproduce from the same text.
        connectTo(data.path())->setTablePasswords(QStringLiteral("P"), QStringLiteral("secret7"), {});
        const quint32 check = TableUtility::readHeaderFields(path)->passwordCheck;
        QVERIFY(check != 0);
        QCOMPARE(PasswordCheckValue(QStringLiteral("secret7")), check);
        // Removing the primary index file gives the rebuild a damage to find once it can open P.
        QVERIFY(QFile::remove(hv::paradox::TableFamily::companionPath(path, QStringLiteral("PX"))));

        {
            hvtest::ModalAnswerer answers;
            answers.click(QStringLiteral("略過"));
            // Skip passes over P, so its missing index is not reported, and the run goes on to Q.
            Run run = checkFolder(data.path(), rmRebuildDamaged);
            QVERIFY(answers.allAnswered());
            QVERIFY(answers.seen().join(u'\n').contains(QStringLiteral("Table \"P\" is password protected")));
            QVERIFY(answers.seen().join(u'\n').contains(QStringLiteral("輸入密碼")));
            QVERIFY2(!run.has(vcPrimaryIndexDamaged), qPrintable(run.text()));
        }
        {
            hvtest::ModalAnswerer answers;
            answers.click(QStringLiteral("放棄"));
            // Abort ends the whole run with ERescueAborted rather than a false result.
            QVERIFY_THROWS_EXCEPTION(ERescueAborted, checkFolder(data.path(), rmRebuildDamaged));
            QVERIFY(answers.allAnswered());
        }
        {
            hvtest::ModalAnswerer answers;
            // Types the password, then presses "完成". The table opens, and its index damage is
            // found and fixed.
            answers.type(QStringLiteral("secret7")).click(QStringLiteral("完成"));
            Run run = checkFolder(data.path(), rmRebuildDamaged);
            QVERIFY(answers.allAnswered());
            QVERIFY2(run.has(vcPrimaryIndexDamaged) && run.says(QStringLiteral("錯誤已被修正")), qPrintable(run.text()));
        }
        // Known now: no question, and the table is sound.
        Run again = checkFolder(data.path(), rmCheckOnly);
        QVERIFY2(again.messages.isEmpty(), qPrintable(again.text()));
        QCOMPARE(recordsOf(data.path(), QStringLiteral("P"), {QStringLiteral("secret7")}).size(), 20);
    }

    // The prompt itself: OK with nothing typed and OK with a wrong password keep it open.
    void passwordForm()
    {
        TFormPswd form;
        // The form checks typed text against the check value given here, not against the password
        // itself.
        form.SetTable(QStringLiteral("PAY"), PasswordCheckValue(QStringLiteral("right")));
        QCOMPARE(form.Caption(), QStringLiteral("輸入密碼"));
        QCOMPARE(form.Label1->Caption(), QStringLiteral("Table \"PAY\" is password protected"));
        QCOMPARE(form.SkipBtn->Caption(), QStringLiteral("略過"));
        QCOMPARE(form.AbortBtn->Caption(), QStringLiteral("放棄"));
        QVERIFY(!form.Edit1->PasswordChar().isEmpty());
        // OK with an empty box leaves the form open (mrNone) without any message box.
        form.OKBtn->Click();
        QCOMPARE(form.ModalResult(), int(mrNone));
        hvtest::ModalAnswerer answers;
        answers.click(QStringLiteral("確定"));
        form.Edit1->SetText(QStringLiteral("wrong"));
        // A wrong password shows "錯誤密碼", answered by the queued "確定", and the form stays open.
        form.OKBtn->Click();
        QVERIFY(answers.allAnswered());
        QVERIFY(answers.seen().join(u'\n').contains(QStringLiteral("錯誤密碼")));
        QCOMPARE(form.ModalResult(), int(mrNone));
        form.Edit1->SetText(QStringLiteral("right"));
        form.OKBtn->Click();
        QCOMPARE(form.ModalResult(), int(mrOk));
    }

    // Another program holding the table keeps the rebuild off it; the run goes on.
    void tableHeldByAnotherProgram()
    {
        QTemporaryDir data;
        const QString held = DamagedTables::makeSoundTable(data.path(), QStringLiteral("HELD"), 20);
        const QString free = DamagedTables::makeSoundTable(data.path(), QStringLiteral("FREE"), 20);
        DamagedTables::damage(held, Damage::ChainLoop);
        DamagedTables::damage(free, Damage::ChainLoop);
        const QByteArray before = familyBytes(held);
        QProcess other;
        // The helper prints "LOCKED" once it holds HELD and keeps it until it reads "cancel" on
        // its input.
        other.start(qEnvironmentVariable("PARADOX_TEST_HELPER"), {QStringLiteral("hold"), held, QStringLiteral("0")});
        QVERIFY(other.waitForReadyRead(10000));
        QCOMPARE(other.readLine().trimmed(), QByteArray("LOCKED"));
        Run run = checkFolder(data.path(), rmRebuildDamaged);
        other.write("cancel\n");
        other.closeWriteChannel();
        QVERIFY(other.waitForFinished(10000));
        // HELD is reported as not repairable and left byte for byte, while FREE, damaged the same
        // way, is repaired in the same run.
        QVERIFY2(run.says(QStringLiteral("表格不能修復: ")), qPrintable(run.text()));
        QCOMPARE(familyBytes(held), before);
        QVERIFY2(run.says(QStringLiteral("錯誤已被修正")), qPrintable(run.text()));
        // Once the helper is gone, a further rebuild still reports a fix, which shows the
        // once-held table is repaired after release.
        QVERIFY(checkFolder(data.path(), rmRebuildDamaged).says(QStringLiteral("錯誤已被修正")));
    }

    // A table that is a link out of the folder is reported and left alone; a link
    // inside the folder is treated as the table.
    void links()
    {
        QTemporaryDir data, elsewhere;
        const QString outside = DamagedTables::makeSoundTable(elsewhere.path(), QStringLiteral("OUT"), 20);
        DamagedTables::damage(outside, Damage::WrongValidityCounter);
        const QByteArray before = familyBytes(outside);
        // Both the table and its .VAL are links into the other folder. The rebuild must report the
        // link and leave the outside table as it was.
        QVERIFY(QFile::link(outside, QDir(data.path()).filePath(QStringLiteral("OUT.DB"))));
        QVERIFY(QFile::link(hv::paradox::TableFamily::companionPath(outside, QStringLiteral("VAL")),
                            QDir(data.path()).filePath(QStringLiteral("OUT.VAL"))));
        Run run = checkFolder(data.path(), rmRebuildDamaged);
        QVERIFY2(run.says(QStringLiteral("is a link out of")), qPrintable(run.text()));
        QCOMPARE(familyBytes(outside), before);
    }

private:
    // Kept for the whole test object, because the Session's private folder points into it.
    std::unique_ptr<QTemporaryDir> m_private;
};

// Builds the application object that the password form and the modal answers need, then runs every
// slot of CheckAndRepairTest.
QTEST_MAIN(CheckAndRepairTest)
#include "tst_checkandrepair.moc"
