// LockForEdit on real Paradox tables, with a second process holding a record lock.

#include "library/kwdbctrls/DataServices.h"
#include "platform/dbengine/EngineError.h"

#include "DataFolder.h"
#include "ModalAnswerer.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

namespace {

// What happened to the datasets, in order, with the time since the test started.
struct Event {
    // Names the dataset given to record() and what happened to it, as in "first edit" or "second
    // cancel"; the order tests compare these strings alone.
    QString what;
    // Milliseconds on m_clock when the event fired; lockReleasedByAnotherProcess uses the gap
    // between a cancel and the next edit to prove the wait between attempts.
    qint64 at;
};

} // namespace

class TestLockForEdit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void commandsInEitherCase();
    void argumentErrorsTouchNothing_data();
    void argumentErrorsTouchNothing();
    void lockReleasedByAnotherProcess();
    void lockHeldThroughout();
    void otherErrorsReachTheCaller_data();
    void otherErrorsReachTheCaller();

private:
    // A second process that holds the lock on the EMP record `emNo`: for `milliseconds`,
    // or until its standard input is closed when negative.
    void startLockHolder(QProcess &holder, const QString &emNo, int milliseconds);
    // Hooks the dataset's AfterEdit, AfterInsert and AfterCancel so that each one appends an Event
    // labelled with `name` to m_events.
    void record(TDataSet *dataSet, const QString &name);

    QTemporaryDir m_logDir;
    std::unique_ptr<dstest::MessageLog> m_messages;
    std::unique_ptr<dstest::DataFolder> m_folder;
    std::unique_ptr<TTable> m_first;
    std::unique_ptr<TTable> m_second;
    // Filled only by the hooks that record() installs, so a dataset opened inside a test leaves no
    // events.
    QList<Event> m_events;
    QElapsedTimer m_clock;
};

void TestLockForEdit::initTestCase()
{
    // Checked once for the whole run, because startLockHolder takes the helper's path from the
    // same variable.
    QVERIFY2(QFile::exists(qEnvironmentVariable("KWDBCTRLS_RECORD_LOCK_HELPER")),
             "KWDBCTRLS_RECORD_LOCK_HELPER must name the record lock helper program");
    m_messages = std::make_unique<dstest::MessageLog>(m_logDir.filePath(QStringLiteral("messages.log")));
}

void TestLockForEdit::init()
{
    m_messages->clear();
    // Each test gets a new folder with a fresh EMP table of three records keyed on EM_NO.
    m_folder = std::make_unique<dstest::DataFolder>(QStringLiteral("LOCKDB"));
    m_folder->createTable(QStringLiteral("EMP"),
                          {TFieldDef(QStringLiteral("EM_NO"), ftString, 16, true),
                           TFieldDef(QStringLiteral("N"), ftInteger)},
                          QStringLiteral("EM_NO"),
                          {{QStringLiteral("A001"), 1}, {QStringLiteral("A002"), 2},
                           {QStringLiteral("A003"), 3}});
    // Two datasets on the same table, placed on different records, so a lock held on A002 stands
    // in the way of the second dataset only.
    m_first = m_folder->open(QStringLiteral("EMP"));
    m_second = m_folder->open(QStringLiteral("EMP"));
    QVERIFY(m_first->Locate(QStringLiteral("EM_NO"), QStringLiteral("A001")));
    QVERIFY(m_second->Locate(QStringLiteral("EM_NO"), QStringLiteral("A002")));
    // Events are cleared and the hooks installed only after the locates, so m_events holds nothing
    // but what the test's own LockForEdit calls cause.
    m_events.clear();
    m_clock.start();
    record(m_first.get(), QStringLiteral("first"));
    record(m_second.get(), QStringLiteral("second"));
}

void TestLockForEdit::cleanup()
{
    // The tables are released before the folder that opened them.
    m_first.reset();
    m_second.reset();
    m_folder.reset();
}

void TestLockForEdit::record(TDataSet *dataSet, const QString &name)
{
    // The lambdas capture `this`, so a hook must not fire after the test object is gone; `name` is
    // copied into each lambda.
    dataSet->AfterEdit = [this, name](TDataSet *) { m_events.append({name + QStringLiteral(" edit"), m_clock.elapsed()}); };
    dataSet->AfterInsert = [this, name](TDataSet *) { m_events.append({name + QStringLiteral(" insert"), m_clock.elapsed()}); };
    dataSet->AfterCancel = [this, name](TDataSet *) { m_events.append({name + QStringLiteral(" cancel"), m_clock.elapsed()}); };
}

void TestLockForEdit::startLockHolder(QProcess &holder, const QString &emNo, int milliseconds)
{
    // Arguments: folder, table, key field, key value and how long to hold the lock, in
    // milliseconds or -1.
    holder.start(qEnvironmentVariable("KWDBCTRLS_RECORD_LOCK_HELPER"),
                 {m_folder->path(), QStringLiteral("EMP"), QStringLiteral("EM_NO"), emNo,
                  QString::number(milliseconds)});
    QVERIFY(holder.waitForStarted(10000));
    // On a timeout the helper's standard error becomes the failure text.
    QVERIFY2(holder.waitForReadyRead(10000), holder.readAllStandardError().constData());
    // The first line from the helper must be LOCKED before the test calls LockForEdit.
    QCOMPARE(holder.readLine().trimmed(), QByteArray("LOCKED"));
}

void TestLockForEdit::commandsInEitherCase()
{
    auto third = m_folder->open(QStringLiteral("EMP"));
    // The commands are lowercase here: 'a' and 'i' put a dataset in insert mode and 'e' in edit
    // mode. Only two events follow, because `third` never went through record().
    QVERIFY(LockForEdit({m_first.get(), m_second.get(), third.get()}, {u'a', u'e', u'i'}, 1));
    QCOMPARE(m_first->State(), dsInsert);
    QCOMPARE(m_second->State(), dsEdit);
    QCOMPARE(third->State(), dsInsert);
    QStringList order;
    for (const Event &e : std::as_const(m_events))
        order << e.what;
    QCOMPARE(order, QStringList({QStringLiteral("first insert"), QStringLiteral("second edit")}));
    third->Cancel();
}

void TestLockForEdit::argumentErrorsTouchNothing_data()
{
    QTest::addColumn<QString>("commands");
    QTest::addColumn<int>("attempts");
    QTest::addColumn<QString>("message");
    // Two datasets with one or three letters fail on the count. "X" shows that the count is
    // checked before any letter is read. Zero or negative attempts return false without a message.
    QTest::newRow("fewer commands than datasets") << "E" << 100 << "參數個數傳遞錯誤！";
    QTest::newRow("more commands than datasets") << "EEE" << 100 << "參數個數傳遞錯誤！";
    QTest::newRow("unknown command") << "eQ" << 100 << "無法識別的指令： Q";
    QTest::newRow("lengths checked before commands") << "X" << 100 << "參數個數傳遞錯誤！";
    QTest::newRow("no attempts") << "EE" << 0 << "";
    QTest::newRow("negative attempts") << "EE" << -1 << "";
}

void TestLockForEdit::argumentErrorsTouchNothing()
{
    QFETCH(QString, commands);
    QFETCH(int, attempts);
    QFETCH(QString, message);
    hvtest::ModalAnswerer answers;
    if (!message.isEmpty())
        answers.click(QStringLiteral("確定"));
    // The commands come from a QString, so they are copied into a QChar list and passed as a span.
    const QList<QChar> letters(commands.begin(), commands.end());
    TDataSet *const dataSets[] = {m_first.get(), m_second.get()};
    QVERIFY(!LockForEdit(dataSets, std::span<const QChar>(letters.constData(), letters.size()),
                         attempts));
    QVERIFY(answers.allAnswered());
    QCOMPARE(m_messages->texts(), message.isEmpty() ? QStringList() : QStringList{message});
    // Nothing was touched: both datasets stay in browse mode and no hook fired.
    QCOMPARE(m_first->State(), dsBrowse);
    QCOMPARE(m_second->State(), dsBrowse);
    QVERIFY(m_events.isEmpty());
}

// The second dataset's record is locked for about half a second: the first dataset,
// already in edit mode, is cancelled before every wait of 200 ms, and a later attempt
// puts both into edit mode.
void TestLockForEdit::lockReleasedByAnotherProcess()
{
    QProcess holder;
    // A002 is held for 500 ms while LockForEdit may try up to 100 times.
    startLockHolder(holder, QStringLiteral("A002"), 500);
    QVERIFY(LockForEdit({m_first.get(), m_second.get()}, {u'E', u'E'}, 100));
    QCOMPARE(m_first->State(), dsEdit);
    QCOMPARE(m_second->State(), dsEdit);

    // first edit, first cancel, [wait], first edit, first cancel, [wait] ... first edit,
    // second edit.
    QVERIFY(m_events.size() >= 4);
    QCOMPARE(m_events.last().what, QStringLiteral("second edit"));
    int cancels = 0;
    // Every event but the last alternates between first edit and first cancel. For [first edit,
    // first cancel, first edit, second edit] the loop checks i = 0..2, and at i = 1 the gap to
    // event 2 must be at least 199 ms.
    for (int i = 0; i + 1 < m_events.size(); ++i) {
        const QString expected = i % 2 == 0 ? QStringLiteral("first edit") : QStringLiteral("first cancel");
        QCOMPARE(m_events.at(i).what, expected);
        if (i % 2 == 1) {
            ++cancels;
            QVERIFY2(m_events.at(i + 1).at - m_events.at(i).at >= 199,
                     "the next attempt came before the 200 ms wait");
        }
    }
    QVERIFY(cancels >= 1);
    // An even count means each cancel follows an edit, and the run ends on the pair first edit,
    // second edit.
    QVERIFY(m_events.size() % 2 == 0);

    QVERIFY(holder.waitForFinished(10000));
    QCOMPARE(holder.exitCode(), 0);
    // The helper's last line, RELEASED, comes once it has let go of the lock.
    QCOMPARE(holder.readAll().trimmed(), QByteArray("RELEASED"));
    m_first->Cancel();
    m_second->Cancel();
    QVERIFY(m_messages->texts().isEmpty());
}

void TestLockForEdit::lockHeldThroughout()
{
    QProcess holder;
    // With -1 the helper holds A002 until its standard input is closed at the end of the test.
    startLockHolder(holder, QStringLiteral("A002"), -1);
    // Three attempts give three edit/cancel pairs for the first dataset, and the last cancel
    // leaves both datasets in browse mode.
    QVERIFY(!LockForEdit({m_first.get(), m_second.get()}, {u'E', u'E'}, 3));
    QCOMPARE(m_first->State(), dsBrowse);
    QCOMPARE(m_second->State(), dsBrowse);
    QStringList order;
    for (const Event &e : std::as_const(m_events))
        order << e.what;
    QCOMPARE(order, QStringList({QStringLiteral("first edit"), QStringLiteral("first cancel"),
                                 QStringLiteral("first edit"), QStringLiteral("first cancel"),
                                 QStringLiteral("first edit"), QStringLiteral("first cancel")}));
    QVERIFY(m_messages->texts().isEmpty()); // no message: the caller decides

    // Once the other user lets go, one attempt is enough.
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(10000));
    QCOMPARE(holder.readAll().trimmed(), QByteArray("RELEASED"));
    QVERIFY(LockForEdit({m_first.get(), m_second.get()}, {u'E', u'E'}, 1));
    m_first->Cancel();
    m_second->Cancel();
}

void TestLockForEdit::otherErrorsReachTheCaller_data()
{
    QTest::addColumn<bool>("closed");
    QTest::newRow("dataset not open") << true;
    QTest::newRow("record deleted by another user") << false;
}

// Only a record lock is retried: any other error reaches the caller at once, and the
// datasets stay in the modes they reached.
void TestLockForEdit::otherErrorsReachTheCaller()
{
    QFETCH(bool, closed);
    // The second dataset: EMP closed, or the only record of ONE, deleted by another user
    // after it was read.
    std::unique_ptr<TTable> only;
    // `second` points either at the closed EMP dataset or at `only`.
    TDataSet *second = m_second.get();
    if (closed) {
        m_second->Close();
    } else {
        m_folder->createTable(QStringLiteral("ONE"), {TFieldDef(QStringLiteral("ID"), ftInteger, 0, true)},
                              QStringLiteral("ID"), {{1}});
        only = m_folder->open(QStringLiteral("ONE"));
        // A second dataset on ONE is opened only to delete the record and is destroyed at the end
        // of the statement, while `only` still sits on that record.
        m_folder->open(QStringLiteral("ONE"))->Delete();
        second = only.get();
    }
    int code = -1;
    try {
        // The first dataset enters edit mode, then the second fails; the call must throw rather
        // than return.
        LockForEdit({m_first.get(), second}, {u'E', u'E'}, 100);
        QFAIL("no error reached the caller");
    } catch (const EDBEngineError &e) {
        code = e.ErrorCode();
    } catch (const EDatabaseError &) {
        code = 0;
    }
    QCOMPARE(code, closed ? 0 : int(hv::db::errRecordDeletedByOther));
    QCOMPARE(m_first->State(), dsEdit);
    // The single event is "first edit": there was no retry and the first dataset was not
    // cancelled.
    QCOMPARE(m_events.size(), 1); // one attempt, no cancel
    m_first->Cancel();
}

QTEST_MAIN(TestLockForEdit)
#include "tst_lockforedit.moc"
