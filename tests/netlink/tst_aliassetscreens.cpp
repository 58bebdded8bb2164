// The database setting form as an administrator sees it, rendered offscreen with the CJK
// faces the library substitutes: its caption fits, every character of its caption,
// labels, edits and buttons is drawn with a real glyph, each label's text fits its box,
// and a disabled row and button look disabled.

#include "library/kwdbctrls/KwStartup.h"
#include "netlink/AliasSet.h"
#include "platform/forms/Form.h"
#include "platform/forms/Graphics.h"

#include "ScreenChecks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QtTest>

class TestAliasSetScreens : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        hv::forms::InstallFontSubstitutes();
        hv::kwdbctrls::RegisterLibraryClasses(hv::kwdbctrls::TProgramKind::LinkLauncher);
    }

    void everyTextHasItsGlyphs_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("PARADOX") << 0;
        QTest::newRow("MS SQL") << 1;
    }

    void everyTextHasItsGlyphs()
    {
        QFETCH(int, kind);
        TAliasSetForm form;
        form.KwDBCEdit1->SetItemIndex(kind);
        form.KwDBCEdit2->SetText(QStringLiteral("/srv/人事/DataBase"));
        form.KwDBCEdit3->SetText(QStringLiteral("HRSQL01"));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QApplication::processEvents();
        hvtest::SaveScreenshot(&form, QStringLiteral("alias-setting-%1").arg(kind));

        QStringList problems;
        QStringList shown;
        for (const auto &[text, font] : hvtest::VisibleTexts(&form)) {
            shown << text;
            if (!hvtest::DrawnWithRealGlyphs(text, font))
                problems << QStringLiteral("no glyph for \"%1\"").arg(text);
        }
        // Caption, the three labels, both buttons and the kind are among what was checked.
        for (const QString &text : {kAliasSetCaption, QStringLiteral("資料庫型態"), QStringLiteral("資料庫路徑"),
                                    QStringLiteral("主機名稱"), QStringLiteral("確定"), QStringLiteral("取消"),
                                    form.KwDBCEdit1->Text(), QStringLiteral("/srv/人事/DataBase")})
            QVERIFY2(shown.contains(text), qPrintable(text + QStringLiteral(" not among ") + shown.join(u'|')));
        const int caption = hvtest::CaptionTextWidth(form.windowTitle());
        if (form.width() < caption + 100)
            problems << QStringLiteral("caption of %1 px in a window %2 px wide").arg(caption).arg(form.width());
        // Each label's text fits its box on one line.
        for (TKwLabel *label : {form.KwLabel1, form.KwLabel2, form.KwLabel3}) {
            const QFontMetrics metrics(label->font());
            if (metrics.horizontalAdvance(label->Caption()) > label->width())
                problems << QStringLiteral("\"%1\" wider than its label").arg(label->Caption());
        }
        // The row that is off looks off: its label is drawn unlike the same label on.
        TKwLabel *off = kind == 0 ? form.KwLabel3 : form.KwLabel2;
        QVERIFY(!off->isEnabled());
        const QImage disabledLabel = hvtest::Grab(off);
        off->setEnabled(true);
        const QImage enabledLabel = hvtest::Grab(off);
        off->setEnabled(false);
        if (disabledLabel == enabledLabel)
            problems << QStringLiteral("\"%1\" looks the same disabled").arg(off->Caption());
        for (QAbstractButton *button : {static_cast<QAbstractButton *>(form.KwDBButton1),
                                        static_cast<QAbstractButton *>(form.KwDBButton2)}) {
            const QImage enabled = hvtest::Grab(button);
            button->setEnabled(false);
            const QImage disabled = hvtest::Grab(button);
            button->setEnabled(true);
            if (enabled == disabled)
                problems << QStringLiteral("\"%1\" looks the same disabled").arg(button->text());
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'|')));

        // The window icon is a picture, not an empty square.
        const QImage icon = form.windowIcon().pixmap(32, 32).toImage();
        int opaque = 0;
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x)
                opaque += qAlpha(icon.pixel(x, y)) > 128 ? 1 : 0;
        QVERIFY2(opaque > 200, qPrintable(QString::number(opaque)));
    }
};

QTEST_MAIN(TestAliasSetScreens)
#include "tst_aliassetscreens.moc"
