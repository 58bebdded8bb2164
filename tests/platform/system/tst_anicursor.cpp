/*
 * Builds animated cursor files in memory, one RIFF chunk at a time, and checks how
 * hv::sys::readAniCursor reads them and how CursorAnimation plays them. cursorResource turns an
 * icon written by Qt into a cursor resource, and aniFile wraps such resources in an ACON form with
 * an anih header and optional rate and seq chunks. le32 and chunk supply the little-endian sizes
 * and the padding. The reader takes either a path or the bytes themselves, and damaged bytes must
 * give an empty result. A playing animation drives the application's override cursor while it
 * runs.
 */
#include "platform/system/AniCursor.h"
#include "platform/system/CursorAnimation.h"

#include <QGuiApplication>
#include <QSignalSpy>

#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

// Four bytes, least significant first, as RIFF stores every size and count.
QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray chunk(const QByteArray &id, const QByteArray &data)
{
    // A chunk is its four-character id, then the data size as 32 bits, then the data; the size
    // leaves out any padding.
    QByteArray c = id + le32(quint32(data.size())) + data;
    // RIFF keeps every chunk on an even offset, so a chunk of odd size gets one zero pad byte.
    if (data.size() & 1)
        c.append('\0');
    return c;
}

// A .cur resource: Qt writes an icon; turn it into a cursor and set the hot spot,
// which a cursor keeps where an icon keeps planes and bit count.
QByteArray cursorResource(const QColor &color, int side, QPoint hotSpot)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "ICO"))
        return {};
    // Bytes 2 and 3 of the ICO header hold the resource type: 1 marks an icon and 2 a cursor, and
    // the high byte is already zero.
    bytes[2] = 2;
    // The six-byte header is followed by the first directory entry, whose planes field at +4 and
    // bit count at +6 carry the hot spot's x and y in a cursor.
    qToLittleEndian(quint16(hotSpot.x()), bytes.data() + 6 + 4);
    qToLittleEndian(quint16(hotSpot.y()), bytes.data() + 6 + 6);
    return bytes;
}

QByteArray aniFile(const QList<QByteArray> &icons, const QList<quint32> &seq, const QList<quint32> &rates,
                   quint32 displayRate)
{
    // Bit 1 says the frames are icon or cursor resources, and bit 2 says a seq chunk sets the
    // order of play.
    const quint32 flags = 1 | (seq.isEmpty() ? 0 : 2);
    // With no sequence, the steps are the frames in order, so three frames give three steps.
    const quint32 steps = quint32(seq.isEmpty() ? icons.size() : seq.size());
    // The header is nine 32-bit fields, 36 bytes, beginning with its own size; width, height, bit
    // count and planes are left at zero.
    QByteArray header = le32(36) + le32(quint32(icons.size())) + le32(steps) + le32(0) + le32(0)
        + le32(0) + le32(0) + le32(displayRate) + le32(flags);
    // An INFO list comes before anih, so the reader meets a chunk it does not need first.
    QByteArray body = "ACON" + chunk("LIST", "INFO" + chunk("INAM", "Busy\0")) + chunk("anih", header);
    if (!rates.isEmpty()) {
        QByteArray r;
        for (quint32 v : rates)
            r += le32(v);
        body += chunk("rate", r);
    }
    if (!seq.isEmpty()) {
        QByteArray s;
        for (quint32 v : seq)
            s += le32(v);
        body += chunk("seq ", s);
    }
    QByteArray frames = "fram";
    for (const QByteArray &icon : icons)
        frames += chunk("icon", icon);
    body += chunk("LIST", frames);
    // The RIFF size counts everything after the size field, starting with the ACON form type.
    return "RIFF" + le32(quint32(body.size())) + body;
}

} // namespace

class TestAniCursor : public QObject {
    Q_OBJECT
private slots:
    void readsFramesSequenceAndRates()
    {
        const QByteArray file = aniFile({cursorResource(Qt::red, 32, {3, 4}), cursorResource(Qt::blue, 32, {16, 16})},
                                        {0, 1, 1, 0}, {5, 6, 7, 8}, 10);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("RunCursor.ani"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file);
        f.close();

        // Read back through the path overload; the images, hot spots, sequence and rates must come
        // out as written.
        const auto cursor = hv::sys::readAniCursor(path);
        QVERIFY(cursor);
        QCOMPARE(cursor->frames.size(), 2);
        QCOMPARE(cursor->frames[0].image.size(), QSize(32, 32));
        QCOMPARE(QColor(cursor->frames[0].image.pixel(5, 5)), QColor(Qt::red));
        QCOMPARE(QColor(cursor->frames[1].image.pixel(5, 5)), QColor(Qt::blue));
        QCOMPARE(cursor->frames[0].hotSpot, QPoint(3, 4));
        QCOMPARE(cursor->frames[1].hotSpot, QPoint(16, 16));
        QCOMPARE(cursor->sequence, QList<int>({0, 1, 1, 0}));
        QCOMPARE(cursor->ratesJiffies, QList<int>({5, 6, 7, 8}));
        QCOMPARE(cursor->displayRate, 10);
    }

    void withoutSequenceOrRatesEachFrameOnceAtDisplayRate()
    {
        const auto cursor = hv::sys::readAniCursor(
            aniFile({cursorResource(Qt::red, 16, {0, 0}), cursorResource(Qt::green, 16, {1, 1}),
                     cursorResource(Qt::blue, 16, {2, 2})},
                    {}, {}, 6));
        QVERIFY(cursor);
        QCOMPARE(cursor->frames.size(), 3);
        // Without a seq chunk, each frame plays once in order. Without a rate chunk, each step
        // takes the header's display rate of 6 jiffies.
        QCOMPARE(cursor->sequence, QList<int>({0, 1, 2}));
        QCOMPARE(cursor->ratesJiffies, QList<int>({6, 6, 6}));
    }

    void damagedFilesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("data");
        const QByteArray good = aniFile({cursorResource(Qt::red, 16, {0, 0})}, {0}, {}, 6);
        QTest::newRow("empty") << QByteArray();
        // Each row breaks one thing: the container id, the form type at bytes 8 to 11, the length,
        // the frame count, a sequence index, a frame's contents or a chunk size.
        QTest::newRow("not riff") << QByteArray("RIFX") + good.mid(4);
        QTest::newRow("not acon") << good.left(8) + "AVI " + good.mid(12);
        QTest::newRow("cut short") << good.left(good.size() / 2);
        QTest::newRow("no frames") << aniFile({}, {}, {}, 6);
        // Index 5 points past the single frame.
        QTest::newRow("sequence past the frames") << aniFile({cursorResource(Qt::red, 16, {0, 0})}, {0, 5}, {}, 6);
        QTest::newRow("frame is no icon") << aniFile({QByteArray(64, 'x')}, {}, {}, 6);
        QByteArray hugeChunk = good;
        // The four bytes after the anih id are its size, and a size near 4 GiB runs far past the
        // end of the data.
        hugeChunk.replace(hugeChunk.indexOf("anih") + 4, 4, le32(0xFFFFFFF0));
        QTest::newRow("chunk size past the end") << hugeChunk;
    }
    void damagedFilesAreRefused()
    {
        QFETCH(QByteArray, data);
        QVERIFY(!hv::sys::readAniCursor(data));
    }

    // The animation walks the sequence, wraps around, and while it runs it is the
    // application's cursor.
    void animationFollowsSequence()
    {
        const auto cursor = hv::sys::readAniCursor(
            aniFile({cursorResource(Qt::red, 16, {1, 2}), cursorResource(Qt::blue, 16, {3, 4})}, {1, 0, 1}, {1, 2, 1}, 6));
        QVERIFY(cursor);
        hv::sys::CursorAnimation animation(*cursor);
        // Rates are in jiffies of 1/60 second, so rate 1 gives 1000/60 truncated to 16 ms, and
        // rate 2 gives 33 ms.
        QCOMPARE(animation.stepCount(), 3);
        QCOMPARE(animation.intervalAt(0), 16);
        QCOMPARE(animation.intervalAt(1), 33);
        // Step 0 shows frame 1, whose hot spot is (3, 4), and step 1 shows frame 0, whose hot spot
        // is (1, 2).
        QCOMPARE(animation.cursorAt(0).hotSpot(), QPoint(3, 4));
        QCOMPARE(animation.cursorAt(1).hotSpot(), QPoint(1, 2));

        animation.setDriveOverrideCursor(true);
        QSignalSpy spy(&animation, &hv::sys::CursorAnimation::cursorChanged);
        animation.start();
        QVERIFY(animation.isRunning());
        QVERIFY(QGuiApplication::overrideCursor());
        QVERIFY(QTest::qWaitFor([&] { return spy.size() >= 5; }, 5000));
        // The steps show frames 1, 0 and 1, then wrap to 1 and 0, so the hot spots run (3,4),
        // (1,2), (3,4), (3,4), (1,2); the first signal carries step 0.
        const QList<QPoint> expected{{3, 4}, {1, 2}, {3, 4}, {3, 4}, {1, 2}};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(spy.at(i).at(0).value<QCursor>().hotSpot(), expected[i]);
        QCOMPARE(QGuiApplication::overrideCursor()->hotSpot(), animation.currentCursor().hotSpot());
        animation.stop();
        // Stopping removes the override cursor the animation had set.
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void missingFile()
    {
        // A file that cannot be opened gives an empty result, the same as damaged data.
        QVERIFY(!hv::sys::readAniCursor(QStringLiteral("/nonexistent/RunCursor.ani")));
    }
};

QTEST_MAIN(TestAniCursor)
#include "tst_anicursor.moc"
