/*
 * Tests the expression dialog, both as a TExpressionForm made in the test and as opened modally by
 * ExpressionDialog, which writes the result back into its text argument. Direct tests set Edit1,
 * click Button4, and read Label3 or the selection in Edit1. Modal tests hand hvtest::ModalAnswerer
 * a step that retypes the expression and presses keys or buttons, records into Seen what it needs,
 * and queues answers for any message box; the checks then run after ExpressionDialog returns. A
 * confirm gives true with the value, while cancel, Escape and an empty expression give false with
 * the text emptied.
 */
#include "library/dialogs/Expression.h"

#include "ModalAnswerer.h"

#include <QApplication>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// What a step inside the modal dialog saw, for checking after it closed.
struct Seen {
    // Filled inside the modal step, since the checks run only after ExpressionDialog has returned;
    // selectionStart stays -1 if nothing is looked at.
    bool open = false;
    QString selected;
    int selectionStart = -1;
    QString value;
};

Seen look(TExpressionForm *form)
{
    return {form->isVisible(), form->Edit1->selectedText(), form->Edit1->selectionStart(),
            form->Label3->Caption()};
}

// Clears the edit by select-all and a Backspace key, then types, so the edit gets real key events
// and its change handling runs as it would for a user.
void retype(TExpressionForm *form, const QString &text)
{
    form->Edit1->setFocus();
    form->Edit1->selectAll();
    QTest::keyClick(form->Edit1, Qt::Key_Backspace);
    QTest::keyClicks(form->Edit1, text);
}

} // namespace

class TestExpressionForm : public QObject {
    Q_OBJECT
private slots:
    void design()
    {
        TExpressionForm form;
        QCOMPARE(form.Caption(), QStringLiteral("運算求值"));
        QCOMPARE(form.Label1->Caption(), QStringLiteral("運算式"));
        QCOMPARE(form.Label2->Caption(), QStringLiteral("運算值"));
        QCOMPARE(form.Button4->Caption(), QStringLiteral("運算求值"));
        QCOMPARE(form.Button1->Caption(), QStringLiteral("確認"));
        QCOMPARE(form.Button2->Caption(), QStringLiteral("取消"));
        QVERIFY(form.Label3->Caption().isEmpty());
    }

    // Evaluate on a malformed expression selects the offending token, shows nothing.
    void evaluateSelectsOffendingToken_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("token");
        // The start is a character offset in the text as typed, so the blanks of " 1 " count and
        // the first ^ starts at 3; for +5* the dropped plus still counts, so * starts at 2.
        QTest::newRow("unclosed parenthesis") << "2*(3" << 3 << "3";
        QTest::newRow("unopened parenthesis") << "2)" << 1 << ")";
        QTest::newRow("leading asterisk") << "*3" << 0 << "*";
        QTest::newRow("operator after operator") << "12+*3" << 2 << "+";
        QTest::newRow("after a unary plus") << "+5*" << 2 << "*";
        QTest::newRow("blank operands count") << " 1 ^^2" << 3 << "^";
    }
    void evaluateSelectsOffendingToken()
    {
        QFETCH(QString, expression);
        QFETCH(int, start);
        QFETCH(QString, token);
        TExpressionForm form;
        form.Edit1->SetText(expression);
        // Label3 is preset to 7 so the test can see that a refused expression leaves the value as
        // it was.
        form.Label3->SetCaption(QStringLiteral("7"));
        form.Button4->Click();
        QCOMPARE(form.Edit1->selectionStart(), start);
        QCOMPARE(form.Edit1->selectedText(), token);
        QCOMPARE(form.Label3->Caption(), QStringLiteral("7"));
    }

    void evaluateShowsValue_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("value");
        // 8-2+1 gives 5 because operators of one rank group from the right, as 8-(2+1).
        QTest::newRow("ranks") << "8-2+1" << "5";
        QTest::newRow("power groups right") << "2^3^2" << "512";
        QTest::newRow("unary minus") << "-3^2" << "-9";
        QTest::newRow("negative base, odd exponent") << "(-2)^3" << "-8";
        QTest::newRow("negative base, even exponent") << "(-2)^2" << "4";
        QTest::newRow("leading plus") << "+5" << "5";
        QTest::newRow("blanks") << "1 + 2" << "3";
    }
    void evaluateShowsValue()
    {
        QFETCH(QString, expression);
        QFETCH(QString, value);
        TExpressionForm form;
        form.Edit1->SetText(expression);
        form.Button4->Click();
        // Button4 on a valid expression writes the formatted value into Label3.
        QCOMPARE(form.Label3->Caption(), value);
    }

    void evaluateWithEmptyExpressionDoesNothing()
    {
        TExpressionForm form;
        form.Label3->SetCaption(QStringLiteral("7"));
        form.Button4->Click();
        // With nothing typed, the click neither evaluates nor clears.
        QCOMPARE(form.Label3->Caption(), QStringLiteral("7"));
    }

    // Errors of evaluation are reported in a message box; the dialog keeps its value.
    void evaluateReportsErrors_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("message"); // part of the text shown
        QTest::addColumn<QString>("selected");
        // Only the bad number selects its text in the expression; the other errors leave no
        // selection.
        QTest::newRow("exponent rule") << "(-8)^(1/3)" << QStringLiteral("違反指數規則") << "";
        QTest::newRow("division by zero") << "1/0" << QStringLiteral("除以零") << "";
        QTest::newRow("logarithm of zero") << "0^2" << QStringLiteral("零的對數") << "";
        QTest::newRow("bad number") << "1+abc" << QStringLiteral("abc") << "abc";
    }
    void evaluateReportsErrors()
    {
        QFETCH(QString, expression);
        QFETCH(QString, message);
        QFETCH(QString, selected);
        TExpressionForm form;
        form.show();
        form.Edit1->SetText(expression);
        form.Label3->SetCaption(QStringLiteral("7"));
        hvtest::ModalAnswerer answers;
        // The single message box is answered with its 確定 button; seen() must hold exactly that one
        // box.
        answers.click(QStringLiteral("確定"));
        form.Button4->Click();
        QVERIFY(answers.allAnswered());
        QCOMPARE(answers.seen().size(), 1);
        QVERIFY2(answers.seen().first().contains(message), qPrintable(answers.seen().first()));
        QCOMPARE(form.Label3->Caption(), QStringLiteral("7"));
        QCOMPARE(form.Edit1->selectedText(), selected);
        // The dialog stays open after the box is answered, so the expression can be mended.
        QVERIFY(form.isVisible());
        // The focus is back on the expression, whichever control had it.
        QCOMPARE(form.focusWidget(), form.Edit1);
    }

    // After an error reported while the evaluate button has the focus, the expression
    // has it again, ready to be mended.
    void focusReturnsToExpressionAfterError()
    {
        TExpressionForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.Edit1->SetText(QStringLiteral("1/0"));
        form.Button4->setFocus();
        hvtest::ModalAnswerer answers;
        answers.click(QStringLiteral("確定"));
        QTest::keyClick(form.Button4, Qt::Key_Space); // the button pressed from the keyboard
        QVERIFY(answers.allAnswered());
        // QTRY gives the focus time to come back once the message box has closed.
        QTRY_COMPARE(form.focusWidget(), form.Edit1);
    }

    // A value stays only beside the expression it came from.
    void changedExpressionClearsValue()
    {
        TExpressionForm form;
        form.show();
        form.Edit1->SetText(QStringLiteral("6*7"));
        form.Button4->Click();
        QCOMPARE(form.Label3->Caption(), QStringLiteral("42"));
        form.Edit1->setFocus();
        QTest::keyClick(form.Edit1, Qt::Key_End);
        QTest::keyClicks(form.Edit1, QStringLiteral("+1"));
        // Typing after a value clears it at once, and evaluating again shows the new result, 43.
        QCOMPARE(form.Label3->Caption(), QString());
        form.Button4->Click();
        QCOMPARE(form.Label3->Caption(), QStringLiteral("43"));
    }

    void escapeCancels_data()
    {
        QTest::addColumn<QString>("focused");
        QTest::newRow("expression") << "Edit1";
        QTest::newRow("evaluate") << "Button4";
        QTest::newRow("confirm") << "Button1";
        QTest::newRow("cancel") << "Button2";
    }
    void escapeCancels()
    {
        QFETCH(QString, focused);
        hvtest::ModalAnswerer answers;
        answers.run([&](QWidget *dialog) {
            auto *form = qobject_cast<TExpressionForm *>(dialog);
            // The step retypes 6*7 first, so that cancelling has a typed expression to discard.
            retype(form, QStringLiteral("6*7"));
            // The control is found by object name, so the data column must match the names the
            // form gives its controls.
            QWidget *target = form->findChild<QWidget *>(focused);
            target->setFocus();
            QTest::keyClick(target, Qt::Key_Escape);
        });
        QString text = QStringLiteral("6*7");
        // Escape cancels from every control, the confirm button included, and the text comes back
        // empty.
        QVERIFY(!ExpressionDialog(text));
        QVERIFY(answers.allAnswered());
        QCOMPARE(text, QString());
    }

    // Return confirms from every control, every time: each focus is tried 20 times.
    void returnConfirmsFromEveryButton_data()
    {
        QTest::addColumn<QString>("focused");
        QTest::newRow("expression") << "Edit1";
        QTest::newRow("evaluate") << "Button4";
        QTest::newRow("confirm") << "Button1";
        QTest::newRow("cancel") << "Button2";
    }
    void returnConfirmsFromEveryButton()
    {
        QFETCH(QString, focused);
        // Each run types a different product with a fresh answerer, so a value left over from the
        // run before cannot pass; run 0 expects 0.
        for (int run = 0; run < 20; ++run) {
            hvtest::ModalAnswerer answers;
            answers.run([&](QWidget *dialog) {
                auto *form = qobject_cast<TExpressionForm *>(dialog);
                retype(form, QStringLiteral("%1*2").arg(run));
                QWidget *target = form->findChild<QWidget *>(focused);
                target->setFocus();
                QTest::keyClick(target, Qt::Key_Return);
            });
            QString text;
            // The run number in the message shows which of the 20 runs failed.
            QVERIFY2(ExpressionDialog(text), qPrintable(QStringLiteral("run %1").arg(run)));
            QVERIFY(answers.allAnswered());
            QCOMPARE(text, QString::number(run * 2));
        }
    }

    // The caller's side: keys typed into the dialog, Enter to confirm.
    void enterConfirmsValue()
    {
        hvtest::ModalAnswerer answers;
        answers.run([](QWidget *dialog) {
            auto *form = qobject_cast<TExpressionForm *>(dialog);
            QVERIFY(form);
            retype(form, QStringLiteral("(1+2)*4"));
            // Return in the edit confirms and hands back the value of (1+2)*4 = 12, replacing the
            // 3 passed in.
            QTest::keyClick(form->Edit1, Qt::Key_Return);
        });
        QString text = QStringLiteral("3");
        QVERIFY(ExpressionDialog(text));
        QVERIFY(answers.allAnswered());
        QCOMPARE(text, QStringLiteral("12"));
    }

    void enterOnMisplacedOperatorKeepsDialogOpen()
    {
        Seen afterFirstEnter;
        hvtest::ModalAnswerer answers;
        answers.run([&](QWidget *dialog) {
            auto *form = qobject_cast<TExpressionForm *>(dialog);
            QVERIFY(form);
            retype(form, QStringLiteral("12+*3"));
            QTest::keyClick(form->Edit1, Qt::Key_Return);
            // Looked at after the refused Enter: the dialog is still open and the + at offset 2 is
            // selected; the second Enter then confirms 15.
            afterFirstEnter = look(form);
            retype(form, QStringLiteral("12+3"));
            QTest::keyClick(form->Edit1, Qt::Key_Return);
        });
        QString text;
        QVERIFY(ExpressionDialog(text));
        QVERIFY(answers.allAnswered());
        QVERIFY(afterFirstEnter.open);
        QCOMPARE(afterFirstEnter.selectionStart, 2);
        QCOMPARE(afterFirstEnter.selected, QStringLiteral("+"));
        QCOMPARE(text, QStringLiteral("15"));
    }

    // Enter acts as the confirm button wherever the focus is, and the value handed back
    // is the one last shown.
    void enterOnEvaluateButtonConfirms()
    {
        hvtest::ModalAnswerer answers;
        answers.run([](QWidget *dialog) {
            auto *form = qobject_cast<TExpressionForm *>(dialog);
            retype(form, QStringLiteral("2^10"));
            form->Button4->setFocus();
            // Return on the evaluate button confirms rather than only evaluating; the value comes
            // from the retyped text.
            QTest::keyClick(form->Button4, Qt::Key_Return);
        });
        QString text;
        QVERIFY(ExpressionDialog(text));
        QCOMPARE(text, QStringLiteral("1024"));
    }

    // Errors on confirming are swallowed: no message, the dialog stays open.
    void enterOnDivisionByZeroStaysOpenSilently()
    {
        Seen afterEnter;
        hvtest::ModalAnswerer answers;
        answers.run([&](QWidget *dialog) {
            auto *form = qobject_cast<TExpressionForm *>(dialog);
            retype(form, QStringLiteral("1/0"));
            QTest::keyClick(form->Edit1, Qt::Key_Return);
            afterEnter = look(form);
            QTest::mouseClick(form->Button2, Qt::LeftButton);
        });
        QString text = QStringLiteral("1/0");
        // Confirming 1/0 fails, so only cancel closes the dialog, and text is emptied although it
        // started as 1/0.
        QVERIFY(!ExpressionDialog(text));
        QVERIFY(answers.allAnswered());
        QCOMPARE(answers.seen().size(), 1); // the dialog itself, no message box
        QVERIFY(afterEnter.open);
        QCOMPARE(text, QString());
    }

    void emptyExpressionReturnsFalseAndEmptiesText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("empty") << "";
        // Blanks count as empty: Enter closes the dialog and ExpressionDialog returns false.
        QTest::newRow("blanks") << "   ";
    }
    void emptyExpressionReturnsFalseAndEmptiesText()
    {
        QFETCH(QString, typed);
        bool closed = false;
        hvtest::ModalAnswerer answers;
        answers.run([&](QWidget *dialog) {
            auto *form = qobject_cast<TExpressionForm *>(dialog);
            retype(form, typed);
            QTest::keyClick(form->Edit1, Qt::Key_Return);
            // Read inside the step, before ExpressionDialog has returned.
            closed = !form->isVisible();
        });
        QString text = QStringLiteral("42");
        QVERIFY(!ExpressionDialog(text));
        QVERIFY(answers.allAnswered());
        QVERIFY(closed);
        QCOMPARE(text, QString());
    }

    void cancelReturnsFalseAndEmptiesText()
    {
        hvtest::ModalAnswerer answers;
        answers.run([](QWidget *dialog) {
            auto *form = qobject_cast<TExpressionForm *>(dialog);
            form->Button4->Click(); // a value shown, then not confirmed
            QTest::mouseClick(form->Button2, Qt::LeftButton);
        });
        QString text = QStringLiteral("6*7");
        // The 6*7 given in text is what the dialog starts with, so 42 was shown before cancel
        // discarded it.
        QVERIFY(!ExpressionDialog(text));
        QVERIFY(answers.allAnswered());
        QCOMPARE(text, QString());
    }

    void confirmButtonHandsBackValue()
    {
        hvtest::ModalAnswerer answers;
        // With nothing typed, clicking 確認 hands back the value of the expression passed in: 6*7
        // gives 42.
        answers.click(QStringLiteral("確認"));
        QString text = QStringLiteral("6*7");
        QVERIFY(ExpressionDialog(text));
        QCOMPARE(text, QStringLiteral("42"));
    }

    // Entering the edit with a number puts the caret after it, ready for an operator.
    void focusOnNumberPutsCaretAtEnd_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("atEnd");
        QTest::newRow("number") << "12.5" << true;
        // A zero and an expression are expected not to end up with the caret at the end and no
        // selection.
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("expression") << "1+2" << false;
    }
    void focusOnNumberPutsCaretAtEnd()
    {
        QFETCH(QString, text);
        QFETCH(bool, atEnd);
        TExpressionForm form;
        form.Edit1->SetText(text);
        // The caret starts at 0 and focus passes through Button4, so the tab focus on Edit1 is a
        // real change of focus; processEvents delivers each focus change before the next step.
        form.Edit1->setCursorPosition(0);
        form.show();
        form.activateWindow();
        // Waiting until the window is active lets the focus calls below take effect.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.Button4->setFocus();
        QApplication::processEvents();
        form.Edit1->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        QCOMPARE(form.Edit1->cursorPosition() == text.size() && !form.Edit1->hasSelectedText(), atEnd);
    }
};

QTEST_MAIN(TestExpressionForm)
#include "tst_expressionform.moc"
