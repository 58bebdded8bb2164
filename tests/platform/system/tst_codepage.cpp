/*
 * Checks hv::cp950 conversion between text and code page 950 bytes. Encode and decode must
 * round-trip, and repeated calls must give the same answer. A character or byte with no mapping
 * becomes '?' or U+FFFD. encodeCut must shorten text to a byte limit without splitting a two-byte
 * character.
 */
#include "platform/system/CodePage.h"

#include <QTest>

class TestCodePage : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ascii") << QStringLiteral("PARADOX") << QByteArray("PARADOX");
        // Each of the four characters takes two bytes, eight in all.
        QTest::newRow("chinese") << QStringLiteral("執行檔案") << QByteArray("\xb0\xf5\xa6\xe6\xc0\xc9\xae\xd7");
        // Characters where Microsoft's 950 and IBM's 950 disagree.
        QTest::newRow("euro") << QStringLiteral("\u20ac") << QByteArray("\xa3\xe1");
        QTest::newRow("en dash") << QStringLiteral("\u2013") << QByteArray("\xa1\x56");
    }
    void roundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(hv::cp950::encode(text), bytes);
        QCOMPARE(hv::cp950::decode(bytes), text);
        // Again, from the characters remembered the first time.
        QCOMPARE(hv::cp950::decode(bytes), text);
    }

    void unmappableBecomesQuestionMark()
    {
        QCOMPARE(hv::cp950::encode(QStringLiteral("a\u00e9b")), QByteArray("a?b"));
        // A byte with no mapping decodes to U+FFFD, and the bytes before it are kept.
        QCOMPARE(hv::cp950::decode(QByteArray("a\xff")), QStringLiteral("a\ufffd"));
        // A lead byte with a byte that cannot follow it, twice: the second answer comes
        // from what the first one found.
        for (int i = 0; i < 2; ++i)
            QCOMPARE(hv::cp950::decode(QByteArray("\xa4\x30" "b")), QStringLiteral("\ufffdb"));
    }

    void cutKeepsCharactersWhole_data()
    {
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0") << 0 << QString();
        QTest::newRow("1 inside first char") << 1 << QStringLiteral("A");
        // "A" takes one byte and each later character two, so a limit of 2 would cut the second
        // character in half and drops it; a limit of 3 keeps it.
        QTest::newRow("2 splits") << 2 << QStringLiteral("A");
        QTest::newRow("3 whole") << 3 << QStringLiteral("A執");
        QTest::newRow("4 splits") << 4 << QStringLiteral("A執");
        QTest::newRow("all") << 50 << QStringLiteral("A執行");
    }
    void cutKeepsCharactersWhole()
    {
        QFETCH(int, max);
        QFETCH(QString, expected);
        QCOMPARE(hv::cp950::decode(hv::cp950::encodeCut(QStringLiteral("A執行"), max)), expected);
    }
};

QTEST_GUILESS_MAIN(TestCodePage)
#include "tst_codepage.moc"
