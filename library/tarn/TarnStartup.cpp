/*
 * Runs the Tarn start-up once per process and undoes it in TarnFinalize. A function-local flag
 * gates TarnStartup, and TarnFinalize clears it, so a start-up after a finalize runs every step
 * again. The text lock lives in a function-local unique_ptr that is made at the end of start-up
 * and freed at finalize; TarnTextLock hands out its raw pointer, which is null before start-up and
 * after finalize.
 */
#include "library/tarn/TarnStartup.h"

#include "library/kwdbctrls/KwDBCtrls.h"
#include "library/kwdbctrls/KwStartup.h"
#include "library/kwdbctrls/PaperForms.h"
#include "library/tarn/EngineFileRepair.h"
#include "library/tarn/TarnText.h"

#include <QCoreApplication>
#include <QSysInfo>

#include <memory>

namespace hv::tarn {

TOSVersion TarnOSVersion;

namespace {

bool &tarnStartupDone()
{
    static bool done = false;
    return done;
}

std::unique_ptr<QMutex> &textLock()
{
    static std::unique_ptr<QMutex> lock;
    return lock;
}

} // namespace

void TarnStartup(const QString &programDir)
{
    if (tarnStartupDone())
        return;
    tarnStartupDone() = true;
    const QString folder = programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir;

    TarnCodePage = 950;
    RepairEngineFile(EngineFilePath());
    hv::kwdbctrls::InstallPaperForms(hv::kwdbctrls::kTarnPaperForms);
    hv::kwdbctrls::InstallRunCursor(folder);
    TarnOSVersion = {QSysInfo::kernelVersion(), QSysInfo::prettyProductName()};
    TextProvider = &TarnText;
    textLock() = std::make_unique<QMutex>();
}

void TarnFinalize()
{
    // The provider is cleared only while it is still TarnText, so a provider installed after
    // start-up is kept.
    if (TextProvider == &TarnText)
        TextProvider = nullptr;
    textLock().reset();
    tarnStartupDone() = false;
}

} // namespace hv::tarn

QMutex *TarnTextLock()
{
    return hv::tarn::textLock().get();
}
