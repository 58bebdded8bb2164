#include "platform/system/InputMethods.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Without an IBus daemon every call fails cleanly: no input methods, no current one, no
// switching. Each case leaves a different trace of IBus behind.
class TestInputMethods : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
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
};

QTEST_GUILESS_MAIN(TestInputMethods)
#include "tst_inputmethods.moc"
