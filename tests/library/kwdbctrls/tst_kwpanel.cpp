// The control panel: its painting over a tiled background picture (checked on the
// painted pixels), its list of registered controls and the protocol state it holds.

#include "library/kwdbctrls/KwPanel.h"
#include "library/kwdbctrls/KwStartup.h"
#include "platform/forms/Form.h"
#include "platform/forms/FormStream.h"
#include "platform/forms/Graphics.h"

#include <QBuffer>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTest>

#include <memory>

namespace {

const QColor kKey(255, 0, 255); // the tile's transparent colour: its bottom-left pixel

// A 32 by 32 tile whose every pixel says where it is, with the key colour in its
// bottom-left corner.
QImage tile()
{
    QImage image(32, 32, QImage::Format_RGB32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            image.setPixelColor(x, y, QColor(40 + x * 4, 40 + y * 4, 200));
    for (int y = 28; y < 32; ++y)
        for (int x = 0; x < 4; ++x)
            image.setPixelColor(x, y, kKey);
    return image;
}

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QColor face()
{
    return hv::forms::ToQColor(clBtnFace);
}

// Records every panel command a control receives.
class RecordingControl : public QLineEdit, public TMessageHandler {
public:
    using QLineEdit::QLineEdit;
    QList<WPARAM> commands;
    // How many watch this control being freed.
    int freeWatchers() const { return receivers(SIGNAL(destroyed(QObject*))); }
    void WndProc(TMessage &message) override
    {
        if (message.Msg == WM_KWPANELCOMMAND)
            commands << message.WParam;
    }
};

} // namespace

class TestKwPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void tilesWithoutCaption();
    void framesOverThePicture_data();
    void framesOverThePicture();
    void transparentColourNotPainted();
    void captionWithoutPicture();
    void pictureIsACopyAndRoundTrips();

    void startsBrowsing();
    void controlList();
    void freedControlLeavesTheList();
    void panelFreedBeforeItsControls();
};

void TestKwPanel::initTestCase()
{
    hv::kwdbctrls::RegisterLibraryClasses(hv::kwdbctrls::TProgramKind::SetupLauncher);
}

void TestKwPanel::tilesWithoutCaption()
{
    TKwPanel panel;
    panel.resize(100, 70);
    panel.SetBevelOuter(bvNone);
    panel.SetCaption(QStringLiteral("不該出現"));
    panel.SetGraphic(png(tile()));
    const QImage shot = panel.grab().toImage();
    QCOMPARE(shot.size(), QSize(100, 70));

    // Four columns and three rows of tiles, the last ones cut at the edge, and nothing
    // else: no caption, no frame.
    const QImage t = tile();
    int mismatches = 0;
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 100; ++x)
            mismatches += shot.pixelColor(x, y) != t.pixelColor(x % 32, y % 32);
    QCOMPARE(mismatches, 0);
    // The fourth column and the third row are there: their tiles' first pixels.
    QCOMPARE(shot.pixelColor(96, 64), t.pixelColor(0, 0));
}

void TestKwPanel::framesOverThePicture_data()
{
    QTest::addColumn<int>("outer");
    QTest::addColumn<int>("inner");
    QTest::addColumn<int>("bevelWidth");
    QTest::addColumn<int>("borderWidth");
    // Pixels along the top-left diagonal, from the edge inwards: H highlight, S shadow,
    // F face, T tile.
    QTest::addColumn<QString>("topLeft");
    QTest::addColumn<QString>("bottomRight");

    QTest::newRow("raised outer") << int(bvRaised) << int(bvNone) << 1 << 0 << "HT" << "ST";
    QTest::newRow("lowered outer") << int(bvLowered) << int(bvNone) << 1 << 0 << "ST" << "HT";
    QTest::newRow("outer, border, inner")
        << int(bvRaised) << int(bvLowered) << 2 << 1 << "HHFSST" << "SSFHHT";
    QTest::newRow("border only") << int(bvNone) << int(bvNone) << 1 << 3 << "FFFT" << "FFFT";
}

void TestKwPanel::framesOverThePicture()
{
    QFETCH(int, outer);
    QFETCH(int, inner);
    QFETCH(int, bevelWidth);
    QFETCH(int, borderWidth);
    QFETCH(QString, topLeft);
    QFETCH(QString, bottomRight);

    TKwPanel panel;
    panel.resize(100, 70);
    panel.SetBevelOuter(TPanelBevel(outer));
    panel.SetBevelInner(TPanelBevel(inner));
    panel.SetBevelWidth(bevelWidth);
    panel.SetBorderWidth(borderWidth);
    panel.SetGraphic(png(tile()));
    const QImage shot = panel.grab().toImage();
    const QImage t = tile();
    const auto expected = [&](QChar c, int x, int y) {
        switch (c.unicode()) {
        case 'H': return hv::forms::ToQColor(clBtnHighlight);
        case 'S': return hv::forms::ToQColor(clBtnShadow);
        case 'F': return face();
        default: return t.pixelColor(x % 32, y % 32);
        }
    };
    for (int i = 0; i < topLeft.size(); ++i) {
        // Along the top edge (x away from the corners) and the bottom edge.
        QCOMPARE(shot.pixel(50, i), expected(topLeft.at(i), 50, i).rgb());
        QCOMPARE(shot.pixel(50, 69 - i), expected(bottomRight.at(i), 50, 69 - i).rgb());
        QCOMPARE(shot.pixel(i, 35), expected(topLeft.at(i), i, 35).rgb());
        QCOMPARE(shot.pixel(99 - i, 35), expected(bottomRight.at(i), 99 - i, 35).rgb());
    }
}

void TestKwPanel::transparentColourNotPainted()
{
    TKwPanel panel;
    panel.resize(64, 64);
    panel.SetBevelOuter(bvNone);
    panel.SetGraphic(png(tile()));
    QCOMPARE(panel.grab().toImage().pixelColor(1, 30), kKey);
    panel.SetTransparent(true);
    const QImage shot = panel.grab().toImage();
    QCOMPARE(shot.pixel(1, 30), face().rgb());
    QCOMPARE(shot.pixel(33, 62), face().rgb());
    QCOMPARE(shot.pixelColor(10, 10), tile().pixelColor(10, 10));
}

void TestKwPanel::captionWithoutPicture()
{
    TKwPanel panel;
    panel.resize(100, 70);
    panel.SetBevelOuter(bvNone);
    const QImage blank = panel.grab().toImage();
    panel.SetCaption(QStringLiteral("WWW"));
    QVERIFY(panel.grab().toImage() != blank); // painted as a plain panel, with its caption
}

void TestKwPanel::pictureIsACopyAndRoundTrips()
{
    QPixmap source = QPixmap::fromImage(tile());
    TForm form;
    form.setObjectName(QStringLiteral("PanelForm"));
    auto *panel = new TKwPanel(&form);
    panel->setObjectName(QStringLiteral("KwPanel1"));
    panel->SetBitmap(source);
    panel->SetAllowInsert(true);
    panel->SetTransparent(true);
    source.fill(Qt::black); // the panel keeps its own copy
    QCOMPARE(panel->Bitmap().toImage().pixelColor(5, 5), tile().pixelColor(5, 5));

    const QString text = hv::forms::WriteComponentText(&form);
    QVERIFY(text.contains(QLatin1String("Graphic.Data = {")));
    TForm again;
    hv::forms::ReadComponentText(&again, text);
    auto *read = again.Component<TKwPanel>(QStringLiteral("KwPanel1"));
    QVERIFY(read);
    QCOMPARE(read->Bitmap().toImage().convertToFormat(QImage::Format_RGB32), tile());
    QVERIFY(read->AllowInsert());
    QVERIFY(read->Transparent());

    panel->SetGraphic({});
    QVERIFY(panel->Bitmap().isNull());
    QVERIFY(panel->Graphic().isEmpty());
}

void TestKwPanel::startsBrowsing()
{
    TKwPanel panel;
    QCOMPARE(panel.PanelState(), int(psBrowse));
    QVERIFY(!panel.ClickBusy());
    QVERIFY(!panel.InsertMode());
    QVERIFY(!panel.AllowInsert());
    QCOMPARE(panel.RegisteredControlCount(), 0);
    QCOMPARE(panel.RegisteredControl(0), nullptr);
}

void TestKwPanel::controlList()
{
    TKwPanel panel;
    QLineEdit a, b;
    panel.RegisterControl(&a);
    panel.RegisterControl(nullptr); // ignored
    panel.RegisterControl(&b);
    panel.RegisterControl(&a); // listed twice
    QCOMPARE(panel.RegisteredControlCount(), 3);
    QCOMPARE(panel.RegisteredControl(0), &a);
    QCOMPARE(panel.RegisteredControl(1), &b);
    QCOMPARE(panel.RegisteredControl(2), &a);
    QCOMPARE(panel.RegisteredControl(-1), nullptr);
    QCOMPARE(panel.RegisteredControl(3), nullptr);

    panel.UnregisterControl(&a); // the first occurrence only
    QCOMPARE(panel.RegisteredControlCount(), 2);
    QCOMPARE(panel.RegisteredControl(0), &b);
    QCOMPARE(panel.RegisteredControl(1), &a);
    panel.UnregisterControl(&b);
    panel.UnregisterControl(&b); // not listed: nothing happens
    QCOMPARE(panel.RegisteredControlCount(), 1);
    QCOMPARE(panel.RegisteredControl(0), &a);
}

void TestKwPanel::freedControlLeavesTheList()
{
    TKwPanel panel;
    auto keep = std::make_unique<RecordingControl>();
    auto *once = new RecordingControl;
    auto *twice = new RecordingControl;
    panel.RegisterControl(twice);
    panel.RegisterControl(once);
    panel.RegisterControl(keep.get());
    panel.RegisterControl(twice);
    delete once;
    QCOMPARE(panel.RegisteredControlCount(), 3);
    QCOMPARE(panel.RegisteredControl(1), keep.get());
    // Every occurrence goes: no command ever reaches a freed control.
    delete twice;
    QCOMPARE(panel.RegisteredControlCount(), 1);
    QCOMPARE(panel.RegisteredControl(0), keep.get());

    // Unregistered and freed later: the panel no longer cares.
    auto *gone = new RecordingControl;
    panel.RegisterControl(gone);
    panel.UnregisterControl(gone);
    delete gone;
    QCOMPARE(panel.RegisteredControlCount(), 1);
}

void TestKwPanel::panelFreedBeforeItsControls()
{
    // Controls inside the panel are freed while the panel itself is being destroyed;
    // controls elsewhere outlive it.
    auto outside = std::make_unique<RecordingControl>();
    {
        TKwPanel panel;
        auto *inside = new RecordingControl(&panel);
        panel.RegisterControl(inside);
        panel.RegisterControl(outside.get());
        panel.RegisterControl(outside.get());
        QCOMPARE(outside->freeWatchers(), 1); // one watch, however often it is listed
    }
    QCOMPARE(outside->freeWatchers(), 0);
}

QTEST_MAIN(TestKwPanel)
#include "tst_kwpanel.moc"
