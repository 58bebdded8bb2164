// Launchers of one alias started at the same moment, as real processes sharing one
// engine configuration: each re-creates the alias and starts its client, whichever
// order their steps take.
//
// The held launcher is this test program run again as a second program: it runs the
// launcher's whole start-up sequence (alias step, update, client start) and stops in
// the middle of the alias step, after the old alias is deleted, until the test lets it
// go. The free launchers are the built HalvernNetLink.

#include "netlink/LinkAlias.h"
#include "netlink/LinkStartup.h"
#include "platform/dbengine/EngineConfig.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool waitForFile(const QString &path, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!QFileInfo::exists(path)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

// The second program: the launcher's sequence for the program file in argument 1; with
// a folder in argument 2 it stops between the steps of the alias, tells the test by
// making "paused" there and waits for "go".
int childMain(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString signalDir = args.value(2);
    if (!signalDir.isEmpty()) {
        AliasStepPause = [signalDir] {
            writeFile(signalDir + QStringLiteral("/paused"), "1");
            waitForFile(signalDir + QStringLiteral("/go"), 60000);
        };
    }
    hv::netlink::TLinkStartup startup(args.value(1));
    const hv::netlink::TLinkEnd end = startup.Run();
    return end == hv::netlink::TLinkEnd::Finished ? 0 : 10 + int(end);
}

} // namespace

class TestAliasConcurrency : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void heldLauncherAndFreeLauncher();
    void launchersStartedTogether();

private:
    // A workstation folder with a launcher `name` whose alias PAY points at `data`, a
    // client on the server that records its start in `ws`/started.txt.
    QString workstation(const QString &folder, const QString &name, const QString &data);
    QProcessEnvironment environment(const QString &ws) const;
    QStringList aliasParams() const;

    QTemporaryDir m_dir;
    QString m_engine;
    QString m_launcher;
};

void TestAliasConcurrency::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_engine = m_dir.filePath(QStringLiteral("engine.ini"));
    m_launcher = qEnvironmentVariable("HALVERN_NETLINK_EXE");
    QVERIFY2(QFileInfo(m_launcher).isExecutable(), qPrintable("launcher not built: " + m_launcher));
    const QByteArray client = "#!/bin/sh\n{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; pwd; } > started.tmp\n"
                              "mv started.tmp started.txt\n";
    writeFile(m_dir.filePath(QStringLiteral("server/PayClient")), client);
    QVERIFY(QFile::setPermissions(m_dir.filePath(QStringLiteral("server/PayClient")),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("DataA"))));
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("DataB"))));
}

QString TestAliasConcurrency::workstation(const QString &folder, const QString &name, const QString &data)
{
    const QString ws = m_dir.filePath(folder);
    QDir(ws).removeRecursively();
    QDir().mkpath(ws);
    writeFile(ws + QStringLiteral("/HalvernNetLink.ini"),
              "[LINK]\r\n" + name.toUtf8() + "=" + QFile::encodeName(m_dir.filePath(QStringLiteral("server/PayClient")))
                  + "\r\n[PAY]\r\nDRIVER=PARADOX\r\nDATAPATH=" + QFile::encodeName(data) + "\r\n");
    return ws;
}

QProcessEnvironment TestAliasConcurrency::environment(const QString &ws) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HALVERN_ENGINE_CONFIG"), m_engine);
    env.insert(QStringLiteral("HALVERN_PRINTERS"), QStringLiteral("Test Printer"));
    env.insert(QStringLiteral("HALVERN_FORMS_STORE"), ws + QStringLiteral("/forms"));
    env.insert(QStringLiteral("HALVERN_MESSAGE_LOG"), ws + QStringLiteral("/messages.log"));
    return env;
}

QStringList TestAliasConcurrency::aliasParams() const
{
    hv::db::EngineConfig config(m_engine);
    const auto alias = config.alias(QStringLiteral("PAY"));
    return alias ? alias->params : QStringList();
}

// The fault this guards against: a launcher held after deleting the alias, while
// another launcher re-created it, found the alias there again when it went on, failed
// with "Alias 'PAY' already exists" and never started its client.
void TestAliasConcurrency::heldLauncherAndFreeLauncher()
{
    {
        hv::db::EngineConfig config(m_engine);
        if (!config.isAlias(QStringLiteral("PAY")))
            config.addAlias({QStringLiteral("PAY"), QStringLiteral("STANDARD"), {QStringLiteral("PATH=/old")}});
        config.addAlias({QStringLiteral("OTHER"), QStringLiteral("STANDARD"), {QStringLiteral("PATH=/other")}});
        config.save();
    }
    const QString wsA = workstation(QStringLiteral("wsA"), QStringLiteral("Pay Link"), m_dir.filePath(QStringLiteral("DataA")));
    const QString wsB = workstation(QStringLiteral("wsB"), QStringLiteral("PayLink"), m_dir.filePath(QStringLiteral("DataB")));
    const QString signalDir = m_dir.filePath(QStringLiteral("signalDir"));
    QDir(signalDir).removeRecursively();
    QVERIFY(QDir().mkpath(signalDir));

    QProcess held;
    QProcessEnvironment heldEnv = environment(wsA);
    heldEnv.insert(QStringLiteral("HV_ALIAS_CHILD"), QStringLiteral("1"));
    held.setProcessEnvironment(heldEnv);
    held.start(QCoreApplication::applicationFilePath(), {wsA + QStringLiteral("/Pay Link"), signalDir});
    QVERIFY(held.waitForStarted());
    QVERIFY2(waitForFile(signalDir + QStringLiteral("/paused"), 20000), held.readAllStandardError().constData());

    // Held between its steps: other programs still read the alias as it was.
    QCOMPARE(aliasParams(), QStringList{QStringLiteral("PATH=/old")});

    QVERIFY(QFile::copy(m_launcher, wsB + QStringLiteral("/PayLink")));
    QProcess free;
    free.setProcessEnvironment(environment(wsB));
    free.setWorkingDirectory(wsB);
    free.start(wsB + QStringLiteral("/PayLink"), {});
    QVERIFY(free.waitForStarted());
    // The free launcher waits for the held one to finish its step.
    QVERIFY(!free.waitForFinished(1000));

    writeFile(signalDir + QStringLiteral("/go"), "1");
    QVERIFY(held.waitForFinished(30000));
    QCOMPARE(held.exitStatus(), QProcess::NormalExit);
    QVERIFY2(held.exitCode() == 0, held.readAllStandardError().constData());
    QVERIFY(free.waitForFinished(30000));
    QCOMPARE(free.exitStatus(), QProcess::NormalExit);
    QCOMPARE(free.exitCode(), 0);

    for (const QString &ws : {wsA, wsB}) {
        QVERIFY2(!QFileInfo::exists(ws + QStringLiteral("/messages.log")), readFile(ws + QStringLiteral("/messages.log")).constData());
        QVERIFY2(waitForFile(ws + QStringLiteral("/started.txt"), 10000), qPrintable(ws));
        QCOMPARE(QString::fromUtf8(readFile(ws + QStringLiteral("/started.txt"))).split(u'\n', Qt::SkipEmptyParts),
                 (QStringList{QStringLiteral("PARADOX"), QStringLiteral("GENUINE"), QFileInfo(ws).canonicalFilePath()}));
    }
    // The free launcher went last; the alias is its own, once, and OTHER is untouched.
    QCOMPARE(aliasParams(), (QStringList{"PATH=" + m_dir.filePath(QStringLiteral("DataB")),
                                          QStringLiteral("DEFAULT DRIVER=PARADOX")}));
    hv::db::EngineConfig config(m_engine);
    QCOMPARE(config.aliasNames(), (QStringList{QStringLiteral("PAY"), QStringLiteral("OTHER")}));
}

// Built launchers of one alias with different data folders, started together round
// after round: each run re-creates the alias and starts its client.
void TestAliasConcurrency::launchersStartedTogether()
{
    const QStringList names = {QStringLiteral("PayLink"), QStringLiteral("Pay Link"), QStringLiteral("payLINK")};
    QStringList folders;
    for (int i = 0; i < names.size(); ++i) {
        const QString data = m_dir.filePath(i % 2 ? QStringLiteral("DataB") : QStringLiteral("DataA"));
        const QString ws = workstation(QStringLiteral("together%1").arg(i), names.at(i), data);
        QVERIFY(QFile::copy(m_launcher, ws + u'/' + names.at(i)));
        folders.append(ws);
    }
    for (int round = 0; round < 4; ++round) {
        QList<QProcess *> launchers;
        for (int i = 0; i < names.size(); ++i) {
            QFile::remove(folders.at(i) + QStringLiteral("/started.txt"));
            auto *launcher = new QProcess(this);
            launcher->setProcessEnvironment(environment(folders.at(i)));
            launcher->setWorkingDirectory(folders.at(i));
            launchers.append(launcher);
        }
        for (int i = 0; i < names.size(); ++i)
            launchers.at(i)->start(folders.at(i) + u'/' + names.at(i), {});
        for (int i = 0; i < names.size(); ++i) {
            QProcess *launcher = launchers.at(i);
            QVERIFY(launcher->waitForFinished(30000));
            QCOMPARE(launcher->exitCode(), 0);
            QVERIFY2(!QFileInfo::exists(folders.at(i) + QStringLiteral("/messages.log")),
                     readFile(folders.at(i) + QStringLiteral("/messages.log")).constData());
            QVERIFY2(waitForFile(folders.at(i) + QStringLiteral("/started.txt"), 10000), qPrintable(names.at(i)));
            delete launcher;
        }
        const QStringList params = aliasParams();
        QCOMPARE(params.size(), 2);
        QVERIFY(params.first() == "PATH=" + m_dir.filePath(QStringLiteral("DataA"))
                || params.first() == "PATH=" + m_dir.filePath(QStringLiteral("DataB")));
    }
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("HV_ALIAS_CHILD"))
        return childMain(argc, argv);
    QApplication app(argc, argv);
    TestAliasConcurrency test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_aliasconcurrency.moc"
