// HalvernNetLink: keeps a client program in step with its server share, sets up its
// database alias, starts it and ends. Each copy serves the client its file name names.

#include "library/dialogs/LibraryDialogs.h"
#include "library/kwdbctrls/KwStartup.h"
#include "netlink/LinkStartup.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Form.h"

#include <QApplication>
#include <QFileInfo>

#include <exception>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString program = QCoreApplication::applicationFilePath();
    const QString title = QFileInfo(program).completeBaseName();
    hv::forms::SetApplicationTitle(title);

    hv::kwdbctrls::StartupOptions options;
    options.program = hv::kwdbctrls::TProgramKind::LinkLauncher;
    options.programDir = QFileInfo(program).absolutePath();
    hv::kwdbctrls::LibraryStartup(options);
    hv::dialogs::InstallLibraryDialogs();

    int exitCode = 0;
    try {
        hv::netlink::TLinkStartup startup(program);
        startup.Run();
    } catch (const std::exception &error) {
        // An engine error while the alias is re-created: reported, then the run ends.
        MessageBox(QString::fromUtf8(error.what()), title, MB_OK | MB_ICONERROR);
        exitCode = 1;
    }
    hv::kwdbctrls::LibraryFinalize();
    return exitCode;
}
