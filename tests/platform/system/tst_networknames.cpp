#include "platform/system/NetworkNames.h"

#include <QDir>
#include <QTest>

class TestNetworkNames : public QObject {
    Q_OBJECT
    QString fixture() const
    {
        return qEnvironmentVariable("HALVERN_SOURCE_DIR") + QStringLiteral("/tests/platform/system/data/mountinfo");
    }

private slots:
    void universalName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("cifs file") << "/mnt/hr/Client/PayClient.exe" << "//fileserver/hr/Client/PayClient.exe";
        QTest::newRow("cifs mount point") << "/mnt/hr" << "//fileserver/hr";
        QTest::newRow("cifs unclean") << "/mnt/hr//Client/./x/../PayClient.exe" << "//fileserver/hr/Client/PayClient.exe";
        QTest::newRow("nfs4") << "/mnt/exports/Client/DataBase" << "//nas01/srv/exports/Client/DataBase";
        QTest::newRow("nfs trailing slash in source") << "/mnt/legacy/a.db" << "//10.1.2.3/vol/legacy/a.db";
        QTest::newRow("nfs ipv6 server") << "/mnt/ipv6/a" << "//[fd00::5]/export/a";
        QTest::newRow("escaped blanks") << "/mnt/with blank/Pay.exe" << "//server/pay roll/Pay.exe";
        QTest::newRow("folder of a share mounted elsewhere") << "/srv/client/Pay.exe" << "//fileserver/hr/Client/Pay.exe";
        QTest::newRow("local mount inside a share") << "/mnt/hr/Client/local/x" << "/mnt/hr/Client/local/x";
        QTest::newRow("prefix is not a parent") << "/mnt/hrx/a" << "/mnt/hrx/a";
        QTest::newRow("local disk") << "/mnt/local/Pay.exe" << "/mnt/local/Pay.exe";
        QTest::newRow("root file system, cleaned") << "/opt//halvern/../halvern/./Pay.exe" << "/opt/halvern/Pay.exe";
    }
    void universalName()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(hv::sys::universalName(path, fixture()), expected);
    }

    void relativePathIsMadeAbsolute()
    {
        const QString expected = QDir::cleanPath(QDir::currentPath() + QStringLiteral("/sub/Pay.exe"));
        QCOMPARE(hv::sys::universalName(QStringLiteral("sub/../sub/Pay.exe"), fixture()), expected);
    }

    void missingMountTableLeavesPathsLocal()
    {
        QCOMPARE(hv::sys::universalName(QStringLiteral("/mnt/hr/a"), QStringLiteral("/nonexistent/mountinfo")),
                 QStringLiteral("/mnt/hr/a"));
    }

    void computerNameIsHostName()
    {
        QFile hostname(QStringLiteral("/proc/sys/kernel/hostname"));
        QVERIFY(hostname.open(QIODevice::ReadOnly));
        QCOMPARE(hv::sys::computerName(), QString::fromLocal8Bit(hostname.readAll()).trimmed());
    }
};

QTEST_GUILESS_MAIN(TestNetworkNames)
#include "tst_networknames.moc"
