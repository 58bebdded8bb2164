// The table utility through the driver interface (verify and rebuild) over damaged
// copies of one sound table: every damage is reported with its code, file and block,
// every record the damage did not touch is read and carried into the rebuilt table, and
// the strict open keeps refusing what it refused.

#include "DamagedTables.h"

#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/paradox/StandardDriver.h"
#include "platform/dbengine/paradox/TableFile.h"
#include "platform/dbengine/paradox/TableScanner.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace hv::db;
using DamagedTables::Damage;

// Lets Damage travel as a QTest data column.
Q_DECLARE_METATYPE(DamagedTables::Damage)

class ScannerTest : public QObject
{
    Q_OBJECT

private slots:
    void soundTable();
    void damagedTable_data();
    void damagedTable();
    void strictOpenKeepsItsCodes_data();
    void strictOpenKeepsItsCodes();
    void garbageNeverStopsTheScan_data();
    void garbageNeverStopsTheScan();

private:
    // Opens a connection through the standard driver to one folder.
    std::unique_ptr<Connection> connect(const QString &folder);
    // Reads every record of a table through a cursor and returns the set of first-field values.
    // When records is given, it also maps each value to its record, a later record replacing an
    // earlier one with the same value.
    static QSet<int> idsOf(Connection &c, const QString &table, QMap<int, Record> *records = nullptr);
};

std::unique_ptr<Connection> ScannerTest::connect(const QString &folder)
{
    ConnectParams p;
    p.driverName = QStringLiteral("STANDARD");
    p.params.set(QStringLiteral("PATH"), folder);
    // The password callback offers no passwords.
    p.session.passwords = [] { return QStringList(); };
    return hv::paradox::StandardDriver().connect(p);
}

QSet<int> ScannerTest::idsOf(Connection &c, const QString &table, QMap<int, Record> *records)
{
    TableOpenRequest r;
    r.tableName = table;
    auto cursor = c.openTable(r);
    QSet<int> ids;
    Record rec;
    for (int i = 0; i < cursor->recordCount(); ++i) {
        cursor->readRecord(i, rec);
        ids.insert(rec[0].toInt());
        if (records)
            records->insert(rec[0].toInt(), rec);
    }
    return ids;
}

void ScannerTest::soundTable()
{
    QTemporaryDir dir;
    DamagedTables::makeSoundTable(dir.path(), QStringLiteral("SOUND"));
    auto c = connect(dir.path());
    QList<TableProgress> seen;
    // Every progress report is kept so that the phase order can be checked afterwards.
    const TableCheck check = c->verify(QStringLiteral("SOUND"), [&](const TableProgress &p) { seen.append(p); });
    // On failure, shows the first problem's message.
    QVERIFY2(check.isSound(), qPrintable(check.problems.isEmpty() ? QString() : check.problems.first().message));
    QCOMPARE(check.recordsClaimed, 200);
    QCOMPARE(check.recordsFound, 200);
    // Collects each phase once, in the order it was first reported.
    QStringList phases;
    for (const TableProgress &p : seen)
        if (!phases.contains(p.phase))
            phases.append(p.phase);
    QCOMPARE(phases, QStringList({QStringLiteral("header"), QStringLiteral("blocks"), QStringLiteral("records"),
                                  QStringLiteral("index"), QStringLiteral("companion files")}));
    // The last report must belong to the last phase, showing that the scan ran to its end.
    QCOMPARE(seen.last().phase, QStringLiteral("companion files"));
}

void ScannerTest::damagedTable_data()
{
    QTest::addColumn<Damage>("damage");
    for (Damage d : DamagedTables::all())
        QTest::newRow(qPrintable(DamagedTables::nameOf(d))) << d;
}

void ScannerTest::damagedTable()
{
    QFETCH(Damage, damage);
    QTemporaryDir dir;
    const QString path = DamagedTables::makeSoundTable(dir.path(), QStringLiteral("HURT"));
    const DamagedTables::Made made = DamagedTables::damage(path, damage);
    auto c = connect(dir.path());

    const TableCheck check = c->verify(QStringLiteral("HURT"));
    QStringList listed;
    bool found = false;
    for (const TableProblem &p : check.problems) {
        // Every problem is formatted for the failure message, whether or not it matches.
        listed.append(QStringLiteral("%1 %2 block %3 at %4: %5").arg(p.code).arg(p.file).arg(p.block).arg(p.offset).arg(p.message));
        // A match needs the same code and the same file, and also the same block unless made.block
        // is negative.
        found = found || (p.code == made.code && p.file == made.file && (made.block < 0 || p.block == made.block));
    }
    QVERIFY2(found, qPrintable(QStringLiteral("expected %1 in %2 block %3; got:\n%4")
                                   .arg(made.code).arg(made.file).arg(made.block).arg(listed.join(u'\n'))));
    // Every record the damage left must still be found.
    QCOMPARE(check.recordsFound, 200 - made.lostIds.size());

    // Rebuilt, the table holds every record the damage left, whole.
    const TableCheck rebuilt = c->rebuild(QStringLiteral("HURT"), QStringLiteral("MENDED"));
    QCOMPARE(rebuilt.recordsWritten, 200 - made.lostIds.size());
    QMap<int, Record> records;
    const QSet<int> ids = idsOf(*c, QStringLiteral("MENDED"), &records);
    for (int id = 1; id <= 200; ++id) {
        // Each id 1..200 is present exactly when the damage did not lose it.
        QCOMPARE(ids.contains(id), !made.lostIds.contains(id));
        if (!ids.contains(id))
            continue;
        QCOMPARE(records[id][1].toString(), DamagedTables::nameFor(id));
        // With a bad memo reference, notes are compared for no record; names still are.
        if (damage != Damage::BadMemoReference)
            QCOMPARE(records[id][2].toString(), DamagedTables::noteFor(id));
    }
    // The rebuilt table must itself verify sound.
    QVERIFY2(c->verify(QStringLiteral("MENDED")).isSound(), "the rebuilt table is sound");
}

void ScannerTest::strictOpenKeepsItsCodes_data()
{
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<int>("code");
    // Each row pairs a damage with the engine code the strict open must throw.
    QTest::newRow("version 4 header") << Damage::Version4Header << int(errCorruptHeader);
    QTest::newRow("missing index") << Damage::MissingIndex << int(errIndexOutOfDate);
    QTest::newRow("stale index") << Damage::StaleIndex << int(errIndexOutOfDate);
}

void ScannerTest::strictOpenKeepsItsCodes()
{
    QFETCH(Damage, damage);
    QFETCH(int, code);
    QTemporaryDir dir;
    const QString path = DamagedTables::makeSoundTable(dir.path(), QStringLiteral("STRICT"));
    DamagedTables::damage(path, damage);
    auto c = connect(dir.path());
    TableOpenRequest r;
    r.tableName = QStringLiteral("STRICT");
    // got stays 0 if the open does not throw, which fails the comparison against the expected
    // nonzero code.
    int got = 0;
    try {
        auto cursor = c->openTable(r);
    } catch (const EDBEngineError &e) {
        got = e.ErrorCode();
    }
    QCOMPARE(got, code);
}

void ScannerTest::garbageNeverStopsTheScan_data()
{
    QTest::addColumn<QByteArray>("fill");
    QTest::newRow("all 0xFF") << QByteArray(1, char(0xFF));
    QTest::newRow("all zero") << QByteArray(1, '\0');
    // A 5-byte pattern, repeated over every block.
    QTest::newRow("self links") << QByteArray::fromHex("0300030000");
}

void ScannerTest::garbageNeverStopsTheScan()
{
    // Every block's bytes replaced by a repeated pattern: no block is readable, the header
    // still is; the scan reports and ends.
    QFETCH(QByteArray, fill);
    QTemporaryDir dir;
    const QString path = DamagedTables::makeSoundTable(dir.path(), QStringLiteral("JUNK"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // The header size is the little-endian 16-bit value in bytes 2 and 3, and everything after it
    // is overwritten.
    const int headerSize = uint8_t(bytes[2]) | uint8_t(bytes[3]) << 8;
    for (qsizetype i = headerSize; i < bytes.size(); ++i)
        bytes[i] = fill[(i - headerSize) % fill.size()];
    f.seek(0);
    f.write(bytes);
    f.close();
    // The scanner is run directly, without the driver.
    hv::paradox::TableScanner scanner(path);
    int records = 0;
    // Counts every record the scan hands back.
    scanner.scan({}, [&](const hv::paradox::TableScanner::Record &) { ++records; });
    QVERIFY(!scanner.problems().isEmpty());
    // Blocks are still read even though none of them makes sense.
    QVERIFY(scanner.blocksRead() > 0);
    // The records handed back and recordsFound must agree.
    QCOMPARE(records, int(scanner.recordsFound()));
}

QTEST_GUILESS_MAIN(ScannerTest)
#include "tst_scanner.moc"
