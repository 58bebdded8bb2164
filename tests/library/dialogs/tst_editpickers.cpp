// The three pickers of the multi-purpose edit: the list popup (its height and place,
// picking with the mouse and Enter), the text editor (maximum length, F8, the Escape
// question) and the punctuation-mark picker (its keys).

#include "library/dialogs/KwMemoEdit.h"
#include "library/dialogs/LibraryDialogs.h"
#include "library/dialogs/ListSelect.h"
#include "library/dialogs/PunMarks.h"
#include "library/kwdbctrls/KwDBCEdit.h"
#include "library/kwdbctrls/KwStartup.h"
#include "platform/forms/Form.h"

#include "ModalAnswerer.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <memory>

// Each test slot works on a fresh form and list edit from init, and cleanup removes them and any
// list popup left open, so data rows do not see each other's windows.
class TestEditPickers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void listHeight_data();
    void listHeight();
    void listOpensAboveNearTheScreenBottom();
    void listPicks_data();
    void listPicks();
    void listClosesOnEscape();
    void popButtonOpensTheList();

    void memoMaximumLength();
    void memoF8AndEscape_data();
    void memoF8AndEscape();

    void punctuationKeys_data();
    void punctuationKeys();

private:
    std::unique_ptr<TForm> m_form;
    TKwDBCEdit *m_edit = nullptr;
};

void TestEditPickers::initTestCase()
{
    // Runs once before all tests, so every form and picker made later uses the registered classes
    // and installed dialogs.
    hv::kwdbctrls::RegisterLibraryClasses(hv::kwdbctrls::TProgramKind::SetupLauncher);
    hv::dialogs::InstallLibraryDialogs();
}

void TestEditPickers::init()
{
    m_form = std::make_unique<TForm>();
    // The edit becomes a read-only list edit before Loaded() is called; waiting for exposure makes
    // the global positions the popups are measured against those of the shown window.
    m_form->setGeometry(100, 100, 300, 200);
    m_edit = new TKwDBCEdit(m_form.get());
    m_edit->setObjectName(QStringLiteral("PickEdit"));
    m_edit->setGeometry(20, 20, 140, 24);
    m_edit->SetListValue(true);
    m_edit->SetReadOnly(true);
    m_edit->SetIMEIniGroup(-1);
    m_edit->Loaded();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void TestEditPickers::cleanup()
{
    m_form.reset();
    m_edit = nullptr;
    // List popups are top-level windows, not children of the form, so one left open by a failed
    // check is deleted here rather than carried into the next row.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<TListSelectForm *>(w))
            delete w;
    }
}

static QStringList items(int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QStringLiteral("項目%1").arg(i);
    return out;
}

void TestEditPickers::listHeight_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("height");
    // The rows expect count times 15 plus 2 while the items need at most 200 pixels: 13 items give
    // 195 + 2 = 197, while 14 would need 210 and are held at 202. An empty list gets four item
    // heights, 60 + 2 = 62.
    QTest::newRow("30 items of 15 pixels") << 30 << 202;
    QTest::newRow("an empty list: 4 item heights") << 0 << 62;
    QTest::newRow("3 items") << 3 << 47;
    QTest::newRow("13 items: 195 pixels fit") << 13 << 197;
    QTest::newRow("14 items: 210 pixels do not") << 14 << 202;
}

void TestEditPickers::listHeight()
{
    QFETCH(int, count);
    QFETCH(int, height);
    const QPoint at = m_edit->mapToGlobal(QPoint(0, 0));
    // The popup's left edge is passed 2 pixels left of the edit and its top at the edit's bottom;
    // the checks below expect the left edge and the width kept as passed.
    TListSelectForm *popup = ShowListSelect(items(count), QString(), at.x() - 2, m_edit,
                                            m_edit->width(), at.y() + m_edit->height());
    QCOMPARE(popup->ItemHeight(), 15);
    QCOMPARE(popup->height(), height);
    QCOMPARE(popup->width(), m_edit->width());
    QCOMPARE(popup->x(), at.x() - 2);
    QCOMPARE(popup->y(), at.y() + m_edit->height() - 1); // 1 pixel over the edit's bottom
    popup->close();
}

void TestEditPickers::listOpensAboveNearTheScreenBottom()
{
    const int screenHeight = m_form->screen()->geometry().height();
    m_form->move(100, screenHeight - 120);
    QTRY_COMPARE(m_form->y(), screenHeight - 120);
    const QPoint at = m_edit->mapToGlobal(QPoint(0, 0));
    const int bottom = at.y() + m_edit->height();
    // Precondition: below the edit there is no room for the 202-pixel popup plus 5 pixels, so the
    // test exercises the case where it must go elsewhere.
    QVERIFY(screenHeight < bottom + 202 + 5);
    TListSelectForm *popup = ShowListSelect(items(30), QString(), at.x() - 2, m_edit,
                                            m_edit->width(), bottom);
    // The popup is expected above the edit, its top 202 + 6 pixels over the edit's top.
    QCOMPARE(popup->y(), at.y() - 202 - 6);
    popup->close();
}

void TestEditPickers::listPicks_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("byMouse");
    QTest::addColumn<int>("changes"); // OnIndexChange calls
    QTest::newRow("Enter on another item") << true << 0 << 2 << false << 1;
    QTest::newRow("a click on an item") << true << 0 << 1 << true << 1;
    // Picking the already current item on a read-only edit closes the list but must not call
    // OnIndexChange.
    QTest::newRow("read-only, the current item: nothing") << true << 1 << 1 << true << 0;
}

void TestEditPickers::listPicks()
{
    QFETCH(bool, readOnly);
    QFETCH(int, current);
    QFETCH(int, row);
    QFETCH(bool, byMouse);
    QFETCH(int, changes);
    m_edit->SetListItems({QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")});
    m_edit->SetReadOnly(readOnly);
    m_edit->SetItemIndex(current);
    int changed = 0;
    m_edit->OnIndexChange = [&changed](QObject *) { ++changed; };
    const QPoint at = m_edit->mapToGlobal(QPoint(0, 0));
    QPointer<TListSelectForm> popup = ShowListSelect(m_edit->ListItems(), m_edit->Text(), at.x() - 2,
                                                     m_edit, m_edit->width(), at.y() + m_edit->height());
    // The popup gets the edit's text and is expected to open on the current item's row.
    QCOMPARE(popup->ListBox1->currentRow(), current);
    QWidget *viewport = popup->ListBox1->viewport();
    const QPoint itemCentre = popup->ListBox1->visualItemRect(popup->ListBox1->item(row)).center();
    // Moving the pointer over the list selects the item under it.
    QTest::mouseMove(viewport, itemCentre);
    QTRY_COMPARE(popup->ListBox1->currentRow(), row);
    if (byMouse)
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, itemCentre);
    else
        QTest::keyClick(popup->ListBox1, Qt::Key_Return);
    QTRY_VERIFY(popup.isNull()); // closed and freed
    QCOMPARE(m_edit->ItemIndex(), row);
    QCOMPARE(m_edit->Text(), m_edit->ListItems().at(row));
    QCOMPARE(changed, changes);
}

void TestEditPickers::listClosesOnEscape()
{
    m_edit->SetListItems({QStringLiteral("甲"), QStringLiteral("乙")});
    m_edit->SetItemIndex(0);
    const QPoint at = m_edit->mapToGlobal(QPoint(0, 0));
    QPointer<TListSelectForm> popup = ShowListSelect(m_edit->ListItems(), m_edit->Text(), at.x() - 2,
                                                     m_edit, m_edit->width(), at.y() + m_edit->height());
    // The highlight is moved before Escape, so a written-back pick would show up as index 1.
    popup->ListBox1->setCurrentRow(1);
    QTest::keyClick(popup->ListBox1, Qt::Key_Escape);
    QTRY_VERIFY(popup.isNull());
    QCOMPARE(m_edit->ItemIndex(), 0);
}

void TestEditPickers::popButtonOpensTheList()
{
    m_edit->SetListItems(items(5));
    m_edit->SetItemIndex(3);
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    // Tab focus is expected to show the edit's pop button; F4 is then sent to the edit itself.
    m_edit->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(m_edit->PopVisible());
    QTest::keyClick(m_edit, Qt::Key_F4);
    TListSelectForm *popup = nullptr;
    // ShowListSelect is not called here, so QTRY_VERIFY reruns the search over top-level windows
    // until a visible list popup appears, and keeps it in popup.
    QTRY_VERIFY((popup = [] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *p = qobject_cast<TListSelectForm *>(w); p && p->isVisible())
                return p;
        }
        return static_cast<TListSelectForm *>(nullptr);
    }()));
    QCOMPARE(popup->ListBox1->count(), 5);
    QCOMPARE(popup->ListBox1->currentRow(), 3);
    // Five items need 75 pixels, within the limit seen in listHeight, so the height is 75 + 2 =
    // 77.
    QCOMPARE(popup->height(), 5 * 15 + 2);
    popup->close();
}

// ------------------------------------------------------------ text editor

void TestEditPickers::memoMaximumLength()
{
    QString text = QStringLiteral("一二三");
    // The step is handed the modal text editor that EditMemoText opens; its checks run inside the
    // dialog, the ones after EditMemoText once that call has returned.
    hvtest::ModalAnswerer answers;
    answers.run([](QWidget *dialog) {
        auto *form = qobject_cast<TMemoEditForm *>(dialog);
        QVERIFY(form);
        QCOMPARE(form->Caption(), QStringLiteral("文字編輯"));
        QTest::keyClicks(form->Memo1, QStringLiteral("abcdefgh")); // 3 + 8 = 11 wanted
        // The limit passed below is 10, so the three existing characters leave room for 7 typed
        // ones and the h is dropped.
        QCOMPARE(form->Memo1->Text(), QStringLiteral("一二三abcdefg"));
        QTest::keyClick(form->Memo1, Qt::Key_Backspace);
        QTest::keyClick(form->Memo1, Qt::Key_Z);
        QCOMPARE(form->Memo1->Text(), QStringLiteral("一二三abcdefz"));
        // Button1 accepts, so EditMemoText returns true and writes the edited text back into text.
        form->Button1->click();
    });
    QVERIFY(EditMemoText(text, 10));
    QVERIFY(answers.allAnswered());
    QCOMPARE(text, QStringLiteral("一二三abcdefz"));
}

void TestEditPickers::memoF8AndEscape_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("answer"); // to the Escape question; empty: none asked
    QTest::addColumn<bool>("accepted");
    // Both rows pass a limit of 0, and the n typed in the F8 row is still kept, so 0 sets no
    // limit.
    QTest::newRow("F8 accepts") << int(Qt::Key_F8) << "" << true;
    QTest::newRow("Escape, yes: cancelled") << int(Qt::Key_Escape) << "是" << false;
}

void TestEditPickers::memoF8AndEscape()
{
    QFETCH(int, key);
    QFETCH(QString, answer);
    QFETCH(bool, accepted);
    QString text = QStringLiteral("舊");
    hvtest::ModalAnswerer answers;
    answers.run([key](QWidget *dialog) {
        auto *form = qobject_cast<TMemoEditForm *>(dialog);
        // Typing n first lets the rows tell an accepted edit, which hands back 舊n, from a
        // cancelled one, which leaves 舊.
        QTest::keyClick(form->Memo1, Qt::Key_N);
        // Escape asks a question of its own: the key is pressed once this answer is
        // done, so that the next one can answer the question.
        QTimer::singleShot(0, form->Memo1, [memo = form->Memo1, key] { QTest::keyClick(memo, Qt::Key(key)); });
    });
    if (!answer.isEmpty())
        answers.click(answer);
    QCOMPARE(EditMemoText(text, 0), accepted);
    QVERIFY(answers.allAnswered());
    QCOMPARE(text, accepted ? QStringLiteral("舊n") : QStringLiteral("舊"));
    if (!answer.isEmpty())
        QVERIFY(answers.seen().join(QLatin1Char('\n')).contains(QStringLiteral("是否確定放棄編輯？")));
}

// ------------------------------------------------------- punctuation marks

void TestEditPickers::punctuationKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("mark");
    QTest::newRow("Y") << int(Qt::Key_Y) << 0 << "＜";
    QTest::newRow("9") << int(Qt::Key_9) << 0 << "㏄";
    QTest::newRow("A with Shift") << int(Qt::Key_A) << int(Qt::ShiftModifier) << "，";
    QTest::newRow("H: a pair") << int(Qt::Key_H) << 0 << "「」";
    QTest::newRow("Escape cancels") << int(Qt::Key_Escape) << 0 << "";
}

void TestEditPickers::punctuationKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, mark);
    // The sentinel shows whether chosen was written: a picked mark replaces it, while Escape must
    // leave it and make PickPunctuation return false.
    QString chosen = QStringLiteral("unchanged");
    hvtest::ModalAnswerer answers;
    answers.key(key, Qt::KeyboardModifiers(modifiers));
    const bool picked = PickPunctuation(chosen);
    QVERIFY(answers.allAnswered());
    QCOMPARE(picked, !mark.isEmpty());
    QCOMPARE(chosen, mark.isEmpty() ? QStringLiteral("unchanged") : mark);
}

QTEST_MAIN(TestEditPickers)
#include "tst_editpickers.moc"
