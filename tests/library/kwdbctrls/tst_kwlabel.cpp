// The run-time adjustable label, driven with real mouse and key events: adjust mode,
// dragging through the nine zones, the form caption during a drag, the menu and its
// operations, the colour under the mouse, and the adjust dialog.

#include "library/kwdbctrls/KwDBCtrls.h"
#include "library/kwdbctrls/KwLabel.h"
#include "library/kwdbctrls/KwLabelEdit.h"
#include "library/kwdbctrls/KwStartup.h"
#include "library/report/KwLabelAdj.h"
#include "platform/forms/FormStream.h"
#include "platform/forms/Menus.h"

#include "ModalAnswerer.h"
#include "PopupAnswerer.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The caption the form shows outside a drag; each drag must give it back on release.
const QString kFormCaption = QStringLiteral("員工資料");

// A form with three labels: KwLabel1 adjustable with every menu entry, KwLabel3
// adjustable without a menu, Label4 a plain library label.
const char *const kDesign = R"(object LabelForm: TForm
  Caption = '員工資料'
  ClientWidth = 400
  ClientHeight = 300
  object KwLabel1: TKwLabel
    Left = 100
    Top = 100
    Width = 64
    Height = 30
    AutoSize = False
    Caption = '姓名'
    RunTimeAdj = True
    KwLabelAdjMenu = [laNew, laDelete, laEdit, laBringToFront, laSendToBack, laField]
  end
  object KwLabel3: TKwLabel
    Left = 10
    Top = 25
    Width = 64
    Height = 15
    AutoSize = False
    Caption = '職稱'
    RunTimeAdj = True
  end
  object KwLabel4: TKwLabel
    Left = 10
    Top = 250
    Caption = '部門'
  end
end
)";

// The WindowText role of the palette is the text colour the label draws with.
QColor textColor(const QWidget *w)
{
    return w->palette().color(QPalette::WindowText);
}

} // namespace

// init builds a fresh form from kDesign for each slot, and cleanup destroys it. Geometry, names
// and captions therefore start from the design every time.
class TestKwLabel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void hitZones_data();
    void hitZones();
    void adjustModeByDoubleClickOnly();
    void dragShowsBoundsAndReleaseRestoresCaption();
    void dragThroughZones_data();
    void dragThroughZones();
    void zoneCursors();
    void menuEntriesInTheirOrder();
    void emptyMenuStillPopsUp();
    void newTakesLowestFreeNumber();
    void adjustedLabelsAreWrittenWithTheForm();
    void deleteFreesLabelAndController();
    void fieldAsksForLinkField();
    void frontAndBack();
    void enterAndLeaveColour();

    void dialogShowsTheLabel();
    void dialogCancelRestores();
    void dialogEscapeCancels();
    void dialogApplyAndOk();
    void dialogNonNumberKeepsWhatWasApplied();
    void dialogAutoSizeIsLive();
    void dialogColourAndFont();

private:
    // Looks up a label by its component name on the current form.
    TKwLabel *label(const char *name) const { return m_form->Component<TKwLabel>(QString::fromLatin1(name)); }
    // Runs the label's "編輯" entry, with `answer` run on the dialog while it is open.
    void editThroughMenu(TKwLabel *target, std::function<void(TKwLabelAdjForm *)> answer);
    // Mouse events go to the form's window, which hands them to the control under the
    // mouse, as the screen does; points are in the form, or in a control (`in`).
    QWindow *window() const { return m_form->windowHandle(); }
    QPoint in(QWidget *w, QPoint local) const { return w->mapTo(m_form.get(), local); }
    // (20, 10) lies in the inner zone of a 64 by 30 label but in the bottom band of a 15-high one,
    // so some callers pass their own point.
    void doubleClick(QWidget *w, QPoint at = QPoint(20, 10));
    void rightClick(QWidget *w, QPoint at = QPoint(5, 5));

    std::unique_ptr<TForm> m_form;
};

void TestKwLabel::initTestCase()
{
    // Runs once for the whole class, before any init reads kDesign.
    hv::kwdbctrls::RegisterLibraryClasses(hv::kwdbctrls::TProgramKind::SetupLauncher);
}

void TestKwLabel::init()
{
    m_form = std::make_unique<TForm>();
    hv::forms::ReadComponentText(m_form.get(), QString::fromUtf8(kDesign));
    m_form->move(50, 50);
    m_form->show();
    // Synthetic mouse events and grabs need the window on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    m_form->activateWindow();
}

void TestKwLabel::cleanup()
{
    m_form.reset();
}

void TestKwLabel::doubleClick(QWidget *w, QPoint at)
{
    QTest::mouseDClick(window(), Qt::LeftButton, {}, in(w, at));
}

void TestKwLabel::rightClick(QWidget *w, QPoint at)
{
    // The menu's operation may free the control before the button goes up.
    const QPoint point = in(w, at);
    QTest::mousePress(window(), Qt::RightButton, {}, point);
    QTest::mouseRelease(window(), Qt::RightButton, {}, point);
}

void TestKwLabel::editThroughMenu(TKwLabel *target, std::function<void(TKwLabelAdjForm *)> answer)
{
    // The popup and dialog answers are armed before the right-click, because the menu and then the
    // dialog run their own loops inside it.
    hvtest::PopupAnswerer popup;
    popup.choose(QStringLiteral("編輯"));
    hvtest::ModalAnswerer dialogs;
    bool ran = false;
    dialogs.run([&](QWidget *dialog) {
        auto *form = qobject_cast<TKwLabelAdjForm *>(dialog);
        QVERIFY(form);
        ran = true;
        form->activateWindow(); // the form previews keys while it is the active window
        QVERIFY(QTest::qWaitForWindowActive(form));
        answer(form);
        // If `answer` already closed the dialog, nothing more is done. Otherwise Cancel ends the
        // modal loop so that rightClick can return.
        if (form->isVisible())
            form->SetModalResult(mrCancel);
    });
    rightClick(target, QPoint(5, 5));
    QVERIFY(popup.allAnswered());
    QVERIFY(dialogs.allAnswered());
    // `ran` shows that the callback saw the dialog, not just that no answer was left over.
    QVERIFY(ran);
}

// ------------------------------------------------------------------- zones and drags

void TestKwLabel::hitZones_data()
{
    // Zones run clockwise: 1 top-left, 2 top, 3 top-right, 4 right, 5 bottom-right, 6 bottom, 7
    // bottom-left, 8 left; 0 is inside.
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("zone");
    // A 64 by 30 control: bands of 5 pixels, left and top edges included, right and
    // bottom excluded, corners first.
    QTest::newRow("top-left corner") << QPoint(4, 4) << 1;
    QTest::newRow("top edge starts at 5") << QPoint(5, 0) << 2;
    QTest::newRow("top-right corner") << QPoint(59, 0) << 3;
    // For width 64 the right band starts at 64 - 5 = 59, so x = 58 is still the top edge. Likewise
    // the bottom band starts at 30 - 5 = 25.
    QTest::newRow("top edge ends before 59") << QPoint(58, 4) << 2;
    QTest::newRow("right edge") << QPoint(63, 5) << 4;
    QTest::newRow("bottom-right corner") << QPoint(63, 29) << 5;
    QTest::newRow("bottom edge") << QPoint(30, 25) << 6;
    QTest::newRow("bottom-left corner") << QPoint(0, 25) << 7;
    QTest::newRow("left edge ends before 25") << QPoint(0, 24) << 8;
    QTest::newRow("inside") << QPoint(5, 5) << 0;
}

void TestKwLabel::hitZones()
{
    QFETCH(QPoint, point);
    QFETCH(int, zone);
    // HitZone works from the width, height and point alone, with no widget.
    QCOMPARE(TKwAdjustEdit::HitZone(64, 30, point), zone);
}

void TestKwLabel::adjustModeByDoubleClickOnly()
{
    TKwLabel *l1 = label("KwLabel1");
    TKwLabelEdit *edit = l1->AdjustEdit();
    QVERIFY(edit);
    QCOMPARE(edit->Control(), l1);
    QVERIFY(!edit->AdjustMode());
    QVERIFY(!label("KwLabel4")->AdjustEdit()); // RunTimeAdj is off by default

    // A drag outside adjust mode moves nothing and leaves the caption.
    QTest::mousePress(window(), Qt::LeftButton, {}, QPoint(120, 110));
    QTest::mouseMove(window(), QPoint(140, 130));
    QTest::mouseRelease(window(), Qt::LeftButton, {}, QPoint(140, 130));
    QCOMPARE(l1->geometry(), QRect(100, 100, 64, 30));
    QCOMPARE(m_form->Caption(), kFormCaption);

    doubleClick(l1);
    QVERIFY(edit->AdjustMode());
    // In adjust mode the inner zone shows a pointing hand.
    QCOMPARE(l1->cursor().shape(), Qt::PointingHandCursor);
    // The frame shows: dotted blue pixels on the label's edge.
    const QImage shot = l1->grab().toImage();
    int blue = 0;
    for (int x = 0; x < shot.width(); ++x)
        blue += shot.pixelColor(x, 0) == QColor(Qt::blue);
    QVERIFY2(blue > 10, qPrintable(QString::number(blue)));

    doubleClick(l1);
    QVERIFY(!edit->AdjustMode());
    // A second double-click leaves adjust mode and unsets the cursor entirely, rather than setting
    // an arrow.
    QVERIFY(!l1->testAttribute(Qt::WA_SetCursor)); // back to the default cursor
}

void TestKwLabel::dragShowsBoundsAndReleaseRestoresCaption()
{
    TKwLabel *l3 = label("KwLabel3"); // at 10, 25, 64 by 15
    doubleClick(l3, QPoint(20, 7));
    QVERIFY(l3->AdjustEdit()->AdjustMode());

    // The mouse moves over the form; the label follows it.
    QTest::mousePress(window(), Qt::LeftButton, {}, QPoint(30, 32));
    QCOMPARE(l3->AdjustEdit()->GrabZone(), 0);
    // The bounds appear in the caption as soon as the button goes down, before any move.
    QCOMPARE(m_form->Caption(), QStringLiteral("左:  10; 上:  25; 寬:  64; 高:  15"));
    QTest::mouseMove(window(), QPoint(32, 37));
    // A move of (2, 5) shifts the label to (12, 30) and keeps its size.
    QCOMPARE(l3->geometry(), QRect(12, 30, 64, 15));
    QCOMPARE(m_form->Caption(), QStringLiteral("左:  12; 上:  30; 寬:  64; 高:  15"));
    QTest::mouseRelease(window(), Qt::LeftButton, {}, QPoint(32, 37));
    QCOMPARE(m_form->Caption(), kFormCaption);
    QCOMPARE(l3->geometry(), QRect(12, 30, 64, 15));
}

void TestKwLabel::dragThroughZones_data()
{
    QTest::addColumn<QPoint>("press");      // in the label (at 100, 100, 64 by 30)
    QTest::addColumn<QList<QPoint>>("moves"); // mouse offsets from the press point
    QTest::addColumn<QRect>("bounds");

    // Top and left drags move that edge by the mouse delta and keep the far edge: top-left with
    // (-4, -6) gives left 96, top 94, size 68 by 36.
    QTest::newRow("0 inside moves") << QPoint(30, 15) << QList<QPoint>{{5, 7}} << QRect(105, 107, 64, 30);
    QTest::newRow("1 top-left") << QPoint(2, 2) << QList<QPoint>{{-4, -6}} << QRect(96, 94, 68, 36);
    QTest::newRow("2 top") << QPoint(30, 2) << QList<QPoint>{{9, 5}} << QRect(100, 105, 64, 25);
    QTest::newRow("3 top-right") << QPoint(62, 2) << QList<QPoint>{{6, -3}} << QRect(100, 97, 68, 33);
    QTest::newRow("4 right") << QPoint(62, 15) << QList<QPoint>{{10, 4}} << QRect(100, 100, 72, 30);
    // Right and bottom drags set the size to the mouse's position within the label: (62, 28) +
    // (-20, -5) gives 42 by 23, not 64 - 20 by 30 - 5.
    QTest::newRow("5 bottom-right") << QPoint(62, 28) << QList<QPoint>{{-20, -5}} << QRect(100, 100, 42, 23);
    QTest::newRow("6 bottom") << QPoint(30, 28) << QList<QPoint>{{3, 10}} << QRect(100, 100, 64, 38);
    QTest::newRow("7 bottom-left") << QPoint(2, 28) << QList<QPoint>{{8, 2}} << QRect(108, 100, 56, 30);
    QTest::newRow("8 left") << QPoint(2, 15) << QList<QPoint>{{-7, 0}} << QRect(93, 100, 71, 30);
    // The bottom edge dragged up: the height follows down to 10, then stays.
    QTest::newRow("6 bottom stops at 10")
        << QPoint(30, 28) << QList<QPoint>{{0, -18}, {0, -19}, {0, -26}} << QRect(100, 100, 64, 10);
    QTest::newRow("4 right stops at 10")
        << QPoint(62, 15) << QList<QPoint>{{-52, 0}, {-53, 0}} << QRect(100, 100, 10, 30);
    QTest::newRow("1 top-left refuses below 10 in either direction")
        << QPoint(2, 2) << QList<QPoint>{{60, 0}} << QRect(100, 100, 64, 30);
}

void TestKwLabel::dragThroughZones()
{
    QFETCH(QPoint, press);
    QFETCH(QList<QPoint>, moves);
    QFETCH(QRect, bounds);
    TKwLabel *l1 = label("KwLabel1");
    doubleClick(l1);
    // The labels are direct children of the form, so pos() plus the local press point is the form
    // point.
    const QPoint start = l1->pos() + press;
    QTest::mousePress(window(), Qt::LeftButton, {}, start);
    for (const QPoint &offset : moves) {
        QTest::mouseMove(window(), start + offset);
        // The caption is checked after every move, so it has to follow the bounds during the drag,
        // not only at the end.
        QCOMPARE(m_form->Caption(), TKwAdjustEdit::PositionCaption(l1->geometry()));
    }
    QCOMPARE(l1->geometry(), bounds);
    QTest::mouseRelease(window(), Qt::LeftButton, {}, start + moves.last());
    QCOMPARE(m_form->Caption(), kFormCaption);
}

void TestKwLabel::zoneCursors()
{
    TKwLabel *l1 = label("KwLabel1");
    // Outside adjust mode the cursor stays what it is.
    QTest::mouseMove(window(), in(l1, QPoint(1, 1)));
    QVERIFY(!l1->testAttribute(Qt::WA_SetCursor));
    doubleClick(l1);
    // Corners 1 and 5 share one diagonal, corners 3 and 7 the other; top and bottom resize
    // vertically, left and right horizontally.
    const QList<QPair<QPoint, Qt::CursorShape>> cases = {
        {{1, 1}, Qt::SizeFDiagCursor}, {{62, 28}, Qt::SizeFDiagCursor},
        {{30, 1}, Qt::SizeVerCursor},  {{30, 28}, Qt::SizeVerCursor},
        {{62, 1}, Qt::SizeBDiagCursor}, {{1, 28}, Qt::SizeBDiagCursor},
        {{62, 15}, Qt::SizeHorCursor}, {{1, 15}, Qt::SizeHorCursor},
        {{30, 15}, Qt::PointingHandCursor},
    };
    for (const auto &[point, shape] : cases) {
        QTest::mouseMove(window(), in(l1, point));
        QCOMPARE(l1->cursor().shape(), shape);
    }
    // Leaving gives back the cursor the label had before adjust mode: the default.
    QTest::mouseMove(window(), QPoint(350, 250));
    // QTRY_VERIFY keeps processing events until the leave has taken effect.
    QTRY_VERIFY(!l1->testAttribute(Qt::WA_SetCursor));
}

// ------------------------------------------------------------------------ the menu

void TestKwLabel::menuEntriesInTheirOrder()
{
    hvtest::PopupAnswerer popup;
    popup.dismiss();
    rightClick(label("KwLabel1"), QPoint(7, 9));
    QVERIFY(popup.allAnswered());
    // As with the image, the order is fixed by the control, not by the order of the set in the
    // design.
    QCOMPARE(popup.menus().value(0), (QStringList{"編輯", "新增", "刪除", "置前", "置後", "欄位"}));
    QCOMPARE(popup.positions().value(0), label("KwLabel1")->mapToGlobal(QPoint(7, 9)));
    // The press point is kept in label coordinates. 新增 places its copy there, as
    // newTakesLowestFreeNumber shows.
    QCOMPARE(label("KwLabel1")->AdjustEdit()->DownPoint(), QPoint(7, 9));
}

void TestKwLabel::emptyMenuStillPopsUp()
{
    TKwLabel *l3 = label("KwLabel3");
    bool shown = false;
    hvtest::PopupAnswerer popup;
    // The callback checks that the menu really became visible, even with no entries, before
    // closing it.
    popup.run([&shown](QMenu *menu) {
        shown = menu->isVisible();
        menu->close();
    });
    rightClick(l3, QPoint(5, 5));
    QVERIFY(popup.allAnswered());
    QVERIFY(shown);
    QCOMPARE(popup.menus().value(0), QStringList());
    doubleClick(l3);
    // The default point falls in the bottom band of this 15-high label, and the double-click still
    // enters adjust mode.
    QVERIFY(l3->AdjustEdit()->AdjustMode());
}

void TestKwLabel::newTakesLowestFreeNumber()
{
    TKwLabel *l1 = label("KwLabel1");
    hvtest::PopupAnswerer popup;
    popup.choose(QStringLiteral("新增"));
    rightClick(l1, QPoint(12, 8));
    QVERIFY(popup.allAnswered());

    auto *made = label("KwLabel2");
    QVERIFY(made);
    QCOMPARE(made->parentWidget(), l1->parentWidget());
    // Right-clicked at local (12, 8) of the label at 100, 100, so the copy goes to (112, 108).
    QCOMPARE(made->pos(), QPoint(112, 108));
    QCOMPARE(made->Caption(), QStringLiteral("KwLabel2"));
    QVERIFY(made->isVisible());
    QVERIFY(made->RunTimeAdj());
    QCOMPARE(made->KwLabelAdjMenu(), l1->KwLabelAdjMenu());
    QVERIFY(made->AdjustEdit());

    // The new label is adjustable in its own right.
    doubleClick(made, QPoint(5, 5));
    QVERIFY(made->AdjustEdit()->AdjustMode());
    QVERIFY(!l1->AdjustEdit()->AdjustMode());

    // The next one takes the next free number.
    popup.choose(QStringLiteral("新增"));
    rightClick(made, QPoint(2, 2));
    // Names 1 to 4 are now taken, so the lowest free number is 5.
    QVERIFY(label("KwLabel5"));
}

void TestKwLabel::adjustedLabelsAreWrittenWithTheForm()
{
    TKwLabel *l1 = label("KwLabel1");
    doubleClick(l1);
    QTest::mousePress(window(), Qt::LeftButton, {}, QPoint(130, 115));
    QTest::mouseMove(window(), QPoint(150, 125));
    // The drag moves KwLabel1 by (20, 10) to (120, 110). The right-click at local (3, 4) then puts
    // the copy at (123, 114).
    QTest::mouseRelease(window(), Qt::LeftButton, {}, QPoint(150, 125));
    hvtest::PopupAnswerer popup;
    popup.choose(QStringLiteral("新增"));
    rightClick(l1, QPoint(3, 4));

    const QString text = hv::forms::WriteComponentText(m_form.get());
    // Neither the controller nor its popup menu may be written as components, or reading the text
    // back would create extra objects.
    QVERIFY2(!text.contains(QLatin1String("TKwLabelEdit")), qPrintable(text));
    QVERIFY2(!text.contains(QLatin1String("TPopupMenu")), qPrintable(text));

    TForm again;
    hv::forms::ReadComponentText(&again, text);
    auto *moved = again.Component<TKwLabel>(QStringLiteral("KwLabel1"));
    auto *made = again.Component<TKwLabel>(QStringLiteral("KwLabel2"));
    QVERIFY(moved && made);
    QCOMPARE(moved->geometry(), QRect(120, 110, 64, 30));
    QCOMPARE(made->pos(), QPoint(123, 114));
    QCOMPARE(made->Caption(), QStringLiteral("KwLabel2"));
    QVERIFY(made->AdjustEdit()); // read back adjustable
    // Writing the re-read form must give the same text, so the round trip is stable.
    QCOMPARE(hv::forms::WriteComponentText(&again), text);
}

void TestKwLabel::deleteFreesLabelAndController()
{
    QPointer<TKwLabel> l1 = label("KwLabel1");
    QPointer<TKwLabelEdit> edit = l1->AdjustEdit();
    hvtest::PopupAnswerer popup;
    popup.choose(QStringLiteral("刪除"));
    rightClick(l1, QPoint(5, 5));
    QVERIFY(popup.allAnswered());
    // QPointer turns null once the object is deleted. QTRY_VERIFY lets events run until that
    // happens.
    QTRY_VERIFY(l1.isNull());
    QTRY_VERIFY(edit.isNull());
    QVERIFY(!m_form->FindComponent(QStringLiteral("KwLabel1")));
}

void TestKwLabel::fieldAsksForLinkField()
{
    TKwLabel *l1 = label("KwLabel1");
    l1->SetLinkField(QStringLiteral("EM_NO"));
    hvtest::PopupAnswerer popup;
    hvtest::ModalAnswerer dialogs;
    popup.choose(QStringLiteral("欄位"));
    // The answers are typed into the input box and then 確定 is clicked. Cancel in the second round
    // must keep EM_NAME.
    dialogs.type(QStringLiteral("EM_NAME")).click(QStringLiteral("確定"));
    rightClick(l1, QPoint(5, 5));
    QVERIFY(dialogs.allAnswered());
    QCOMPARE(l1->LinkField(), QStringLiteral("EM_NAME"));
    QVERIFY(dialogs.seen().value(0).startsWith(QStringLiteral("請輸入連結欄位\t")));
    QVERIFY(dialogs.seen().value(0).contains(QStringLiteral("欄位名稱")));

    popup.choose(QStringLiteral("欄位"));
    dialogs.type(QStringLiteral("OTHER")).click(QStringLiteral("取消"));
    rightClick(l1, QPoint(5, 5));
    QVERIFY(dialogs.allAnswered());
    QCOMPARE(l1->LinkField(), QStringLiteral("EM_NAME"));
}

void TestKwLabel::frontAndBack()
{
    TKwLabel *l1 = label("KwLabel1");
    TKwLabel *l3 = label("KwLabel3");
    // KwLabel3 (made later, so on top) covers the right half of KwLabel1.
    l3->setGeometry(132, 100, 64, 30);
    const QPoint overlap(140, 110);
    QCOMPARE(m_form->childAt(overlap), l3);

    hvtest::PopupAnswerer popup;
    popup.choose(QStringLiteral("置前"));
    rightClick(l1, QPoint(5, 5));
    QCOMPARE(m_form->childAt(overlap), l1);
    popup.choose(QStringLiteral("置後"));
    rightClick(l1, QPoint(5, 5));
    QVERIFY(popup.allAnswered());
    QCOMPARE(m_form->childAt(overlap), l3);
}

void TestKwLabel::enterAndLeaveColour()
{
    TKwLabel *l4 = label("KwLabel4");
    // With EnabledELColor on, entering switches the text to EnterColor and leaving restores the
    // label's own colour.
    l4->SetEnabledELColor(true);
    l4->SetEnterColor(clRed);
    const QColor own = textColor(l4);
    QColor seenOnEnter, seenOnLeave;
    l4->OnMouseEnter = [&](QObject *) { seenOnEnter = textColor(l4); };
    l4->OnMouseLeave = [&](QObject *) { seenOnLeave = textColor(l4); };

    // The mouse starts outside the label, so the next move is a real enter.
    QTest::mouseMove(window(), QPoint(300, 150));
    QTest::mouseMove(window(), l4->geometry().center());
    QTRY_COMPARE(textColor(l4), QColor(Qt::red));
    QCOMPARE(seenOnEnter, QColor(Qt::red)); // the handler runs after the colour change
    QTest::mouseMove(window(), QPoint(300, 150));
    QTRY_COMPARE(textColor(l4), own);
    QCOMPARE(seenOnLeave, own);

    // Without EnabledELColor only the handlers run.
    l4->SetEnabledELColor(false);
    seenOnEnter = QColor();
    QTest::mouseMove(window(), l4->geometry().center());
    // The handler still runs on enter, but the colour stays the label's own.
    QTRY_VERIFY(seenOnEnter.isValid());
    QCOMPARE(textColor(l4), own);
}

// ---------------------------------------------------------------------- the dialog

void TestKwLabel::dialogShowsTheLabel()
{
    TKwLabel *l1 = label("KwLabel1");
    l1->SetAlignment(taRightJustify);
    TFont font = TFont::fromWidget(l1);
    font.Color = clNavy;
    // Alignment and font colour are set before the dialog opens, to check that the dialog reads
    // them: 靠右 and navy.
    font.applyTo(l1);
    editThroughMenu(l1, [](TKwLabelAdjForm *form) {
        QCOMPARE(form->Caption(), QStringLiteral("標籤字型位置尺寸調整"));
        QCOMPARE(form->Edit1->Text(), QStringLiteral("姓名"));
        QCOMPARE(form->Edit4->Text(), QStringLiteral("100"));
        QCOMPARE(form->Edit5->Text(), QStringLiteral("100"));
        QCOMPARE(form->Edit6->Text(), QStringLiteral("30"));
        // As in the image dialog, Edit6 is the height (30) and Edit7 the width (64).
        QCOMPARE(form->Edit7->Text(), QStringLiteral("64"));
        QCOMPARE(form->ComboBox1->Text(), QStringLiteral("靠右"));
        QVERIFY(!form->CheckBox1->Checked());
        QVERIFY(form->Edit6->isEnabled());
        QCOMPARE(form->SwatchColor(), clNavy);
        QCOMPARE(form->SampleFont().Color, clNavy);
        QCOMPARE(form->Panel5->toolTip(), QStringLiteral("改變顏色"));
        QCOMPARE(form->UpDown1->Max(), 2048);
    });
}

void TestKwLabel::dialogCancelRestores()
{
    TKwLabel *l1 = label("KwLabel1");
    const TFont before = TFont::fromWidget(l1);
    const bool transparent = l1->Transparent();
    hvtest::ModalAnswerer fontAnswer;
    editThroughMenu(l1, [&](TKwLabelAdjForm *form) {
        // The caption follows the typing.
        form->Edit1->end(false);
        form->Edit1->insert(QStringLiteral("全名")); // as an input method commits text
        QCOMPARE(l1->Caption(), QStringLiteral("姓名全名"));
        // An up-down click sets its one value at once.
        form->Edit6->SetText(QStringLiteral("40"));
        form->UpDown3->Click(btNext);
        QCOMPARE(form->Edit6->Text(), QStringLiteral("41"));
        // The up-down applies only its own field: height 41 from the edited 40, while the
        // untouched fields stay as they were.
        QCOMPARE(l1->geometry(), QRect(100, 100, 64, 41));
        // A new font and transparency, applied.
        fontAnswer.run([](QWidget *dialog) {
            auto *fonts = qobject_cast<QFontDialog *>(dialog);
            QVERIFY(fonts);
            QFont f(QStringLiteral("DejaVu Sans"));
            f.setPixelSize(21);
            f.setBold(true);
            fonts->setCurrentFont(f);
            fonts->accept();
        });
        QTest::mouseClick(form->Button4, Qt::LeftButton);
        QVERIFY(fontAnswer.allAnswered());
        form->CheckBox2->SetChecked(!transparent);
        QTest::mouseClick(form->Button2, Qt::LeftButton);
        QVERIFY(TFont::fromWidget(l1).Style.testFlag(fsBold));
        QCOMPARE(l1->Transparent(), !transparent);
        QVERIFY(form->isVisible()); // Apply keeps the dialog open

        // Cancel undoes everything, including what Apply already put on the label: caption,
        // height, font and transparency.
        QTest::mouseClick(form->Button3, Qt::LeftButton);
        QVERIFY(!form->isVisible());
    });
    QCOMPARE(l1->Caption(), QStringLiteral("姓名"));
    QCOMPARE(l1->geometry(), QRect(100, 100, 64, 30));
    QCOMPARE(TFont::fromWidget(l1), before);
    QCOMPARE(l1->Transparent(), transparent);
}

void TestKwLabel::dialogEscapeCancels()
{
    TKwLabel *l1 = label("KwLabel1");
    editThroughMenu(l1, [&](TKwLabelAdjForm *form) {
        form->Edit1->SetText(QStringLiteral("改了"));
        QCOMPARE(l1->Caption(), QStringLiteral("改了"));
        // Unlike the image dialog, Escape here cancels and closes, taking back the live caption
        // change.
        QTest::keyClick(form->Edit4, Qt::Key_Escape);
        QVERIFY(!form->isVisible());
        QCOMPARE(form->ModalResult(), int(mrCancel));
    });
    QCOMPARE(l1->Caption(), QStringLiteral("姓名"));
}

void TestKwLabel::dialogApplyAndOk()
{
    TKwLabel *l1 = label("KwLabel1");
    editThroughMenu(l1, [&](TKwLabelAdjForm *form) {
        // Enter in a position edit applies.
        form->Edit4->SetText(QStringLiteral("33"));
        form->Edit7->SetText(QStringLiteral("80"));
        QCOMPARE(l1->x(), 100);
        QTest::keyClick(form->Edit4, Qt::Key_Return);
        // Return in Edit4 applies every edit, so the width of 80 typed into Edit7 goes on as well.
        QCOMPARE(l1->geometry(), QRect(33, 100, 80, 30));
        QVERIFY(form->isVisible());
        // OK applies and closes.
        form->Edit5->SetText(QStringLiteral("44"));
        form->ComboBox1->SetItemIndex(0);
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QVERIFY(!form->isVisible());
        QCOMPARE(form->ModalResult(), int(mrOk));
    });
    QCOMPARE(l1->geometry(), QRect(33, 44, 80, 30));
    // Index 0 of the alignment list is taCenter, applied with the top of 44 when OK is pressed.
    QCOMPARE(l1->Alignment(), taCenter);
}

void TestKwLabel::dialogNonNumberKeepsWhatWasApplied()
{
    TKwLabel *l1 = label("KwLabel1");
    hvtest::ModalAnswerer errors;
    editThroughMenu(l1, [&](TKwLabelAdjForm *form) {
        form->Edit4->SetText(QStringLiteral("20"));
        form->Edit6->SetText(QStringLiteral("18"));
        form->Edit7->SetText(QStringLiteral("abc"));
        errors.click(QStringLiteral("確定"));
        QTest::mouseClick(form->Button2, Qt::LeftButton);
        QVERIFY(errors.allAnswered());
        // The edits are applied left, top, height and then width. The bad width stops the run
        // after the other three are applied, giving (20, 100, 64, 18).
        QVERIFY2(errors.seen().value(0).contains(QStringLiteral("'abc' 不是有效的整數值")),
                 qPrintable(errors.seen().value(0)));
        QVERIFY(form->isVisible());
    });
    // Left, top and height came before the width and stay applied.
    QCOMPARE(l1->geometry(), QRect(20, 100, 64, 18));
}

void TestKwLabel::dialogAutoSizeIsLive()
{
    TKwLabel *l1 = label("KwLabel1");
    editThroughMenu(l1, [&](TKwLabelAdjForm *form) {
        QTest::mouseClick(form->CheckBox1, Qt::LeftButton);
        QVERIFY(l1->AutoSize());
        // While AutoSize is on, the label takes its size hint and the height edit and its up-down
        // are disabled.
        QCOMPARE(l1->size(), l1->sizeHint());
        QVERIFY(!form->Edit6->isEnabled());
        QVERIFY(!form->UpDown4->isEnabled());
        // Switching it off applies the height and width edits at once.
        form->Edit6->SetText(QStringLiteral("50"));
        form->Edit7->SetText(QStringLiteral("90"));
        QTest::mouseClick(form->CheckBox1, Qt::LeftButton);
        QVERIFY(!l1->AutoSize());
        QVERIFY(form->Edit6->isEnabled());
        // Unchecking applies width 90 from Edit7 and height 50 from Edit6 at once, with no Apply.
        QCOMPARE(l1->size(), QSize(90, 50));
    });
}

void TestKwLabel::dialogColourAndFont()
{
    TKwLabel *l1 = label("KwLabel1");
    hvtest::ModalAnswerer colours;
    editThroughMenu(l1, [&](TKwLabelAdjForm *form) {
        colours.run([](QWidget *dialog) {
            auto *picker = qobject_cast<QColorDialog *>(dialog);
            QVERIFY(picker);
            picker->setCurrentColor(QColor(0, 128, 0));
            picker->accept();
        });
        // A double-click on the swatch panel opens the colour dialog. Accepting updates the
        // swatch, the sample font and Panel6's text, but not the label until it is applied.
        QTest::mouseDClick(form->Panel5, Qt::LeftButton);
        QVERIFY(colours.allAnswered());
        QCOMPARE(form->SwatchColor(), clGreen);
        QCOMPARE(form->SampleFont().Color, clGreen);
        QCOMPARE(form->Panel6->palette().color(QPalette::WindowText), QColor(0, 128, 0));
        QCOMPARE(l1->FontColor(), clWindowText); // not before Apply

        // A cancelled colour dialog changes nothing.
        colours.run([](QWidget *dialog) { static_cast<QDialog *>(dialog)->reject(); });
        QTest::mouseDClick(form->Panel5, Qt::LeftButton);
        QCOMPARE(form->SwatchColor(), clGreen);

        QTest::mouseClick(form->Button1, Qt::LeftButton);
    });
    // OK applies the swatch colour to the label, both as FontColor and as the palette's text
    // colour (0, 128, 0).
    QCOMPARE(l1->FontColor(), clGreen);
    QCOMPARE(textColor(l1), QColor(0, 128, 0));
}

QTEST_MAIN(TestKwLabel)
#include "tst_kwlabel.moc"
