/*
 * Builds the setup launcher's window from its design resource and starts the installers from it.
 * The constructor registers the three click handlers, reads the design, looks each component up by
 * name and fills the pictures and the exit glyph from embedded resources. Both install labels go
 * through confirmAndStart: a yes/no question, then InstallerFile picks the file that exists, and
 * shellOpen starts it detached with m_programFolder as its working folder.
 */
#include "setup/HalvernSoftwareSetupMain.h"

#include "platform/forms/Dialogs.h"
#include "platform/system/Shell.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>

// Q_INIT_RESOURCE cannot be used inside a namespace, hence this function at global scope; it
// registers the HalvernSetup resources that the :/setup paths below read.
static void initHalvernSetupResources()
{
    Q_INIT_RESOURCE(HalvernSetup);
}

namespace {

// Gives an empty array when the resource cannot be opened, so a missing picture reaches the
// control as empty bytes rather than as an error.
QByteArray resourceBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

THalvernSoftwareSetupForm::THalvernSoftwareSetupForm(QWidget *owner)
    : TForm(owner)
    , m_programFolder(QCoreApplication::applicationDirPath())
{
    initHalvernSetupResources();
    Handlers().Define("KwLabel1Click", this, &THalvernSoftwareSetupForm::KwLabel1Click);
    Handlers().Define("KwLabel4Click", this, &THalvernSoftwareSetupForm::KwLabel4Click);
    Handlers().Define("KwDBButton1Click", this, &THalvernSoftwareSetupForm::KwDBButton1Click);
    ReadDesign(QStringLiteral(":/setup/HalvernSoftwareSetupMain.dfm"));
    KwPanel1 = Component<TKwPanel>(QStringLiteral("KwPanel1"));
    Image2 = Component<TImage>(QStringLiteral("Image2"));
    KwLabel1 = Component<TKwLabel>(QStringLiteral("KwLabel1"));
    KwLabel4 = Component<TKwLabel>(QStringLiteral("KwLabel4"));
    Image1 = Component<TImage>(QStringLiteral("Image1"));
    KwDBButton1 = Component<TKwDBButton>(QStringLiteral("KwDBButton1"));
    // Every name must exist in the design: the lines below dereference each pointer.
    Q_ASSERT(KwPanel1 && Image2 && KwLabel1 && KwLabel4 && Image1 && KwDBButton1);

    Image2->SetPicture(resourceBytes(QStringLiteral(":/setup/images/Background.png")));
    Image1->SetPicture(resourceBytes(QStringLiteral(":/setup/images/Emblem.png")));
    KwDBButton1->SetGlyph(resourceBytes(QStringLiteral(":/setup/images/ExitGlyph.png")));
    KwDBButton1->setCursor(Qt::PointingHandCursor);
    // The background lies under everything else the panel holds.
    Image2->lower();
    setWindowIcon(QIcon(QStringLiteral(":/setup/images/SetupIcon.png")));
    // Only the system menu among the border icons.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
}

// The full name is tried first; the suffix is matched in any letter case, so "Setup.EXE" falls
// back to "Setup". A name without ".exe" that is missing gives empty at once, because bare then
// equals installer.
QString THalvernSoftwareSetupForm::InstallerFile(const QString &installer)
{
    if (QFileInfo(installer).isFile())
        return installer;
    QString bare = installer;
    if (bare.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        bare.chop(4);
    if (bare != installer && QFileInfo(bare).isFile())
        return bare;
    return QString();
}

// Anything but Yes, closing the dialog included, starts nothing; a missing installer is only
// noticed after Yes and is then passed over without a message.
void THalvernSoftwareSetupForm::confirmAndStart(const QString &question, const QString &installer)
{
    if (MessageDlg(question, mtConfirmation, TMsgDlgButtons(mbYes) | mbNo) != mrYes)
        return;
    const QString file = InstallerFile(installer);
    if (file.isEmpty())
        return;
    // The result is not looked at: the installer speaks for itself.
    hv::sys::shellOpen(file, QString(), m_programFolder);
}

void THalvernSoftwareSetupForm::KwLabel1Click(QObject *)
{
    confirmAndStart(kEngineInstallQuestion, kEngineInstaller);
}

void THalvernSoftwareSetupForm::KwLabel4Click(QObject *)
{
    confirmAndStart(kClientInstallQuestion, kClientInstaller);
}

void THalvernSoftwareSetupForm::KwDBButton1Click(QObject *)
{
    Close();
}
