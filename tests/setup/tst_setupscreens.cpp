// The setup window as a user sees it, rendered offscreen with the CJK faces the library
// substitutes: its caption fits, every character of its caption, labels and button is
// drawn with a real glyph, and its pictures are drawn where the design puts them.

#include "library/kwdbctrls/KwStartup.h"
#include "platform/forms/Form.h"
#include "platform/forms/Graphics.h"
#include "setup/HalvernSoftwareSetupMain.h"

#include "ScreenChecks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QtTest>

class TestSetupScreens : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        hv::forms::InstallFontSubstitutes();
        hv::kwdbctrls::RegisterLibraryClasses(hv::kwdbctrls::TProgramKind::SetupLauncher);
    }

    void everyTextHasItsGlyphs()
    {
        THalvernSoftwareSetupForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QApplication::processEvents();
        hvtest::SaveScreenshot(&form, QStringLiteral("setup-launcher"));

        QStringList problems;
        const auto texts = hvtest::VisibleTexts(&form);
        QStringList shown;
        for (const auto &[text, font] : texts) {
            shown << text;
            if (!hvtest::DrawnWithRealGlyphs(text, font))
                problems << QStringLiteral("no glyph for \"%1\"").arg(text);
        }
        // The caption and both labels and the button are among what was checked.
        for (const QString &text : {kSetupCaption, QStringLiteral("BDE資料庫引擎安裝"),
                                    QStringLiteral("人事薪資系統前端程式安裝"), QStringLiteral("離開")})
            QVERIFY2(shown.contains(text), qPrintable(text + QStringLiteral(" not among ") + shown.join(u'|')));
        const int caption = hvtest::CaptionTextWidth(form.windowTitle());
        if (form.width() < caption + 100)
            problems << QStringLiteral("caption of %1 px in a window %2 px wide").arg(caption).arg(form.width());
        // Each label's text fits its 32-pixel-high box on one line.
        for (TKwLabel *label : {form.KwLabel1, form.KwLabel4}) {
            const QFontMetrics metrics(label->font());
            if (metrics.horizontalAdvance(label->Caption()) > label->width())
                problems << QStringLiteral("\"%1\" wider than its label").arg(label->Caption());
        }
        // The exit button looks different when disabled.
        QAbstractButton *exit = form.KwDBButton1;
        const QImage enabled = hvtest::Grab(exit);
        exit->setEnabled(false);
        const QImage disabled = hvtest::Grab(exit);
        exit->setEnabled(true);
        if (enabled == disabled)
            problems << QStringLiteral("\"離開\" looks the same disabled");
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'|')));

        // The emblem is drawn at its place: its upper part is the emblem's dark blue, not
        // the background.
        const QImage shot = hvtest::Grab(&form);
        const QColor middle = shot.pixelColor(23 + 16, 247 + 4);
        QVERIFY2(middle.blue() > middle.red() + 40, qPrintable(middle.name()));
    }
};

QTEST_MAIN(TestSetupScreens)
#include "tst_setupscreens.moc"
