// Every message box the launcher shows, as a user sees it (offscreen, with the CJK
// faces the library substitutes): the caption fits, every character has a real glyph,
// the box stays within the screen, and a copy failure's paths stay whole on their
// line.

#include "library/kwdbctrls/KwStartup.h"
#include "netlink/ClientFileDialog.h"
#include "netlink/LinkStartup.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Form.h"
#include "platform/forms/Graphics.h"

#include "ModalAnswerer.h"
#include "ScreenChecks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QScreen>
#include <QTreeView>
#include <QtTest>

using namespace hv::netlink;

// Each test installs an answerer, then opens a box or dialog that blocks until the answerer's
// callback closes it. The callback only records measurements into locals captured by reference,
// and the checks run after the call returns, so a failed check never skips the click that closes
// the box.
class TestMessageBoxes : public QObject {
    Q_OBJECT

private slots:
    // Runs once before any row, so every box below is built with the substituted faces and the
    // platform translations already installed; the Chinese cancel label looked for in
    // clientFileDialog is checked against these.
    void initTestCase()
    {
        hv::forms::InstallFontSubstitutes();
        QVERIFY(hv::forms::InstallPlatformTranslations());
    }

    // Seven messages under each of two captions give fourteen rows, so each text is measured both
    // under a short Latin caption and under a long CJK one.
    void boxes_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        // Wider than Qt's own box allows before it wraps (500 px), narrower than the
        // test's screen.
        const QString copyFailure = QStringLiteral("檔案複製失敗(13)：\r\n")
            + QStringLiteral("/mnt/hr/Client/Reports/Monthly/薪資報表.rpt->/home/clerk/Halvern/Reports/Monthly/薪資報表.rpt");
        const QStringList captions = {QStringLiteral("PayLink"), QStringLiteral("人事薪資系統網路連結程式")};
        for (const QString &caption : captions) {
            QTest::addRow("%s target missing", qPrintable(caption)) << caption << kTargetMissingMessage;
            QTest::addRow("%s database missing", qPrintable(caption)) << caption << kDatabaseMissingMessage;
            QTest::addRow("%s wrong access code", qPrintable(caption)) << caption << kWrongAccessCodeMessage;
            QTest::addRow("%s copy failure", qPrintable(caption)) << caption << copyFailure;
            QTest::addRow("%s low disk", qPrintable(caption)) << caption << hv::kwdbctrls::kLowDiskMessage;
            QTest::addRow("%s no printer", qPrintable(caption)) << caption << hv::kwdbctrls::kNoPrinterMessage;
            QTest::addRow("%s engine error", qPrintable(caption))
                << caption << QStringLiteral("Alias 'PAY' already exists");
        }
    }

    void boxes()
    {
        QFETCH(QString, caption);
        QFETCH(QString, text);
        int width = 0;
        int screenWidth = 0;
        QStringList unreadable;
        QStringList brokenLines;
        hvtest::ModalAnswerer answers;
        answers.run([&](QWidget *box) {
            // Lets the box finish its layout before its width, its label and its texts are
            // measured.
            QApplication::processEvents();
            width = box->width();
            // The available width of the screen the box is on; this is the upper bound checked at
            // the end and the base of the 90% fallback.
            screenWidth = box->screen()->availableGeometry().width();
            for (const auto &[shown, font] : hvtest::VisibleTexts(box))
                if (!hvtest::DrawnWithRealGlyphs(shown, font))
                    unreadable << shown;
            // Each line of the text is on one line of the box: the label is as wide as
            // its longest line and only as high as its lines.
            auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
            // Without the named label no line can be checked. The box is still clicked shut, so
            // MessageBox returns and the row fails on brokenLines instead of hanging.
            if (!label) {
                brokenLines << QStringLiteral("(no text label)");
                QTest::mouseClick(box->findChild<QAbstractButton *>(), Qt::LeftButton);
                return;
            }
            const QFontMetrics metrics(label->font());
            const QStringList lines = text.split(QStringLiteral("\r\n"));
            // Checks the data itself: the copy failure's path line must be wider than 500 px in
            // the label's font, or it never forces wrapping and the row proves nothing.
            if (text.contains(QStringLiteral("->")) && metrics.horizontalAdvance(lines.last()) <= 500)
                brokenLines << QStringLiteral("(the path line does not test wrapping)");
            // A line wider than the label's content area has been wrapped or clipped.
            for (const QString &line : lines)
                if (metrics.horizontalAdvance(line) > label->contentsRect().width())
                    brokenLines << line;
            // Allows one line spacing of slack: with a spacing of 14 px, the two-line copy failure
            // passes up to 42 px, and a three-line label would fail.
            if (label->height() > metrics.lineSpacing() * (lines.size() + 1))
                brokenLines << QStringLiteral("(label %1 px high)").arg(label->height());
            // Hashing caption and text gives each row its own screenshot name.
            hvtest::SaveScreenshot(box, QStringLiteral("messagebox-") + QString::number(qHash(caption + text)));
            QTest::mouseClick(box->findChild<QAbstractButton *>(), Qt::LeftButton);
        });
        // MB_OK gives a single button, which is the one the callback's findChild clicks.
        MessageBox(text, caption, MB_OK);
        QVERIFY(answers.allAnswered());
        QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(QLatin1Char('|'))));
        QVERIFY2(brokenLines.isEmpty(), qPrintable(brokenLines.join(QLatin1Char('|'))));
        // The caption with room for the title bar's icon and buttons.
        QVERIFY2(width >= hvtest::CaptionTextWidth(caption) + 100 || width >= screenWidth * 9 / 10,
                 qPrintable(QStringLiteral("%1 px for a caption of %2 px").arg(width).arg(hvtest::CaptionTextWidth(caption))));
        // Together with the check above, and with a 1000 px screen: a 300 px caption needs a box
        // of at least 400 px, or else at least 900 px, and never more than 1000 px.
        QVERIFY(width <= screenWidth);
    }

    // The first run's file dialog speaks Chinese and shows its columns whole.
    void clientFileDialog()
    {
        QStringList problems;
        hvtest::ModalAnswerer answers;
        // The callback inspects the dialog and then rejects it, so ChooseClientFile has to come
        // back empty.
        answers.run([&](QWidget *dialog) {
            QApplication::processEvents();
            hvtest::SaveScreenshot(dialog, QStringLiteral("client-file-dialog"));
            for (const auto &[shown, font] : hvtest::VisibleTexts(dialog))
                if (!hvtest::DrawnWithRealGlyphs(shown, font))
                    problems << QStringLiteral("no glyph: ") + shown;
            QStringList buttons;
            // Mnemonic ampersands are stripped so that "取消" matches however the button marks its
            // shortcut key.
            for (QAbstractButton *button : dialog->findChildren<QAbstractButton *>())
                buttons << button->text().remove(QLatin1Char('&'));
            if (!buttons.contains(QStringLiteral("取消")))
                problems << QStringLiteral("buttons: ") + buttons.join(QLatin1Char(','));
            auto *view = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
            if (!view) {
                problems << QStringLiteral("no detail view");
            } else {
                const QFontMetrics metrics(view->font());
                // A header longer than the viewport means some column can only be seen by
                // scrolling.
                if (view->header()->length() > view->viewport()->width())
                    problems << QStringLiteral("columns %1 px in a view of %2 px").arg(view->header()->length()).arg(view->viewport()->width());
                // The size column must hold the current locale's text for 400 × 1024 × 1024 bytes,
                // so the required width follows the locale's units.
                if (view->header()->sectionSize(1) < metrics.horizontalAdvance(QLocale().formattedDataSize(qint64(400) * 1024 * 1024)))
                    problems << QStringLiteral("size column %1 px").arg(view->header()->sectionSize(1));
            }
            // Invoked through the meta-object, which closes the dialog as its cancel button would.
            QMetaObject::invokeMethod(dialog, "reject");
        });
        QCOMPARE(ChooseClientFile(), std::optional<QString>());
        QVERIFY(answers.allAnswered());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('|'))));
    }

    // A box over a window that stays on top (the progress window) stays on top too.
    void boxAboveWindowThatStaysOnTop()
    {
        QWidget progress;
        progress.setWindowFlag(Qt::WindowStaysOnTopHint);
        progress.show();
        // Filled in by the callback while the box is open, and read only after MessageBox returns.
        Qt::WindowFlags flags;
        hvtest::ModalAnswerer answers;
        answers.run([&](QWidget *box) {
            flags = box->windowFlags();
            QTest::mouseClick(box->findChild<QAbstractButton *>(), Qt::LeftButton);
        });
        // The window that stays on top is passed as the box's parent, and the caption is left
        // empty.
        MessageBox(QStringLiteral("檔案複製失敗(2)："), QString(), MB_OK, &progress);
        QVERIFY(answers.allAnswered());
        QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    }
};

QTEST_MAIN(TestMessageBoxes)
#include "tst_messageboxes.moc"
