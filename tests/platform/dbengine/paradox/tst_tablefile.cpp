// The Paradox format layer on real files: encodings, blocks in key order, the primary
// index, BLObs, passwords, and the checks that refuse damaged files.

#include "platform/dbengine/paradox/Encryption.h"
#include "platform/dbengine/paradox/FieldDef.h"
#include "platform/dbengine/paradox/ParadoxError.h"
#include "platform/dbengine/paradox/TableFile.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace hv::paradox;

class TableFileTest : public QObject
{
    Q_OBJECT

private slots:
    void checkValue();
    void encoding_data();
    void encoding();
    void bcdText_data();
    void bcdText();
    void everyTypeRoundTrips();
    void keyedTableKeepsKeyOrder();
    void duplicateKeyIsRefused();
    void staleIndexIsRefused();
    void damagedHeaderIsRefused_data();
    void damagedHeaderIsRefused();
    void partlyStoredLastBlock();
    void passwordProtection();
    void memoReplacedAndDeleted();
    void autoIncrement();

private:
    static QList<FieldDef> everyType();
    // One folder is shared by every test function, and each function uses its own file name.
    QTemporaryDir m_dir;
};

void TableFileTest::checkValue()
{
    // A fixed value for a known password. The empty password gives 0.
    QCOMPARE(Encryption::checkValue("123"), 0x0A25E09Au);
    QCOMPARE(Encryption::checkValue(QByteArray()), 0u);
    // Case-sensitive, and never in 1..65535.
    QVERIFY(Encryption::checkValue("abc") != Encryption::checkValue("ABC"));
    QVERIFY(Encryption::checkValue("x") > 0xFFFFu);
    unsigned char chunk[256];
    // i * 7 mod 256 gives 256 distinct bytes, since 7 is odd.
    for (int i = 0; i < 256; ++i)
        chunk[i] = uint8_t(i * 7);
    unsigned char copy[256];
    memcpy(copy, chunk, 256);
    // Scrambling with the four arguments must change the chunk, and unscrambling with the same
    // four must restore it byte for byte.
    Encryption::scrambleChunk(chunk, 1, 2, 3, 4);
    QVERIFY(memcmp(chunk, copy, 256) != 0);
    Encryption::unscrambleChunk(chunk, 1, 2, 3, 4);
    QVERIFY(memcmp(chunk, copy, 256) == 0);
}

void TableFileTest::encoding_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("stored");
    // Integers are stored big-endian with the sign bit flipped, so byte order follows numeric
    // order. For example, 1 is 0x0001 ^ 0x8000 = 80 01 and -2 is 0xFFFE ^ 0x8000 = 7F FE.
    QTest::newRow("short 1") << int(FieldType::Short) << QVariant(1) << QByteArray::fromHex("8001");
    QTest::newRow("short 256") << int(FieldType::Short) << QVariant(256) << QByteArray::fromHex("8100");
    QTest::newRow("short -2") << int(FieldType::Short) << QVariant(-2) << QByteArray::fromHex("7ffe");
    QTest::newRow("long -1") << int(FieldType::Long) << QVariant(-1) << QByteArray::fromHex("7fffffff");
    // Positive doubles have their top bit set. The -200 row shows a negative one with all its bits
    // inverted.
    QTest::newRow("number 1") << int(FieldType::Number) << QVariant(1.0) << QByteArray::fromHex("bff0000000000000");
    QTest::newRow("number 0") << int(FieldType::Number) << QVariant(0.0) << QByteArray::fromHex("8000000000000000");
    QTest::newRow("currency -200") << int(FieldType::Currency) << QVariant(-200.0) << QByteArray::fromHex("3f96ffffffffffff");
    QTest::newRow("date") << int(FieldType::Date) << QVariant(QDate(2018, 1, 1)) << QByteArray::fromHex("800b3db7");
    QTest::newRow("time") << int(FieldType::Time) << QVariant(QTime(1, 0, 1)) << QByteArray::fromHex("8036f268");
    QTest::newRow("timestamp") << int(FieldType::Timestamp)
                               << QVariant(QDateTime(QDate(2020, 2, 1), QTime(1, 0, 1)))
                               << QByteArray::fromHex("c2ccf98acb193400");
    QTest::newRow("logical false") << int(FieldType::Logical) << QVariant(false) << QByteArray::fromHex("80");
    QTest::newRow("logical true") << int(FieldType::Logical) << QVariant(true) << QByteArray::fromHex("81");
    // A null value is stored as all zero bytes.
    QTest::newRow("null") << int(FieldType::Long) << QVariant() << QByteArray::fromHex("00000000");
}

void TableFileTest::encoding()
{
    QFETCH(int, type);
    QFETCH(QVariant, value);
    QFETCH(QByteArray, stored);
    // No size is given, so storedSize must follow from the type alone.
    const FieldDef f(QStringLiteral("F"), FieldType(type));
    QByteArray buf(f.storedSize(), '\0');
    QVERIFY(FieldCodec::encode(f, value, reinterpret_cast<unsigned char *>(buf.data())));
    // Compared as hex for a readable failure message.
    QCOMPARE(buf.toHex(), stored.toHex());
    // Decoding the bytes gives back the original value, a null QVariant included.
    QCOMPARE(FieldCodec::decode(f, reinterpret_cast<const unsigned char *>(buf.constData())), value);
}

void TableFileTest::bcdText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("readBack");
    // The negative row is the nibble complement of the positive one, apart from the first byte,
    // which differs only in its top bit.
    QTest::newRow("1.23") << "1.23" << 2 << QByteArray::fromHex("c2" "0000000000000000000000000000" "0123") << "1.23";
    QTest::newRow("-1.23") << "-1.23" << 2 << QByteArray::fromHex("42" "ffffffffffffffffffffffffffff" "fedc") << "-1.23";
    // Read back always with the given number of decimals, so "0" becomes "0.00".
    QTest::newRow("0") << "0" << 2 << QByteArray::fromHex("c2" "0000000000000000000000000000" "0000") << "0.00";
}

void TableFileTest::bcdText()
{
    QFETCH(QString, text);
    QFETCH(int, decimals);
    QFETCH(QByteArray, stored);
    QFETCH(QString, readBack);
    // 17 bytes, the stored size of a Bcd field.
    QByteArray buf(17, '\0');
    auto *p = reinterpret_cast<unsigned char *>(buf.data());
    QVERIFY(FieldCodec::encodeBcdText(text, decimals, p));
    QCOMPARE(buf.toHex(), stored.toHex());
    QCOMPARE(FieldCodec::decodeBcdText(p, decimals), readBack);
}

// One field of each type, in the order the value indexes below use. SEQ, at index 13, is AutoInc.
QList<FieldDef> TableFileTest::everyType()
{
    return {
        FieldDef(QStringLiteral("ID"), FieldType::Long),
        FieldDef(QStringLiteral("NAME"), FieldType::Alpha, 20),
        FieldDef(QStringLiteral("BORN"), FieldType::Date),
        FieldDef(QStringLiteral("AT"), FieldType::Time),
        FieldDef(QStringLiteral("STAMP"), FieldType::Timestamp),
        FieldDef(QStringLiteral("PAY"), FieldType::Currency),
        FieldDef(QStringLiteral("RATE"), FieldType::Number),
        FieldDef(QStringLiteral("AMOUNT"), FieldType::Bcd, 2),
        FieldDef(QStringLiteral("OK"), FieldType::Logical),
        FieldDef(QStringLiteral("SMALL"), FieldType::Short),
        FieldDef(QStringLiteral("NOTE"), FieldType::Memo, 20),
        FieldDef(QStringLiteral("PHOTO"), FieldType::Graphic, 10),
        FieldDef(QStringLiteral("RAW"), FieldType::Bytes, 4),
        FieldDef(QStringLiteral("SEQ"), FieldType::AutoInc),
    };
}

void TableFileTest::everyTypeRoundTrips()
{
    const QString path = m_dir.filePath(QStringLiteral("EVERY.DB"));
    TableDescription d;
    d.fields = everyType();
    TableFile::create(path, d);

    // Text outside Latin-1, so the text encoding must round-trip.
    const QString big5 = QStringLiteral("陳大文薪資");
    const QString longMemo = QStringLiteral("備註").repeated(3000); // 6000 Big5 bytes
    // The picture is 5002 bytes and the memo 6000 stored bytes, far more than the declared sizes
    // 10 and 20.
    QByteArray picture("BM");
    picture.append(QByteArray(5000, 'x'));
    {
        TableFile t;
        t.open(path, TableFile::OpenMode::Shared);
        t.beginChange();
        QByteArray r = t.blankRecord();
        QVERIFY(t.setValue(r, 0, 7));
        QVERIFY(t.setValue(r, 1, big5));
        QVERIFY(t.setValue(r, 2, QDate(1975, 4, 5)));
        QVERIFY(t.setValue(r, 3, QTime(14, 5, 0)));
        QVERIFY(t.setValue(r, 4, QDateTime(QDate(2007, 5, 3), QTime(8, 30, 15, 250))));
        QVERIFY(t.setValue(r, 5, 1234.5));
        QVERIFY(t.setValue(r, 6, -0.125));
        QVERIFY(t.setValue(r, 7, QStringLiteral("-98765.43")));
        QVERIFY(t.setValue(r, 8, false));
        QVERIFY(t.setValue(r, 9, -300));
        QVERIFY(t.setValue(r, 10, longMemo));
        QVERIFY(t.setValue(r, 11, picture));
        QVERIFY(t.setValue(r, 12, QByteArray("\x01\x02\x03\x04", 4)));
        t.insert(r);
        // The second record sets only the memo. Every other field stays null, and SEQ is filled
        // in.
        QByteArray blank = t.blankRecord();
        QVERIFY(t.setValue(blank, 10, QStringLiteral("短")));
        t.insert(blank);
        t.commit();
    }
    TableFile t;
    t.open(path, TableFile::OpenMode::ReadOnly);
    // The table has no key, so the records stay in insertion order.
    QCOMPARE(t.recordCount(), 2);
    QCOMPARE(t.value(0, 0).toInt(), 7);
    QCOMPARE(t.value(0, 1).toString(), big5);
    QCOMPARE(t.value(0, 2).toDate(), QDate(1975, 4, 5));
    QCOMPARE(t.value(0, 3).toTime(), QTime(14, 5, 0));
    QCOMPARE(t.value(0, 4).toDateTime(), QDateTime(QDate(2007, 5, 3), QTime(8, 30, 15, 250)));
    QCOMPARE(t.value(0, 5).toDouble(), 1234.5);
    QCOMPARE(t.value(0, 6).toDouble(), -0.125);
    QCOMPARE(t.value(0, 7).toDouble(), -98765.43);
    QCOMPARE(t.value(0, 8), QVariant(false));
    QCOMPARE(t.value(0, 9).toInt(), -300);
    QCOMPARE(t.value(0, 10).toString(), longMemo);
    QCOMPARE(t.value(0, 11).toByteArray(), picture);
    QCOMPARE(t.value(0, 12).toByteArray(), QByteArray("\x01\x02\x03\x04", 4));
    // SEQ is never set, yet it counts 1 and then 2, one per insert.
    QCOMPARE(t.value(0, 13).toInt(), 1);
    // Every field but the memo and SEQ must be null in the second record.
    for (int f = 0; f < 13; ++f)
        if (f != 10)
            QVERIFY2(t.value(1, f).isNull(), qPrintable(t.fields()[f].name));
    QCOMPARE(t.value(1, 10).toString(), QStringLiteral("短"));
    QCOMPARE(t.value(1, 13).toInt(), 2);
    // The counter stands at the last value handed out.
    QCOMPARE(t.autoIncrement(), 2u);
}

void TableFileTest::keyedTableKeepsKeyOrder()
{
    const QString path = m_dir.filePath(QStringLiteral("KEYED.DB"));
    TableDescription d;
    // Keys are 6-digit zero-padded text in an 8-byte Alpha field, so text order matches numeric
    // order; 42 becomes "000042". PAD makes each record long, so few fit in one small block.
    d.fields = {FieldDef(QStringLiteral("EM_NO"), FieldType::Alpha, 8), FieldDef(QStringLiteral("N"), FieldType::Long),
                FieldDef(QStringLiteral("PAD"), FieldType::Alpha, 100)};
    d.keyFields = 1;
    d.blockSizeCode = 1; // small blocks: many splits
    TableFile::create(path, d);
    QList<int> numbers;
    for (int i = 0; i < 3000; ++i)
        numbers.append(i);
    // The random insert order makes records land anywhere in the key order.
    std::shuffle(numbers.begin(), numbers.end(), *QRandomGenerator::global());
    {
        TableFile t;
        t.open(path, TableFile::OpenMode::Shared);
        t.beginChange();
        for (int n : numbers) {
            QByteArray r = t.blankRecord();
            t.setValue(r, 0, QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0')));
            t.setValue(r, 1, n);
            t.insert(r);
        }
        // Delete every third record, and change one key.
        for (int i = t.recordCount() - 1; i >= 0; i -= 3)
            t.remove(i);
        // Before the deletes, record i held key i. Stepping down by 3 from 2999 removed keys 2999,
        // 2996, ..., 2, which is 1000 keys and leaves 2000; record 0 is still "000000".
        QByteArray r = t.record(0);
        t.setValue(r, 0, QStringLiteral("999999"));
        // A new key moves the record. update returns its new index, the last one, because "999999"
        // sorts after every other key.
        QCOMPARE(t.update(0, r), t.recordCount() - 1);
        t.commit();
    }
    TableFile t;
    t.open(path, TableFile::OpenMode::Shared);
    QCOMPARE(t.recordCount(), 2000);
    // The index written on commit must match the records.
    QVERIFY(t.primaryIndexMatches());
    for (int i = 1; i < t.recordCount(); ++i)
        QVERIFY(t.compareKeys(t.recordData(i - 1), t.recordData(i)) < 0);
    QCOMPARE(t.value(t.recordCount() - 1, 0).toString(), QStringLiteral("999999"));
    // "000100" survived the deletes, since 100 mod 3 is 1. lowerBound searches by its first 6 key
    // bytes and lands on it.
    const QByteArray key = "000100";
    const int at = t.lowerBound(reinterpret_cast<const unsigned char *>(key.constData()), 6);
    QCOMPARE(t.value(at, 1).toInt(), 100);
}

void TableFileTest::duplicateKeyIsRefused()
{
    const QString path = m_dir.filePath(QStringLiteral("DUP.DB"));
    TableDescription d;
    d.fields = {FieldDef(QStringLiteral("K"), FieldType::Short), FieldDef(QStringLiteral("V"), FieldType::Alpha, 5)};
    d.keyFields = 1;
    TableFile::create(path, d);
    TableFile t;
    t.open(path, TableFile::OpenMode::Shared);
    QByteArray r = t.blankRecord();
    t.setValue(r, 0, 5);
    t.insert(r);
    try {
        t.insert(r);
        QFAIL("duplicate accepted");
    } catch (const ParadoxError &e) {
        QCOMPARE(e.code(), ErrorCode::KeyViolation);
    }
    // The refused insert leaves the table as it was.
    QCOMPARE(t.recordCount(), 1);
}

void TableFileTest::staleIndexIsRefused()
{
    const QString path = m_dir.filePath(QStringLiteral("STALE.DB"));
    TableDescription d;
    d.fields = {FieldDef(QStringLiteral("K"), FieldType::Long)};
    d.keyFields = 1;
    TableFile::create(path, d);
    const QString px = TableFile::companionPath(path, QStringLiteral("PX"));
    // Keeps a copy of the index as it is with no records.
    QFile::copy(px, px + QStringLiteral(".empty"));
    {
        TableFile t;
        t.open(path, TableFile::OpenMode::Shared);
        QByteArray r = t.blankRecord();
        t.setValue(r, 0, 1);
        t.insert(r);
        t.commit();
    }
    // An index from before the insert.
    QFile::remove(px);
    QFile::copy(px + QStringLiteral(".empty"), px);
    TableFile t;
    try {
        // The restored index no longer matches the one record, so the open is refused.
        t.open(path, TableFile::OpenMode::Shared);
        QFAIL("stale index accepted");
    } catch (const ParadoxError &e) {
        QCOMPARE(e.code(), ErrorCode::IndexOutOfDate);
    }
    QFile::remove(px);
    // With no index file at all, the keyed table still does not open; the error code is not
    // checked here.
    QVERIFY_THROWS_EXCEPTION(ParadoxError, t.open(path, TableFile::OpenMode::Shared));
    // Rebuilding the index repairs the table.
    TableFile::rebuildPrimaryIndex(path);
    t.open(path, TableFile::OpenMode::Shared);
    QCOMPARE(t.recordCount(), 1);
    QVERIFY(t.primaryIndexMatches());
}

void TableFileTest::damagedHeaderIsRefused_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("bytes");
    // Each row overwrites one header field at its offset, and the last row cuts the file to 0x40
    // bytes. Every row must give CorruptHeader.
    QTest::newRow("record size") << 0x00 << QByteArray::fromHex("0300");
    QTest::newRow("file type") << 0x04 << QByteArray::fromHex("09");
    QTest::newRow("block size") << 0x05 << QByteArray::fromHex("00");
    QTest::newRow("record count") << 0x06 << QByteArray::fromHex("05000000");
    QTest::newRow("first block") << 0x0E << QByteArray::fromHex("0900");
    QTest::newRow("truncated") << -1 << QByteArray();
}

void TableFileTest::damagedHeaderIsRefused()
{
    QFETCH(int, offset);
    QFETCH(QByteArray, bytes);
    // Offset + 1 gives each row its own file name; the truncated row gets HDR0.DB.
    const QString path = m_dir.filePath(QStringLiteral("HDR%1.DB").arg(offset + 1));
    TableDescription d;
    d.fields = {FieldDef(QStringLiteral("A"), FieldType::Alpha, 10), FieldDef(QStringLiteral("B"), FieldType::Long)};
    TableFile::create(path, d);
    {
        TableFile t;
        t.open(path, TableFile::OpenMode::Shared);
        QByteArray r = t.blankRecord();
        t.setValue(r, 0, QStringLiteral("x"));
        t.insert(r);
        // Committed so that the damage below hits a complete file.
        t.commit();
    }
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    if (offset < 0) {
        f.resize(0x40);
    } else {
        f.seek(offset);
        f.write(bytes);
    }
    f.close();
    TableFile t;
    try {
        t.open(path, TableFile::OpenMode::Shared);
        QFAIL("damaged header accepted");
    } catch (const ParadoxError &e) {
        QCOMPARE(e.code(), ErrorCode::CorruptHeader);
    }
}

void TableFileTest::partlyStoredLastBlock()
{
    // Files whose last block is stored only up to its used part occur; the rest reads as
    // zeros.
    const QString path = m_dir.filePath(QStringLiteral("PART.DB"));
    TableDescription d;
    d.fields = {FieldDef(QStringLiteral("N"), FieldType::Long)};
    TableFile::create(path, d);
    {
        TableFile t;
        t.open(path, TableFile::OpenMode::Shared);
        for (int i = 1; i <= 3; ++i) {
            QByteArray r = t.blankRecord();
            t.setValue(r, 0, i);
            t.insert(r);
        }
        t.commit();
    }
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    // Keeps 6 + 3 * 4 = 18 bytes of the last 4096-byte block: 6 leading bytes, then three 4-byte
    // Long records.
    QVERIFY(f.resize(f.size() - 4096 + 6 + 3 * 4));
    f.close();
    TableFile t;
    t.open(path, TableFile::OpenMode::ReadOnly);
    // All three records still read, the third from the shortened block.
    QCOMPARE(t.recordCount(), 3);
    QCOMPARE(t.value(2, 0).toInt(), 3);
}

void TableFileTest::passwordProtection()
{
    const QString path = m_dir.filePath(QStringLiteral("SECRET.DB"));
    TableDescription d;
    d.fields = {FieldDef(QStringLiteral("K"), FieldType::Alpha, 12), FieldDef(QStringLiteral("M"), FieldType::Memo, 11)};
    d.keyFields = 1;
    // Case matters: "perumito" is refused below.
    d.password = "PeRuMiTo";
    d.auxPasswords = {{"  XSTAMPY", 0xFF, 0, 0xFF}};
    TableFile::create(path, d);
    {
        TableFile t;
        // A list holding one wrong password and the right one still opens the table.
        t.open(path, TableFile::OpenMode::Shared, {"wrong", "PeRuMiTo"});
        QByteArray r = t.blankRecord();
        t.setValue(r, 0, QStringLiteral("CLEARTEXTKEY"));
        t.setValue(r, 1, QStringLiteral("MEMOCLEARTEXT").repeated(10));
        t.insert(r);
        t.commit();
        QCOMPARE(t.auxPasswords().size(), 1);
        // The auxiliary password comes back with its leading spaces intact.
        QCOMPARE(t.auxPasswords().first().password, QByteArray("  XSTAMPY"));
    }
    // No file of the table, whether data, index or memo, may hold the key, the memo text or the
    // auxiliary password in clear.
    for (const QString &ext : {QStringLiteral("DB"), QStringLiteral("PX"), QStringLiteral("MB")}) {
        QFile f(TableFile::companionPath(path, ext));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray all = f.readAll();
        QVERIFY2(!all.contains("CLEARTEXT"), qPrintable(ext));
        QVERIFY(!all.contains("XSTAMPY"));
    }
    TableFile t;
    // Both an empty list and the right password in the wrong case are refused with
    // InvalidPassword.
    for (const QList<QByteArray> &pw : {QList<QByteArray>{}, QList<QByteArray>{"perumito"}}) {
        try {
            t.open(path, TableFile::OpenMode::Shared, pw);
            QFAIL("opened without the password");
        } catch (const ParadoxError &e) {
            QCOMPARE(e.code(), ErrorCode::InvalidPassword);
        }
    }
    // With the right password, the key and memo read back in clear.
    t.open(path, TableFile::OpenMode::Shared, {"PeRuMiTo"});
    QCOMPARE(t.value(0, 0).toString(), QStringLiteral("CLEARTEXTKEY"));
    QCOMPARE(t.value(0, 1).toString(), QStringLiteral("MEMOCLEARTEXT").repeated(10));
}

void TableFileTest::memoReplacedAndDeleted()
{
    const QString path = m_dir.filePath(QStringLiteral("MEMO.DB"));
    TableDescription d;
    d.fields = {FieldDef(QStringLiteral("K"), FieldType::Long), FieldDef(QStringLiteral("M"), FieldType::Memo, 15)};
    d.keyFields = 1;
    TableFile::create(path, d);
    TableFile t;
    t.open(path, TableFile::OpenMode::Shared);
    for (int i = 0; i < 3; ++i) {
        QByteArray r = t.blankRecord();
        t.setValue(r, 0, i);
        // Each memo is 800 characters: "first 0 " repeated 100 times.
        t.setValue(r, 1, QString(QStringLiteral("first %1 ").arg(i)).repeated(100));
        t.insert(r);
    }
    t.commit();
    QByteArray r = t.record(1);
    // The replacement is longer, at 1200 characters.
    t.setValue(r, 1, QStringLiteral("second").repeated(200));
    t.update(1, r);
    // Removed after the update, so the updated record moves from index 1 to index 0.
    t.remove(0);
    t.commit();
    t.close();
    // Reopened read-only so that the values come from the files.
    t.open(path, TableFile::OpenMode::ReadOnly);
    QCOMPARE(t.recordCount(), 2);
    QCOMPARE(t.value(0, 1).toString(), QStringLiteral("second").repeated(200));
    // Key 2's memo is left untouched.
    QCOMPARE(t.value(1, 1).toString(), QString(QStringLiteral("first 2 ")).repeated(100));
}

void TableFileTest::autoIncrement()
{
    const QString path = m_dir.filePath(QStringLiteral("AUTO.DB"));
    TableDescription d;
    d.fields = {FieldDef(QStringLiteral("ID"), FieldType::AutoInc), FieldDef(QStringLiteral("V"), FieldType::Alpha, 5)};
    TableFile::create(path, d);
    TableFile t;
    t.open(path, TableFile::OpenMode::Shared);
    QByteArray r = t.blankRecord();
    // A blank ID gets the next counter value, 1.
    t.insert(r);
    t.setValue(r, 0, 10);
    // An explicit 10 is kept as given.
    t.insert(r);
    t.setValue(r, 0, QVariant());
    // After the 10, the next null gets 11, so the counter follows the explicit value.
    t.insert(r);
    t.commit();
    QCOMPARE(t.value(0, 0).toInt(), 1);
    QCOMPARE(t.value(2, 0).toInt(), 11);
    QCOMPARE(t.autoIncrement(), 11u);
    // Writes 0x64 = 100 as four little-endian bytes at header offset 0x49. autoIncrement() then
    // reports 100, so it reads that header field.
    t.patchHeader(0x49, QByteArray::fromHex("64000000"));
    QCOMPARE(t.autoIncrement(), 100u);
}

QTEST_GUILESS_MAIN(TableFileTest)
#include "tst_tablefile.moc"
