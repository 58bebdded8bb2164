#include "library/report/KwImageAdj.h"

#include "library/kwdbctrls/KwDBCtrls.h"
#include "library/kwdbctrls/KwImage.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/SysUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

// The design is compiled into a static library, where nothing else refers to it.
static void initKwImageAdjResources()
{
    Q_INIT_RESOURCE(KwImageAdj);
}

namespace {

// Runs a handler the user started; an error is shown as the application shows errors
// that reach it, and the dialog stays open.
template <class F>
void guarded(F &&handler)
{
    try {
        handler();
    } catch (const std::exception &error) {
        ShowException(error);
    }
}

// The run cursor while the image changes; the screen's own cursor again after.
class RunCursorScope {
public:
    RunCursorScope() { UseRunCursor(); }
    ~RunCursorScope() { RestoreScreenCursor(); }
    RunCursorScope(const RunCursorScope &) = delete;
    RunCursorScope &operator=(const RunCursorScope &) = delete;
};

} // namespace

TKwImageAdjForm::TKwImageAdjForm(QWidget *owner)
    : TForm(owner)
{
    initKwImageAdjResources();
    hv::forms::RegisterStandardClasses();
    Handlers().Define("FormShow", this, &TKwImageAdjForm::FormShow);
    Handlers().Define("FormKeyPress", this, &TKwImageAdjForm::FormKeyPress);
    Handlers().Define("PositionEditKeyPress", this, &TKwImageAdjForm::PositionEditKeyPress);
    Handlers().Define("UpDown1Click", this, &TKwImageAdjForm::UpDown1Click);
    Handlers().Define("UpDown2Click", this, &TKwImageAdjForm::UpDown2Click);
    Handlers().Define("UpDown3Click", this, &TKwImageAdjForm::UpDown3Click);
    Handlers().Define("UpDown4Click", this, &TKwImageAdjForm::UpDown4Click);
    Handlers().Define("Button1Click", this, &TKwImageAdjForm::Button1Click);
    Handlers().Define("Button2Click", this, &TKwImageAdjForm::Button2Click);
    Handlers().Define("Button3Click", this, &TKwImageAdjForm::Button3Click);
    Handlers().Define("Button4Click", this, &TKwImageAdjForm::Button4Click);
    Handlers().Define("Button5Click", this, &TKwImageAdjForm::Button5Click);
    ReadDesign(QStringLiteral(":/library/report/KwImageAdj.dfm"));
    GroupBox1 = Component<TGroupBox>(QStringLiteral("GroupBox1"));
    Edit4 = Component<TEdit>(QStringLiteral("Edit4"));
    Edit5 = Component<TEdit>(QStringLiteral("Edit5"));
    Edit6 = Component<TEdit>(QStringLiteral("Edit6"));
    Edit7 = Component<TEdit>(QStringLiteral("Edit7"));
    UpDown1 = Component<TUpDown>(QStringLiteral("UpDown1"));
    UpDown2 = Component<TUpDown>(QStringLiteral("UpDown2"));
    UpDown3 = Component<TUpDown>(QStringLiteral("UpDown3"));
    UpDown4 = Component<TUpDown>(QStringLiteral("UpDown4"));
    GroupBox2 = Component<TGroupBox>(QStringLiteral("GroupBox2"));
    CheckBox1 = Component<TCheckBox>(QStringLiteral("CheckBox1"));
    CheckBox2 = Component<TCheckBox>(QStringLiteral("CheckBox2"));
    CheckBox3 = Component<TCheckBox>(QStringLiteral("CheckBox3"));
    CheckBox4 = Component<TCheckBox>(QStringLiteral("CheckBox4"));
    Button1 = Component<TButton>(QStringLiteral("Button1"));
    Button2 = Component<TButton>(QStringLiteral("Button2"));
    Button3 = Component<TButton>(QStringLiteral("Button3"));
    Button4 = Component<TButton>(QStringLiteral("Button4"));
    Button5 = Component<TButton>(QStringLiteral("Button5"));
    OpenPictureDialog1 = Component<TOpenPictureDialog>(QStringLiteral("OpenPictureDialog1"));
    SavePictureDialog1 = Component<TSavePictureDialog>(QStringLiteral("SavePictureDialog1"));
    // A fixed border without border icons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

void TKwImageAdjForm::FormShow(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (!m_image)
        return;
    m_saved.visible = !m_image->isHidden();
    m_saved.transparent = m_image->Transparent();
    m_saved.stretch = m_image->Stretch();
    m_saved.center = m_image->Center();
    m_saved.bounds = m_image->geometry();
    CheckBox1->SetChecked(m_saved.visible);
    CheckBox2->SetChecked(m_saved.transparent);
    CheckBox3->SetChecked(m_saved.stretch);
    CheckBox4->SetChecked(m_saved.center);
    Edit4->SetText(QString::number(m_saved.bounds.x()));
    Edit5->SetText(QString::number(m_saved.bounds.y()));
    Edit6->SetText(QString::number(m_saved.bounds.height()));
    Edit7->SetText(QString::number(m_saved.bounds.width()));
}

// ----------------------------------------------------------------------- live changes

void TKwImageAdjForm::UpDown1Click(QObject *Sender, TUDBtnType Button)
{
    Q_UNUSED(Sender);
    Q_UNUSED(Button);
    guarded([this] {
        if (m_image)
            m_image->move(StrToInt(Edit4->Text()), m_image->y());
    });
}

void TKwImageAdjForm::UpDown2Click(QObject *Sender, TUDBtnType Button)
{
    Q_UNUSED(Sender);
    Q_UNUSED(Button);
    guarded([this] {
        if (m_image)
            m_image->move(m_image->x(), StrToInt(Edit5->Text()));
    });
}

void TKwImageAdjForm::UpDown3Click(QObject *Sender, TUDBtnType Button)
{
    Q_UNUSED(Sender);
    Q_UNUSED(Button);
    guarded([this] {
        if (m_image)
            m_image->resize(m_image->width(), StrToInt(Edit6->Text()));
    });
}

void TKwImageAdjForm::UpDown4Click(QObject *Sender, TUDBtnType Button)
{
    Q_UNUSED(Sender);
    Q_UNUSED(Button);
    guarded([this] {
        if (m_image)
            m_image->resize(StrToInt(Edit7->Text()), m_image->height());
    });
}

// ------------------------------------------------------------- apply, OK, cancel

void TKwImageAdjForm::Apply()
{
    if (!m_image)
        return;
    RunCursorScope busy;
    const bool shown = CheckBox1->Checked();
    m_image->setEnabled(shown);
    m_image->setVisible(shown);
    m_image->SetStretch(CheckBox3->Checked());
    m_image->SetCenter(CheckBox4->Checked());
    m_image->SetTransparent(CheckBox2->Checked());
    m_image->move(StrToInt(Edit4->Text()), m_image->y());
    m_image->move(m_image->x(), StrToInt(Edit5->Text()));
    m_image->resize(m_image->width(), StrToInt(Edit6->Text()));
    m_image->resize(StrToInt(Edit7->Text()), m_image->height());
}

void TKwImageAdjForm::PositionEditKeyPress(QObject *Sender, QChar &Key)
{
    Q_UNUSED(Sender);
    if (Key.unicode() != 13)
        return;
    Key = QChar();
    guarded([this] { Apply(); });
}

void TKwImageAdjForm::FormKeyPress(QObject *Sender, QChar &Key)
{
    Q_UNUSED(Sender);
    // Escape applies here and the dialog stays open.
    if (Key.unicode() != 27)
        return;
    Key = QChar();
    guarded([this] { Apply(); });
}

void TKwImageAdjForm::Button2Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    guarded([this] { Apply(); });
}

void TKwImageAdjForm::Button1Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    guarded([this] {
        Apply();
        SetModalResult(mrOk);
        if (!isModal())
            Close();
    });
}

void TKwImageAdjForm::Button5Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (m_image) {
        m_image->setVisible(m_saved.visible);
        m_image->setEnabled(m_saved.visible);
        m_image->SetStretch(m_saved.stretch);
        m_image->SetCenter(m_saved.center);
        m_image->SetTransparent(m_saved.transparent);
        m_image->setGeometry(m_saved.bounds);
    }
    SetModalResult(mrCancel);
    if (!isModal())
        Close();
}

// ------------------------------------------------------------------------- pictures

void TKwImageAdjForm::LoadPicture(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("無法讀取圖形檔 %1：%2").arg(fileName, file.errorString()));
    const QByteArray data = file.readAll();
    QPixmap check;
    if (!check.loadFromData(data))
        throw Exception(QStringLiteral("無法讀取圖形檔 %1：不是可辨識的圖形格式").arg(fileName));
    if (m_image)
        m_image->SetPicture(data);
}

void TKwImageAdjForm::SavePicture(const QString &fileName)
{
    if (!m_image)
        return;
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("無法寫入圖形檔 %1：%2").arg(fileName, file.errorString()));
    const QByteArray format = QFileInfo(fileName).suffix().toLower().toLatin1();
    QString error;
    if (!format.isEmpty() && QImageWriter::supportedImageFormats().contains(format)) {
        QImageWriter writer(&file, format);
        if (!writer.write(m_image->Pixmap().toImage()))
            error = writer.errorString();
    } else if (file.write(m_image->Picture()) != m_image->Picture().size()) {
        error = file.errorString();
    }
    // Nothing replaces the file unless the whole picture was written.
    if (error.isEmpty() && !file.commit())
        error = file.errorString();
    if (!error.isEmpty())
        throw Exception(QStringLiteral("無法寫入圖形檔 %1：%2").arg(fileName, error));
}

void TKwImageAdjForm::Button3Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (!OpenPictureDialog1->Execute())
        return;
    guarded([this] { LoadPicture(OpenPictureDialog1->FileName()); });
}

void TKwImageAdjForm::Button4Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (!SavePictureDialog1->Execute())
        return;
    guarded([this] { SavePicture(SavePictureDialog1->FileName()); });
}
