/*
 * Drives the image adjust dialog. FormShow snapshots the image's display state into m_saved and
 * fills the controls from it, Apply writes the controls back, and Button5 restores the snapshot
 * and ends with mrCancel. Loading and saving pictures go through the picture dialogs, and failures
 * are reported by Guarded. m_image is a QPointer, so every path checks it and does nothing to an
 * image that has been deleted.
 */
#include "library/report/KwImageAdj.h"

#include "library/kwdbctrls/KwDBCtrls.h"
#include "library/kwdbctrls/KwImage.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Exception.h"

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

// The run cursor while the image changes; the screen's own cursor again after.
class RunCursorScope {
public:
    // The destructor restores the cursor even when ApplyBounds throws out of Apply.
    RunCursorScope() { UseRunCursor(); }
    ~RunCursorScope() { RestoreScreenCursor(); }
    RunCursorScope(const RunCursorScope &) = delete;
    RunCursorScope &operator=(const RunCursorScope &) = delete;
};

} // namespace

TKwImageAdjForm::TKwImageAdjForm(QWidget *owner)
    : TKwAdjustForm(owner)
{
    // This must run before ReadAdjustDesign, or the design's resource path cannot be found.
    initKwImageAdjResources();
    hv::forms::RegisterStandardClasses();
    Handlers().Define("FormShow", this, &TKwImageAdjForm::FormShow);
    Handlers().Define("FormKeyPress", this, &TKwImageAdjForm::FormKeyPress);
    Handlers().Define("Button3Click", this, &TKwImageAdjForm::Button3Click);
    Handlers().Define("Button4Click", this, &TKwImageAdjForm::Button4Click);
    Handlers().Define("Button5Click", this, &TKwImageAdjForm::Button5Click);
    ReadAdjustDesign(QStringLiteral(":/library/report/KwImageAdj.dfm"));
    GroupBox1 = Component<TGroupBox>(QStringLiteral("GroupBox1"));
    GroupBox2 = Component<TGroupBox>(QStringLiteral("GroupBox2"));
    CheckBox1 = Component<TCheckBox>(QStringLiteral("CheckBox1"));
    CheckBox2 = Component<TCheckBox>(QStringLiteral("CheckBox2"));
    CheckBox3 = Component<TCheckBox>(QStringLiteral("CheckBox3"));
    CheckBox4 = Component<TCheckBox>(QStringLiteral("CheckBox4"));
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
    // With no image, the controls and m_saved keep whatever they held before.
    if (!m_image)
        return;
    // The snapshot is retaken on every show, so Cancel restores the state at this showing.
    // Visibility is read as not hidden, so an image hidden only through its parent counts as
    // visible.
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

// ---------------------------------------------------------------- apply, cancel

void TKwImageAdjForm::Apply()
{
    if (!m_image)
        return;
    RunCursorScope busy;
    // One box drives both visibility and enabled state, and Cancel restores both from the single
    // saved flag.
    const bool shown = CheckBox1->Checked();
    m_image->setEnabled(shown);
    m_image->setVisible(shown);
    m_image->SetStretch(CheckBox3->Checked());
    m_image->SetCenter(CheckBox4->Checked());
    m_image->SetTransparent(CheckBox2->Checked());
    // Bounds go last, so a non-numeric field throws only after every check box has been applied.
    ApplyBounds();
}

void TKwImageAdjForm::FormKeyPress(QObject *Sender, QChar &Key)
{
    Q_UNUSED(Sender);
    // Escape applies here and the dialog stays open.
    if (Key.unicode() != 27)
        return;
    // Consuming the key keeps Escape from reaching any other handler.
    Key = QChar();
    Guarded([this] { Apply(); });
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
    // The dialog ends with mrCancel even when the image is gone.
    Finish(mrCancel);
}

// ------------------------------------------------------------------------- pictures

void TKwImageAdjForm::LoadPicture(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("無法讀取圖形檔 %1：%2").arg(fileName, file.errorString()));
    // The raw bytes are what the image stores; the QPixmap decode only checks that they form a
    // picture, so the file's own encoding is kept.
    const QByteArray data = file.readAll();
    QPixmap check;
    if (!check.loadFromData(data))
        throw Exception(QStringLiteral("無法讀取圖形檔 %1：不是可辨識的圖形格式").arg(fileName));
    // The check runs even without an image, so an unreadable file still raises.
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
    // The format comes from the lowercased extension: "Photo.PNG" gives "png", and the pixmap is
    // re-encoded through QImageWriter. With no extension, or one the writer does not list, the
    // stored bytes are written unchanged.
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
    // When any error is set, commit is skipped and QSaveFile drops its temporary file, so an
    // existing file is left as it was.
    if (!error.isEmpty())
        throw Exception(QStringLiteral("無法寫入圖形檔 %1：%2").arg(fileName, error));
}

void TKwImageAdjForm::Button3Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    // A cancelled file dialog does nothing; only the load or save itself is guarded.
    if (!OpenPictureDialog1->Execute())
        return;
    Guarded([this] { LoadPicture(OpenPictureDialog1->FileName()); });
}

void TKwImageAdjForm::Button4Click(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (!SavePictureDialog1->Execute())
        return;
    Guarded([this] { SavePicture(SavePictureDialog1->FileName()); });
}
