/*
 * Tests TSelectServerForm, the tree for picking a network server, and the SelectServer wrapper
 * around it. Items carry their kind as an image number under Qt::UserRole, so the helpers build
 * domain and server items by hand and selection can be tested with no network. The modal tests let
 * the scan on show find nothing, then answer its message box and the form through a queued
 * ModalAnswerer. countSeen counts the seen windows whose text after the tab matches.
 */
#include "library/dialogs/SelectServer.h"
#include "library/kwdbctrls/KwDBCtrls.h"

#include "ModalAnswerer.h"

#include <QApplication>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

// Makes a top-level item when parent is null, otherwise a child; the image number goes in column 0
// under Qt::UserRole.
QTreeWidgetItem *node(QTreeWidgetItem *parent, QTreeWidget *tree, const QString &text, int image)
{
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(0, text);
    item->setData(0, Qt::UserRole, image);
    return item;
}

// A match needs the tab right before text, so "X\t無網路環境" counts but "X\tY無網路環境" does not.
int countSeen(const QStringList &seen, const QString &text)
{
    int n = 0;
    for (const QString &line : seen)
        n += line.endsWith(QLatin1Char('\t') + text) ? 1 : 0;
    return n;
}

} // namespace

class TestSelectServer : public QObject {
    Q_OBJECT
private slots:
    // m_home lives as long as the test object, so every test points HOME at the same temporary
    // folder.
    void init()
    {
        // Browsing stays on this machine: no Samba settings of the user, no servers to
        // ask.
        qputenv("HOME", m_home.path().toLocal8Bit());
    }
    void cleanup() { RestoreScreenCursor(); }

    void design()
    {
        TSelectServerForm form;
        QCOMPARE(form.Caption(), QStringLiteral("伺服器選擇"));
        QCOMPARE(form.size(), QSize(372, 412));
        QCOMPARE(form.KwLabel1->Caption(), QStringLiteral("選擇伺服器："));
        QCOMPARE(form.OKBtn->Caption(), QStringLiteral("選 取"));
        QCOMPARE(form.BitBtn1->Caption(), QStringLiteral("更 新"));
        QCOMPARE(form.CancelBtn->Caption(), QStringLiteral("取 消"));
        QCOMPARE(form.OKBtn->ModalResult(), int(mrOk));
        QCOMPARE(form.CancelBtn->ModalResult(), int(mrCancel));
        // With nothing selected, OK starts disabled and KwImage2 is the image shown, the same pair
        // selectionRules flips.
        QVERIFY(!form.OKBtn->isEnabled());
        QVERIFY(!form.KwImage1->isVisibleTo(&form));
        QVERIFY(form.KwImage2->isVisibleTo(&form));
        QVERIFY(!form.Animate1->isVisibleTo(&form));
        QCOMPARE(form.Tree->geometry(), QRect(8, 32, 355, 321));
        QCOMPARE(form.Tree->indentation(), 19);
        QCOMPARE(form.Bevel1->geometry(), QRect(8, 360, 356, 48));
        QCOMPARE(form.OKBtn->geometry(), QRect(25, 369, 94, 30));
    }

    // Choosing a server fills the name and enables OK; anything else takes both back.
    void selectionRules()
    {
        TSelectServerForm form;
        QTreeWidgetItem *domain = node(nullptr, form.Tree, QStringLiteral("WORKGROUP"),
                                       TSelectServerForm::DomainImage);
        QTreeWidgetItem *server = node(domain, form.Tree, QStringLiteral("PAYSERVER"),
                                       TSelectServerForm::ServerImage);
        // Selecting the server must copy its text into both the caption and the tooltip of
        // KwLabel2.
        form.Tree->setCurrentItem(server);
        QCOMPARE(form.KwLabel2->Caption(), QStringLiteral("PAYSERVER"));
        QCOMPARE(form.KwLabel2->toolTip(), QStringLiteral("PAYSERVER"));
        QVERIFY(form.OKBtn->isEnabled());
        QVERIFY(form.KwImage1->isVisibleTo(&form));
        QVERIFY(!form.KwImage2->isVisibleTo(&form));

        // Moving to the domain must clear both and swap the images back.
        form.Tree->setCurrentItem(domain);
        QVERIFY(form.KwLabel2->Caption().isEmpty());
        QVERIFY(form.KwLabel2->toolTip().isEmpty());
        QVERIFY(!form.OKBtn->isEnabled());
        QVERIFY(!form.KwImage1->isVisibleTo(&form));
        QVERIFY(form.KwImage2->isVisibleTo(&form));
    }

    // A double click on a server answers OK; on a domain it does nothing.
    void doubleClick()
    {
        TSelectServerForm form;
        // ScanTimeout bounds the scan the form starts when shown; with no network that scan ends
        // in the message box the first click answers.
        form.ScanTimeout = 1000;
        bool stayedOnDomain = false;
        hvtest::ModalAnswerer answers;
        answers.click(QStringLiteral("確定")); // the scan finds no network
        answers.run([&](QWidget *) {
            QTreeWidgetItem *domain = node(nullptr, form.Tree, QStringLiteral("HR"),
                                           TSelectServerForm::DomainImage);
            QTreeWidgetItem *server = node(domain, form.Tree, QStringLiteral("HRSRV"),
                                           TSelectServerForm::ServerImage);
            form.Tree->setCurrentItem(domain);
            // The signal is emitted directly rather than through mouse events; the form still
            // being visible afterwards shows the domain did not close it.
            emit form.Tree->itemDoubleClicked(domain, 0);
            stayedOnDomain = form.isVisible();
            form.Tree->setCurrentItem(server);
            // The server's double click ends the modal loop with mrOk and leaves its name in
            // KwLabel2.
            emit form.Tree->itemDoubleClicked(server, 0);
        });
        QCOMPARE(form.ShowModal(), int(mrOk));
        QVERIFY(answers.allAnswered());
        QVERIFY(stayedOnDomain);
        QCOMPARE(form.KwLabel2->Caption(), QStringLiteral("HRSRV"));
    }

    // Without a network every scan, the first on show and each refresh, says so once;
    // the tree stays empty and OK stays disabled.
    void noNetwork()
    {
        TSelectServerForm form;
        form.ScanTimeout = 1000;
        bool okEnabled = true;
        int nodes = -1;
        hvtest::ModalAnswerer answers;
        answers.click(QStringLiteral("確定"));
        // Clicking BitBtn1 starts a second scan, which raises a second no-network box.
        answers.run([&](QWidget *) { QTest::mouseClick(form.BitBtn1, Qt::LeftButton); });
        answers.run([&](QWidget *box) {
            // The state is sampled while the second box is open, and then the box's first button
            // is clicked.
            okEnabled = form.OKBtn->isEnabled();
            nodes = form.Tree->topLevelItemCount();
            QTest::mouseClick(box->findChild<QAbstractButton *>(), Qt::LeftButton);
        });
        // Cancel closes the form, so ShowModal must return mrCancel.
        answers.run([&](QWidget *) { QTest::mouseClick(form.CancelBtn, Qt::LeftButton); });
        QCOMPARE(form.ShowModal(), int(mrCancel));
        QVERIFY(answers.allAnswered());
        // The scan on show and the refresh must each report the missing network exactly once.
        QCOMPARE(countSeen(answers.seen(), QStringLiteral("無網路環境")), 2);
        QCOMPARE(answers.seen().size(), 4); // form, box, form again, box
        QVERIFY(!okEnabled);
        QCOMPARE(nodes, 0);
        // After the form closes, the scan animation must be hidden.
        QVERIFY(!form.Animate1->isVisible());
    }

    void cancelLeavesNameUntouched()
    {
        hvtest::ModalAnswerer answers;
        answers.click(QStringLiteral("確定"));
        // The first answer dismisses the no-network message from the scan on show; the second
        // cancels the form, so SelectServer returns false.
        answers.click(QStringLiteral("取 消"));
        QString name = QStringLiteral("OLDSERVER");
        QVERIFY(!SelectServer(name));
        QVERIFY(answers.allAnswered());
        QCOMPARE(name, QStringLiteral("OLDSERVER"));
    }

private:
    // A single temporary folder for the whole test object, removed when the object is destroyed.
    QTemporaryDir m_home;
};

QTEST_MAIN(TestSelectServer)
#include "tst_selectserver.moc"
