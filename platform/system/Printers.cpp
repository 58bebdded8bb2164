#include "platform/system/Printers.h"

#include "platform/system/IniFile.h"
#include "platform/system/MemIniFile.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

#include <cups/cups.h>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace hv::sys {
namespace {

// How long to wait for the scheduler to accept a connection. cupsGetDests on its own
// may wait much longer when no scheduler runs.
constexpr int connectTimeoutMs = 2000;

bool localSocketAnswers(const char *path)
{
    sockaddr_un address {};
    if (std::strlen(path) >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // A local connect either succeeds or is refused at once.
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

QStringList cupsPrinterNames()
{
    QStringList names;
    const char *server = cupsServer();
    if (!server || !*server)
        return names;
    if (server[0] == '/' && !localSocketAnswers(server))
        return names;
    http_t *http = httpConnect2(server, ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                connectTimeoutMs, nullptr);
    if (!http)
        return names;
    httpSetTimeout(http, connectTimeoutMs / 1000.0, nullptr, nullptr);
    cups_dest_t *dests = nullptr;
    const int count = cupsGetDests2(http, &dests);
    for (int i = 0; i < count; ++i) {
        if (dests[i].instance) // a saved set of options, not another printer
            continue;
        const QString name = QString::fromUtf8(dests[i].name);
        if (!names.contains(name))
            names.append(name);
    }
    cupsFreeDests(count, dests);
    httpClose(http);
    return names;
}

bool storableName(const QString &name)
{
    return !name.trimmed().isEmpty() && name == name.trimmed() && !name.contains(u']')
        && !name.contains(u'\n') && !name.contains(u'\r') && !name.startsWith(u'[')
        && !name.startsWith(u';');
}

} // namespace

QStringList printerNames()
{
    if (qEnvironmentVariableIsSet("HALVERN_PRINTERS")) {
        QStringList names;
        for (const QString &part : qEnvironmentVariable("HALVERN_PRINTERS").split(u';')) {
            const QString name = part.trimmed();
            if (!name.isEmpty() && !names.contains(name))
                names.append(name);
        }
        return names;
    }
    return cupsPrinterNames();
}

QString formsStoreFolder()
{
    const QString fromEnv = qEnvironmentVariable("HALVERN_FORMS_STORE");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/halvern/forms");
}

std::optional<PrinterForms> PrinterForms::open(const QString &printerName)
{
    // Printer names ignore letter case, as the print systems treat them.
    for (const QString &name : printerNames()) {
        if (name.compare(printerName, Qt::CaseInsensitive) != 0)
            continue;
        const QString file = formsStoreFolder() + u'/'
            + QString::fromLatin1(QUrl::toPercentEncoding(name)) + QStringLiteral(".forms");
        return PrinterForms(name, file);
    }
    return std::nullopt;
}

std::optional<PaperForm> PrinterForms::form(const QString &name) const
{
    const TIniFile ini(m_file, TIniFile::Encoding::Utf8);
    if (!storableName(name) || !ini.SectionExists(name))
        return std::nullopt;
    // Read the section once and take the values from it.
    QString section = name;
    for (const QString &s : ini.ReadSections())
        if (s.compare(name, Qt::CaseInsensitive) == 0)
            section = s;
    int width = 0, height = 0, left = 0, top = 0, right = 0, bottom = 0;
    for (const QString &line : ini.ReadSectionValues(section)) {
        const qsizetype eq = line.indexOf(u'=');
        const QString key = line.left(eq);
        const int value = line.mid(eq + 1).toInt();
        if (key.compare(QLatin1String("Width"), Qt::CaseInsensitive) == 0) width = value;
        else if (key.compare(QLatin1String("Height"), Qt::CaseInsensitive) == 0) height = value;
        else if (key.compare(QLatin1String("Left"), Qt::CaseInsensitive) == 0) left = value;
        else if (key.compare(QLatin1String("Top"), Qt::CaseInsensitive) == 0) top = value;
        else if (key.compare(QLatin1String("Right"), Qt::CaseInsensitive) == 0) right = value;
        else if (key.compare(QLatin1String("Bottom"), Qt::CaseInsensitive) == 0) bottom = value;
    }
    PaperForm f;
    f.name = section;
    f.size = QSize(width, height);
    f.printableArea = QRect(left, top, right - left, bottom - top);
    return f;
}

bool PrinterForms::addForm(const PaperForm &form)
{
    if (!storableName(form.name))
        return false;
    // The six values go to the file in one write, so another program never reads half
    // a form.
    TMemIniFile ini(m_file, TIniFile::Encoding::Utf8);
    if (ini.SectionExists(form.name))
        return false;
    if (!QDir().mkpath(formsStoreFolder()))
        return false;
    const QRect &a = form.printableArea;
    ini.WriteInteger(form.name, QStringLiteral("Width"), form.size.width());
    ini.WriteInteger(form.name, QStringLiteral("Height"), form.size.height());
    ini.WriteInteger(form.name, QStringLiteral("Left"), a.x());
    ini.WriteInteger(form.name, QStringLiteral("Top"), a.y());
    ini.WriteInteger(form.name, QStringLiteral("Right"), a.x() + a.width());
    ini.WriteInteger(form.name, QStringLiteral("Bottom"), a.y() + a.height());
    return ini.UpdateFile();
}

bool PrinterForms::deleteForm(const QString &name)
{
    TIniFile ini(m_file, TIniFile::Encoding::Utf8);
    if (!storableName(name) || !ini.SectionExists(name))
        return false;
    return ini.EraseSection(name);
}

QList<PaperForm> PrinterForms::forms() const
{
    QList<PaperForm> result;
    const TIniFile ini(m_file, TIniFile::Encoding::Utf8);
    for (const QString &name : ini.ReadSections())
        if (const auto f = form(name))
            result.append(*f);
    return result;
}

} // namespace hv::sys
