// scripts/run-demo end to end without a display: the launcher starts the demo client,
// whose employee form appends a record through its edits and write button; the record
// lands in the demo's EMPLOYEE table and the buttons' actions in ACTIONLOG.

#include "library/kwdbctrls/DataServices.h"
#include "platform/dbengine/TSession.h"
#include "platform/dbengine/TTable.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestRunDemo : public QObject {
    Q_OBJECT
private slots:
    void formAppendsThroughTheLauncher();
};

static QStringList rows(const QString &folder, const QString &name, const QStringList &fields)
{
    SetSessionPasswords(&Session()); // the demo's action log is protected
    TTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(name);
    table.Open();
    QStringList out;
    for (table.First(); !table.Eof(); table.Next()) {
        QStringList values;
        for (const QString &field : fields)
            values << table.FieldByName(field)->AsString();
        out << values.join(QLatin1Char('|'));
    }
    return out;
}

void TestRunDemo::formAppendsThroughTheLauncher()
{
    QTemporaryDir demo;
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM")); // the script gives the programs a virtual display
    env.insert(QStringLiteral("HALVERN_DEMO_NO_BUILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("HALVERN_DEMO_SCRIPT"), QStringLiteral("B0042,周杰,D03"));
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(qEnvironmentVariable("HALVERN_SOURCE_DIR") + QStringLiteral("/scripts/run-demo"), {demo.path()});
    QVERIFY(run.waitForFinished(240000));
    const QString output = QString::fromUtf8(run.readAll());
    QVERIFY2(run.exitCode() == 0, qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("typed: B0042 / 周杰 / 女 / D03")), qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("shown: B0042 周杰 女 D03 (資訊部)")), qPrintable(output));
    QVERIFY(output.contains(QStringLiteral("PARADOX\nGENUINE\n")));

    const QString data = demo.filePath(QStringLiteral("server/DataBase"));
    QCOMPARE(rows(data, QStringLiteral("EMPLOYEE"),
                  {QStringLiteral("EM_NO"), QStringLiteral("EM_NAME"), QStringLiteral("EM_SEX"),
                   QStringLiteral("EM_DEPT")})
                 .last(),
             QStringLiteral("B0042|周杰|1|D03"));
    const QStringList actions = rows(data, QStringLiteral("ACTIONLOG"), {QStringLiteral("ACTIONS")});
    QVERIFY2(actions.contains(QStringLiteral("員工資料->新增->寫入 EMPLOYEE;EM_NO=")), qPrintable(actions.join('\n')));
    QCOMPARE(actions.filter(QStringLiteral("->新增")).size(), 3); // append, its write, the next append
}

QTEST_MAIN(TestRunDemo)
#include "tst_rundemo.moc"
