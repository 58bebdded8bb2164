// The common dialogs as a user sees them (offscreen, with the CJK faces the library
// substitutes): every caption fits its window, every character has a real glyph, a
// disabled button is drawn differently from an enabled one, and each dialog's own
// pictures are there.

#include "library/dialogs/Expression.h"
#include "library/dialogs/RAZConfirmU.h"
#include "library/dialogs/SelectServer.h"
#include "library/dialogs/ShowProGress.h"
#include "library/kwdbctrls/KwDBCtrls.h"
#include "platform/forms/Form.h"
#include "platform/forms/Graphics.h"

#include "ModalAnswerer.h"
#include "ScreenChecks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

// A message window for the progress window's close button.
class Notified : public QObject, public TMessageHandler {
public:
    // Ignores every message; the test only needs a handler to hand to ShowProgress.
    void WndProc(TMessage &) override {}
};

// What is wrong with a shown window, as texts; empty when nothing is.
QStringList problemsOf(QWidget *window, const QString &name)
{
    // Pending layout and paint events run first, so the screenshot and the measurements see the
    // window as shown.
    QApplication::processEvents();
    hvtest::SaveScreenshot(window, name);
    QStringList problems;
    for (const auto &[text, font] : hvtest::VisibleTexts(window))
        if (!hvtest::DrawnWithRealGlyphs(text, font))
            problems << QStringLiteral("no glyph for \"%1\"").arg(text);
    // The caption, and the title bar's icon and buttons beside it.
    const int caption = hvtest::CaptionTextWidth(window->windowTitle());
    // The 100 px leave room for the title bar's icon and buttons: a caption 180 px wide needs a
    // window of at least 280 px.
    if (window->width() < caption + 100)
        problems << QStringLiteral("caption of %1 px in a window %2 px wide").arg(caption).arg(window->width());
    // Each button, enabled and disabled.
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        if (!button->isVisibleTo(window) || button->text().isEmpty())
            continue;
        // Each button is forced enabled and then disabled and grabbed in both states, then set
        // back as it was, so later checks and the dialog itself see its original state.
        const bool wasEnabled = button->isEnabled();
        button->setEnabled(true);
        const QImage enabled = hvtest::Grab(button);
        button->setEnabled(false);
        const QImage disabled = hvtest::Grab(button);
        button->setEnabled(wasEnabled);
        if (enabled == disabled)
            problems << QStringLiteral("\"%1\" looks the same disabled").arg(button->text());
    }
    return problems;
}

} // namespace

class TestDialogScreens : public QObject {
    Q_OBJECT

private slots:
    // Runs once before all tests, so every dialog is drawn with the substituted CJK faces and the
    // platform's dialogs get their translations; a failed translation install fails the whole
    // case.
    void initTestCase()
    {
        hv::forms::InstallFontSubstitutes();
        QVERIFY(hv::forms::InstallPlatformTranslations());
    }

    void maskedInput()
    {
        // A Latin and a CJK caption, since both must fit the window and draw with real glyphs;
        // each of the three typed letters is echoed as one asterisk.
        for (const QString &caption : {QStringLiteral("PayLink"), QStringLiteral("密碼確認")}) {
            TPAWConfirm form;
            form.SetCaption(caption);
            form.show();
            QTest::keyClicks(form.Edit1, QStringLiteral("abc"));
            QCOMPARE(form.Edit1->displayText(), QStringLiteral("***"));
            const QStringList problems = problemsOf(&form, QStringLiteral("masked-input"));
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('|'))));
        }
    }

    void progressWindow()
    {
        Notified notify;
        // The QPointer turns null once the window object is destroyed, which the final QTRY_VERIFY
        // waits for after Close.
        QPointer<QObject> window = ShowProgress(QStringLiteral("訊息"), QStringLiteral("檔案更新中........"),
                                                QStringLiteral("薪資報表.rpt"), 10, 0, 1, 4, &notify);
        auto *form = qobject_cast<TShowProGressForm *>(window);
        QVERIFY(form);
        // The icon and the screenshot are checked only after the first paint.
        QVERIFY(form->WaitUntilPainted());
        QVERIFY(!form->KwDBButton1->icon().isNull());
        const QStringList problems = problemsOf(form, QStringLiteral("progress"));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('|'))));
        form->Close();
        QTRY_VERIFY(!window);
    }

    void serverPicker()
    {
        TSelectServerForm form;
        // A short scan timeout keeps the test quick; the answerer clicks the message box shown
        // when no network is found, and the wait below gives it up to 10 s.
        form.ScanTimeout = 200;
        hvtest::ModalAnswerer answers;
        answers.click(QStringLiteral("確定")); // "無網路環境": this computer browses no network
        form.show();
        QVERIFY(QTest::qWaitFor([&] { return answers.allAnswered(); }, 10000));
        for (TBitBtn *button : {form.OKBtn, form.BitBtn1, form.CancelBtn})
            QVERIFY2(!button->icon().isNull(), qPrintable(button->Caption()));
        QVERIFY(!form.OKBtn->isEnabled());
        // A chosen name is shown whole on one line, neither wrapped nor cut.
        form.KwLabel2->SetCaption(QStringLiteral("FILESERVER-HR01"));
        const QFontMetrics metrics(form.KwLabel2->font());
        // The label must be at least as wide as the name's advance, as tall as one line, and end
        // above the tree.
        QVERIFY(form.KwLabel2->width() >= metrics.horizontalAdvance(form.KwLabel2->Caption()));
        QVERIFY(form.KwLabel2->height() >= metrics.height());
        QVERIFY(form.KwLabel2->geometry().bottom() < form.Tree->geometry().top());
        const QStringList problems = problemsOf(&form, QStringLiteral("server-picker"));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('|'))));
    }

    void expressionDialog()
    {
        TExpressionForm form;
        form.show();
        form.Edit1->SetText(QStringLiteral("(1+2)*4"));
        // Button4 evaluates Edit1 into Label3: (1+2)*4 is 3*4, shown as 12.
        form.Button4->Click();
        QCOMPARE(form.Label3->Caption(), QStringLiteral("12"));
        const QStringList problems = problemsOf(&form, QStringLiteral("expression"));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('|'))));
    }

    // The folder picker is the platform's dialog, in Chinese.
    void folderPicker()
    {
        QStringList problems;
        QStringList buttons;
        hvtest::ModalAnswerer answers;
        // Runs against the modal folder dialog once it is shown: checks it, collects the button
        // texts with the mnemonic '&' removed, then Escape cancels it.
        answers.run([&](QWidget *dialog) {
            problems = problemsOf(dialog, QStringLiteral("folder-picker"));
            for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
                buttons << button->text().remove(QLatin1Char('&'));
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        QString folder = QStringLiteral("untouched");
        // A cancelled picker returns false and leaves the out-parameter as it was, which the
        // "untouched" value shows.
        QVERIFY(!SelectFolder(QStringLiteral("選擇資料庫目錄"), QDir::tempPath(), QStringLiteral("請選擇資料庫所在的目錄"), folder));
        QVERIFY(answers.allAnswered());
        QCOMPARE(folder, QStringLiteral("untouched"));
        // Only the Chinese cancel text is required, which shows the platform translations reached
        // this dialog.
        QVERIFY2(buttons.contains(QStringLiteral("取消")), qPrintable(buttons.join(QLatin1Char(','))));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('|'))));
    }
};

QTEST_MAIN(TestDialogScreens)
#include "tst_dialogscreens.moc"
