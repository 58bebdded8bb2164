/*
 * Lists and switches IBus input engines, opening a private D-Bus connection for each operation.
 * findAddress() takes the bus address from the environment, from `ibus address`, or from the
 * newest file in the ibus bus directory, and unixAddressAnswers() probes unix sockets before
 * QtDBus is asked to connect. Each public function builds an IBusConnection, reads a property or
 * falls back to a method, and decodes IBusEngineDesc structures into InputMethod values.
 * std::nullopt means the bus could not be reached or the reply had an unexpected shape, whereas an
 * empty list is a valid answer. The activate functions first list the engines over one connection
 * and then call SetGlobalEngine over a second one.
 */
#include "platform/system/InputMethods.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUuid>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace hv::sys {
namespace {

// The limit both for each D-Bus call and for waiting on the ibus command.
constexpr int callTimeoutMs = 1000;
const QString ibusService = QStringLiteral("org.freedesktop.IBus");
const QString ibusPath = QStringLiteral("/org/freedesktop/IBus");
const QString ibusInterface = QStringLiteral("org.freedesktop.IBus");

// Returns the rest of the first line that starts with IBUS_ADDRESS= (13 bytes are skipped),
// trimmed; an unreadable file or one without such a line gives an empty string.
QString addressFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith("IBUS_ADDRESS="))
            return QString::fromUtf8(line.mid(13)).trimmed();
    return {};
}

QString findAddress()
{
    const QString fromEnv = qEnvironmentVariable("IBUS_ADDRESS");
    if (!fromEnv.isEmpty())
        return fromEnv;
    const QString ibus = QStandardPaths::findExecutable(QStringLiteral("ibus"));
    if (!ibus.isEmpty()) {
        QProcess process;
        process.start(ibus, {QStringLiteral("address")});
        // Only output from a run that exited with code 0 within the timeout counts, and the text
        // "(null)" counts as no address.
        if (process.waitForFinished(callTimeoutMs) && process.exitCode() == 0) {
            const QString address = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
            if (!address.isEmpty() && address != QLatin1String("(null)"))
                return address;
        } else {
            // A run that timed out or failed is killed and given up to 100 ms to end.
            process.kill();
            process.waitForFinished(100);
        }
    }
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty())
        configHome = QDir::homePath() + QStringLiteral("/.config");
    const QDir busDir(configHome + QStringLiteral("/ibus/bus"));
    // The newest file belongs to the daemon that started last.
    for (const QFileInfo &info : busDir.entryInfoList(QDir::Files, QDir::Time)) {
        const QString address = addressFromFile(info.absoluteFilePath());
        if (!address.isEmpty())
            return address;
    }
    return {};
}

// A unix socket that nobody listens on would make the bus connection wait for its own
// timeout; test it directly first.
bool unixAddressAnswers(const QString &address)
{
    // Returns true at the first part that is not unix, the first part naming no path or abstract
    // name, or the first socket that accepts a connection; it returns false only when every part
    // is a unix socket and none connects.
    for (const QString &part : address.split(u';')) {
        if (!part.startsWith(QLatin1String("unix:")))
            return true; // some other transport: leave it to QtDBus
        QByteArray path;
        bool abstract = false;
        for (const QString &kv : part.mid(5).split(u',')) {
            if (kv.startsWith(QLatin1String("path=")))
                path = QFile::encodeName(kv.mid(5));
            else if (kv.startsWith(QLatin1String("abstract="))) {
                path = kv.mid(9).toUtf8();
                abstract = true;
            }
        }
        if (path.isEmpty())
            return true;
        sockaddr_un addr {};
        // An abstract name is stored after a leading zero byte in sun_path (addr is zeroed), hence
        // the offset of 1.
        const qsizetype offset = abstract ? 1 : 0;
        // A name that does not fit, leaving room for the terminating zero, skips this part rather
        // than being cut short.
        if (path.size() + offset >= qsizetype(sizeof addr.sun_path))
            continue;
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path + offset, path.constData(), size_t(path.size()));
        // A file path counts its terminating zero and an abstract name does not: path "/tmp/x"
        // gives offset + 7, abstract "x" gives offset + 2.
        const socklen_t len = socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            continue;
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), len) == 0;
        ::close(fd);
        if (ok)
            return true;
    }
    return false;
}

// A private connection to the IBus bus for the time of one call.
class IBusConnection {
public:
    IBusConnection()
    {
        const QString address = findAddress();
        if (address.isEmpty() || !unixAddressAnswers(address))
            return;
        // A unique name makes connectToBus open a new connection instead of reusing an existing
        // one of that name, and lets disconnectFromBus close only this one.
        m_name = QStringLiteral("halvern-ibus-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        // When no address was found or none answered, m_name stays empty and m_connection unset,
        // so isConnected() is false and every call returns std::nullopt.
        m_connection = QDBusConnection::connectToBus(address, m_name);
    }
    ~IBusConnection()
    {
        if (!m_name.isEmpty()) {
            // This object's handle is dropped first, then the named connection is released.
            m_connection.reset();
            QDBusConnection::disconnectFromBus(m_name);
        }
    }
    bool isConnected() const { return m_connection && m_connection->isConnected(); }

    std::optional<QDBusMessage> call(const QString &interface, const QString &method, const QVariantList &args = {})
    {
        if (!isConnected())
            return std::nullopt;
        QDBusMessage message = QDBusMessage::createMethodCall(ibusService, ibusPath, interface, method);
        message.setArguments(args);
        // Errors and timeouts come back as a non-reply message and become std::nullopt.
        const QDBusMessage reply = m_connection->call(message, QDBus::Block, callTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return std::nullopt;
        return reply;
    }

    // Newer IBus offers properties, older ones methods; try the property first.
    std::optional<QVariant> propertyOrMethod(const QString &property, const QString &method)
    {
        // Properties.Get takes the interface and property name; its first argument is the value,
        // which may still be wrapped in QDBusVariant layers.
        if (auto reply = call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                              {ibusInterface, property});
            reply && !reply->arguments().isEmpty())
            return reply->arguments().first();
        if (auto reply = call(ibusInterface, method); reply && !reply->arguments().isEmpty())
            return reply->arguments().first();
        return std::nullopt;
    }

private:
    QString m_name;
    std::optional<QDBusConnection> m_connection;
};

QVariant unwrap(QVariant v)
{
    // Every nested QDBusVariant layer is removed, not just the outer one.
    while (v.metaType() == QMetaType::fromType<QDBusVariant>())
        v = qvariant_cast<QDBusVariant>(v).variant();
    return v;
}

// An IBusEngineDesc travels as the structure (s a{sv} s s s ...): its type name, its
// attachments, then name, long name, and more.
std::optional<InputMethod> engineFromVariant(const QVariant &value)
{
    const QVariant v = unwrap(value);
    if (v.metaType() != QMetaType::fromType<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument arg = qvariant_cast<QDBusArgument>(v);
    if (arg.currentType() != QDBusArgument::StructureType)
        return std::nullopt;
    InputMethod method;
    QString typeName;
    arg.beginStructure();
    arg >> typeName;
    // The attachment map is read and thrown away only to reach the name fields that follow it.
    if (arg.currentType() == QDBusArgument::MapType) {
        arg.beginMap();
        while (!arg.atEnd()) {
            QString key;
            QDBusVariant ignored;
            arg.beginMapEntry();
            arg >> key >> ignored;
            arg.endMapEntry();
        }
        arg.endMap();
    }
    if (!arg.atEnd())
        arg >> method.name;
    if (!arg.atEnd())
        arg >> method.displayName;
    // The remaining fields are not needed; leaving the structure early is allowed.
    if (typeName != QLatin1String("IBusEngineDesc") || method.name.isEmpty())
        return std::nullopt;
    // An engine without a long name shows its short name instead.
    if (method.displayName.isEmpty())
        method.displayName = method.name;
    return method;
}

std::optional<QList<InputMethod>> enginesFromVariant(const QVariant &value)
{
    const QVariant v = unwrap(value);
    if (v.metaType() != QMetaType::fromType<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument arg = qvariant_cast<QDBusArgument>(v);
    if (arg.currentType() != QDBusArgument::ArrayType)
        return std::nullopt;
    QList<InputMethod> methods;
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant element;
        arg >> element;
        // Elements that do not decode as an engine are skipped, so the list may be shorter than
        // the array, or empty.
        if (auto m = engineFromVariant(element.variant()))
            methods.append(*m);
    }
    arg.endArray();
    return methods;
}

} // namespace

std::optional<QList<InputMethod>> inputMethods()
{
    IBusConnection bus;
    // Tries the ActiveEngines property first, then the ListActiveEngines method.
    const auto value = bus.propertyOrMethod(QStringLiteral("ActiveEngines"), QStringLiteral("ListActiveEngines"));
    if (!value)
        return std::nullopt;
    return enginesFromVariant(*value);
}

std::optional<QStringList> inputMethodNames()
{
    const auto methods = inputMethods();
    if (!methods)
        return std::nullopt;
    QStringList names;
    // Keeps engine order and passes std::nullopt through unchanged.
    for (const InputMethod &m : *methods)
        names.append(m.displayName);
    return names;
}

std::optional<InputMethod> currentInputMethod()
{
    IBusConnection bus;
    const auto value = bus.propertyOrMethod(QStringLiteral("GlobalEngine"), QStringLiteral("GetGlobalEngine"));
    if (!value)
        return std::nullopt;
    return engineFromVariant(*value);
}

bool activateInputMethod(const QString &name)
{
    const auto methods = inputMethods();
    if (!methods)
        return false;
    for (const InputMethod &m : *methods) {
        // The first engine whose short or display name equals `name` exactly (case-sensitive) is
        // activated by its short name; true means SetGlobalEngine got a reply.
        if (m.name == name || m.displayName == name) {
            IBusConnection bus;
            return bus.call(ibusInterface, QStringLiteral("SetGlobalEngine"), {m.name}).has_value();
        }
    }
    return false;
}

bool isKeyboardLayout(const InputMethod &method)
{
    // Engines named with the "xkb:" prefix count as keyboard layouts.
    return method.name.startsWith(QLatin1String("xkb:"));
}

bool activateDefaultKeyboardLayout()
{
    const auto methods = inputMethods();
    if (!methods || methods->isEmpty())
        return false;
    // The first "xkb:" engine in list order is chosen, otherwise the first engine: [pinyin,
    // xkb:us::eng] picks xkb:us::eng, and [pinyin, chewing] picks pinyin.
    const InputMethod *chosen = &methods->first();
    for (const InputMethod &m : *methods) {
        if (isKeyboardLayout(m)) {
            chosen = &m;
            break;
        }
    }
    IBusConnection bus;
    return bus.call(ibusInterface, QStringLiteral("SetGlobalEngine"), {chosen->name}).has_value();
}

} // namespace hv::sys
