/*
 * Checks the hv::sys input-method calls against IBus. noIBus runs every call under several broken
 * setups and expects each one to report failure. readsEnginesFromIBus and defaultKeyboardLayout
 * start a StandInIBus with a chosen engine list and current engine, then compare what the calls
 * return and which global engine it ends on. initTestCase must run first: it puts only a bin
 * folder inside the temporary home on PATH, and points HOME and XDG_CONFIG_HOME into that home, so
 * no real `ibus` program or address file is found.
 */
#include "platform/system/InputMethods.h"

#include "StandInIBus.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Without an IBus daemon every call fails cleanly: no input methods, no current one, no
// switching. Each case leaves a different trace of IBus behind. With one, the engines
// it lists are read.
class TestInputMethods : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;

private slots:
    // Runs once before all cases, so the environment set here holds for every later case.
    void initTestCase()
    {
        // No `ibus` program on the search path, a home of our own.
        qputenv("PATH", QFile::encodeName(m_home.filePath(QStringLiteral("bin"))));
        // With XDG_CONFIG_HOME at m_home/.config, the .config/ibus/bus folder that noIBus fills
        // lies inside the temporary directory and goes away with it.
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral(".config"))));
    }

    void noIBus_data()
    {
        // address is the IBUS_ADDRESS value, and empty means unset; addressFile is the content of
        // a file put in the bus folder, and empty means no file.
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<QByteArray>("addressFile");
        QTest::newRow("nothing at all") << QByteArray() << QByteArray();
        QTest::newRow("address of a dead socket") << QByteArray("unix:path=/nonexistent/ibus-socket") << QByteArray();
        QTest::newRow("unusable address") << QByteArray("nonsense") << QByteArray();
        // Only this row writes an address file, and the address in it names a path that does not
        // exist, so finding the file still gives no working bus.
        QTest::newRow("stale address file")
            << QByteArray() << QByteArray("# left by a daemon that has ended\nIBUS_ADDRESS=unix:path=/nonexistent/ibus\nIBUS_DAEMON_PID=1\n");
    }
    void noIBus()
    {
        QFETCH(QByteArray, address);
        QFETCH(QByteArray, addressFile);
        // An empty column unsets the variable rather than setting it to an empty value, so the
        // "nothing at all" row sees no IBUS_ADDRESS at all.
        if (address.isEmpty())
            qunsetenv("IBUS_ADDRESS");
        else
            qputenv("IBUS_ADDRESS", address);
        const QString busDir = m_home.filePath(QStringLiteral(".config/ibus/bus"));
        // Cleared before each row so the stale-file row's file cannot leak into later rows; the
        // result is not checked because the folder is often absent.
        QDir(busDir).removeRecursively();
        if (!addressFile.isEmpty()) {
            QVERIFY(QDir().mkpath(busDir));
            QFile f(busDir + QStringLiteral("/0123456789abcdef-unix-0"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(addressFile);
        }
        // All five calls must test false: the three queries give no value, and the two switches
        // fail.
        QVERIFY(!hv::sys::inputMethodNames());
        QVERIFY(!hv::sys::inputMethods());
        QVERIFY(!hv::sys::currentInputMethod());
        QVERIFY(!hv::sys::activateInputMethod(QStringLiteral("chewing")));
        QVERIFY(!hv::sys::activateDefaultKeyboardLayout());
    }

    void readsEnginesFromIBus()
    {
        // Engines are given as (name, display name) pairs, and chewing starts as the current
        // global engine.
        StandInIBus ibus({{QStringLiteral("xkb:us::eng"), QStringLiteral("English (US)")},
                          {QStringLiteral("chewing"), QStringLiteral("Chewing")}},
                         QStringLiteral("chewing"));
        QVERIFY2(ibus.start(), qPrintable(ibus.error()));

        // Names come back as display names, in the order the engines were listed.
        QCOMPARE(hv::sys::inputMethodNames(), std::optional<QStringList>({"English (US)", "Chewing"}));
        const auto current = hv::sys::currentInputMethod();
        QVERIFY(current);
        QCOMPARE(current->name, QStringLiteral("chewing"));
        // chewing is no keyboard layout, while xkb:us::eng, checked after the switch, is one.
        QVERIFY(!hv::sys::isKeyboardLayout(*current));
        // The switch takes a display name, but the engine IBus ends on is the engine name, as the
        // last line checks.
        QVERIFY(hv::sys::activateInputMethod(QStringLiteral("English (US)")));
        // value_or gives a default InputMethod when none is current, so the comparison below fails
        // instead of reading an empty optional.
        const auto layout = hv::sys::currentInputMethod().value_or(hv::sys::InputMethod{});
        QCOMPARE(layout.displayName, QStringLiteral("English (US)"));
        QVERIFY(hv::sys::isKeyboardLayout(layout));
        // An unknown display name fails and must leave xkb:us::eng as the global engine.
        QVERIFY(!hv::sys::activateInputMethod(QStringLiteral("Pinyin")));
        QCOMPARE(ibus.globalEngine(), QStringLiteral("xkb:us::eng"));
    }

    // The system's default layout is IBus' first keyboard layout, wherever it stands in
    // the list; without any layout, the first engine.
    void defaultKeyboardLayout_data()
    {
        QTest::addColumn<QStringList>("engines");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the only layout, listed last")
            << QStringList{"chewing", "array30", "xkb:us::eng"} << "xkb:us::eng";
        QTest::newRow("the first of two layouts")
            << QStringList{"chewing", "xkb:de::ger", "xkb:us::eng"} << "xkb:de::ger";
        // array30 is chosen only because it is listed first.
        QTest::newRow("no layout: the first engine") << QStringList{"array30", "chewing"} << "array30";
    }
    void defaultKeyboardLayout()
    {
        QFETCH(QStringList, engines);
        QFETCH(QString, expected);
        QList<QPair<QString, QString>> list;
        for (const QString &e : engines)
            list.append({e, e.toUpper()});
        // chewing starts current and is never the expected engine, so a passing row shows that a
        // switch happened.
        StandInIBus ibus(list, QStringLiteral("chewing"));
        QVERIFY2(ibus.start(), qPrintable(ibus.error()));
        QVERIFY(hv::sys::activateDefaultKeyboardLayout());
        QCOMPARE(ibus.globalEngine(), expected);
    }
};

QTEST_GUILESS_MAIN(TestInputMethods)
#include "tst_inputmethods.moc"
