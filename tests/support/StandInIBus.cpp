/*
 * Starts a private dbus-daemon, connects to it under a fixed connection name, exports
 * StandInIBusService at /org/freedesktop/IBus and points IBUS_ADDRESS at that bus. The service
 * answers the engine-list and global-engine calls from the constructor's engines and global name,
 * on its own thread. The test reads and changes the same global name and switch list through
 * StandInIBus under the service's mutex. The destructor closes the connection, stops the thread,
 * deletes the service, stops the daemon and restores the variable.
 */
#include "StandInIBus.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

// An engine description as IBus sends it: (s a{sv} s s s s s s s s u s s s s s s s s).
struct EngineDesc {
    QString name;
    QString longName;
};

// Writes the fields in the signature's order: type name, an empty property map, name and long
// name, then fixed strings, a number and eight empty strings.
QDBusArgument &operator<<(QDBusArgument &arg, const EngineDesc &e)
{
    arg.beginStructure();
    arg << QStringLiteral("IBusEngineDesc");
    arg.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QDBusVariant>());
    arg.endMap();
    arg << e.name << e.longName << QStringLiteral("description") << QStringLiteral("zh_TW")
        << QStringLiteral("GPL") << QStringLiteral("author") << QStringLiteral("icon") << QStringLiteral("us")
        << quint32(99) << QString() << QString() << QString() << QString() << QString() << QString()
        << QString() << QString();
    arg.endStructure();
    return arg;
}

// qDBusRegisterMetaType needs a reading operator too; this one reads nothing.
const QDBusArgument &operator>>(const QDBusArgument &arg, EngineDesc &)
{
    return arg; // only ever sent
}

} // namespace

Q_DECLARE_METATYPE(EngineDesc)

// Lives on a thread of its own: the library's calls block the test's thread.
class StandInIBusService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.IBus")
public:
    StandInIBusService(const QDBusConnection &c, const QList<QPair<QString, QString>> &engines,
                       const QString &global)
        : m_connection(c), m_engines(engines), m_global(global)
    {
    }

    QString global() const
    {
        QMutexLocker lock(&m_mutex);
        return m_global;
    }
    void setGlobal(const QString &name)
    {
        QMutexLocker lock(&m_mutex);
        m_global = name;
    }
    QStringList switches() const
    {
        QMutexLocker lock(&m_mutex);
        return m_switches;
    }

public slots:
    // The reply is built here, as an array of variants each wrapping a full description;
    // setDelayedReply keeps QtDBus from also sending its own empty reply.
    void ListActiveEngines(const QDBusMessage &message)
    {
        QDBusArgument engines;
        engines.beginArray(QMetaType::fromType<QDBusVariant>());
        for (const auto &e : m_engines)
            engines << QDBusVariant(QVariant::fromValue(EngineDesc{e.first, e.second}));
        engines.endArray();
        message.setDelayedReply(true);
        m_connection.send(message.createReply(QVariant::fromValue(engines)));
    }
    // A name missing from the list is its own long name: with setGlobal("x"), the reply describes
    // x with long name x.
    void GetGlobalEngine(const QDBusMessage &message)
    {
        const QString name = global();
        EngineDesc current{name, name};
        for (const auto &e : m_engines)
            if (e.first == name)
                current.longName = e.second;
        message.setDelayedReply(true);
        m_connection.send(message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(current)))));
    }
    // Every call is recorded, but the global engine only moves to a listed name: with engines us
    // and chewing, SetGlobalEngine("foo") adds foo to switches and leaves the global engine as it
    // was.
    void SetGlobalEngine(const QString &name)
    {
        QMutexLocker lock(&m_mutex);
        m_switches << name;
        for (const auto &e : m_engines)
            if (e.first == name)
                m_global = name;
    }

private:
    QDBusConnection m_connection;
    QList<QPair<QString, QString>> m_engines;
    mutable QMutex m_mutex;
    QString m_global;
    QStringList m_switches;
};

struct StandInIBus::Private {
    QList<QPair<QString, QString>> engines;
    QString initialGlobal;
    QTemporaryDir dir;
    QProcess daemon;
    QThread serviceThread;
    std::unique_ptr<QDBusConnection> connection;
    StandInIBusService *service = nullptr;
    // Named so that the destructor can disconnect it by name after the QDBusConnection object is
    // gone.
    QString connectionName = QStringLiteral("stand-in-ibus");
};

StandInIBus::StandInIBus(const QList<QPair<QString, QString>> &engines, const QString &globalEngine)
    : d(std::make_unique<Private>())
{
    d->engines = engines;
    d->initialGlobal = globalEngine;
    // Taken before start changes IBUS_ADDRESS, so the destructor can leave a variable that was
    // unset unset rather than empty.
    m_hadAddress = qEnvironmentVariableIsSet("IBUS_ADDRESS");
    m_previousAddress = qgetenv("IBUS_ADDRESS");
}

StandInIBus::~StandInIBus()
{
    if (d->connection) {
        d->connection->unregisterObject(QStringLiteral("/org/freedesktop/IBus"));
        d->connection.reset();
        QDBusConnection::disconnectFromBus(d->connectionName);
    }
    d->serviceThread.quit();
    d->serviceThread.wait();
    // Deleted only after its thread has finished, since its slots run there.
    delete d->service;
    if (d->daemon.state() != QProcess::NotRunning) {
        d->daemon.terminate();
        d->daemon.waitForFinished(5000);
    }
    if (m_hadAddress)
        qputenv("IBUS_ADDRESS", m_previousAddress);
    else
        qunsetenv("IBUS_ADDRESS");
}

bool StandInIBus::start()
{
    qDBusRegisterMetaType<EngineDesc>();
    QString dbusDaemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (dbusDaemon.isEmpty()) // a test may have emptied the search path
        dbusDaemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"),
                                                    {QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
    if (dbusDaemon.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon is not installed (scripts/install-deps)");
        return false;
    }
    // --print-address=1 makes the daemon print its address on standard output, where it is read
    // below; --nofork keeps the daemon as this QProcess, so it can be terminated.
    d->daemon.start(dbusDaemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                 QStringLiteral("--print-address=1"),
                                 QStringLiteral("--address=unix:path=") + d->dir.filePath(QStringLiteral("bus"))});
    if (!d->daemon.waitForStarted(5000)) {
        m_error = QStringLiteral("dbus-daemon did not start");
        return false;
    }
    // Waits up to five seconds for a whole line, since the address may come out after the process
    // has started.
    if (!QTest::qWaitFor([this] { return d->daemon.canReadLine() || d->daemon.waitForReadyRead(100); }, 5000)) {
        m_error = QStringLiteral("dbus-daemon printed no address");
        return false;
    }
    m_address = QString::fromUtf8(d->daemon.readLine()).trimmed();

    // The thread must run before the service is moved onto it, so that its slots can answer while
    // the test's thread is blocked in a call.
    d->serviceThread.start();
    d->connection = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_address, d->connectionName));
    if (!d->connection->isConnected()) {
        m_error = QStringLiteral("cannot connect to the test's bus");
        return false;
    }
    d->service = new StandInIBusService(*d->connection, d->engines, d->initialGlobal);
    d->service->moveToThread(&d->serviceThread);
    if (!d->connection->registerObject(QStringLiteral("/org/freedesktop/IBus"), d->service,
                                       QDBusConnection::ExportAllSlots)
        || !d->connection->registerService(QStringLiteral("org.freedesktop.IBus"))) {
        m_error = QStringLiteral("cannot register the IBus service");
        return false;
    }
    // Set only once every step has succeeded, so a failed start leaves IBUS_ADDRESS as it was.
    qputenv("IBUS_ADDRESS", m_address.toUtf8());
    return true;
}

QString StandInIBus::globalEngine() const
{
    // Until start has created the service, these give empty values and setGlobalEngine does
    // nothing.
    return d->service ? d->service->global() : QString();
}

void StandInIBus::setGlobalEngine(const QString &name)
{
    if (d->service)
        d->service->setGlobal(name);
}

QStringList StandInIBus::switches() const
{
    return d->service ? d->service->switches() : QStringList();
}

#include "StandInIBus.moc"
