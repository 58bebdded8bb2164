#include "platform/system/Printers.h"

#include "platform/system/DynamicLibrary.h"
#include "platform/system/IniFile.h"
#include "platform/system/MemIniFile.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

#include <cups/cups.h>

#include <cerrno>
#include <cstring>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace hv::sys {
namespace {

// How long to wait for the scheduler to accept a connection. cupsGetDests on its own
// may wait much longer when no scheduler runs.
constexpr int connectTimeoutMs = 2000;

// libcups brings GnuTLS, Avahi and Kerberos with it: loaded only when a scheduler
// answers and the printers are really asked for.
struct CupsApi {
    decltype(&cupsServer) server = nullptr;
    decltype(&ippPort) port = nullptr;
    decltype(&cupsEncryption) encryption = nullptr;
    decltype(&httpConnect2) connect = nullptr;
    decltype(&httpSetTimeout) setTimeout = nullptr;
    decltype(&cupsGetDests2) getDests = nullptr;
    decltype(&cupsFreeDests) freeDests = nullptr;
    decltype(&httpClose) close = nullptr;
};

const CupsApi *cupsApi()
{
    static const CupsApi *api = []() -> const CupsApi * {
        static DynamicLibrary library(HALVERN_CUPS_SONAME);
        static CupsApi table;
        const bool ok = library.resolve(table.server, "cupsServer")
            && library.resolve(table.port, "ippPort")
            && library.resolve(table.encryption, "cupsEncryption")
            && library.resolve(table.connect, "httpConnect2")
            && library.resolve(table.setTimeout, "httpSetTimeout")
            && library.resolve(table.getDests, "cupsGetDests2")
            && library.resolve(table.freeDests, "cupsFreeDests")
            && library.resolve(table.close, "httpClose");
        return ok ? &table : nullptr;
    }();
    return api;
}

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

// Whether something listens on the loopback address at CUPS's port; a refused connect
// comes back at once, so this costs nothing on a computer without a scheduler.
bool loopbackSchedulerAnswers()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(631);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    if (!ok && errno == EINPROGRESS) {
        pollfd wait {fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        ok = ::poll(&wait, 1, connectTimeoutMs) == 1
            && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    ::close(fd);
    return ok;
}

// True when no print scheduler can be reached the way CUPS looks for one by default
// (no server named in the environment or a client.conf, no local socket, nothing on
// the loopback port). Then there are no printers, and the print library stays unloaded.
bool noSchedulerReachable()
{
    if (qEnvironmentVariableIsSet("CUPS_SERVER") || qEnvironmentVariableIsSet("IPP_PORT"))
        return false;
    const QString home = QDir::homePath();
    if (QFile::exists(QStringLiteral("/etc/cups/client.conf"))
        || (!home.isEmpty() && QFile::exists(home + QStringLiteral("/.cups/client.conf"))))
        return false;
    for (const char *socket : {"/run/cups/cups.sock", "/var/run/cups/cups.sock"})
        if (localSocketAnswers(socket))
            return false;
    return !loopbackSchedulerAnswers();
}

QStringList cupsPrinterNames()
{
    QStringList names;
    if (noSchedulerReachable())
        return names;
    const CupsApi *cups = cupsApi();
    if (!cups)
        return names;
    const char *server = cups->server();
    if (!server || !*server)
        return names;
    if (server[0] == '/' && !localSocketAnswers(server))
        return names;
    http_t *http = cups->connect(server, cups->port(), nullptr, AF_UNSPEC, cups->encryption(), 1,
                                 connectTimeoutMs, nullptr);
    if (!http)
        return names;
    cups->setTimeout(http, connectTimeoutMs / 1000.0, nullptr, nullptr);
    cups_dest_t *dests = nullptr;
    const int count = cups->getDests(http, &dests);
    for (int i = 0; i < count; ++i) {
        if (dests[i].instance) // a saved set of options, not another printer
            continue;
        const QString name = QString::fromUtf8(dests[i].name);
        if (!names.contains(name))
            names.append(name);
    }
    cups->freeDests(count, dests);
    cups->close(http);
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
