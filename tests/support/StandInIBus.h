#pragma once
// The IBus daemon's side of the calls the library makes (the engine list, the global
// engine and switching it), served on a private D-Bus daemon that the test starts. It
// answers the method forms only, as older daemons do; the property forms fail, so the
// library's fallback from properties to methods is exercised too.
//
//     StandInIBus ibus({{"xkb:us::eng", "English (US)"}, {"chewing", "Chewing"}}, "chewing");
//     QVERIFY2(ibus.start(), qPrintable(ibus.error()));   // sets $IBUS_ADDRESS
//     ... ibus.globalEngine() ...
//
// The destructor stops the daemon and restores $IBUS_ADDRESS as it was.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

class StandInIBus {
public:
    // Engines as (engine name, long name), in the order IBus lists them.
    StandInIBus(const QList<QPair<QString, QString>> &engines, const QString &globalEngine);
    ~StandInIBus();

    // Starts dbus-daemon, registers the IBus service on it and points $IBUS_ADDRESS at it.
    bool start();
    QString error() const { return m_error; }
    QString address() const { return m_address; }

    // The engine now global, as the daemon holds it; settable as if the user switched.
    QString globalEngine() const;
    void setGlobalEngine(const QString &name);
    // The names SetGlobalEngine was called with, in order.
    QStringList switches() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
    QString m_error;
    QString m_address;
    QByteArray m_previousAddress;
    bool m_hadAddress = false;
};
