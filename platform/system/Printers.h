#pragma once
// Printers of this computer and the named paper forms each of them knows.
//
// The printer list comes from CUPS. When the environment variable HALVERN_PRINTERS is
// set, its ';'-separated names are the list instead (for demonstrations and tests).
// Without a running CUPS scheduler the list is empty.
//
// CUPS has no named paper forms, so the forms live in a store of their own: the folder
// named by HALVERN_FORMS_STORE, else <user configuration folder>/halvern/forms/, holds
// one UTF-8 profile file per printer, named after the printer (percent-encoded, so any
// printer name gives one plain file name) with the extension ".forms". Each section is
// a form; its keys are the sheet size and the printable area in thousandths of a
// millimetre:
//
//   [HV3550x2794]
//   Width=355000
//   Height=279400
//   Left=0
//   Top=0
//   Right=355000
//   Bottom=279400

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace hv::sys {

// A paper form. Sizes are in thousandths of a millimetre. The printable area's edges
// are x(), y(), x() + width() and y() + height() (use those, not QRect::right(), which
// is one less): a form whose whole sheet is printable has
// printableArea == QRect(0, 0, size.width(), size.height()).
struct PaperForm {
    QString name;
    QSize size;
    QRect printableArea;

    friend bool operator==(const PaperForm &, const PaperForm &) = default;
};

// Names of the printers, in the order the print system lists them.
QStringList printerNames();

class PrinterForms {
public:
    // The form store of a printer in the list; nullopt when there is no such printer.
    static std::optional<PrinterForms> open(const QString &printerName);

    QString printerName() const { return m_printer; }

    std::optional<PaperForm> form(const QString &name) const;
    // Adds a new form; fails when a form of that name exists or the name cannot be
    // stored (empty, or holding "]", "[" at its start, or a line break).
    bool addForm(const PaperForm &form);
    // Removes a form; fails when there is none of that name.
    bool deleteForm(const QString &name);
    QList<PaperForm> forms() const;

    // The file that holds this printer's forms.
    QString storeFile() const { return m_file; }

private:
    PrinterForms(const QString &printer, const QString &file) : m_printer(printer), m_file(file) {}

    QString m_printer;
    QString m_file;
};

// The folder of the forms store (see above).
QString formsStoreFolder();

} // namespace hv::sys
