// Interoperability with an independent implementation of the format: Debian's pxlib reads
// the tables this engine writes (keyed and not, every field type but BLObs), and this
// engine reads the tables pxlib writes. pxlib is used here only.

#include "platform/dbengine/paradox/FieldDef.h"
#include "platform/dbengine/paradox/TableFile.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>
#include <cstring>
extern "C" {
#include <paradox.h>
}

using namespace hv::paradox;

namespace {

// One table row as plain values. sampleRows builds the rows, one side writes them and the other
// side reads them back and compares them with these.
struct Row
{
    // Row ids start at 1, so four zero bytes in the raw ID field mark only the record of blanks.
    // The read-back looks up expected rows by this value.
    int id;
    QString name;
    QDate date;
    int shortValue;
    double money;
    double number;
    bool flag;
    QTime time;
    QDateTime stamp;
    QString bcd;
    // Always three bytes, the declared size of the Bytes field RAW.
    QByteArray bytes;
};

QList<Row> sampleRows()
{
    QList<Row> rows;
    for (int i = 0; i < 50; ++i) {
        // 37 and 50 share no factor, so i = 0..49 hits each id 1..50 once, in the order 1, 38, 25,
        // 12, 49 and so on.
        const int id = (i * 37) % 50 + 1; // not in key order
        // Money and number are multiples of 1/4 and 1/8, which are exact in binary, so QCOMPARE on
        // the doubles is exact. shortValue runs from -67 to 80. For id 1 the Bcd text is
        // "-23999.01", and for id 25 it is "25.25".
        rows.append({id, QStringLiteral("Name %1").arg(id), QDate(1950 + id, 1 + id % 12, 1 + id % 28), id * 3 - 70,
                     id * 12.25 - 100, id / 8.0 - 3, id % 2 == 0, QTime(id % 24, id, id % 60),
                     QDateTime(QDate(2000 + id % 20, 2, 3), QTime(4, 5, id % 60, 250)),
                     QStringLiteral("%1.%2").arg(id * 1001 - 25000).arg(id % 100, 2, 10, QLatin1Char('0')),
                     QByteArray(1, char(id)) + "xy"});
    }
    return rows;
}

QList<FieldDef> fields()
{
    // This order fixes the field indexes 0..11 used with setValue, value and defs below. SEQ is
    // AutoInc and is not set through TableFile.
    return {FieldDef(QStringLiteral("ID"), FieldType::Long), FieldDef(QStringLiteral("NAME"), FieldType::Alpha, 20),
            FieldDef(QStringLiteral("BORN"), FieldType::Date), FieldDef(QStringLiteral("SHORTV"), FieldType::Short),
            FieldDef(QStringLiteral("MONEY"), FieldType::Currency), FieldDef(QStringLiteral("NUM"), FieldType::Number),
            FieldDef(QStringLiteral("FLAG"), FieldType::Logical), FieldDef(QStringLiteral("AT"), FieldType::Time),
            FieldDef(QStringLiteral("STAMP"), FieldType::Timestamp), FieldDef(QStringLiteral("AMOUNT"), FieldType::Bcd, 2),
            FieldDef(QStringLiteral("RAW"), FieldType::Bytes, 3), FieldDef(QStringLiteral("SEQ"), FieldType::AutoInc)};
}

} // namespace

class PxlibTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { PX_boot(); }
    void cleanupTestCase() { PX_shutdown(); }
    void pxlibReadsOurTables_data();
    void pxlibReadsOurTables();
    void weReadPxlibTables();

private:
    // One folder serves every data row. Each row builds its own file name, so tables never clash.
    QTemporaryDir m_dir;
};

void PxlibTest::pxlibReadsOurTables_data()
{
    QTest::addColumn<bool>("keyed");
    QTest::addColumn<bool>("deletes");
    QTest::newRow("unkeyed") << false << false;
    QTest::newRow("keyed") << true << false;
    // Deletes empty whole blocks (the first among them), which go on the free list and
    // come back for later inserts; updates rewrite records in place.
    QTest::newRow("unkeyed, deletes and updates") << false << true;
    QTest::newRow("keyed, deletes and updates") << true << true;
}

void PxlibTest::pxlibReadsOurTables()
{
    QFETCH(bool, keyed);
    QFETCH(bool, deletes);
    // For example, "OURSKD.DB" for keyed with deletes and "OURS.DB" for the plain unkeyed row.
    const QString path = m_dir.filePath(QStringLiteral("OURS%1%2.DB").arg(keyed ? "K" : "").arg(deletes ? "D" : ""));
    TableDescription d;
    d.fields = fields();
    d.keyFields = keyed ? 1 : 0;
    d.blockSizeCode = 2;
    TableFile::create(path, d);
    QList<Row> rows = sampleRows();
    // Ids 51..120 copy the values of row i % 50 with a new id and name, so ids stay unique while
    // the table spans several blocks.
    if (deletes) // more records: several blocks
        for (int i = 51; i <= 120; ++i) {
            Row r = rows[i % 50];
            r.id = i;
            r.name = QStringLiteral("Name %1").arg(i);
            rows.append(r);
        }
    {
        // Scoped so that the TableFile is gone, after its last commit, before pxlib opens the same
        // file.
        TableFile t;
        t.open(path, TableFile::OpenMode::Shared);
        for (const Row &r : rows) {
            QByteArray rec = t.blankRecord();
            QVERIFY(t.setValue(rec, 0, r.id));
            QVERIFY(t.setValue(rec, 1, r.name));
            QVERIFY(t.setValue(rec, 2, r.date));
            QVERIFY(t.setValue(rec, 3, r.shortValue));
            QVERIFY(t.setValue(rec, 4, r.money));
            QVERIFY(t.setValue(rec, 5, r.number));
            QVERIFY(t.setValue(rec, 6, r.flag));
            QVERIFY(t.setValue(rec, 7, r.time));
            QVERIFY(t.setValue(rec, 8, r.stamp));
            QVERIFY(t.setValue(rec, 9, r.bcd));
            QVERIFY(t.setValue(rec, 10, r.bytes));
            t.insert(rec);
        }
        t.insert(t.blankRecord()); // a record of nulls (key 0 is blank too)
        t.commit();
        if (deletes) {
            // Expected rows after the deletes are ids above 30 that are not multiples of 3, such
            // as 31, 32, 34 and 35.
            QList<Row> kept;
            for (const Row &r : rows) {
                if (r.id % 3 == 0 || r.id <= 30)
                    continue;
                kept.append(r);
            }
            // Walks from the end so that each remove shifts only records already visited.
            for (int i = t.recordCount() - 1; i >= 0; --i) {
                const int id = t.value(i, 0).toInt();
                // The blank record's null ID reads as 0. Skipping it keeps exactly one blank for
                // pxlib to find.
                if (id != 0 && (id % 3 == 0 || id <= 30))
                    t.remove(i);
            }
            t.commit();
            for (int i = 0; i < t.recordCount(); ++i) {
                QByteArray rec = t.record(i);
                const QVariant id = t.value(i, 0);
                // The isNull test keeps the blank record out. Its ID would read as 0, and 0 % 5 ==
                // 0 would rename it, breaking the blank check below.
                if (!id.isNull() && id.toInt() % 5 == 0) {
                    QVERIFY(t.setValue(rec, 1, QStringLiteral("Renamed %1").arg(t.value(i, 0).toInt())));
                    t.update(i, rec);
                }
            }
            t.commit();
            // Mirrors the renames into the expected rows, so id 35 becomes "Renamed 35".
            for (Row &r : kept)
                if (r.id % 5 == 0)
                    r.name = QStringLiteral("Renamed %1").arg(r.id);
            rows = kept;
        }
    }

    pxdoc_t *doc = PX_new();
    QVERIFY(doc);
    QCOMPARE(PX_open_file(doc, QFile::encodeName(path).constData()), 0);
    // One more than the rows, for the record of blanks.
    QCOMPARE(PX_get_num_records(doc), int(rows.size()) + 1);
    QCOMPARE(PX_get_num_fields(doc), int(fields().size()));
    QList<FieldDef> defs = fields();
    // The offsets layoutFields gives each field locate it inside the raw record buffer pxlib
    // fills.
    layoutFields(defs);
    QByteArray buf(PX_get_recordsize(doc), '\0');
    QMap<int, Row> expected;
    for (const Row &r : rows)
        expected.insert(r.id, r);
    // seen counts records matched to an expected row, and nulls counts records of blanks. Each
    // must end at its exact count.
    int seen = 0, nulls = 0;
    for (int i = 0; i < PX_get_num_records(doc); ++i) {
        QVERIFY(PX_get_record(doc, i, buf.data()));
        char *data = buf.data();
        long id = 0;
        // Real ids start at 1, so a raw ID of four zero bytes can only be the record of blanks.
        if (buf.mid(defs[0].offset, 4) == QByteArray(4, '\0')) {
            // The record of blanks: blank all through, as pxlib sees it.
            ++nulls;
            char *text = nullptr;
            QVERIFY(PX_get_data_alpha(doc, data + defs[1].offset, 20, &text) <= 0);
            // Every byte from BORN's offset up to RAW's offset must be zero.
            QVERIFY(buf.mid(defs[2].offset, defs[10].offset - defs[2].offset).count('\0') == defs[10].offset - defs[2].offset);
            continue;
        }
        QVERIFY(PX_get_data_long(doc, data + defs[0].offset, 4, &id) > 0);
        // On failure, names the record index, the id read and the first 8 raw bytes in hex.
        QVERIFY2(expected.contains(int(id)), qPrintable(QStringLiteral("record %1 id %2 raw %3").arg(i).arg(id).arg(QString::fromLatin1(buf.left(8).toHex()))));
        const Row r = expected.value(int(id));
        char *text = nullptr;
        // pxlib hands back a newly allocated string, which is freed with std::free once compared.
        QVERIFY(PX_get_data_alpha(doc, data + defs[1].offset, 20, &text) > 0);
        QCOMPARE(QString::fromLatin1(text), r.name);
        std::free(text);
        long day = 0;
        QVERIFY(PX_get_data_long(doc, data + defs[2].offset, 4, &day) > 0);
        // The date is compared as a day number, since pxlib returns a Date field as a long.
        QCOMPARE(qint64(day), dayNumber(r.date));
        short s = 0;
        QVERIFY(PX_get_data_short(doc, data + defs[3].offset, 2, &s) > 0);
        QCOMPARE(int(s), r.shortValue);
        double v = 0;
        QVERIFY(PX_get_data_double(doc, data + defs[4].offset, 8, &v) > 0);
        QCOMPARE(v, r.money);
        QVERIFY(PX_get_data_double(doc, data + defs[5].offset, 8, &v) > 0);
        QCOMPARE(v, r.number);
        char flag = 0;
        QVERIFY(PX_get_data_byte(doc, data + defs[6].offset, 1, &flag) > 0);
        // Any nonzero byte counts as true.
        QCOMPARE(flag != 0, r.flag);
        long ms = 0;
        QVERIFY(PX_get_data_long(doc, data + defs[7].offset, 4, &ms) > 0);
        // A time comes back from pxlib as milliseconds since midnight.
        QCOMPARE(int(ms), r.time.msecsSinceStartOfDay());
        QVERIFY(PX_get_data_double(doc, data + defs[8].offset, 8, &v) > 0);
        // A timestamp is days times 86400000 plus the milliseconds of the day, so the 250 ms in
        // each stamp must survive.
        QCOMPARE(v, double(dayNumber(r.stamp.date())) * 86400000.0 + r.stamp.time().msecsSinceStartOfDay());
        char *bcd = nullptr;
        QVERIFY(PX_get_data_bcd(doc, reinterpret_cast<unsigned char *>(data + defs[9].offset), 2, &bcd) > 0);
        QCOMPARE(QString::fromLatin1(bcd).toDouble(), r.bcd.toDouble());
        std::free(bcd);
        char *bytes = nullptr;
        QVERIFY(PX_get_data_bytes(doc, data + defs[10].offset, 3, &bytes) > 0);
        QCOMPARE(QByteArray(bytes, 3), r.bytes);
        std::free(bytes);
        // SEQ is only checked to be non-blank; its value is not compared.
        QVERIFY(PX_get_data_long(doc, data + defs[11].offset, 4, &id) > 0);
        ++seen;
    }
    QCOMPARE(seen, int(rows.size()));
    QCOMPARE(nulls, 1);
    PX_close(doc);
    PX_delete(doc);
}

void PxlibTest::weReadPxlibTables()
{
    const QString path = m_dir.filePath(QStringLiteral("PXLIB.DB"));
    const QList<FieldDef> defsIn = fields();
    // pxlib takes a C array of field descriptions, built here from the same FieldDef list our side
    // uses.
    auto *pxf = static_cast<pxfield_t *>(std::malloc(sizeof(pxfield_t) * size_t(defsIn.size())));
    for (int i = 0; i < defsIn.size(); ++i) {
        pxf[i].px_fname = strdup(defsIn[i].name.toLatin1().constData());
        // The cast takes FieldType's numeric value as the type code handed to pxlib.
        pxf[i].px_ftype = char(defsIn[i].type);
        // A Bcd field takes 17 bytes in the record. FieldDef's Bcd size, 2, is its count of
        // decimals and goes to px_fdc instead.
        pxf[i].px_flen = defsIn[i].type == FieldType::Bcd ? 17 : defsIn[i].size;
        pxf[i].px_fdc = defsIn[i].type == FieldType::Bcd ? 2 : 0;
    }
    pxdoc_t *doc = PX_new();
    // The table is not indexed, so records stay in insertion order. The read-back below relies on
    // that to compare rows by position.
    QCOMPARE(PX_create_file(doc, pxf, int(defsIn.size()), QFile::encodeName(path).constData(), pxfFileTypNonIndexDB), 0);
    QList<FieldDef> defs = fields();
    // Our layout supplies the buffer size and offsets handed to pxlib. The test depends on them
    // matching pxlib's own layout.
    const int size = layoutFields(defs);
    const QList<Row> rows = sampleRows();
    for (const Row &r : rows) {
        // Zeroed for each row so that no byte left unwritten carries over from the previous row.
        QByteArray buf(size, '\0');
        char *data = buf.data();
        PX_put_data_long(doc, data + defs[0].offset, 4, r.id);
        QByteArray name = r.name.toLatin1();
        PX_put_data_alpha(doc, data + defs[1].offset, 20, name.data());
        PX_put_data_long(doc, data + defs[2].offset, 4, int(dayNumber(r.date)));
        PX_put_data_short(doc, data + defs[3].offset, 2, short(r.shortValue));
        PX_put_data_double(doc, data + defs[4].offset, 8, r.money);
        PX_put_data_double(doc, data + defs[5].offset, 8, r.number);
        PX_put_data_byte(doc, data + defs[6].offset, 1, r.flag ? 1 : 0);
        PX_put_data_long(doc, data + defs[7].offset, 4, r.time.msecsSinceStartOfDay());
        PX_put_data_double(doc, data + defs[8].offset, 8,
                           double(dayNumber(r.stamp.date())) * 86400000.0 + r.stamp.time().msecsSinceStartOfDay());
        QByteArray bcd = r.bcd.toLatin1();
        PX_put_data_bcd(doc, data + defs[9].offset, 2, bcd.data());
        QByteArray bytes = r.bytes;
        PX_put_data_bytes(doc, data + defs[10].offset, 3, bytes.data());
        // SEQ gets the row's id, but the read-back below stops at field 10.
        PX_put_data_long(doc, data + defs[11].offset, 4, r.id);
        QVERIFY(PX_put_record(doc, data) >= 0);
    }
    // pxlib closes and deletes its document before our side opens the file.
    PX_close(doc);
    PX_delete(doc);

    TableFile t;
    t.open(path, TableFile::OpenMode::ReadOnly);
    QCOMPARE(t.recordCount(), int(rows.size()));
    QCOMPARE(t.fields().size(), defsIn.size());
    // Each row is compared by position, fields 0..10, against the row written in that place.
    for (int i = 0; i < rows.size(); ++i) {
        const Row &r = rows[i];
        QCOMPARE(t.value(i, 0).toInt(), r.id);
        QCOMPARE(t.value(i, 1).toString(), r.name);
        QCOMPARE(t.value(i, 2).toDate(), r.date);
        QCOMPARE(t.value(i, 3).toInt(), r.shortValue);
        QCOMPARE(t.value(i, 4).toDouble(), r.money);
        QCOMPARE(t.value(i, 5).toDouble(), r.number);
        QCOMPARE(t.value(i, 6).toBool(), r.flag);
        QCOMPARE(t.value(i, 7).toTime(), r.time);
        QCOMPARE(t.value(i, 8).toDateTime(), r.stamp);
        QCOMPARE(t.value(i, 9).toDouble(), r.bcd.toDouble());
        QCOMPARE(t.value(i, 10).toByteArray(), r.bytes);
    }
}

QTEST_GUILESS_MAIN(PxlibTest)
#include "tst_pxlib.moc"
