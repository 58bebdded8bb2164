/*
 * Drives the label adjust dialog. FormShow fills the controls while m_filling mutes the live
 * handlers, then snapshots the label into m_saved. Caption edits and the auto-size box reach the
 * label at once. Colour and font choices stay in m_swatchColor and m_sampleFont, shown on Panel5
 * and Panel6, until Apply copies them. Button3 and Escape both go through cancel, which restores
 * the snapshot and ends with mrCancel.
 */
#include "library/report/KwLabelAdj.h"

#include "library/kwdbctrls/KwLabel.h"
#include "platform/forms/ClassRegistry.h"
#include "platform/forms/Dialogs.h"

// The design is compiled into a static library, where nothing else refers to it.
static void initKwLabelAdjResources()
{
    Q_INIT_RESOURCE(KwLabelAdj);
}

namespace {

// The alignment list's entries, in its order.
constexpr TAlignment kAlignments[] = {taCenter, taLeftJustify, taRightJustify};

// taRightJustify gives 2; an alignment not in the list falls back to index 1, left.
int alignmentIndex(TAlignment alignment)
{
    for (int i = 0; i < 3; ++i)
        if (kAlignments[i] == alignment)
            return i;
    return 1;
}

// Sets a published property as a design does.
void setPublished(QObject *object, const char *name, const QVariant &value)
{
    // The property is found by name among those the registry publishes for the object's class, so
    // Panel5's "Color" is written the way a design writes it. An unknown name asserts in debug
    // builds and does nothing in release builds.
    for (const hv::forms::PropertyInfo &p :
         hv::forms::ClassRegistry::instance().properties(object->metaObject())) {
        if (p.name == QLatin1String(name)) {
            p.write(object, value);
            return;
        }
    }
    Q_ASSERT_X(false, "setPublished", name);
}

} // namespace

TKwLabelAdjForm::TKwLabelAdjForm(QWidget *owner)
    : TKwAdjustForm(owner)
{
    initKwLabelAdjResources();
    hv::forms::RegisterStandardClasses();
    Handlers().Define("FormShow", this, &TKwLabelAdjForm::FormShow);
    Handlers().Define("FormKeyPress", this, &TKwLabelAdjForm::FormKeyPress);
    Handlers().Define("Edit1Change", this, &TKwLabelAdjForm::Edit1Change);
    Handlers().Define("CheckBox1Click", this, &TKwLabelAdjForm::CheckBox1Click);
    Handlers().Define("Panel5DblClick", this, &TKwLabelAdjForm::Panel5DblClick);
    Handlers().Define("Button4Click", this, &TKwLabelAdjForm::Button4Click);
    Handlers().Define("Button3Click", this, &TKwLabelAdjForm::Button3Click);
    ReadAdjustDesign(QStringLiteral(":/library/report/KwLabelAdj.dfm"));
    GroupBox1 = Component<TGroupBox>(QStringLiteral("GroupBox1"));
    Label1 = Component<TLabel>(QStringLiteral("Label1"));
    Label2 = Component<TLabel>(QStringLiteral("Label2"));
    Label3 = Component<TLabel>(QStringLiteral("Label3"));
    Label4 = Component<TLabel>(QStringLiteral("Label4"));
    CheckBox1 = Component<TCheckBox>(QStringLiteral("CheckBox1"));
    GroupBox2 = Component<TGroupBox>(QStringLiteral("GroupBox2"));
    Edit1 = Component<TEdit>(QStringLiteral("Edit1"));
    Panel5 = Component<TPanel>(QStringLiteral("Panel5"));
    Button4 = Component<TButton>(QStringLiteral("Button4"));
    CheckBox2 = Component<TCheckBox>(QStringLiteral("CheckBox2"));
    ComboBox1 = Component<TComboBox>(QStringLiteral("ComboBox1"));
    GroupBox3 = Component<TGroupBox>(QStringLiteral("GroupBox3"));
    Panel6 = Component<TPanel>(QStringLiteral("Panel6"));
    Button3 = Component<TButton>(QStringLiteral("Button3"));
    ColorDialog1 = Component<TColorDialog>(QStringLiteral("ColorDialog1"));
    FontDialog1 = Component<TFontDialog>(QStringLiteral("FontDialog1"));
}

void TKwLabelAdjForm::setSwatchColor(TColor color)
{
    // The member is the value the colour dialog and Apply read; the panel only displays it.
    m_swatchColor = color;
    setPublished(Panel5, "Color", QVariant::fromValue(color));
}

void TKwLabelAdjForm::setSampleFont(const TFont &font)
{
    m_sampleFont = font;
    // The sample panel shows the font, while m_sampleFont is what Apply and the font dialog use.
    font.applyTo(Panel6);
}

void TKwLabelAdjForm::enableSizeFields(bool on)
{
    // Auto-size makes height and width inert, so only those fields are disabled; position stays
    // editable.
    for (QWidget *w : std::initializer_list<QWidget *>{Label3, Edit6, UpDown3, Label4, Edit7, UpDown4})
        w->setEnabled(on);
}

void TKwLabelAdjForm::FormShow(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (!m_label)
        return;
    // Setting the edit and check box below would otherwise run Edit1Change and CheckBox1Click and
    // write back to the label.
    m_filling = true;
    CheckBox2->SetChecked(m_label->Transparent());
    CheckBox1->SetChecked(m_label->AutoSize());
    enableSizeFields(!m_label->AutoSize());
    Edit1->SetText(m_label->Caption());
    setSwatchColor(m_label->FontColor());
    setSampleFont(TFont::fromWidget(m_label));
    Edit4->SetText(QString::number(m_label->x()));
    Edit5->SetText(QString::number(m_label->y()));
    Edit6->SetText(QString::number(m_label->height()));
    Edit7->SetText(QString::number(m_label->width()));
    ComboBox1->SetItemIndex(alignmentIndex(m_label->Alignment()));
    m_filling = false;

    // The snapshot is taken after filling; with the handlers muted, nothing above changed the
    // label.
    m_saved.caption = m_label->Caption();
    m_saved.transparent = m_label->Transparent();
    m_saved.autoSize = m_label->AutoSize();
    m_saved.fontColor = m_label->FontColor();
    m_saved.font = TFont::fromWidget(m_label);
    m_saved.bounds = m_label->geometry();
    m_saved.alignment = m_label->Alignment();
}

// ----------------------------------------------------------------------- live changes

void TKwLabelAdjForm::Edit1Change(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (m_filling || !m_label)
        return;
    // The caption follows each keystroke, ahead of Apply.
    m_label->SetCaption(Edit1->Text());
}

void TKwLabelAdjForm::CheckBox1Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (m_filling || !m_label)
        return;
    const bool autoSize = CheckBox1->Checked();
    m_label->SetAutoSize(autoSize);
    // The label is repainted explicitly after the auto-size change.
    m_label->update();
    enableSizeFields(!autoSize);
    // Turning auto-size off pushes the shown height and width onto the label, replacing the size
    // auto-sizing gave it. A non-numeric field is reported, and auto-size stays off.
    if (!autoSize) {
        Guarded([this] {
            ApplyBoundsField(BoundsField::Height);
            ApplyBoundsField(BoundsField::Width);
        });
    }
}

// ---------------------------------------------------------------- colour and font

void TKwLabelAdjForm::Panel5DblClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    // The dialog opens at the current swatch colour; cancelling it changes nothing.
    ColorDialog1->SetColor(m_swatchColor);
    if (!ColorDialog1->Execute())
        return;
    setSwatchColor(ColorDialog1->Color());
    // The chosen colour also goes into the sample font. Button4 does the reverse and carries the
    // swatch colour into a newly chosen font, so the two always agree.
    TFont font = m_sampleFont;
    font.Color = ColorDialog1->Color();
    setSampleFont(font);
}

void TKwLabelAdjForm::Button4Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    FontDialog1->SetFont(m_sampleFont);
    if (!FontDialog1->Execute())
        return;
    TFont font = FontDialog1->Font();
    font.Color = m_swatchColor;
    setSampleFont(font);
}

// ---------------------------------------------------------------- apply, cancel

void TKwLabelAdjForm::Apply()
{
    if (!m_label)
        return;
    m_label->SetTransparent(CheckBox2->Checked());
    // Auto-size is set before ApplyBounds, so the typed size is applied to the label even when
    // auto-size is on.
    m_label->SetAutoSize(CheckBox1->Checked());
    m_label->SetFontColor(m_swatchColor);
    m_sampleFont.applyTo(m_label);
    ApplyBounds();
    // ApplyBounds has just resized the label, so setting auto-size again is what makes it refit
    // its text.
    if (m_label->AutoSize())
        m_label->SetAutoSize(true); // an auto-sized label keeps fitting its text
    const int index = ComboBox1->ItemIndex();
    // An index of -1 (no selection) leaves the alignment unchanged.
    if (index >= 0 && index < 3)
        m_label->SetAlignment(kAlignments[index]);
}

void TKwLabelAdjForm::Button3Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    cancel();
}

void TKwLabelAdjForm::FormKeyPress(QObject *Sender, QChar &Key)
{
    Q_UNUSED(Sender);
    if (Key.unicode() != 27)
        return;
    Key = QChar();
    // Escape cancels here, whereas the image dialog applies on Escape.
    cancel();
}

void TKwLabelAdjForm::cancel()
{
    // The caption typed live is restored too, even though Apply never sets it.
    if (m_label) {
        m_label->SetTransparent(m_saved.transparent);
        m_label->SetAutoSize(m_saved.autoSize);
        m_label->SetFontColor(m_saved.fontColor);
        m_saved.font.applyTo(m_label);
        m_label->setGeometry(m_saved.bounds);
        m_label->SetCaption(m_saved.caption);
        m_label->SetAlignment(m_saved.alignment);
    }
    Finish(mrCancel);
}
