/*
 * Tests the modeless progress window TShowProGressForm, which ShowProgress creates and posted
 * numbered messages drive. WM_PROGRESSPOS sets the position and WM_PROGRESSMAX sets the maximum; a
 * non-zero LParam replaces the second line, and zero keeps it. WM_PROGRESSCLOSE closes the window.
 * Each test checks through a QPointer that closing frees the form. When a notify object is given,
 * the close button shows, and pressing it or Escape sends WM_PROGRESSCLOSE there.
 * TProgressReporter posts for a worker thread and must merge floods of reports.
 */
#include "library/dialogs/ShowProGress.h"
#include "library/kwdbctrls/KwDBCtrls.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QThread>

namespace {

// A window that records the numbered messages it gets.
class MessageRecorder : public QObject, public TMessageHandler {
public:
    // Every message delivered to WndProc is appended in arrival order; the close tests expect
    // exactly one.
    QList<TMessage> messages;
    void WndProc(TMessage &Message) override { messages.append(Message); }
};

// The numbers after the texts are maximum 100, minimum 0, step 1 and position 3, as design
// confirms. The result is null if the object ShowProgress returns is not a TShowProGressForm.
TShowProGressForm *showProgress(QObject *notify, const QString &line2 = QStringLiteral("第二行"))
{
    QObject *window = ShowProgress(QStringLiteral("更新程式"), QStringLiteral("複製檔案"),
                                   line2, 100, 0, 1, 3, notify);
    auto *form = qobject_cast<TShowProGressForm *>(window);
    // This class has no cleanup slot, so the cursor is restored here each time a window is shown.
    RestoreScreenCursor();
    return form;
}

} // namespace

class TestShowProgress : public QObject {
    Q_OBJECT
private slots:
    void design()
    {
        MessageRecorder notify;
        QPointer<TShowProGressForm> form = showProgress(&notify);
        QVERIFY(form);
        QVERIFY(form->isVisible());
        QVERIFY(!form->isModal());
        QVERIFY(form->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!(form->windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(form->size(), QSize(327, 81));
        QCOMPARE(form->Caption(), QStringLiteral("更新程式"));
        QCOMPARE(form->KwLabel1->Caption(), QStringLiteral("複製檔案"));
        QCOMPARE(form->KwLabel2->Caption(), QStringLiteral("第二行"));
        QCOMPARE(form->ProgressBar1->Max(), 100);
        QCOMPARE(form->ProgressBar1->Min(), 0);
        QCOMPARE(form->ProgressBar1->Position(), 3);
        QCOMPARE(form->Step(), 1);
        QCOMPARE(form->KwDBButton1->Caption(), QStringLiteral("關閉"));
        QCOMPARE(form->KwDBButton1->geometry(), QRect(248, 46, 65, 25));
        QVERIFY(form->KwDBButton1->isVisible());
        QCOMPARE(form->font().family(), QFont(QStringLiteral("細明體")).family());
        QCOMPARE(form->font().pixelSize(), 15);
        form->Close();
        // QTRY_VERIFY keeps running the event loop until the QPointer goes null, so the deletion
        // may come after Close returns.
        QTRY_VERIFY(!form); // closing frees it
    }

    void noNotifyWindowNoCloseButton()
    {
        QPointer<TShowProGressForm> form = showProgress(nullptr);
        QVERIFY(form);
        // Without a notify object the button is hidden, and a posted WM_PROGRESSCLOSE closes the
        // form instead.
        QVERIFY(!form->KwDBButton1->isVisible());
        PostMessage(form, WM_PROGRESSCLOSE);
        QTRY_VERIFY(!form);
    }

    void positionAndMaximumByMessages()
    {
        QPointer<TShowProGressForm> form = showProgress(nullptr);
        // The change appears only after the event loop handles the posted message, hence
        // QTRY_COMPARE.
        QVERIFY(PostMessage(form, WM_PROGRESSPOS, 5, 0));
        QTRY_COMPARE(form->ProgressBar1->Position(), 5);
        QCOMPARE(form->KwLabel2->Caption(), QStringLiteral("第二行")); // LParam 0 keeps it

        const QString text = QStringLiteral("PAYROLL.DLL");
        // LParam carries a pointer to the UTF-16 characters of text, which is still alive when the
        // form reads it. Raising the maximum to 40 must leave the position at 5.
        QVERIFY(PostMessage(form, WM_PROGRESSMAX, 40, LPARAM(text.utf16())));
        QTRY_COMPARE(form->ProgressBar1->Max(), 40);
        QCOMPARE(form->KwLabel2->Caption(), text);
        QCOMPARE(form->ProgressBar1->Position(), 5);
        form->Close();
        QTRY_VERIFY(!form);
    }

    // The task that copies files runs on its own thread and only posts.
    void drivenFromAnotherThread()
    {
        QPointer<TShowProGressForm> form = showProgress(nullptr);
        const QString texts[] = {QStringLiteral("一.DLL"), QStringLiteral("二.DLL"),
                                 QStringLiteral("三.DLL")};
        QObject *target = form;
        // The worker posts maximum 5, then positions 2, 3 and 4 with the three texts, so the final
        // state is position 4 with the third text. texts is captured by reference, and wait()
        // returns before it leaves scope.
        QThread *worker = QThread::create([target, &texts] {
            PostMessage(target, WM_PROGRESSMAX, 5, 0);
            for (int i = 0; i < 3; ++i)
                PostMessage(target, WM_PROGRESSPOS, WPARAM(i + 2), LPARAM(texts[i].utf16()));
        });
        worker->start();
        // After the wait all four posts are queued, so only their handling remains to be awaited.
        QVERIFY(worker->wait(5000));
        delete worker;
        QTRY_COMPARE(form->KwLabel2->Caption(), texts[2]);
        QCOMPARE(form->ProgressBar1->Position(), 4);
        QCOMPARE(form->ProgressBar1->Max(), 5);
        form->Close();
        QTRY_VERIFY(!form);
    }

    // A task that reports far more often than a screen can show: the window's queue
    // never holds more than one wake-up, it repaints at most about thirty times a
    // second, and it ends showing the last report, whose text was the task's own
    // (gone by then).
    void reporterMergesAFlood()
    {
        QPointer<TShowProGressForm> form = showProgress(nullptr);
        QVERIFY(form->WaitUntilPainted());
        struct Counter : QObject {
            QWidget *bar = nullptr;
            QObject *form = nullptr;
            int barPaints = 0;
            int formMessages = 0;
            // Counts paints of the progress bar and every event at or above QEvent::User sent to
            // the form. Returning false lets each event through unchanged.
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if (watched == bar && event->type() == QEvent::Paint)
                    ++barPaints;
                if (watched == form && event->type() >= QEvent::User)
                    ++formMessages;
                return false;
            }
        } counter;
        counter.bar = form->ProgressBar1;
        counter.form = form;
        // The filter is installed on the application so it sees events of both the bar and the
        // form.
        qApp->installEventFilter(&counter);

        QElapsedTimer elapsed;
        elapsed.start();
        TProgressReporter reporter(form);
        constexpr int reports = 200000;
        QThread *worker = QThread::create([&reporter] {
            reporter.Max(reports);
            for (int i = 1; i < reports; ++i)
                reporter.Position(i);
            reporter.Position(reports, QStringLiteral("最後") + QString::number(reports) + QStringLiteral(".DLL"));
        });
        worker->start();
        QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 20000);
        QTRY_COMPARE(form->KwLabel2->Caption(), QStringLiteral("最後200000.DLL"));
        QCOMPARE(form->ProgressBar1->Position(), reports);
        QCOMPARE(form->ProgressBar1->Max(), reports);
        worker->wait();
        delete worker;
        qApp->removeEventFilter(&counter);

        const qint64 ms = elapsed.elapsed();
        // One message and one repaint are allowed per MinRepaintIntervalMs of run time, plus 3
        // spare. For example, 660 ms with an interval of 33 allows 660 / 33 + 3 = 23.
        const int allowed = int(ms / TShowProGressForm::MinRepaintIntervalMs) + 3;
        QVERIFY2(counter.formMessages <= allowed,
                 qPrintable(QStringLiteral("%1 messages in %2 ms").arg(counter.formMessages).arg(ms)));
        QVERIFY2(counter.barPaints <= allowed,
                 qPrintable(QStringLiteral("%1 repaints in %2 ms").arg(counter.barPaints).arg(ms)));
        form->Close();
        QTRY_VERIFY(!form);
    }

    // Reports made after the window closed go nowhere.
    void reporterOutlivesWindow()
    {
        QPointer<TShowProGressForm> form = showProgress(nullptr);
        TProgressReporter reporter(form);
        form->Close();
        QTRY_VERIFY(!form);
        // Position and Close on a reporter whose form is gone must not crash; the short wait lets
        // anything queued be handled.
        reporter.Position(3, QStringLiteral("x"));
        reporter.Close();
        QTest::qWait(20);
    }

    void messagesAfterCloseDoNothing()
    {
        QPointer<TShowProGressForm> form = showProgress(nullptr);
        QObject *stale = form;
        PostMessage(stale, WM_PROGRESSCLOSE);
        // Both posts are made while the form exists; the position message sits behind the close
        // and must not reach the freed form.
        PostMessage(stale, WM_PROGRESSPOS, 7, 0); // queued behind the close
        QTRY_VERIFY(!form);
        // Once the form is deleted, PostMessage to the old pointer returns false.
        QVERIFY(!PostMessage(stale, WM_PROGRESSPOS, 8, 0));
        QVERIFY(!PostMessage(stale, WM_PROGRESSCLOSE));
        QTest::qWait(20);
    }

    void closeButtonTellsNotifyWindow()
    {
        MessageRecorder notify;
        QPointer<TShowProGressForm> form = showProgress(&notify);
        // The click closes the form and sends one WM_PROGRESSCLOSE to the notify object, with both
        // parameters zero.
        QTest::mouseClick(form->KwDBButton1, Qt::LeftButton);
        QTRY_VERIFY(!form);
        QTRY_COMPARE(notify.messages.size(), 1);
        QCOMPARE(notify.messages[0].Msg, WM_PROGRESSCLOSE);
        QCOMPARE(notify.messages[0].WParam, WPARAM(0));
        QCOMPARE(notify.messages[0].LParam, LPARAM(0));
    }

    void escapeClicksCloseButton()
    {
        MessageRecorder notify;
        QPointer<TShowProGressForm> form = showProgress(&notify);
        // The key press goes to the active form, where Escape triggers the close button's click.
        form->activateWindow();
        QTest::keyClick(form, Qt::Key_Escape);
        QVERIFY(form); // the click is posted, not run inside the key press
        QTRY_VERIFY(!form);
        QTRY_COMPARE(notify.messages.size(), 1);
        QCOMPARE(notify.messages[0].Msg, WM_PROGRESSCLOSE);
    }
};

QTEST_MAIN(TestShowProgress)
#include "tst_showprogress.moc"
