#pragma once
// The product's continuous-feed paper sizes as named printer forms: every printer is
// given them at start-up, and a report of a custom size picks the form of its size.

#include "platform/system/Printers.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace hv::kwdbctrls {

// Form names are "HV" + four digits of width + "x" + four digits of height, both in
// tenths of a millimetre.
inline const QString kKwPaperForms =
    QStringLiteral("HV3550x2794,HV2159x1397,HV2159x1016,HV2159x1524,HV2159x0930,HV2159x3048");
// The setup launcher's list: the same six and the short slip.
inline const QString kTarnPaperForms = kKwPaperForms + QStringLiteral(",HV2159x0848");

// The form a name describes: size in thousandths of a millimetre, the whole sheet
// printable. nullopt for a name that is not HVwwwwxhhhh.
std::optional<hv::sys::PaperForm> PaperFormFromName(const QString &name);

// Gives every printer of `printers`, in order, each form of the comma-separated
// `formList`: a form the printer lacks is added, one whose size or printable area
// differs is replaced, an equal one is left alone. A printer that cannot be opened,
// or fails midway, is passed over.
void InstallPaperForms(const QString &formList, const QStringList &printers);
// The same for every printer of this computer.
void InstallPaperForms(const QString &formList);

// The form a report of a custom size prints on: length and width in tenths of a
// millimetre, matched within a small tolerance. The short slip "HV2159x0848" is known
// to the setup launcher only (withSlip). Empty when no form fits.
QString PaperFormForReportSize(int length, int width, bool withSlip);

} // namespace hv::kwdbctrls
