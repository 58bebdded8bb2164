#include "platform/system/InputMethods.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QScopeGuard>
#include <QStandardPaths>

namespace {

// An engine description as IBus sends it: (s a{sv} s s s s s s s s u s s s s s s s s).
struct EngineDesc {
    QString name;
    QString longName;
};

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

const QDBusArgument &operator>>(const QDBusArgument &arg, EngineDesc &)
{
    return arg; // only ever sent
}

} // namespace

Q_DECLARE_METATYPE(EngineDesc)

// The IBus daemon's side of the calls the library makes, on a bus of the test's own.
// It answers the method forms only, as older daemons do; the property forms fail.
class StandInIBus : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.IBus")
public:
    QDBusConnection connection;
    QString global = QStringLiteral("chewing");
    explicit StandInIBus(const QDBusConnection &c) : connection(c) {}

public slots:
    void ListActiveEngines(const QDBusMessage &message)
    {
        QDBusArgument engines;
        engines.beginArray(QMetaType::fromType<QDBusVariant>());
        engines << QDBusVariant(QVariant::fromValue(EngineDesc{QStringLiteral("xkb:us::eng"), QStringLiteral("English (US)")}));
        engines << QDBusVariant(QVariant::fromValue(EngineDesc{QStringLiteral("chewing"), QStringLiteral("Chewing")}));
        engines.endArray();
        message.setDelayedReply(true);
        connection.send(message.createReply(QVariant::fromValue(engines)));
    }
    void GetGlobalEngine(const QDBusMessage &message)
    {
        const EngineDesc current = global == QLatin1String("chewing")
            ? EngineDesc{QStringLiteral("chewing"), QStringLiteral("Chewing")}
            : EngineDesc{QStringLiteral("xkb:us::eng"), QStringLiteral("English (US)")};
        message.setDelayedReply(true);
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(current)))));
    }
    void SetGlobalEngine(const QString &name) { global = name; }
};

// Without an IBus daemon every call fails cleanly: no input methods, no current one, no
// switching. Each case leaves a different trace of IBus behind. With one, the engines
// it lists are read.
class TestInputMethods : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    QString m_dbusDaemon;

private slots:
    void initTestCase()
    {
        m_dbusDaemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        // No `ibus` program on the search path, a home of our own.
        qputenv("PATH", QFile::encodeName(m_home.filePath(QStringLiteral("bin"))));
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral(".config"))));
    }

    void noIBus_data()
    {
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<QByteArray>("addressFile");
        QTest::newRow("nothing at all") << QByteArray() << QByteArray();
        QTest::newRow("address of a dead socket") << QByteArray("unix:path=/nonexistent/ibus-socket") << QByteArray();
        QTest::newRow("unusable address") << QByteArray("nonsense") << QByteArray();
        QTest::newRow("stale address file")
            << QByteArray() << QByteArray("# left by a daemon that has ended\nIBUS_ADDRESS=unix:path=/nonexistent/ibus\nIBUS_DAEMON_PID=1\n");
    }
    void noIBus()
    {
        QFETCH(QByteArray, address);
        QFETCH(QByteArray, addressFile);
        if (address.isEmpty())
            qunsetenv("IBUS_ADDRESS");
        else
            qputenv("IBUS_ADDRESS", address);
        const QString busDir = m_home.filePath(QStringLiteral(".config/ibus/bus"));
        QDir(busDir).removeRecursively();
        if (!addressFile.isEmpty()) {
            QVERIFY(QDir().mkpath(busDir));
            QFile f(busDir + QStringLiteral("/0123456789abcdef-unix-0"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(addressFile);
        }
        QVERIFY(!hv::sys::inputMethodNames());
        QVERIFY(!hv::sys::inputMethods());
        QVERIFY(!hv::sys::currentInputMethod());
        QVERIFY(!hv::sys::activateInputMethod(QStringLiteral("chewing")));
    }

    void readsEnginesFromIBus()
    {
        qDBusRegisterMetaType<EngineDesc>();
        QProcess daemon;
        const QString socket = m_home.filePath(QStringLiteral("bus"));
        QVERIFY2(!m_dbusDaemon.isEmpty(), "dbus-daemon is not installed (scripts/install-deps)");
        daemon.start(m_dbusDaemon,
                     {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                      QStringLiteral("--address=unix:path=") + socket});
        QVERIFY(daemon.waitForStarted(5000));
        QVERIFY(QTest::qWaitFor([&] { return daemon.canReadLine() || daemon.waitForReadyRead(100); }, 5000));
        const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
        QVERIFY(!address.isEmpty());

        QThread serviceThread;
        serviceThread.start();
        QDBusConnection service = QDBusConnection::connectToBus(address, QStringLiteral("stand-in-ibus"));
        auto *ibus = new StandInIBus(service);
        ibus->moveToThread(&serviceThread);
        const auto cleanup = qScopeGuard([&] {
            service.unregisterObject(QStringLiteral("/org/freedesktop/IBus"));
            QDBusConnection::disconnectFromBus(QStringLiteral("stand-in-ibus"));
            serviceThread.quit();
            serviceThread.wait();
            delete ibus;
            daemon.terminate();
            daemon.waitForFinished(5000);
            qunsetenv("IBUS_ADDRESS");
        });
        QVERIFY(service.isConnected());
        QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/IBus"), ibus, QDBusConnection::ExportAllSlots));
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.IBus")));
        qputenv("IBUS_ADDRESS", address.toUtf8());

        QCOMPARE(hv::sys::inputMethodNames(), std::optional<QStringList>({"English (US)", "Chewing"}));
        const auto current = hv::sys::currentInputMethod();
        QVERIFY(current);
        QCOMPARE(current->name, QStringLiteral("chewing"));
        QVERIFY(hv::sys::activateInputMethod(QStringLiteral("English (US)")));
        QCOMPARE(hv::sys::currentInputMethod().value_or(hv::sys::InputMethod{}).displayName, QStringLiteral("English (US)"));
        QVERIFY(!hv::sys::activateInputMethod(QStringLiteral("Pinyin")));
    }
};

QTEST_GUILESS_MAIN(TestInputMethods)
#include "tst_inputmethods.moc"
