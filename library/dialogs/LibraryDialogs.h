#pragma once
// The dialogs that the library's own routines open (the function password prompt of
// CheckProgramRight ...). The library's controls and routines sit below the dialog
// units, so a program installs these entry points once at start-up, after
// LibraryStartup.

namespace hv::dialogs {

void InstallLibraryDialogs();

} // namespace hv::dialogs
