// The modal-dialog answerer itself: dialogs opened from inside an answered step.

#include "platform/forms/Dialogs.h"
#include "platform/forms/Form.h"
#include "platform/forms/StdCtrls.h"

#include "ModalAnswerer.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

class TestModalAnswerer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        hv::forms::RegisterStandardClasses();
        hv::forms::SetApplicationTitle(QStringLiteral("HrLink"));
    }

    // A button whose handler shows a message box: the step that presses it must let the
    // next step answer the box, and the form is closed by a third.
    void stepOpensAnotherDialog_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("click") << false;
        QTest::newRow("key") << true;
    }
    void stepOpensAnotherDialog()
    {
        QFETCH(bool, byKey);
        TForm form;
        form.SetCaption(QStringLiteral("員工"));
        auto *save = new TButton(&form);
        save->SetCaption(QStringLiteral("存檔"));
        auto *close = new TButton(&form);
        close->SetCaption(QStringLiteral("關閉"));
        close->SetModalResult(mrOk);
        close->move(0, 40);
        QList<int> boxResults;
        save->OnClick = [&boxResults](QObject *) {
            boxResults << MessageBox(QStringLiteral("要存檔嗎？"), QStringLiteral("存檔"), MB_YESNO);
        };
        save->setFocus();

        hvtest::ModalAnswerer answers;
        if (byKey)
            answers.key(Qt::Key_Space); // the focused button
        else
            answers.click(QStringLiteral("存檔"));
        answers.next().click(QStringLiteral("否"));
        answers.next().click(QStringLiteral("關閉"));

        // Should a step block, the dialogs still end and the comparisons below fail.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, &form, [] {
            for (int i = 0; i < 4 && QApplication::activeModalWidget(); ++i)
                QApplication::activeModalWidget()->close();
        });
        watchdog.start(10000);

        QCOMPARE(form.ShowModal(), int(mrOk));
        QCOMPARE(boxResults, QList<int>{IDNO});
        QVERIFY(answers.allAnswered());
        QCOMPARE(answers.seen().size(), 3);
        QCOMPARE(answers.seen().at(1), QStringLiteral("存檔\t要存檔嗎？"));
    }
};

QTEST_MAIN(TestModalAnswerer)
#include "tst_modalanswerer.moc"
