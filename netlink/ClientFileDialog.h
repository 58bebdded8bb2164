#pragma once
// The file dialog of a launcher's first run, in which the administrator picks the
// client program on the server.

#include <QString>

#include <optional>

class QWidget;

namespace hv::netlink {

// Display text of the dialog's only filter. A client program is an executable file of
// any name, so the filter shows executables as well as "*.exe" files.
inline const QString kClientFilter = QStringLiteral("*.exe");

// Shows the dialog (the toolkit's own, not the desktop's, so that it behaves the same
// everywhere). The chosen file's path as the dialog gives it; nullopt on cancel.
std::optional<QString> ChooseClientFile(QWidget *parent = nullptr);

} // namespace hv::netlink
