/*
 * Tests the password dialog TPAWConfirm and the InputText function that shows it. The design test
 * checks layout, captions and defaults on a fresh form. The other tests queue answers on a
 * ModalAnswerer before the modal call, because InputText or ShowModal does not return until the
 * dialog is answered. They then check the return value, the output string and the windows the
 * answerer saw. cleanup calls RestoreScreenCursor after every test function.
 */
#include "library/dialogs/RAZConfirmU.h"
#include "library/kwdbctrls/KwDBCtrls.h"

#include "ModalAnswerer.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

class TestInputText : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { RestoreScreenCursor(); }

    void design()
    {
        TPAWConfirm form;
        QCOMPARE(form.Caption(), QStringLiteral("密碼確認"));
        QCOMPARE(form.size(), QSize(275, 134));
        QVERIFY(!(form.windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(form.Label1->Caption(), QStringLiteral("密碼"));
        QCOMPARE(form.Label2->Caption(), QStringLiteral("密碼確認"));
        // Label2 and Edit2 start hidden; confirmMode shows them itself on a form it owns.
        QVERIFY(!form.Label2->isVisibleTo(&form));
        QVERIFY(!form.Edit2->isVisibleTo(&form));
        QCOMPARE(form.Edit1->echoMode(), QLineEdit::Password);
        QCOMPARE(form.Edit1->geometry().topLeft(), QPoint(81, 40));
        QCOMPARE(form.Button1->Caption(), QStringLiteral("確定"));
        QCOMPARE(form.Button2->Caption(), QStringLiteral("取消"));
        QCOMPARE(form.Button2->geometry(), QRect(160, 103, 75, 25));
        QVERIFY(!form.ConfirmMode);
        QVERIFY(form.KwLabel1->Caption().isEmpty());
        QCOMPARE(form.font().pixelSize(), 15);
    }

    // OK by the button or by Enter in the edit gives the typed text.
    void confirmed_data()
    {
        QTest::addColumn<bool>("byEnter");
        QTest::newRow("button") << false;
        QTest::newRow("enter") << true;
    }
    void confirmed()
    {
        QFETCH(bool, byEnter);
        // Typing comes first, then either the Return key or the button click, so both rows end
        // with the same text in Edit1.
        hvtest::ModalAnswerer answers;
        answers.type(QStringLiteral("abc123"));
        if (byEnter)
            answers.key(Qt::Key_Return);
        else
            answers.click(QStringLiteral("確定"));
        QString value = QStringLiteral("old");
        // The second argument is passed, but the last check shows it never reaches the dialog.
        QVERIFY(InputText(QStringLiteral("存取碼"), QStringLiteral("unused"), value));
        QVERIFY(answers.allAnswered());
        QCOMPARE(value, QStringLiteral("abc123"));
        // Entry 0 of seen() is the dialog, and it begins with the first InputText argument
        // followed by a tab.
        QVERIFY(answers.seen().value(0).startsWith(QStringLiteral("存取碼\t")));
        QVERIFY(answers.seen().value(0).contains(QStringLiteral("密碼")));
        QVERIFY(!answers.seen().value(0).contains(QStringLiteral("unused"))); // prompt not shown
    }

    void cancelled_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("button") << false;
        QTest::newRow("escape") << true;
    }
    void cancelled()
    {
        QFETCH(bool, byEscape);
        hvtest::ModalAnswerer answers;
        answers.type(QStringLiteral("typed"));
        if (byEscape)
            answers.key(Qt::Key_Escape);
        else
            answers.click(QStringLiteral("取消"));
        QString value = QStringLiteral("old");
        // Even with text typed, cancelling must return false and leave value at "old".
        QVERIFY(!InputText(QStringLiteral("存取碼"), QString(), value));
        QVERIFY(answers.allAnswered());
        QCOMPARE(value, QStringLiteral("old"));
    }

    // With confirmation the two texts must agree; Enter in the first edit moves on to
    // the second.
    void confirmMode()
    {
        TPAWConfirm form;
        form.ConfirmMode = true;
        form.Label2->show();
        form.Edit2->show();
        bool openAfterMismatch = false;
        QString selectedAfterEnter;
        QWidget *focusAfterEnter = nullptr;
        hvtest::ModalAnswerer answers;
        // The run step executes while the form is open; Edit1 and Edit2 get different texts so
        // that the first OK click has to fail.
        answers.run([&](QWidget *) {
            form.Edit1->setText(QStringLiteral("1234"));
            form.Edit2->setText(QStringLiteral("5678"));
            form.Edit1->setFocus();
            QTest::keyClick(form.Edit1, Qt::Key_Return);
            // Enter in Edit1 must select the existing text of Edit2, so reading back "5678" proves
            // the whole text was selected.
            selectedAfterEnter = form.Edit2->selectedText();
            focusAfterEnter = form.focusWidget();
            // Clicked from the event loop, so that the message box is answered too.
            QTimer::singleShot(0, &form, [&] {
                QTest::mouseClick(form.Button1, Qt::LeftButton); // mismatch: message, stays
                openAfterMismatch = form.isVisible();
                // With both edits holding "1234", Enter in Edit2 finishes the dialog, which is why
                // ShowModal returns mrOk.
                form.Edit2->setText(QStringLiteral("1234"));
                QTest::keyClick(form.Edit2, Qt::Key_Return);
            });
        });
        answers.click(QStringLiteral("確定"));
        QCOMPARE(form.ShowModal(), int(mrOk));
        QVERIFY(answers.allAnswered());
        QCOMPARE(selectedAfterEnter, QStringLiteral("5678"));
        QCOMPARE(focusAfterEnter, form.Edit2); // typing goes on in the second edit
        QVERIFY(openAfterMismatch);
        // Exactly two windows are seen, the form and one mismatch message.
        QCOMPARE(answers.seen().size(), 2);
        QVERIFY(answers.seen().at(1).endsWith(QStringLiteral("\t密碼與確認密碼不符！")));
    }
};

QTEST_MAIN(TestInputText)
#include "tst_inputtext.moc"
