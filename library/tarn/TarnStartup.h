#pragma once
// The Tarn units' start-up, which the setup launcher runs after the library's own
// (LibraryStartup), in this order: the code page of text conversion (950), the repair of
// the database engine file (EngineFileRepair.h), the paper forms of the Tarn list
// (the library's six and the short slip), the busy cursor from "RunCursor.ani" (the
// screen's cursor remembered after it), the system's version, and TarnText as the
// library's text provider with the lock of the Tarn text lists. Every step fails
// silently.

#include <QString>

namespace hv::tarn {

// The operating system's version as read at start-up: the kernel's release ("6.1.0-18")
// and the distribution's name and version ("Debian GNU/Linux 12 (bookworm)").
struct TOSVersion {
    QString kernelRelease;
    QString productName;
};
extern TOSVersion TarnOSVersion;

// Runs the steps once per process (later calls do nothing). `programDir` is the
// program's folder (the application's folder when empty).
void TarnStartup(const QString &programDir = QString());
// Frees what the start-up made: the text lock, the text provider.
void TarnFinalize();

} // namespace hv::tarn
