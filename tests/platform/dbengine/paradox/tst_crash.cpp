// Commits cut short: a second process is killed at each write and each sync of one
// commit (an insert that splits blocks and writes a memo, an update, a delete, and the
// insert committed without a sync as bulk jobs commit), and the table is then read,
// first by a reader that never writes, then through the driver (which rolls the journal
// back or forward). Both see the table as it was before the commit or as it is after
// it, never anything between, and both see the same.

#include "platform/dbengine/paradox/StandardDriver.h"
#include "platform/dbengine/paradox/TableFile.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace hv::db;
using hv::paradox::TableFile;

class CrashTest : public QObject
{
    Q_OBJECT

private slots:
    void killedAtEveryStep_data();
    void killedAtEveryStep();

private:
    using Rows = QList<QStringList>;
    static Rows readOnly(const QString &path);
    static Rows throughDriver(Connection &c, const QString &name);
    std::unique_ptr<Connection> connect();
    QTemporaryDir m_dir;
};

std::unique_ptr<Connection> CrashTest::connect()
{
    ConnectParams p;
    p.driverName = QStringLiteral("STANDARD");
    p.params.set(QStringLiteral("PATH"), m_dir.path());
    p.params.set(QStringLiteral("BLOCK SIZE"), QStringLiteral("1024"));
    p.session.passwords = [] { return QStringList(); };
    return hv::paradox::StandardDriver().connect(p);
}

CrashTest::Rows CrashTest::readOnly(const QString &path)
{
    TableFile t;
    t.open(path, TableFile::OpenMode::ReadOnly);
    Rows rows;
    for (int i = 0; i < t.recordCount(); ++i)
        rows.append({t.value(i, 0).toString(), t.value(i, 1).toString(), t.value(i, 2).toString()});
    return rows;
}

CrashTest::Rows CrashTest::throughDriver(Connection &c, const QString &name)
{
    TableOpenRequest r;
    r.tableName = name;
    auto cursor = c.openTable(r);
    Rows rows;
    Record rec;
    for (int i = 0; i < cursor->recordCount(); ++i) {
        cursor->readRecord(i, rec);
        rows.append({rec[0].toString(), rec[1].toString(), rec[2].toString()});
    }
    return rows;
}

void CrashTest::killedAtEveryStep_data()
{
    QTest::addColumn<bool>("keyed");
    QTest::addColumn<QString>("operation");
    for (bool keyed : {true, false})
        for (const char *op : {"insert", "update", "delete", "bulk insert"})
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(keyed ? "keyed" : "unkeyed", op))) << keyed << QString::fromLatin1(op);
}

void CrashTest::killedAtEveryStep()
{
    QFETCH(bool, keyed);
    QFETCH(QString, operation);
    auto c = connect();
    bool completed = false;
    int killed = 0;
    for (int step = 1; step < 60 && !completed; ++step) {
        const bool bulk = operation.startsWith(QLatin1String("bulk"));
        const QString name = QStringLiteral("C%1%2%3").arg(keyed ? 'K' : 'U').arg(bulk ? QStringLiteral("B") : operation.left(1).toUpper()).arg(step);
        const QString path = m_dir.filePath(name + QStringLiteral(".DB"));
        TFieldDefs fields;
        fields.Add(QStringLiteral("ID"), ftInteger);
        fields.Add(QStringLiteral("N"), ftInteger);
        fields.Add(QStringLiteral("NOTE"), ftMemo, 10);
        TIndexDefs indexes;
        if (keyed)
            indexes.Add(QString(), QStringLiteral("ID"), ixPrimary | ixUnique);
        c->createTable(name, fields, indexes, ttParadox);
        {
            TableOpenRequest r;
            r.tableName = name;
            auto cursor = c->openTable(r);
            c->startTransaction(tiReadCommitted);
            for (int id = 1; id <= 120; ++id)
                cursor->insertRecord(Record{id, id, QStringLiteral("記%1").arg(id).repeated(id % 9 == 0 ? 100 : 1)}, -1);
            c->commit();
        }
        const Rows before = readOnly(path);
        Rows after = before;
        if (operation.endsWith(QLatin1String("insert"))) {
            for (int n = 1001; n <= 1003; ++n)
                after.append({QString::number(n), QString::number(n), QStringLiteral("新%1").arg(n).repeated(n == 1002 ? 200 : 1)});
        } else if (operation == QLatin1String("update")) {
            after[0][1] = QString::number(after[0][1].toInt() + 1000);
        } else {
            after.removeFirst();
        }

        QProcess p;
        if (bulk)
            p.start(qEnvironmentVariable("PARADOX_TEST_HELPER"), {QStringLiteral("killatbulk"), path, QString::number(step)});
        else
            p.start(qEnvironmentVariable("PARADOX_TEST_HELPER"), {QStringLiteral("killat"), path, QString::number(step), operation});
        QVERIFY(p.waitForFinished(30000));
        completed = p.exitStatus() == QProcess::NormalExit && p.readAllStandardOutput().trimmed() == "DONE";
        if (!completed)
            ++killed;

        const Rows seen = readOnly(path);
        QVERIFY2(seen == before || seen == after,
                 qPrintable(QStringLiteral("step %1: %2 records, before %3, after %4").arg(step).arg(seen.size()).arg(before.size()).arg(after.size())));
        if (completed)
            QCOMPARE(seen, after);
        // The driver rolls back or finishes what the reader saw through.
        QCOMPARE(throughDriver(*c, name), seen);
        QCOMPARE(readOnly(path), seen);
    }
    QVERIFY(completed);
    QVERIFY(killed >= 6);
}

QTEST_GUILESS_MAIN(CrashTest)
#include "tst_crash.moc"
