#pragma once
// The dialogs that the library's own routines and controls open (the function password
// prompt of CheckProgramRight, the multi-purpose edit's list popup, text editor and
// punctuation picker). The library's controls and routines sit below the dialog
// units, so a program installs these entry points once at start-up, after
// LibraryStartup.

namespace hv::dialogs {

void InstallLibraryDialogs();

} // namespace hv::dialogs
