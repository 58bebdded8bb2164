// HalvernSetup: the window from which a workstation's installer medium starts the
// database engine's installer or the client's installer.

#include "library/dialogs/LibraryDialogs.h"
#include "library/kwdbctrls/KwStartup.h"
#include "library/tarn/TarnStartup.h"
#include "platform/forms/Form.h"
#include "setup/HalvernSoftwareSetupMain.h"

#include <QApplication>
#include <QFileInfo>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    hv::forms::SetApplicationTitle(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());

    hv::kwdbctrls::StartupOptions options;
    options.program = hv::kwdbctrls::TProgramKind::SetupLauncher;
    options.programDir = QCoreApplication::applicationDirPath();
    hv::kwdbctrls::LibraryStartup(options);
    hv::tarn::TarnStartup(options.programDir);
    hv::dialogs::InstallLibraryDialogs();

    int exitCode = 0;
    {
        THalvernSoftwareSetupForm form;
        form.show();
        // The program ends when its one window closes.
        QObject::connect(&form, &QDialog::finished, &app, &QCoreApplication::quit);
        exitCode = app.exec();
    }
    hv::tarn::TarnFinalize();
    hv::kwdbctrls::LibraryFinalize();
    return exitCode;
}
