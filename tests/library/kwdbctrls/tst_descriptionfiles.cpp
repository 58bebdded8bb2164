/*
 * Tests the parsers and path helpers for the table and index description files. A table line holds
 * a table name, a caption and quoted field items; each item is a name, a type code and an optional
 * default. An index line holds a table name and quoted index items; each item is a name, its
 * fields and option letters. Data-driven cases feed type codes, defaults and malformed lines
 * through the parsers one at a time. The last case writes a cp950-encoded file to a temporary
 * folder, reads it back and looks a table up by name.
 */
#include "library/kwdbctrls/DescriptionFiles.h"

#include "platform/system/CodePage.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestDescriptionFiles : public QObject {
    Q_OBJECT
private slots:
    void employeeTableLine()
    {
        // Blanks around the whole line are tolerated. The first quoted item is the caption and is
        // not counted among the fields, so the four following items give exactly four fields.
        const auto t = DescriptionFiles::parseTableLine(QStringLiteral(
            "  EMPLOYEE=\"員工資料\" \"EM_NO,A16\" \"EM_NAME,A20\" \"SALARY,$,0\" \"BIRTH,D\"  "));
        QVERIFY(t);
        QCOMPARE(t->tableName, QStringLiteral("EMPLOYEE"));
        QCOMPARE(t->fields.size(), 4);
        QCOMPARE(t->fields[0].name, QStringLiteral("EM_NO"));
        QCOMPARE(t->fields[0].type, ftString);
        QCOMPARE(t->fields[0].size, 16);
        QCOMPARE(t->fields[1].size, 20);
        // "SALARY,$,0" gives a currency field whose third part, 0, becomes a double default,
        // compared as QVariant(0.0) rather than an integer.
        QCOMPARE(t->fields[2].type, ftCurrency);
        QCOMPARE(t->fields[2].defaultValue, QVariant(0.0));
        QCOMPARE(t->fields[3].type, ftDate);
        // A field item with only two parts gets an invalid default, not an empty or zero one.
        QVERIFY(!t->fields[3].defaultValue.isValid());
    }

    void typeCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("size");
        // Each row gives a code, the expected type as an int and the expected size. Only the A and
        // M codes carry a length here. A length followed by junk, as in "A1x", falls back to size
        // 0. Unknown and empty codes give ftString with size 0.
        QTest::newRow("A8") << "A8" << int(ftString) << 8;
        QTest::newRow("N") << "N" << int(ftFloat) << 0;
        QTest::newRow("I") << "I" << int(ftInteger) << 0;
        QTest::newRow("$") << "$" << int(ftCurrency) << 0;
        QTest::newRow("D") << "D" << int(ftDate) << 0;
        QTest::newRow("T") << "T" << int(ftTime) << 0;
        QTest::newRow("DT") << "DT" << int(ftDateTime) << 0;
        QTest::newRow("M240") << "M240" << int(ftMemo) << 240;
        QTest::newRow("G") << "G" << int(ftGraphic) << 0;
        QTest::newRow("A without length") << "A" << int(ftString) << 0;
        QTest::newRow("A with junk") << "A1x" << int(ftString) << 0;
        QTest::newRow("unknown") << "Q" << int(ftString) << 0;
        QTest::newRow("empty") << "" << int(ftString) << 0;
    }

    void typeCodes()
    {
        QFETCH(QString, code);
        QFETCH(int, type);
        QFETCH(int, size);
        // Both outputs start at values no row expects, ftUnknown and -1. The comparisons therefore
        // prove that typeOfCode writes both outputs even for unknown or empty codes.
        TFieldType t = ftUnknown;
        int s = -1;
        DescriptionFiles::typeOfCode(code, t, s);
        QCOMPARE(int(t), type);
        QCOMPARE(s, size);
    }

    void defaults_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QVariant>("expected");
        // An A field keeps only a T or F default: "True" becomes "T", "F" stays "F", and any other
        // text gives no default at all.
        QTest::newRow("string T") << "ACTIVE,A1,True" << QVariant(QStringLiteral("T"));
        QTest::newRow("string F") << "ACTIVE,A1,F" << QVariant(QStringLiteral("F"));
        QTest::newRow("string other") << "NOTE,A10,abc" << QVariant();
        QTest::newRow("integer") << "COUNT,I,12" << QVariant(12);
        // An integer default that does not parse gives an invalid QVariant rather than 0.
        QTest::newRow("integer bad") << "COUNT,I,x" << QVariant();
        QTest::newRow("float") << "RATE,N,1.5" << QVariant(1.5);
        QTest::newRow("currency") << "PAY,$,100.25" << QVariant(100.25);
        // A date field drops its default even when one is written.
        QTest::newRow("date ignored") << "DAY,D,2007/05/03" << QVariant();
    }

    void defaults()
    {
        QFETCH(QString, item);
        QFETCH(QVariant, expected);
        // Builds the smallest valid line, table X with caption "c" and one field item, so that
        // only the item's default is under test.
        const auto t = DescriptionFiles::parseTableLine(QStringLiteral("X=\"c\" \"%1\"").arg(item));
        QVERIFY(t);
        QCOMPARE(t->fields.size(), 1);
        QCOMPARE(t->fields[0].defaultValue, expected);
    }

    void malformedTableLines_data()
    {
        QTest::addColumn<QString>("line");
        // Each row lacks one part that parseTableLine requires. In order: an '=', a name before
        // it, a closing quote at the end, a closed last item, or any item at all. Each must give
        // an empty result.
        QTest::newRow("no equals") << "EMPLOYEE \"a\" \"b,A1\"";
        QTest::newRow("no name") << "=\"a\" \"b,A1\"";
        QTest::newRow("not ending in a quote") << "EMPLOYEE=\"a\" \"b,A1\" x";
        QTest::newRow("unclosed") << "EMPLOYEE=\"a\" \"b,A1";
        QTest::newRow("no items") << "EMPLOYEE=";
    }

    void malformedTableLines()
    {
        QFETCH(QString, line);
        QVERIFY(!DescriptionFiles::parseTableLine(line));
    }

    void employeeIndexLine()
    {
        // The two index items touch with no blank between them. The option p gives ixPrimary, m
        // gives ixNonMaintained, and ';' separates the fields of an index.
        const auto ix = DescriptionFiles::parseIndexLine(
            QStringLiteral("EMPLOYEE=\"PK=EM_NO|p\"\"BYNAME=EM_NAME;EM_NO|m\""));
        QVERIFY(ix);
        QCOMPARE(ix->tableName, QStringLiteral("EMPLOYEE"));
        QCOMPARE(ix->indexes.size(), 2);
        // One field: the index is named after it.
        QCOMPARE(ix->indexes[0].name, QStringLiteral("EM_NO"));
        QCOMPARE(ix->indexes[0].fields, QStringList{QStringLiteral("EM_NO")});
        QCOMPARE(ix->indexes[0].options, TIndexOptions(ixPrimary));
        // With two fields the item keeps its own name, BYNAME, and its fields stay in written
        // order.
        QCOMPARE(ix->indexes[1].name, QStringLiteral("BYNAME"));
        QCOMPARE(ix->indexes[1].fields, (QStringList{QStringLiteral("EM_NAME"), QStringLiteral("EM_NO")}));
        QCOMPARE(ix->indexes[1].options, TIndexOptions(ixNonMaintained));
    }

    void indexItemQuirks()
    {
        // The blank between two items leads the second name, as installed files expect.
        const auto ix = DescriptionFiles::parseIndexLine(
            QStringLiteral("T = \"A=X;Y|udc\" \"B=Y;X\""));
        QVERIFY(ix);
        QCOMPARE(ix->indexes.size(), 2);
        QCOMPARE(ix->indexes[0].name, QStringLiteral("A"));
        // The option letters "udc" compare equal to exactly unique plus descending.
        QCOMPARE(ix->indexes[0].options, TIndexOptions(ixUnique | ixDescending));
        // Blanks around the '=' after the table name are tolerated. The blank before the second
        // item stays part of that item's name.
        QCOMPARE(ix->indexes[1].name, QStringLiteral(" B"));
        // An item without '|' gets empty options.
        QCOMPARE(ix->indexes[1].options, TIndexOptions());
        // One unclosed item rejects the whole line.
        QVERIFY(!DescriptionFiles::parseIndexLine(QStringLiteral("T=\"A=X;Y")));
    }

    void folders_data()
    {
        QTest::addColumn<QString>("netDir");
        QTest::addColumn<QString>("tableFile");
        QTest::addColumn<QString>("indexFile");
        // When the net folder's parent is named DATABASE, in any letter case, the files sit one
        // level above that parent. Otherwise they sit inside the net folder itself. The given
        // separator style is kept, and a trailing separator is not doubled.
        QTest::newRow("F: with DATABASE") << "F:\\HR\\DATABASE\\NET" << "F:\\HR\\KwTable.txt" << "F:\\HR\\KwIndex.txt";
        QTest::newRow("F: without") << "F:\\HR\\NET" << "F:\\HR\\NET\\KwTable.txt" << "F:\\HR\\NET\\KwIndex.txt";
        QTest::newRow("slash, mixed case") << "/srv/HR/DataBase/NET" << "/srv/HR/KwTable.txt" << "/srv/HR/KwIndex.txt";
        QTest::newRow("slash, trailing") << "/srv/HR/NET/" << "/srv/HR/NET/KwTable.txt" << "/srv/HR/NET/KwIndex.txt";
    }

    void folders()
    {
        QFETCH(QString, netDir);
        QFETCH(QString, tableFile);
        QFETCH(QString, indexFile);
        QCOMPARE(DescriptionFiles::tablePath(netDir), tableFile);
        QCOMPARE(DescriptionFiles::indexPath(netDir), indexFile);
    }

    void readsBig5LinesAndFindsTheTable()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("KwTable.txt"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The text is written through the cp950 encoder with CRLF endings. This checks that
        // readLines decodes that code page and splits the text into exactly two lines.
        f.write(hv::cp950::encode(QStringLiteral("DEPT=\"部門\" \"DP_NO,A4\"\r\nemployee=\"員工\" \"EM_NO,A16\"\r\n")));
        f.close();
        const auto lines = DescriptionFiles::readLines(path);
        QVERIFY(lines);
        QCOMPARE(lines->size(), 2);
        // The stored line begins with lowercase "employee", so lineFor matches the table name
        // without regard to case.
        const QString line = DescriptionFiles::lineFor(*lines, QStringLiteral("EMPLOYEE"));
        QVERIFY(line.contains(QStringLiteral("員工")));
        // A name with no matching line gives an empty string.
        QVERIFY(DescriptionFiles::lineFor(*lines, QStringLiteral("NONE")).isEmpty());
        // A file that does not exist gives an empty result rather than an empty list.
        QVERIFY(!DescriptionFiles::readLines(dir.filePath(QStringLiteral("missing.txt"))));
    }
};

QTEST_GUILESS_MAIN(TestDescriptionFiles)
#include "tst_descriptionfiles.moc"
