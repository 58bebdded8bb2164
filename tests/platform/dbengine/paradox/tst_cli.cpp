// halvern-db on real tables: info, dump as CSV, and errors with the engine's code.

#include "platform/dbengine/paradox/TableFile.h"

#include <QDateTime>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace hv::paradox;

class CliTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void infoAndDump();
    void errors_data();
    void errors();

private:
    QByteArray run(const QStringList &args, int *exitCode, QByteArray *err = nullptr, const QByteArray &password = {});
    QTemporaryDir m_dir;
    QString m_table;
};

QByteArray CliTest::run(const QStringList &args, int *exitCode, QByteArray *err, const QByteArray &password)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HALVERN_DB_PASSWORD"), QString::fromUtf8(password));
    env.insert(QStringLiteral("HALVERN_ENGINE_CONFIG"), m_dir.filePath(QStringLiteral("engine.ini")));
    p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("HALVERN_DB_TOOL"), args);
    p.waitForFinished(10000);
    *exitCode = p.exitCode();
    if (err)
        *err = p.readAllStandardError();
    return p.readAllStandardOutput();
}

void CliTest::initTestCase()
{
    m_table = m_dir.filePath(QStringLiteral("EMP.DB"));
    TableDescription d;
    d.fields = {FieldDef(QStringLiteral("EM_NO"), FieldType::Alpha, 8), FieldDef(QStringLiteral("NAME"), FieldType::Alpha, 20),
                FieldDef(QStringLiteral("BORN"), FieldType::Date), FieldDef(QStringLiteral("AT"), FieldType::Time),
                FieldDef(QStringLiteral("STAMP"), FieldType::Timestamp), FieldDef(QStringLiteral("OK"), FieldType::Logical),
                FieldDef(QStringLiteral("PAY"), FieldType::Bcd, 2), FieldDef(QStringLiteral("NOTE"), FieldType::Memo, 11),
                FieldDef(QStringLiteral("SEQ"), FieldType::AutoInc)};
    d.keyFields = 1;
    TableFile::create(m_table, d);
    TableFile t;
    t.open(m_table, TableFile::OpenMode::Shared);
    QByteArray r = t.blankRecord();
    t.setValue(r, 0, QStringLiteral("A001"));
    t.setValue(r, 1, QStringLiteral("陳, \"小明\""));
    t.setValue(r, 2, QDate(1980, 2, 29));
    t.setValue(r, 3, QTime(7, 8, 9));
    t.setValue(r, 4, QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
    t.setValue(r, 5, true);
    t.setValue(r, 6, QStringLiteral("-12.50"));
    t.setValue(r, 7, QStringLiteral("第一行\n第二行").repeated(3));
    t.insert(r);
    QByteArray blank = t.blankRecord();
    t.setValue(blank, 0, QStringLiteral("B002"));
    t.insert(blank);
    t.commit();
}

void CliTest::infoAndDump()
{
    int code = -1;
    const QString info = QString::fromUtf8(run({QStringLiteral("info"), m_table}, &code));
    QCOMPARE(code, 0);
    QVERIFY(info.contains(QStringLiteral("Records: 2\n")));
    QVERIFY(info.contains(QStringLiteral("Key fields: 1\n")));
    QVERIFY(info.contains(QStringLiteral("Autoincrement: 2\n")));
    QVERIFY(info.contains(QStringLiteral("Password protected: no\n")));
    QVERIFY(info.contains(QRegularExpression(QStringLiteral("NOTE +M +11"))));

    const QString dump = QString::fromUtf8(run({QStringLiteral("dump"), m_table}, &code));
    QCOMPARE(code, 0);
    const QString memo = QStringLiteral("第一行\n第二行").repeated(3);
    QCOMPARE(dump, QStringLiteral("EM_NO,NAME,BORN,AT,STAMP,OK,PAY,NOTE,SEQ\n"
                                  "A001,\"陳, \"\"小明\"\"\",1980-02-29,07:08:09,2020-01-02 03:04:05,T,-12.50,\"%1\",1\n"
                                  "B002,,,,,,,,2\n").arg(memo));
}

void CliTest::errors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("no table") << QStringList{QStringLiteral("dump"), QStringLiteral("/nonexistent/X.DB")} << "error 10024";
    QTest::newRow("unknown command") << QStringList{QStringLiteral("frobnicate")} << "usage";
}

void CliTest::errors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    int code = -1;
    QByteArray err;
    const QByteArray out = run(args, &code, &err);
    QCOMPARE(code, 1);
    QVERIFY(out.isEmpty());
    QVERIFY2(err.contains(message.toUtf8()), err.constData());
}

QTEST_GUILESS_MAIN(CliTest)
#include "tst_cli.moc"
