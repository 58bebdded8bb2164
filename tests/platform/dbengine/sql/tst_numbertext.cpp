// Numbers as halvern-db writes them, in `dump` and in SQL results: the shortest text that
// reads back as the same double, without an exponent from 1e-6 up to below 1e21.

#include "platform/dbengine/TDatabase.h"
#include "platform/dbengine/TTable.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

// Test fixture in which initTestCase fills one table in a temporary directory from m_numbers, and
// the other slots read it back by running the external tool as a separate process.
class TestNumberText : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dumpAndSqlReadBack();
    void computedResults_data();
    void computedResults();

private:
    QString run(const QStringList &args);

    QTemporaryDir m_dir;
    QList<std::pair<double, QString>> m_numbers;
};

void TestNumberText::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // HALVERN_DB_TOOL expands to the tool's path; if the file is absent, every later run() would
    // return empty output, so the test stops here with the path as the message.
    QVERIFY2(QFileInfo::exists(QStringLiteral(HALVERN_DB_TOOL)), HALVERN_DB_TOOL);
    // The cases sit on both sides of the exponent limits: 1e20 prints as 21 plain digits and 1e21
    // as 1e+21, 1e-6 as 0.000001 and 1e-7 as 1e-7; 2^63 keeps its 16 shortest digits
    // 9223372036854776 and is padded with three zeros.
    m_numbers = {
        {0.1 + 0.2, QStringLiteral("0.30000000000000004")},
        {9007199254740992.0, QStringLiteral("9007199254740992")},
        {DBL_MAX, QStringLiteral("1.7976931348623157e+308")},
        {-DBL_MAX, QStringLiteral("-1.7976931348623157e+308")},
        {DBL_MIN, QStringLiteral("2.2250738585072014e-308")},
        {std::numeric_limits<double>::denorm_min(), QStringLiteral("5e-324")},
        {1e6, QStringLiteral("1000000")},
        {52000.5, QStringLiteral("52000.5")},
        {1e20, QStringLiteral("100000000000000000000")},
        {1e21, QStringLiteral("1e+21")},
        {1e-6, QStringLiteral("0.000001")},
        {1e-7, QStringLiteral("1e-7")},
        {-0.5, QStringLiteral("-0.5")},
        {0.0, QStringLiteral("0")},
        {1.0 / 3, QStringLiteral("0.3333333333333333")},
        {9223372036854775808.0, QStringLiteral("9223372036854776000")},
        {123456.78, QStringLiteral("123456.78")},
    };

    TDatabase db;
    db.SetDatabaseName(QStringLiteral("NUMBERS"));
    db.SetDriverName(QStringLiteral("STANDARD"));
    db.SetParams({QStringLiteral("PATH=%1").arg(m_dir.path())});
    db.SetLoginPrompt(false);
    db.Open();
    TTable table;
    table.SetDatabaseName(QStringLiteral("NUMBERS"));
    table.SetTableName(QStringLiteral("NUMS"));
    // Each number is stored twice, in X as ftFloat and in C as ftCurrency, so both field types
    // must print the same text.
    table.FieldDefs().Add(TFieldDef(QStringLiteral("I"), ftInteger, 0, true));
    table.FieldDefs().Add(TFieldDef(QStringLiteral("X"), ftFloat));
    table.FieldDefs().Add(TFieldDef(QStringLiteral("C"), ftCurrency));
    table.IndexDefs().Add(QString(), QStringLiteral("I"), ixPrimary | ixUnique);
    table.CreateTable();
    table.Open();
    for (int i = 0; i < m_numbers.size(); ++i)
        table.AppendRecord({i, m_numbers[i].first, m_numbers[i].first});
    table.Close();
    db.Close();
}

QString TestNumberText::run(const QStringList &args)
{
    QProcess tool;
    tool.start(QStringLiteral(HALVERN_DB_TOOL), args);
    // A timeout of 30000 ms or a nonzero exit code gives an empty string, so the caller fails on
    // its header comparison instead of waiting.
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0) {
        qWarning("%s", tool.readAllStandardError().constData());
        return {};
    }
    return QString::fromUtf8(tool.readAllStandardOutput());
}

void TestNumberText::dumpAndSqlReadBack()
{
    const QString dump = run({QStringLiteral("dump"), m_dir.filePath(QStringLiteral("NUMS.DB"))});
    const QString sql = run({QStringLiteral("sql"), m_dir.path(), QStringLiteral("SELECT I, X, C FROM NUMS ORDER BY I")});
    // dump and sql share one format: a header line I,X,C, then one comma-separated line per row in
    // key order.
    for (const QString &output : {dump, sql}) {
        QStringList lines = output.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.takeFirst(), QStringLiteral("I,X,C"));
        QCOMPARE(lines.size(), m_numbers.size());
        for (int i = 0; i < lines.size(); ++i) {
            const QStringList cells = lines[i].split(u',');
            QCOMPARE(cells.size(), 3);
            QCOMPARE(cells[0], QString::number(i));
            for (const QString &cell : cells.mid(1)) {
                QCOMPARE(cell, m_numbers[i].second);
                // Read back by the C library: the very same double.
                const double back = std::strtod(cell.toLatin1().constData(), nullptr);
                // memcmp compares the bit patterns, so the check is stricter than == and would not
                // treat 0.0 and -0.0 as equal.
                QVERIFY2(std::memcmp(&back, &m_numbers[i].first, sizeof back) == 0, qPrintable(cell));
            }
        }
    }
}

// These values come from expressions the SQL engine evaluates, not from stored fields; for example
// 2.0 * 21 is a whole float and must print as 42, with no decimal point.
void TestNumberText::computedResults_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("text");
    QTest::newRow("sum of tenths") << "0.1 + 0.2" << "0.30000000000000004";
    QTest::newRow("2^53 as a float") << "9007199254740992.0" << "9007199254740992";
    QTest::newRow("tiny") << "1.0 / 3e10" << "3.3333333333333335e-11";
    QTest::newRow("whole float") << "2.0 * 21" << "42";
}

void TestNumberText::computedResults()
{
    QFETCH(QString, expression);
    QFETCH(QString, text);
    // The expected output is the column alias V on one line and the value on the next, each ending
    // in a newline.
    QCOMPARE(run({QStringLiteral("sql"), m_dir.path(), QStringLiteral("SELECT %1 AS V").arg(expression)}),
             QStringLiteral("V\n%1\n").arg(text));
}

QTEST_GUILESS_MAIN(TestNumberText)
#include "tst_numbertext.moc"
