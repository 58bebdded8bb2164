// Message boxes, the input query and modal forms.

#include "platform/forms/Buttons.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Form.h"
#include "platform/forms/FormStream.h"

#include "ModalAnswerer.h"

#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

// Before each call that shows a dialog, a hvtest::ModalAnswerer is set up with the clicks, typing
// or keys to apply. next() begins the answer for the following dialog.
class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        hv::forms::RegisterStandardClasses();
        // Message boxes and ShowMessage calls given no caption use this title, as the log lines
        // below show.
        hv::forms::SetApplicationTitle(QStringLiteral("HrLink"));
    }

    void messageBoxResultsAndLog_data()
    {
        // Each row gives the box's button flags, the caption of the button to press, and the value
        // MessageBox must return.
        QTest::addColumn<uint>("flags");
        QTest::addColumn<QString>("press");
        QTest::addColumn<int>("result");
        QTest::newRow("ok") << uint(MB_OK) << QStringLiteral("確定") << IDOK;
        QTest::newRow("yes") << uint(MB_YESNO | MB_ICONQUESTION) << QStringLiteral("是") << IDYES;
        QTest::newRow("no") << uint(MB_YESNO) << QStringLiteral("否") << IDNO;
        QTest::newRow("cancel") << uint(MB_OKCANCEL) << QStringLiteral("取消") << IDCANCEL;
        QTest::newRow("retry") << uint(MB_RETRYCANCEL) << QStringLiteral("重試") << IDRETRY;
    }
    void messageBoxResultsAndLog()
    {
        QFETCH(uint, flags);
        QFETCH(QString, press);
        QFETCH(int, result);
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("messages.log"));
        // With the message-log variable set, each box appends one line to this file in the row's
        // own temporary folder. It is unset at the end so later tests do not log.
        qputenv("HALVERN_MESSAGE_LOG", log.toLocal8Bit());

        hvtest::ModalAnswerer answers;
        answers.click(press);
        // An empty caption falls back to the application title, which is the first tab-separated
        // field of what the answerer saw.
        QCOMPARE(MessageBox(QStringLiteral("執行檔案不存在！\n第二行"), QString(), flags), result);
        QVERIFY(answers.allAnswered());
        QCOMPARE(answers.seen().front().section(QLatin1Char('\t'), 0, 0), QStringLiteral("HrLink"));

        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // A worked line: the title, a tab, then the text with its line break written as the two
        // characters backslash and n, then one newline. A box with a two-line text still takes one
        // log line.
        QCOMPARE(QString::fromUtf8(f.readAll()), QStringLiteral("HrLink\t執行檔案不存在！\\n第二行\n"));
        qunsetenv("HALVERN_MESSAGE_LOG");
    }

    // Two boxes, each given its own answer. MessageBox with caption A logs "A\tone". ShowMessage
    // has no caption and logs under the application title. The file holds both lines in call
    // order.
    void logAppendsOneLinePerBox()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("messages.log"));
        qputenv("HALVERN_MESSAGE_LOG", log.toLocal8Bit());
        hvtest::ModalAnswerer answers;
        answers.click(QStringLiteral("確定"));
        // next() starts the answer for the second box; without it, both answers would belong to
        // the first box.
        answers.next().click(QStringLiteral("確定"));
        MessageBox(QStringLiteral("one"), QStringLiteral("A"));
        ShowMessage(QStringLiteral("two"));
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()), QStringLiteral("A\tone\nHrLink\ttwo\n"));
        qunsetenv("HALVERN_MESSAGE_LOG");
    }

    void inputQuery()
    {
        QString value = QStringLiteral("old");
        hvtest::ModalAnswerer answers;
        // Text typed before Cancel must not reach value.
        answers.type(QStringLiteral("typed")).click(QStringLiteral("取消"));
        QVERIFY(!InputQuery(QStringLiteral("存取碼"), QStringLiteral("請輸入"), value));
        QCOMPARE(value, QStringLiteral("old"));

        // Return accepts the dialog, so InputQuery returns true and value takes the typed text.
        answers.next().type(QStringLiteral("新值")).key(Qt::Key_Return);
        QVERIFY(InputQuery(QStringLiteral("存取碼"), QStringLiteral("請輸入"), value));
        QCOMPARE(value, QStringLiteral("新值"));
        QVERIFY(answers.allAnswered());
    }

    void modalFormFromDesign()
    {
        TForm form;
        int clicks = 0;
        // Defined under the name the design's OnClick line uses; the read below binds OKButton to
        // this lambda through the form's Handlers.
        form.Handlers().Define(QStringLiteral("OKClick"), std::function<void(QObject *)>([&](QObject *) {
                                   ++clicks;
                               }));
        hv::forms::ReadComponentText(&form, QStringLiteral(
            "object AskForm: TForm\n"
            "  Caption = '詢問'\n"
            "  object OKButton: TBitBtn\n"
            "    Kind = bkOK\n"
            "    OnClick = OKClick\n"
            "  end\n"
            "  object CancelButton: TBitBtn\n"
            "    Kind = bkCancel\n"
            "  end\n"
            "  object Edit: TEdit\n"
            "  end\n"
            "end\n"), &form.Handlers());

        hvtest::ModalAnswerer answers;
        answers.key(Qt::Key_Return); // Return in the edit presses the default button
        // A bkOK button ends the form with mrOk, and its OnClick runs once on the way.
        QCOMPARE(form.ShowModal(), int(mrOk));
        QCOMPARE(clicks, 1);

        answers.next().key(Qt::Key_Escape); // Escape presses the cancel button
        QCOMPARE(form.ShowModal(), int(mrCancel));

        // A handler that sets ModalResult back to mrNone keeps the form open.
        auto *ok = form.Component<TBitBtn>(QStringLiteral("OKButton"));
        // The first click here raises clicks from 1 to 2, and setting mrNone cancels the close.
        // The second click raises it to 3 and leaves the button's mrOk, which ends the form.
        ok->OnClick = [&form, &clicks](QObject *) {
            if (++clicks == 2)
                form.SetModalResult(mrNone);
        };
        // Starting from 1 makes the handler's second-click test fire on the first click in this
        // part of the test.
        clicks = 1;
        // run executes the function while the form is shown modally; the window must still be
        // visible between the two clicks.
        answers.next().run([ok](QWidget *) {
            ok->Click();
            QVERIFY(ok->window()->isVisible());
            ok->Click();
        });
        QCOMPARE(form.ShowModal(), int(mrOk));
        QCOMPARE(clicks, 3);
    }

    void keyPreviewSeesKeysFirst()
    {
        TForm form;
        form.SetKeyPreview(true);
        auto *edit = new TEdit(&form);
        edit->setObjectName(QStringLiteral("E"));
        // With KeyPreview the form's OnKeyPress sees each character before the edit. 'a' becomes
        // 'b'; 'z' becomes a null QChar, which drops it; 'c' passes. Typing "azc" therefore leaves
        // "bc".
        form.OnKeyPress = [](QObject *, QChar &key) {
            if (key == QLatin1Char('a'))
                key = QLatin1Char('b');
            else if (key == QLatin1Char('z'))
                key = QChar();
        };
        form.show();
        // Key events reach the focused edit only once the window is active.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("azc"));
        QCOMPARE(edit->Text(), QStringLiteral("bc"));
    }

    // The form's key handlers run once for a key, whether it is pressed on the form itself
    // (no control has the focus, or the key is sent to the form) or on a control with
    // KeyPreview; a key a control leaves still reaches the default and cancel buttons,
    // and a handler that swallows the key keeps it from them.
    void formKeyHandlersRunOnce_data()
    {
        QTest::addColumn<bool>("onForm");
        QTest::addColumn<bool>("preview");
        QTest::addColumn<bool>("swallow");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("handlerRuns");
        QTest::addColumn<QString>("editText");
        QTest::addColumn<int>("defaultClicks");
        QTest::addColumn<int>("cancelClicks");
        // The rows cover every mix of target (form or edit), KeyPreview and swallowing, for a
        // letter, Return and Escape.
        const int x = Qt::Key_X, ret = Qt::Key_Return, esc = Qt::Key_Escape;
        const QString none, typed = QStringLiteral("x");
        //                                         form   preview swallow key runs edit  def cancel
        QTest::newRow("form, letter, preview")   << true  << true  << false << x   << 1 << none  << 0 << 0;
        QTest::newRow("form, letter")            << true  << false << false << x   << 1 << none  << 0 << 0;
        QTest::newRow("form, Return, preview")   << true  << true  << false << ret << 1 << none  << 1 << 0;
        QTest::newRow("form, Return")            << true  << false << false << ret << 1 << none  << 1 << 0;
        // Zeroing Return in OnKeyDown keeps it from the default button even when the key is sent
        // to the form itself.
        QTest::newRow("form, Return swallowed, preview") << true << true << true << ret << 1 << none << 0 << 0;
        QTest::newRow("form, Return swallowed")  << true  << false << true  << ret << 1 << none  << 0 << 0;
        QTest::newRow("form, Escape, preview")   << true  << true  << false << esc << 1 << none  << 0 << 1;
        QTest::newRow("form, Escape swallowed")  << true  << false << true  << esc << 1 << none  << 0 << 0;
        QTest::newRow("edit, letter, preview")   << false << true  << false << x   << 1 << typed << 0 << 0;
        // With preview, the handler runs before the edit, and zeroing the key keeps the letter out
        // of it.
        QTest::newRow("edit, letter swallowed, preview") << false << true << true << x << 1 << none << 0 << 0;
        // Without preview, a letter typed in the edit never reaches the form's handlers, so the
        // edit gets x.
        QTest::newRow("edit, letter")            << false << false << false << x   << 0 << typed << 0 << 0;
        QTest::newRow("edit, letter, swallowing handler") << false << false << true << x << 0 << typed << 0 << 0;
        QTest::newRow("edit, Return, preview")   << false << true  << false << ret << 1 << none  << 1 << 0;
        QTest::newRow("edit, Return swallowed, preview") << false << true << true << ret << 1 << none << 0 << 0;
        // Return the edit does not use still reaches the default button, but without preview the
        // form's handlers do not run.
        QTest::newRow("edit, Return")            << false << false << false << ret << 0 << none  << 1 << 0;
        QTest::newRow("edit, Escape, preview")   << false << true  << false << esc << 1 << none  << 0 << 1;
        // Swallow is set, but without preview the handler never runs, so nothing stops Escape from
        // reaching the cancel button.
        QTest::newRow("edit, Escape")            << false << false << true  << esc << 0 << none  << 0 << 1;
    }
    void formKeyHandlersRunOnce()
    {
        QFETCH(bool, onForm);
        QFETCH(bool, preview);
        QFETCH(bool, swallow);
        QFETCH(int, key);
        QFETCH(int, handlerRuns);
        QFETCH(QString, editText);
        QFETCH(int, defaultClicks);
        QFETCH(int, cancelClicks);

        TForm form;
        form.SetKeyPreview(preview);
        // The edit sits on a panel, so that a key it leaves passes a parent on its way
        // up to the form.
        auto *panel = new QWidget(&form);
        auto *edit = new TEdit(panel);
        auto *okButton = new TButton(&form);
        okButton->SetDefault(true);
        auto *cancelButton = new TButton(&form);
        cancelButton->SetCancel(true);
        int defaults = 0, cancels = 0, keyDowns = 0, keyPresses = 0;
        connect(okButton, &QAbstractButton::clicked, this, [&defaults] { ++defaults; });
        connect(cancelButton, &QAbstractButton::clicked, this, [&cancels] { ++cancels; });
        // Sender is always the form, even for a key pressed in the edit. Setting k to 0 swallows
        // the key.
        form.OnKeyDown = [&](QObject *sender, Word &k, TShiftState) {
            QCOMPARE(sender, &form);
            ++keyDowns;
            if (swallow)
                k = 0;
        };
        form.OnKeyPress = [&](QObject *, QChar &) { ++keyPresses; };
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        edit->setFocus();

        // The key goes either to the form widget itself or to the focused edit, according to the
        // row.
        QTest::keyClick(onForm ? static_cast<QWidget *>(&form) : edit, Qt::Key(key));

        QCOMPARE(keyDowns, handlerRuns);
        // A key swallowed in OnKeyDown never produces OnKeyPress, so the count drops to 0.
        QCOMPARE(keyPresses, swallow ? 0 : handlerRuns);
        QCOMPARE(edit->Text(), editText);
        QCOMPARE(defaults, defaultClicks);
        QCOMPARE(cancels, cancelClicks);
    }

    // A modal form whose controls do not take the focus gets its keys itself; a
    // KeyPreview handler that ends the form on a key (a picker closing on its own
    // keys) ends it, and Return without a handler swallowing it picks the default.
    void modalFormEndsFromItsOwnKeyHandler()
    {
        TForm form;
        form.SetKeyPreview(true);
        // Clearing the key consumes it, and the modal result ends ShowModal with mrOk.
        form.OnKeyPress = [&form](QObject *, QChar &key) {
            if (key == QLatin1Char('q')) {
                key = QChar();
                form.SetModalResult(mrOk);
            }
        };
        // A zero-interval single shot fires once the modal loop is running, and sends q to the
        // form itself, which has no focusable control.
        QTimer::singleShot(0, &form, [&form] { QTest::keyClick(&form, Qt::Key_Q); });
        QTimer failSafe;
        failSafe.setSingleShot(true);
        // If q never ends the form, this timer ends it with mrAbort after 5000 ms. The comparison
        // then fails instead of ShowModal waiting forever.
        connect(&failSafe, &QTimer::timeout, &form, [&form] { form.SetModalResult(mrAbort); });
        failSafe.start(5000);
        QCOMPARE(form.ShowModal(), int(mrOk));
    }
};

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
