// Numbered messages between controls.

#include "platform/component/Component.h"
#include "platform/forms/Messages.h"

#include <QPointer>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <memory>
#include <vector>

namespace {

// Logs each message as "Msg:WParam:LParam" and answers with WParam plus 100, so a result from the
// handler cannot be mistaken for the 0 a non-handler gives.
class Receiver : public QWidget, public TMessageHandler {
public:
    using QWidget::QWidget;
    void WndProc(TMessage &m) override
    {
        log << QStringLiteral("%1:%2:%3").arg(m.Msg).arg(m.WParam).arg(m.LParam);
        m.Result = LRESULT(m.WParam + 100);
    }
    QStringList log;
};

// A handler that names its object when it is made.
class NamedReceiver : public QObject, public TMessageHandler {
public:
    // Passes itself to the handler base on construction, the second way a handler is made besides
    // Receiver's.
    NamedReceiver() : TMessageHandler(static_cast<QObject *>(this)) {}
    void WndProc(TMessage &m) override { log << int(m.WParam); }
    QList<int> log;
};

// Records only removal notices, so a test can count how often it was told an object went away.
class Watcher : public QObject, public TComponent {
public:
    void Notification(QObject *component, TOperation operation) override
    {
        if (operation == opRemove)
            removed << component;
    }
    QList<QObject *> removed;
};

} // namespace

class TestMessages : public QObject {
    Q_OBJECT
private slots:
    void sendReturnsTheHandlersResult()
    {
        Receiver r;
        // WM_USER plus 1000 logs as 2024, so WM_USER is 1024 here; the result 105 is WParam 5 plus
        // 100, returned at once.
        QCOMPARE(SendMessage(&r, WM_USER + 1000, 5, -3), LRESULT(105));
        QCOMPARE(r.log, QStringList{QStringLiteral("2024:5:-3")});
        QObject plain;
        // An object that is not a handler gets nothing delivered, and the result is 0.
        QCOMPARE(SendMessage(&plain, WM_USER, 1, 2), LRESULT(0));
    }

    void postIsDeliveredLaterInOrder()
    {
        Receiver r;
        QVERIFY(PostMessage(&r, 1203, 1, 0));
        QVERIFY(PostMessage(&r, 1204, 2, 0));
        // Posting only queues the message; nothing arrives until the event loop runs, which
        // QTRY_COMPARE does while it waits.
        QVERIFY(r.log.isEmpty());
        QTRY_COMPARE(r.log, (QStringList{QStringLiteral("1203:1:0"), QStringLiteral("1204:2:0")}));
    }

    void postToADestroyedTargetIsDropped()
    {
        std::unique_ptr<Receiver> r(new Receiver);
        QVERIFY(PostMessage(r.get(), 1202, 0, 0));
        // Destroying the target before the loop runs must drop its queued post.
        r.reset(); // before delivery
        QCoreApplication::processEvents();
        // A new object may reuse the address; the old post must not reach it.
        Receiver later;
        QCoreApplication::processEvents();
        QVERIFY(later.log.isEmpty());
    }

    void postFromAnotherThread()
    {
        Receiver r;
        std::atomic<int> posted{0};
        // Every post comes from a worker thread while the receiver lives on the test thread, and
        // each post must be accepted.
        QThread *worker = QThread::create([&] {
            for (int i = 0; i < 50; ++i)
                posted += PostMessage(&r, 1203, WPARAM(i), 0) ? 1 : 0;
        });
        worker->start();
        worker->wait();
        delete worker;
        QCOMPARE(posted.load(), 50);
        QTRY_COMPARE(r.log.size(), 50);
        // Posts from one thread arrive in the order sent, so the last WParam logged is 49.
        QCOMPARE(r.log.last(), QStringLiteral("1203:49:0"));
    }

    // Among thousands of live handlers, made either way, a post reaches its target
    // only; after the target is gone, posting to it fails.
    void postFindsItsTargetAmongMany()
    {
        std::vector<std::unique_ptr<Receiver>> receivers;
        std::vector<std::unique_ptr<NamedReceiver>> named;
        // The loop makes 2000 of each kind, alternately, so each target has to be picked out among
        // 4000 live handlers.
        for (int i = 0; i < 2000; ++i) {
            receivers.push_back(std::make_unique<Receiver>());
            named.push_back(std::make_unique<NamedReceiver>());
        }
        QVERIFY(PostMessage(receivers[1234].get(), 1203, 7, 0));
        QVERIFY(PostMessage(named[777].get(), 1203, 8, 0));
        QTRY_COMPARE(receivers[1234]->log, QStringList{QStringLiteral("1203:7:0")});
        QTRY_COMPARE(named[777]->log, QList<int>{8});
        for (size_t i = 0; i < receivers.size(); ++i) {
            if (i != 1234)
                QVERIFY(receivers[i]->log.isEmpty());
            if (i != 777)
                QVERIFY(named[i]->log.isEmpty());
        }
        QObject *gone = receivers[5].get();
        QObject *goneNamed = named[5].get();
        receivers[5].reset();
        named[5].reset();
        // Once an object is destroyed, its address no longer counts as a handler, and the post is
        // refused with false.
        QVERIFY(!PostMessage(gone, 1203, 1, 0));
        QVERIFY(!PostMessage(goneNamed, 1203, 1, 0));
        QObject plain;
        // A live object that never was a handler is refused the same way.
        QVERIFY(!PostMessage(&plain, 1203, 1, 0));
    }

    void freeNotificationTellsTheClient()
    {
        Watcher watcher;
        auto *target = new QObject;
        // The watcher is passed in both places; deleting the target must produce exactly one
        // opRemove notice that names it.
        hv::forms::FreeNotification(target, &watcher, &watcher);
        delete target;
        QCOMPARE(watcher.removed.size(), 1);
        // Only the pointer value is compared, because the object it named is already gone.
        QCOMPARE(watcher.removed.front(), target);

        // A client that is gone first is not called.
        auto *client = new Watcher;
        QObject target2;
        hv::forms::FreeNotification(&target2, client, client);
        // target2 outlives the client and is destroyed at the end of the scope; the test passes
        // only if that does not call into the deleted client.
        delete client;
    }

    void uniqueNamesTakeTheLowestFreeNumber()
    {
        QWidget form;
        for (const char *name : {"KwLabel1", "KwLabel3", "kwlabel2x"}) {
            auto *w = new Watcher;
            w->setParent(&form);
            w->setObjectName(QString::fromLatin1(name));
        }
        // kwlabel2x is not an exact match, so 2 is the lowest free number while 1 and 3 are taken.
        QCOMPARE(hv::forms::UniqueComponentName(&form, QStringLiteral("KwLabel")), QStringLiteral("KwLabel2"));
        auto *two = new Watcher;
        two->setParent(&form);
        two->setObjectName(QStringLiteral("KWLABEL2"));
        // Names compare without regard to case, so KWLABEL2 takes 2, and with 3 also taken the
        // answer becomes 4.
        QCOMPARE(hv::forms::UniqueComponentName(&form, QStringLiteral("KwLabel")), QStringLiteral("KwLabel4"));
    }
};

QTEST_MAIN(TestMessages)
#include "tst_messages.moc"
