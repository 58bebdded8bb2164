// The run-time adjustable image: adjustable by default, its red frame, copies made with
// "新增", and the image adjust dialog with its picture files.

#include "library/kwdbctrls/KwImage.h"
#include "library/kwdbctrls/KwImageEdit.h"
#include "library/kwdbctrls/KwLabel.h"
#include "library/kwdbctrls/KwStartup.h"
#include "library/report/KwImageAdj.h"
#include "platform/forms/Exception.h"
#include "platform/forms/FormStream.h"

#include "ModalAnswerer.h"
#include "PopupAnswerer.h"

#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// A 20 by 12 picture with a different colour in each quarter.
QImage picture()
{
    // Channels come from position: x below 10 gives red 200, otherwise 30; y below 6 gives green
    // 180, otherwise 60; blue is always 90. So pixel (15, 8) is (30, 60, 90).
    QImage image(20, 12, QImage::Format_RGB32);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x)
            image.setPixelColor(x, y, QColor(x < 10 ? 200 : 30, y < 6 ? 180 : 60, 90));
    return image;
}

// Encodes the image into an in-memory byte array through a QBuffer, so SetPicture gets file bytes
// without any file on disk.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Renders the widget as it is drawn now and counts the pixels in its first row that exactly equal
// pure red. A frame drawn across the whole top edge of an 80-wide control would give 80; no frame
// gives 0.
int redPixelsOnTopRow(QWidget *w)
{
    const QImage shot = w->grab().toImage();
    int red = 0;
    for (int x = 0; x < shot.width(); ++x)
        red += shot.pixel(x, 0) == QColor(Qt::red).rgb();
    return red;
}

// No control is named KwImage2, so a copy made with 新增 takes that name. KwImage3 sets no
// KwImageAdjMenu, so its menu is empty. KwLabel1 sets no RunTimeAdj, which is what the first test
// compares against.
const char *const kDesign = R"(object ImageForm: TForm
  Caption = '照片'
  ClientWidth = 400
  ClientHeight = 300
  object KwImage1: TKwImage
    Left = 40
    Top = 30
    Width = 80
    Height = 60
    Stretch = True
    KwImageAdjMenu = [iaNew, iaDelete, iaEdit, iaBringToFront, iaSendToBack, iaField]
  end
  object KwImage3: TKwImage
    Left = 200
    Top = 30
    Width = 50
    Height = 40
    ShowFrame = True
  end
  object KwLabel1: TKwLabel
    Left = 40
    Top = 200
    Caption = '照片說明'
  end
end
)";

} // namespace

// init builds a fresh form from kDesign for each slot, and cleanup destroys it. m_dir lives as
// long as the test object, so all slots share one folder for picture files.
class TestKwImage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void adjustableByDefaultUnlikeTheLabel();
    void menuEntries();
    void redFrame();
    void newCopiesThePicture();

    void dialogShowsTheImage();
    void escapeAppliesAndKeepsTheDialog();
    void hiddenAndDisabledUntilCancel();
    void okAppliesAndCloses();
    void loadPicture();
    void unreadablePictureKeepsTheOldOne();
    void savePicture();
    void pictureFileErrors();

private:
    // Looks up a control by its component name on the current form.
    TKwImage *image(const char *name) const { return m_form->Component<TKwImage>(QString::fromLatin1(name)); }
    QWindow *window() const { return m_form->windowHandle(); }
    // Events go to the form's window, so a point inside a control is mapped into form coordinates
    // first.
    QPoint in(QWidget *w, QPoint local) const { return w->mapTo(m_form.get(), local); }
    void rightClick(QWidget *w, QPoint at);
    // Runs "編輯" on KwImage1, with `answer` run on the dialog while it is open.
    void editThroughMenu(std::function<void(TKwImageAdjForm *)> answer);

    // Owned here and reset in cleanup, so controls added during a slot, such as copies from 新增, do
    // not carry over into the next slot.
    std::unique_ptr<TForm> m_form;
    QTemporaryDir m_dir;
};

void TestKwImage::initTestCase()
{
    // Runs once for the whole class, before any init reads kDesign.
    hv::kwdbctrls::RegisterLibraryClasses(hv::kwdbctrls::TProgramKind::SetupLauncher);
}

void TestKwImage::init()
{
    m_form = std::make_unique<TForm>();
    hv::forms::ReadComponentText(m_form.get(), QString::fromUtf8(kDesign));
    // The picture is set after the design is read, as PNG bytes. The copy, load and save tests
    // compare against picture() and against these stored bytes.
    image("KwImage1")->SetPicture(encoded(picture(), "PNG"));
    m_form->show();
    // Grabs and synthetic mouse events need a window that is actually on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void TestKwImage::cleanup()
{
    m_form.reset();
}

void TestKwImage::rightClick(QWidget *w, QPoint at)
{
    // The point is computed once, before the press, so the press and the release land on the same
    // form point.
    const QPoint point = in(w, at);
    QTest::mousePress(window(), Qt::RightButton, {}, point);
    QTest::mouseRelease(window(), Qt::RightButton, {}, point);
}

void TestKwImage::editThroughMenu(std::function<void(TKwImageAdjForm *)> answer)
{
    // The popup and dialog answers are armed before the right-click, because the menu and then the
    // dialog run their own loops inside rightClick and would otherwise wait for a user.
    hvtest::PopupAnswerer popup;
    popup.choose(QStringLiteral("編輯"));
    hvtest::ModalAnswerer dialogs;
    bool ran = false;
    dialogs.run([&](QWidget *dialog) {
        auto *form = qobject_cast<TKwImageAdjForm *>(dialog);
        QVERIFY(form);
        ran = true;
        form->activateWindow(); // the form previews keys while it is the active window
        QVERIFY(QTest::qWaitForWindowActive(form));
        answer(form);
        // If `answer` already closed the dialog with OK or Cancel, nothing more is done. Otherwise
        // Cancel ends the modal loop so that rightClick can return.
        if (form->isVisible())
            form->SetModalResult(mrCancel);
    });
    rightClick(image("KwImage1"), QPoint(5, 5));
    QVERIFY(popup.allAnswered());
    QVERIFY(dialogs.allAnswered());
    // `ran` shows that the callback actually saw the dialog, not just that no answer was left
    // over.
    QVERIFY(ran);
}

// ---------------------------------------------------------------- the controller

void TestKwImage::adjustableByDefaultUnlikeTheLabel()
{
    TKwImage *i3 = image("KwImage3");
    auto *l1 = m_form->Component<TKwLabel>(QStringLiteral("KwLabel1"));
    // A default-built image is adjustable and a default-built label is not. KwImage3 therefore has
    // a controller even though the design never mentions RunTimeAdj.
    QVERIFY(TKwImage().RunTimeAdj());
    QVERIFY(!TKwLabel().RunTimeAdj());
    QVERIFY(i3->AdjustEdit());
    QVERIFY(!l1->AdjustEdit());

    QTest::mouseDClick(window(), Qt::LeftButton, {}, in(i3, QPoint(20, 20)));
    QVERIFY(i3->AdjustEdit()->AdjustMode());
    // Dragging it works as the label's does.
    QTest::mousePress(window(), Qt::LeftButton, {}, in(i3, QPoint(20, 20)));
    QTest::mouseMove(window(), in(i3, QPoint(25, 28)));
    // Pressed at local (20, 20) and moved to (25, 28), the image shifts by (5, 8): 200 + 5 = 205
    // and 30 + 8 = 38, with the size still 50 by 40. Each number is padded to three places.
    QCOMPARE(m_form->Caption(), QStringLiteral("左: 205; 上:  38; 寬:  50; 高:  40"));
    // in() is computed after the move, so local (20, 20) of the image now at 205, 38 is form point
    // (225, 58). That is the same point as the last move, so the release adds no further shift.
    QTest::mouseRelease(window(), Qt::LeftButton, {}, in(i3, QPoint(20, 20)));
    QCOMPARE(i3->geometry(), QRect(205, 38, 50, 40));
    QCOMPARE(m_form->Caption(), QStringLiteral("照片"));
}

void TestKwImage::menuEntries()
{
    hvtest::PopupAnswerer popup;
    // One dismissal is queued for each of the two right-clicks. Both menus must pop up, including
    // the empty one, for allAnswered to hold.
    popup.dismiss().dismiss();
    rightClick(image("KwImage1"), QPoint(3, 3));
    rightClick(image("KwImage3"), QPoint(3, 3));
    QVERIFY(popup.allAnswered());
    // The design lists iaNew first, but 編輯 comes first here, so the control fixes the entry order,
    // not the set.
    QCOMPARE(popup.menus().value(0), (QStringList{"編輯", "新增", "刪除", "置前", "置後", "欄位"}));
    QCOMPARE(popup.menus().value(1), QStringList());
}

void TestKwImage::redFrame()
{
    TKwImage *i1 = image("KwImage1");
    TKwImage *i3 = image("KwImage3"); // ShowFrame
    QVERIFY(!i1->AdjustEdit()->AdjustMode());
    QVERIFY(!i3->AdjustEdit()->AdjustMode());
    // Neither image is in adjust mode yet, so only ShowFrame can account for red pixels.
    QCOMPARE(redPixelsOnTopRow(i1), 0);
    // KwImage3 is 50 wide, so a dotted frame gives more than 10 but fewer than 50 red pixels in
    // the top row.
    QVERIFY(redPixelsOnTopRow(i3) > 10); // dotted: many, not all
    QVERIFY(redPixelsOnTopRow(i3) < i3->width());

    QTest::mouseDClick(window(), Qt::LeftButton, {}, in(i1, QPoint(30, 30)));
    QVERIFY(i1->AdjustEdit()->AdjustMode());
    QVERIFY(redPixelsOnTopRow(i1) > 10);
    // KwImage3 is not in adjust mode, so switching ShowFrame off leaves it with no frame at all.
    i3->SetShowFrame(false);
    QCOMPARE(redPixelsOnTopRow(i3), 0);
}

void TestKwImage::newCopiesThePicture()
{
    TKwImage *i1 = image("KwImage1");
    hvtest::PopupAnswerer popup;
    popup.choose(QStringLiteral("新增"));
    rightClick(i1, QPoint(7, 5));
    QVERIFY(popup.allAnswered());

    // KwImage1 and KwImage3 exist: the copy is KwImage2.
    TKwImage *made = image("KwImage2");
    QVERIFY(made);
    // Right-clicked at local (7, 5) of the image at 40, 30, so the copy goes to (47, 35). It is 20
    // by 12, the size of picture(), not the 80 by 60 of its source.
    QCOMPARE(made->geometry(), QRect(47, 35, 20, 12)); // at the menu point, sized to the picture
    QVERIFY(made->Stretch());
    QCOMPARE(made->Transparent(), i1->Transparent());
    QCOMPARE(made->KwImageAdjMenu(), i1->KwImageAdjMenu());
    QCOMPARE(made->Pixmap().toImage().convertToFormat(QImage::Format_RGB32), picture());
    // The source was given PNG bytes, but the copy stores a bitmap.
    QVERIFY(made->Picture().startsWith("BM")); // a bitmap copy
    QVERIFY(made->AdjustEdit());
    QTest::mouseDClick(window(), Qt::LeftButton, {}, in(made, QPoint(10, 6)));
    QVERIFY(made->AdjustEdit()->AdjustMode());

    // Written with the form and read back.
    TForm again;
    // The form is written to text and read into a second form, to show that the copy survives as
    // an ordinary component.
    hv::forms::ReadComponentText(&again, hv::forms::WriteComponentText(m_form.get()));
    auto *read = again.Component<TKwImage>(QStringLiteral("KwImage2"));
    QVERIFY(read);
    QCOMPARE(read->geometry(), made->geometry());
    QCOMPARE(read->Pixmap().toImage().convertToFormat(QImage::Format_RGB32), picture());
}

// -------------------------------------------------------------------- the dialog

void TestKwImage::dialogShowsTheImage()
{
    TKwImage *i1 = image("KwImage1");
    // Center is set so that CheckBox4 has something to show. The other boxes mirror visibility
    // (1), Transparent (2) and Stretch (3), as the later tests bear out.
    i1->SetCenter(true);
    editThroughMenu([](TKwImageAdjForm *form) {
        QCOMPARE(form->Caption(), QStringLiteral("位置尺寸調整"));
        QCOMPARE(form->size(), QSize(314, 176));
        QVERIFY(form->CheckBox1->Checked());
        QVERIFY(!form->CheckBox2->Checked());
        QVERIFY(form->CheckBox3->Checked());
        QVERIFY(form->CheckBox4->Checked());
        QCOMPARE(form->Edit4->Text(), QStringLiteral("40"));
        QCOMPARE(form->Edit5->Text(), QStringLiteral("30"));
        QCOMPARE(form->Edit6->Text(), QStringLiteral("60"));
        // Edit6 holds the height (60) and Edit7 the width (80), in that order.
        QCOMPARE(form->Edit7->Text(), QStringLiteral("80"));
        QStringList buttons;
        for (TButton *b : {form->Button1, form->Button2, form->Button3, form->Button4, form->Button5})
            buttons << b->Caption();
        QCOMPARE(buttons, (QStringList{"確認", "套用", "讀圖", "存檔", "取消"}));
        QVERIFY(form->Button1->x() < form->Button5->x());
        // An up-down click moves the image at once.
        form->UpDown2->Click(btPrev);
        QCOMPARE(form->Edit5->Text(), QStringLiteral("29"));
        QCOMPARE(form->Image()->y(), 29);
        QTest::mouseClick(form->Button5, Qt::LeftButton);
    });
    QCOMPARE(image("KwImage1")->y(), 30); // put back by Cancel
}

void TestKwImage::escapeAppliesAndKeepsTheDialog()
{
    TKwImage *i1 = image("KwImage1");
    editThroughMenu([&](TKwImageAdjForm *form) {
        form->Edit4->SetText(QStringLiteral("55"));
        form->Edit7->SetText(QStringLiteral("90"));
        form->CheckBox3->SetChecked(false);
        // In this dialog Escape applies the edits and leaves the dialog open. Left 55 and width 90
        // are applied, and Stretch is switched off.
        QTest::keyClick(form->Edit5, Qt::Key_Escape);
        QVERIFY(form->isVisible());
        QCOMPARE(i1->geometry(), QRect(55, 30, 90, 60));
        QVERIFY(!i1->Stretch());
        // Enter in a position edit applies as well.
        form->Edit5->SetText(QStringLiteral("66"));
        QTest::keyClick(form->Edit5, Qt::Key_Return);
        QCOMPARE(i1->y(), 66);
        QVERIFY(form->isVisible());
        QTest::mouseClick(form->Button5, Qt::LeftButton);
    });
    // Cancel put back what the image had when the dialog opened.
    QCOMPARE(i1->geometry(), QRect(40, 30, 80, 60));
    QVERIFY(i1->Stretch());
}

void TestKwImage::hiddenAndDisabledUntilCancel()
{
    TKwImage *i1 = image("KwImage1");
    editThroughMenu([&](TKwImageAdjForm *form) {
        // The click lands 8 pixels in, on the box itself, at half the check box's height.
        QTest::mouseClick(form->CheckBox1, Qt::LeftButton, {}, QPoint(8, form->CheckBox1->height() / 2));
        QVERIFY(!form->CheckBox1->Checked());
        QVERIFY(i1->isVisible()); // not before Apply
        QTest::mouseClick(form->Button2, Qt::LeftButton);
        // Apply both hides and disables the image. Cancel later restores both.
        QVERIFY(!i1->isVisible());
        QVERIFY(!i1->isEnabled());
        QTest::mouseClick(form->Button5, Qt::LeftButton);
        QVERIFY(!form->isVisible());
    });
    QVERIFY(i1->isVisible());
    QVERIFY(i1->isEnabled());
}

void TestKwImage::okAppliesAndCloses()
{
    TKwImage *i1 = image("KwImage1");
    editThroughMenu([&](TKwImageAdjForm *form) {
        form->Edit6->SetText(QStringLiteral("24"));
        form->CheckBox2->SetChecked(true);
        // OK applies the height of 24 and transparency before it closes with mrOk.
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        QVERIFY(!form->isVisible());
        QCOMPARE(form->ModalResult(), int(mrOk));
    });
    QCOMPARE(i1->height(), 24);
    QVERIFY(i1->Transparent());
    QCOMPARE(QApplication::overrideCursor(), nullptr); // the run cursor went with Apply
}

void TestKwImage::loadPicture()
{
    TKwImage *i1 = image("KwImage1");
    QImage other(8, 8, QImage::Format_RGB32);
    other.fill(QColor(10, 20, 30));
    // An 8 by 8 bitmap of one colour, so any pixel of the loaded picture identifies it.
    const QString file = m_dir.filePath(QStringLiteral("other.bmp"));
    QVERIFY(other.save(file));
    hvtest::ModalAnswerer files;
    editThroughMenu([&](TKwImageAdjForm *form) {
        files.run([&](QWidget *dialog) {
            auto *chooser = qobject_cast<QFileDialog *>(dialog);
            QVERIFY(chooser);
            QCOMPARE(chooser->acceptMode(), QFileDialog::AcceptOpen);
            hvtest::acceptFile(chooser, file);
        });
        QTest::mouseClick(form->Button3, Qt::LeftButton);
        QVERIFY(files.allAnswered());
        // Loaded at once, and kept by Cancel.
        QCOMPARE(i1->Pixmap().toImage().pixelColor(0, 0), QColor(10, 20, 30));
        QTest::mouseClick(form->Button5, Qt::LeftButton);
    });
    QCOMPARE(i1->Pixmap().toImage().pixelColor(0, 0), QColor(10, 20, 30));
}

void TestKwImage::unreadablePictureKeepsTheOldOne()
{
    TKwImage *i1 = image("KwImage1");
    const QByteArray before = i1->Picture();
    const QString file = m_dir.filePath(QStringLiteral("broken.png"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file has a picture name but text contents, so reading it fails.
        f.write("not a picture at all");
    }
    hvtest::ModalAnswerer answers;
    editThroughMenu([&](TKwImageAdjForm *form) {
        answers.run([&](QWidget *dialog) {
            auto *chooser = qobject_cast<QFileDialog *>(dialog);
            QVERIFY(chooser);
            hvtest::acceptFile(chooser, file);
        });
        // Answers are used in order: first the file dialog, then 確定 on the error box. This makes
        // seen().value(1) the error text.
        answers.click(QStringLiteral("確定"));
        QTest::mouseClick(form->Button3, Qt::LeftButton);
        QVERIFY(answers.allAnswered());
        QVERIFY2(answers.seen().value(1).contains(QStringLiteral("無法讀取圖形檔")),
                 qPrintable(answers.seen().value(1)));
        // The failed load leaves the dialog open and the stored picture untouched.
        QVERIFY(form->isVisible());
    });
    QCOMPARE(i1->Picture(), before);
}

void TestKwImage::savePicture()
{
    const QString png = m_dir.filePath(QStringLiteral("saved.png"));
    const QString bare = m_dir.filePath(QStringLiteral("saved"));
    hvtest::ModalAnswerer files;
    editThroughMenu([&](TKwImageAdjForm *form) {
        // Button4 is used twice: once for a name with an extension and once for a bare name.
        for (const QString &target : {png, bare}) {
            files.run([&](QWidget *dialog) {
                auto *chooser = qobject_cast<QFileDialog *>(dialog);
                QVERIFY(chooser);
                QCOMPARE(chooser->acceptMode(), QFileDialog::AcceptSave);
                hvtest::acceptFile(chooser, target);
            });
            QTest::mouseClick(form->Button4, Qt::LeftButton);
            QVERIFY(files.allAnswered());
        }
    });
    // In the format the name asks for; as stored when the name has none.
    QImage read(png);
    // The format is detected from the file's contents, not its name, so this shows PNG encoding
    // was actually used.
    QCOMPARE(QImageReader(png).format(), QByteArray("png"));
    QCOMPARE(read.convertToFormat(QImage::Format_RGB32), picture());
    QFile stored(bare);
    QVERIFY(stored.open(QIODevice::ReadOnly));
    // With no extension, the stored bytes, here the PNG set in init, are written unchanged.
    QCOMPARE(stored.readAll(), image("KwImage1")->Picture());
}

void TestKwImage::pictureFileErrors()
{
    // Built directly, never shown, to call SavePicture and LoadPicture without file dialogs.
    TKwImageAdjForm form;
    form.SetImage(image("KwImage1"));
    const QByteArray before = image("KwImage1")->Picture();
    // Returns the message of an Exception thrown by `action`, or an empty string when nothing is
    // thrown, so a missing error fails startsWith.
    const auto message = [](const std::function<void()> &action) {
        try {
            action();
        } catch (const Exception &e) {
            return e.Message();
        }
        return QString();
    };
    // The folder does not exist, so the save cannot create the file and the load has nothing to
    // read.
    const QString missing = m_dir.filePath(QStringLiteral("no such folder/p.png"));
    QVERIFY(message([&] { form.SavePicture(missing); }).startsWith(QStringLiteral("無法寫入圖形檔")));
    QVERIFY(!QFile::exists(missing));
    QVERIFY(message([&] { form.LoadPicture(missing); }).startsWith(QStringLiteral("無法讀取圖形檔")));
    QCOMPARE(image("KwImage1")->Picture(), before);
}

QTEST_MAIN(TestKwImage)
#include "tst_kwimage.moc"
