// Message boxes, the input query and modal forms.

#include "platform/forms/Buttons.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Form.h"
#include "platform/forms/FormStream.h"

#include "ModalAnswerer.h"

#include <QTemporaryDir>
#include <QTest>

class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        hv::forms::RegisterStandardClasses();
        hv::forms::SetApplicationTitle(QStringLiteral("HrLink"));
    }

    void messageBoxResultsAndLog_data()
    {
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
        qputenv("HALVERN_MESSAGE_LOG", log.toLocal8Bit());

        hvtest::ModalAnswerer answers;
        answers.click(press);
        QCOMPARE(MessageBox(QStringLiteral("執行檔案不存在！\n第二行"), QString(), flags), result);
        QVERIFY(answers.allAnswered());
        QCOMPARE(answers.seen().front().section(QLatin1Char('\t'), 0, 0), QStringLiteral("HrLink"));

        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()), QStringLiteral("HrLink\t執行檔案不存在！\\n第二行\n"));
        qunsetenv("HALVERN_MESSAGE_LOG");
    }

    void logAppendsOneLinePerBox()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("messages.log"));
        qputenv("HALVERN_MESSAGE_LOG", log.toLocal8Bit());
        hvtest::ModalAnswerer answers;
        answers.click(QStringLiteral("確定"));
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
        answers.type(QStringLiteral("typed")).click(QStringLiteral("取消"));
        QVERIFY(!InputQuery(QStringLiteral("存取碼"), QStringLiteral("請輸入"), value));
        QCOMPARE(value, QStringLiteral("old"));

        answers.next().type(QStringLiteral("新值")).key(Qt::Key_Return);
        QVERIFY(InputQuery(QStringLiteral("存取碼"), QStringLiteral("請輸入"), value));
        QCOMPARE(value, QStringLiteral("新值"));
        QVERIFY(answers.allAnswered());
    }

    void modalFormFromDesign()
    {
        TForm form;
        int clicks = 0;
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
        QCOMPARE(form.ShowModal(), int(mrOk));
        QCOMPARE(clicks, 1);

        answers.next().key(Qt::Key_Escape); // Escape presses the cancel button
        QCOMPARE(form.ShowModal(), int(mrCancel));

        // A handler that sets ModalResult back to mrNone keeps the form open.
        auto *ok = form.Component<TBitBtn>(QStringLiteral("OKButton"));
        ok->OnClick = [&form, &clicks](QObject *) {
            if (++clicks == 2)
                form.SetModalResult(mrNone);
        };
        clicks = 1;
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
        form.OnKeyPress = [](QObject *, QChar &key) {
            if (key == QLatin1Char('a'))
                key = QLatin1Char('b');
            else if (key == QLatin1Char('z'))
                key = QChar();
        };
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("azc"));
        QCOMPARE(edit->Text(), QStringLiteral("bc"));
    }
};

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
