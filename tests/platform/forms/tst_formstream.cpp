// Forms written as text and read back.

#include "platform/forms/Buttons.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Form.h"
#include "platform/forms/FormStream.h"
#include "platform/forms/Graphics.h"
#include "platform/forms/StdCtrls.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

namespace {

// A form with handlers, as a library form declares them.
class TSampleForm : public TForm {
    Q_OBJECT
public:
    explicit TSampleForm(QWidget *owner = nullptr) : TForm(owner)
    {
        // Each method is defined under the name the written design uses, so a copy read with its
        // own Handlers binds to its own methods.
        Handlers().Define(QStringLiteral("OKButtonClick"), this, &TSampleForm::OKButtonClick);
        Handlers().Define(QStringLiteral("EditKeyPress"), this, &TSampleForm::EditKeyPress);
        Handlers().Define(QStringLiteral("FormShow"), this, &TSampleForm::FormShow);
    }
    // Records the sender's name, which lets the test tell which form's method a click reached.
    void OKButtonClick(QObject *Sender) { clicks << Sender->objectName(); }
    // Changes the key through its reference; a caller sees 'y' after passing 'x'.
    void EditKeyPress(QObject *, QChar &Key)
    {
        if (Key == QLatin1Char('x'))
            Key = QLatin1Char('y');
    }
    void FormShow(QObject *) { ++shows; }

    QStringList clicks;
    int shows = 0;
};

QByteArray smallPng()
{
    // A 3 by 2 red image saved as PNG bytes; the round trip must give back the same bytes and a
    // pixmap of that size.
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Builds a form in code with a component of every property kind.
void populate(TSampleForm &form)
{
    form.setObjectName(QStringLiteral("SampleForm"));
    // Quote characters inside the caption test the doubling of quotes in the written text.
    form.SetCaption(QStringLiteral("員工 'A' 資料"));
    form.SetClientWidth(320);
    form.SetClientHeight(200);
    form.SetPosition(poScreenCenter);
    form.SetKeyPreview(true);

    auto *panel = new TPanel(&form);
    panel->setObjectName(QStringLiteral("TopPanel"));
    hv::forms::SetAlign(panel, alTop);
    panel->resize(panel->width(), 41);
    panel->SetBevelOuter(bvLowered);
    panel->SetCaption(QStringLiteral("標題"));

    auto *edit = new TEdit(panel);
    edit->setObjectName(QStringLiteral("NameEdit"));
    edit->setGeometry(80, 8, 120, 21);
    // The text mixes a quote, CR LF, a tab and non-ASCII characters. It is written as quoted runs
    // joined by #13#10 and #9 codes.
    edit->SetText(QStringLiteral("it's\r\nline two\t中文"));
    edit->SetMaxLength(40);
    TFont font;
    font.Name = QStringLiteral("細明體");
    font.Height = -16;
    font.Color = clRed;
    font.Style = fsBold | fsUnderline;
    font.Charset = CHINESEBIG5_CHARSET;
    font.applyTo(edit);
    // Written as Color = 0x80FFFF, a hex number rather than a colour name.
    edit->setProperty("hv_color", QVariant::fromValue(TColor(0x80FFFF)));
    edit->OnKeyPress = [&form](QObject *s, QChar &k) { form.EditKeyPress(s, k); };
    // The lambda makes the handler run, and SetBoundHandler records the name the writer uses;
    // OnClick and OnShow below are paired the same way.
    hv::forms::SetBoundHandler(edit, QStringLiteral("OnKeyPress"), QStringLiteral("EditKeyPress"));

    auto *label = new TLabel(panel);
    label->setObjectName(QStringLiteral("NameLabel"));
    label->move(8, 12);
    label->SetCaption(QStringLiteral("姓名(&N)"));
    label->SetAlignment(taRightJustify);
    // A reference between siblings under the panel; it is written as FocusControl = NameEdit.
    label->SetFocusControl(edit);

    auto *memo = new TMemo(&form);
    memo->setObjectName(QStringLiteral("NoteMemo"));
    memo->setGeometry(8, 50, 200, 80);
    // The trailing empty string is a third, empty line that must survive the round trip.
    memo->SetLines({QStringLiteral("first"), QStringLiteral("第二行 'quoted'"), QString()});

    auto *image = new TImage(&form);
    image->setObjectName(QStringLiteral("Logo"));
    image->setGeometry(220, 50, 40, 40);
    image->SetPicture(smallPng());
    image->SetStretch(true);
    // A dynamic property, which the round trip must carry like a declared one.
    image->setProperty("hv_tag", 7);

    auto *ok = new TBitBtn(&form);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setGeometry(120, 160, 75, 25);
    ok->SetKind(bkOK);
    ok->OnClick = [&form](QObject *s) { form.OKButtonClick(s); };
    hv::forms::SetBoundHandler(ok, QStringLiteral("OnClick"), QStringLiteral("OKButtonClick"));

    auto *check = new TCheckBox(&form);
    check->setObjectName(QStringLiteral("ActiveCheck"));
    check->setGeometry(8, 140, 100, 17);
    check->SetCaption(QStringLiteral("在職"));
    check->SetChecked(true);
    // Disabled, so the written text records Enabled for the check box.
    check->setEnabled(false);

    auto *timer = new TTimer(&form);
    timer->setObjectName(QStringLiteral("Ticker"));
    timer->SetInterval(250);
    timer->SetEnabled(false);

    form.OnShow = [&form](QObject *s) { form.FormShow(s); };
    hv::forms::SetBoundHandler(&form, QStringLiteral("OnShow"), QStringLiteral("FormShow"));
}

} // namespace

class TestFormStream : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        hv::forms::RegisterStandardClasses();
        hv::forms::RegisterClass<TSampleForm>(QStringLiteral("TSampleForm"));
    }

    // The form built in code is written, then read into a copy given the copy's Handlers. Every
    // property kind is checked on the copy. Last, the copy is written again and compared with the
    // first text.
    void everyPropertyKindRoundTrips()
    {
        TSampleForm original;
        populate(original);
        const QString text = hv::forms::WriteComponentText(&original);
        // Stable: the same form gives the same text.
        QCOMPARE(hv::forms::WriteComponentText(&original), text);

        TSampleForm copy;
        hv::forms::ReadComponentText(&copy, text, &copy.Handlers());
        QCOMPARE(copy.objectName(), QStringLiteral("SampleForm"));
        QCOMPARE(copy.Caption(), QStringLiteral("員工 'A' 資料"));
        QCOMPARE(copy.ClientWidth(), 320);
        QCOMPARE(copy.Position(), poScreenCenter);
        QVERIFY(copy.KeyPreview());

        auto *panel = copy.Component<TPanel>(QStringLiteral("TopPanel"));
        QVERIFY(panel);
        QCOMPARE(hv::forms::AlignOf(panel), alTop);
        QCOMPARE(panel->BevelOuter(), bvLowered);
        QCOMPARE(panel->Caption(), QStringLiteral("標題"));

        auto *edit = copy.Component<TEdit>(QStringLiteral("NameEdit"));
        QVERIFY(edit);
        QCOMPARE(edit->parentWidget(), panel);
        QCOMPARE(edit->Text(), QStringLiteral("it's\r\nline two\t中文"));
        QCOMPARE(edit->geometry(), QRect(80, 8, 120, 21));
        QCOMPARE(edit->MaxLength(), 40);
        const TFont font = TFont::fromWidget(edit);
        QCOMPARE(font.Name, QStringLiteral("細明體"));
        QCOMPARE(font.Height, -16);
        QCOMPARE(font.Color.value, clRed.value);
        QCOMPARE(font.Style, fsBold | fsUnderline);
        QCOMPARE(font.Charset, CHINESEBIG5_CHARSET);
        QCOMPARE(edit->property("hv_color").value<TColor>().value, 0x80FFFFu);

        auto *label = copy.Component<TLabel>(QStringLiteral("NameLabel"));
        QVERIFY(label);
        QCOMPARE(label->Caption(), QStringLiteral("姓名(&N)"));
        QCOMPARE(label->Alignment(), taRightJustify);
        QCOMPARE(label->FocusControl(), edit); // reference to a component read later

        auto *memo = copy.Component<TMemo>(QStringLiteral("NoteMemo"));
        QCOMPARE(memo->Lines(), (QStringList{QStringLiteral("first"), QStringLiteral("第二行 'quoted'"), QString()}));

        auto *image = copy.Component<TImage>(QStringLiteral("Logo"));
        QCOMPARE(image->Picture(), smallPng());
        QCOMPARE(image->Pixmap().size(), QSize(3, 2));
        QVERIFY(image->Stretch());
        QCOMPARE(image->property("hv_tag").toInt(), 7);

        auto *ok = copy.Component<TBitBtn>(QStringLiteral("OKButton"));
        QCOMPARE(ok->Kind(), bkOK);
        QCOMPARE(ok->Caption(), QStringLiteral("確定"));
        QCOMPARE(ok->ModalResult(), int(mrOk));

        auto *check = copy.Component<TCheckBox>(QStringLiteral("ActiveCheck"));
        QVERIFY(check->Checked());
        QVERIFY(!check->isEnabled());

        auto *timer = copy.Component<TTimer>(QStringLiteral("Ticker"));
        QCOMPARE(timer->Interval(), 250);
        QVERIFY(!timer->Enabled());

        // Handlers are bound to the copy's own methods.
        ok->Click();
        QCOMPARE(copy.clicks, QStringList{QStringLiteral("OKButton")});
        QVERIFY(original.clicks.isEmpty());
        QChar key = QLatin1Char('x');
        // The handler is called directly; 'x' comes back as 'y' through EditKeyPress.
        edit->OnKeyPress(edit, key);
        QCOMPARE(key, QLatin1Char('y'));
        QVERIFY(copy.OnShow);

        // Components come in creation order, and the copy writes the same text.
        QStringList names;
        // Components() gives each component in the order read, which is the order populate created
        // them in.
        for (QObject *c : copy.Components())
            names << c->objectName();
        QCOMPARE(names, (QStringList{"TopPanel", "NameEdit", "NameLabel", "NoteMemo", "Logo",
                                     "OKButton", "ActiveCheck", "Ticker"}));
        QCOMPARE(hv::forms::WriteComponentText(&copy), text);
    }

    // Checks the exact written forms of values, not just that they read back.
    void textIsReadable()
    {
        TSampleForm form;
        populate(form);
        const QString text = hv::forms::WriteComponentText(&form);
        QVERIFY2(text.startsWith(QLatin1String("object SampleForm: TSampleForm\n")), qPrintable(text));
        // A quote inside a string is doubled: 'A' in the caption becomes ''A''.
        QVERIFY2(text.contains(QStringLiteral("  Caption = '員工 ''A'' 資料'\n")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Text = 'it''s'#13#10'line two'#9'中文'")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Color = 0x80FFFF")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Font.Color = clRed")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Font.Style = [fsBold, fsUnderline]")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("FocusControl = NameEdit")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("OnClick = OKButtonClick")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Align = alTop")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Kind = bkOK")), qPrintable(text));
        // Defaults are not written.
        QVERIFY2(!text.contains(QStringLiteral("Visible")), qPrintable(text));
    }

    void stringQuotingSurvives_data()
    {
        QTest::addColumn<QString>("value");
        // The rows cover empty text, doubled and leading quotes, bare CR and LF, a tab among
        // non-ASCII characters, and text that looks like the writer's own # codes and + joins.
        QTest::newRow("empty") << QString();
        QTest::newRow("quotes") << QStringLiteral("''a'b''");
        QTest::newRow("line breaks") << QStringLiteral("\r\n\nx\r");
        QTest::newRow("chinese") << QStringLiteral("薪資\t明細");
        QTest::newRow("hash and plus") << QStringLiteral("#13 + '#'");
    }
    void stringQuotingSurvives()
    {
        QFETCH(QString, value);
        TPanel panel;
        panel.setObjectName(QStringLiteral("P"));
        // Any caption written and read back must compare equal.
        panel.SetCaption(value);
        const QString text = hv::forms::WriteComponentText(&panel);
        TPanel back;
        hv::forms::ReadComponentText(&back, text);
        QCOMPARE(back.Caption(), value);
    }

    void readErrorsNameTheLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("line");
        QTest::newRow("unknown class") << QStringLiteral("object F: TForm\n  object X: TNoSuchThing\n  end\nend\n") << 2;
        QTest::newRow("unknown property") << QStringLiteral("object F: TForm\n  Colour = clRed\nend\n") << 2;
        QTest::newRow("bad enum") << QStringLiteral("object F: TForm\n  Position = poNowhere\nend\n") << 2;
        // 120 is not a value of BevelOuter's type, so the number is refused although numbers are
        // accepted.
        QTest::newRow("enum number outside the type")
            << QStringLiteral("object F: TForm\n  object P: TPanel\n    BevelOuter = 120\n  end\nend\n") << 3;
        QTest::newRow("negative enum number") << QStringLiteral("object F: TForm\n  Position = -1\nend\n") << 2;
        QTest::newRow("missing handler") << QStringLiteral("object F: TForm\n\n  OnShow = NoSuchHandler\nend\n") << 3;
        QTest::newRow("unknown reference")
            << QStringLiteral("object F: TForm\n  object L: TLabel\n    FocusControl = Nobody\n  end\nend\n") << 3;
        QTest::newRow("unterminated string") << QStringLiteral("object F: TForm\n  Caption = 'abc\nend\n") << 2;
        QTest::newRow("missing end") << QStringLiteral("object F: TForm\n  Caption = 'abc'\n") << 3;
    }
    void readErrorsNameTheLine()
    {
        QFETCH(QString, text);
        QFETCH(int, line);
        TForm form;
        try {
            hv::forms::ReadComponentText(&form, text);
            QFAIL("the text was accepted");
        } catch (const hv::forms::EReadError &e) {
            QCOMPARE(e.Line(), line);
        }
    }

    void handlerOfTheWrongTypeIsRefused()
    {
        TSampleForm form;
        const QString text = QStringLiteral("object F: TSampleForm\n  object B: TButton\n    OnClick = EditKeyPress\n  end\nend\n");
        // OnClick takes only a sender, but EditKeyPress also takes a QChar reference, so binding
        // it is refused.
        QVERIFY_THROWS_EXCEPTION(hv::forms::EReadError, hv::forms::ReadComponentText(&form, text, &form.Handlers()));
    }

    void loadedRunsAfterReferencesAreResolved()
    {
        struct Probe : public TLabel {
            using TLabel::TLabel;
            // Loaded runs with L's FocusControl already resolved to E, which appears later in the
            // text, and after loading has finished.
            void Loaded() override { focusAtLoad = FocusControl(); wasLoading = IsLoading(); }
            QWidget *focusAtLoad = nullptr;
            bool wasLoading = true;
        };
        TForm form;
        // Created in code with the same name as the design's L; since the probe's Loaded runs, the
        // read uses this existing component rather than making a new one.
        auto *probe = new Probe(&form);
        probe->setObjectName(QStringLiteral("L"));
        hv::forms::ReadComponentText(&form, QStringLiteral("object F: TForm\n  object L: TLabel\n    FocusControl = E\n  end\n  object E: TEdit\n  end\nend\n"));
        QVERIFY(probe->focusAtLoad);
        QCOMPARE(probe->focusAtLoad->objectName(), QStringLiteral("E"));
        QVERIFY(!probe->wasLoading);
    }
};

QTEST_MAIN(TestFormStream)
#include "tst_formstream.moc"
