/*
 * Turns names of the HVwwwwxhhhh pattern into printer paper forms, installs a list of them on
 * printers, and maps a report's custom size to one of those names. InstallPaperForms parses the
 * list once and then hands the same forms to installOn for each printer. installOn compares each
 * form with the one the printer stores before changing anything.
 */
#include "library/kwdbctrls/PaperForms.h"

#include <exception>

namespace hv::kwdbctrls {

namespace {

// Four digits at `from` (0-based), then "00": thousandths of a millimetre.
std::optional<int> sizeDigits(const QString &name, int from)
{
    int value = 0;
    for (int i = from; i < from + 4; ++i) {
        const char16_t c = name.at(i).unicode();
        // Any non-digit rejects the whole name.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
    }
    // Example: "HV2159x1397" read from 2 gives 2159, returned as 215900.
    return value * 100;
}

void installOn(const QString &printer, const QList<hv::sys::PaperForm> &wanted)
{
    std::optional<hv::sys::PrinterForms> forms = hv::sys::PrinterForms::open(printer);
    if (!forms)
        return;
    for (const hv::sys::PaperForm &form : wanted) {
        const std::optional<hv::sys::PaperForm> stored = forms->form(form.name);
        // A form equal in size and printable area is left alone, so repeated start-ups do not
        // rewrite the printer's forms.
        if (stored && stored->size == form.size && stored->printableArea == form.printableArea)
            continue;
        // A differing form is deleted and then added anew with the wanted size.
        forms->deleteForm(form.name);
        forms->addForm(form);
    }
}

} // namespace

std::optional<hv::sys::PaperForm> PaperFormFromName(const QString &name)
{
    // The length check comes first, so the digit reads at positions 2 to 5 and 7 to 10 stay in
    // range.
    if (name.size() != 11 || !name.startsWith(QLatin1String("HV")) || name.at(6) != QLatin1Char('x'))
        return std::nullopt;
    const std::optional<int> width = sizeDigits(name, 2);
    const std::optional<int> height = sizeDigits(name, 7);
    if (!width || !height)
        return std::nullopt;
    hv::sys::PaperForm form;
    form.name = name;
    form.size = QSize(*width, *height);
    form.printableArea = QRect(0, 0, *width, *height);
    return form;
}

void InstallPaperForms(const QString &formList, const QStringList &printers)
{
    QList<hv::sys::PaperForm> wanted;
    // Names are trimmed, so "HV2159x1397, HV2159x1016" works; names that do not parse are dropped
    // without a message.
    for (const QString &name : formList.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (const std::optional<hv::sys::PaperForm> form = PaperFormFromName(name.trimmed()))
            wanted.append(*form);
    }
    for (const QString &printer : printers) {
        // One printer's trouble must not keep the forms from the others.
        try {
            installOn(printer, wanted);
        } catch (const std::exception &) {
        }
    }
}

void InstallPaperForms(const QString &formList)
{
    InstallPaperForms(formList, hv::sys::printerNames());
}

QString PaperFormForReportSize(int length, int width, bool withSlip)
{
    struct Row {
        int lengthFrom, lengthTo, widthFrom, widthTo;
        const char *form;
    };
    static const Row rows[] = {
        {2793, 2795, 3549, 3551, "HV3550x2794"},
        {1395, 1399, 2158, 2160, "HV2159x1397"},
        {1015, 1017, 2158, 2160, "HV2159x1016"},
        {1523, 1525, 2158, 2160, "HV2159x1524"},
        {929, 931, 2158, 2160, "HV2159x0930"},
        {846, 850, 2158, 2160, "HV2159x0848"},
    };
    // Without withSlip, the last row, the short slip, is never tried.
    const int rowCount = withSlip ? 6 : 5;
    QString chosen;
    // Every row is tried; a later match wins.
    for (int i = 0; i < rowCount; ++i) {
        const Row &row = rows[i];
        // Example: length 1397 and width 2159 fall in the second row and give "HV2159x1397".
        if (length >= row.lengthFrom && length <= row.lengthTo && width >= row.widthFrom
            && width <= row.widthTo)
            chosen = QString::fromLatin1(row.form);
    }
    return chosen;
}

} // namespace hv::kwdbctrls
