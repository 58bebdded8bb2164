/*
 * Checks that universalName turns a local path into a //server/share form and that localPath turns
 * it back. Both read a mount table in the /proc mountinfo format: the fixture file from the source
 * tree in most cases, and a table written on the spot in one. A path on no network mount comes
 * back cleaned but otherwise unchanged, as does a universal name that no mount answers to.
 * roundTrip ties the two directions together, and computerNameIsHostName checks computerName
 * against the kernel's host name.
 */
#include "platform/system/NetworkNames.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

class TestNetworkNames : public QObject {
    Q_OBJECT
    QString fixture() const
    {
        // HALVERN_SOURCE_DIR must name the source tree; if it is unset, the path starts at the
        // root folder instead and the table is not found.
        return qEnvironmentVariable("HALVERN_SOURCE_DIR") + QStringLiteral("/tests/platform/system/data/mountinfo");
    }

private slots:
    void universalName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // The part of the path below the mount point is appended to the share:
        // /mnt/hr/Client/PayClient.exe keeps Client/PayClient.exe after //fileserver/hr.
        QTest::newRow("cifs file") << "/mnt/hr/Client/PayClient.exe" << "//fileserver/hr/Client/PayClient.exe";
        QTest::newRow("cifs mount point") << "/mnt/hr" << "//fileserver/hr";
        // Doubled slashes, "." and ".." are cleaned before matching, so x/.. drops out.
        QTest::newRow("cifs unclean") << "/mnt/hr//Client/./x/../PayClient.exe" << "//fileserver/hr/Client/PayClient.exe";
        // For NFS, the export path follows the server name.
        QTest::newRow("nfs4") << "/mnt/exports/Client/DataBase" << "//nas01/srv/exports/Client/DataBase";
        // A trailing slash in the mount source must not double the slash before the remaining
        // path.
        QTest::newRow("nfs trailing slash in source") << "/mnt/legacy/a.db" << "//10.1.2.3/vol/legacy/a.db";
        QTest::newRow("nfs ipv6 server") << "/mnt/ipv6/a" << "//[fd00::5]/export/a";
        // mountinfo writes blanks as octal escapes, so the mount point and source must be
        // unescaped for the blank to match and appear.
        QTest::newRow("escaped blanks") << "/mnt/with blank/Pay.exe" << "//server/pay roll/Pay.exe";
        QTest::newRow("folder of a share mounted elsewhere") << "/srv/client/Pay.exe" << "//fileserver/hr/Client/Pay.exe";
        // A local file system mounted below the share's mount point takes over from there, so the
        // path stays local.
        QTest::newRow("local mount inside a share") << "/mnt/hr/Client/local/x" << "/mnt/hr/Client/local/x";
        // /mnt/hrx shares the text /mnt/hr but is not below it, so matching must go by whole path
        // components.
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

    // The way back, through the same table: what universalName gives, localPath turns
    // into a path under the mount again.
    void localPath_data()
    {
        QTest::addColumn<QString>("universal");
        QTest::addColumn<QString>("expected");
        QTest::newRow("cifs file") << "//fileserver/hr/DataBase/PAY.DB" << "/mnt/hr/DataBase/PAY.DB";
        QTest::newRow("share itself") << "//fileserver/hr" << "/mnt/hr";
        // Backslashes are read as slashes, as in a Windows UNC name.
        QTest::newRow("backslashes") << "\\\\fileserver\\hr\\DataBase" << "/mnt/hr/DataBase";
        // Server and share compare without regard to case, yet the result uses the mount point's
        // own spelling.
        QTest::newRow("server and share ignore case") << "//FileServer/HR/DataBase" << "/mnt/hr/DataBase";
        QTest::newRow("dots and doubled slashes") << "//fileserver/hr//a/./b/../DataBase" << "/mnt/hr/a/DataBase";
        QTest::newRow("nfs4") << "//nas01/srv/exports/Client/DataBase" << "/mnt/exports/Client/DataBase";
        // The NFS export path compares with its case, so SRV matches no mount and the name comes
        // back as given.
        QTest::newRow("nfs export path keeps its case") << "//nas01/SRV/exports/x" << "//nas01/SRV/exports/x";
        QTest::newRow("nfs ipv6 server") << "//[fd00::5]/export/a" << "/mnt/ipv6/a";
        QTest::newRow("escaped blanks") << "//server/pay roll/Pay.exe" << "/mnt/with blank/Pay.exe";
        // The folder mounted on its own names more of the path than the whole share.
        QTest::newRow("longest share wins") << "//fileserver/hr/Client/Pay.exe" << "/srv/client/Pay.exe";
        // A local file system mounted inside the share hides the share's folder there;
        // the folder mounted elsewhere still reaches it.
        QTest::newRow("hidden by a local mount") << "//fileserver/hr/Client/local/x" << "/srv/client/local/x";
        QTest::newRow("share not mounted") << "//otherserver/hr/Pay.exe" << "//otherserver/hr/Pay.exe";
        // A server without a share matches no mount.
        QTest::newRow("server alone") << "//fileserver" << "//fileserver";
        // Names that do not start with two slashes or backslashes are returned as given.
        QTest::newRow("local path unchanged") << "/mnt/hr/Pay.exe" << "/mnt/hr/Pay.exe";
        QTest::newRow("relative path unchanged") << "Client/Pay.exe" << "Client/Pay.exe";
    }
    void localPath()
    {
        QFETCH(QString, universal);
        QFETCH(QString, expected);
        QCOMPARE(hv::sys::localPath(universal, fixture()), expected);
    }

    void roundTrip()
    {
        // Each local path must map to a universal name and back to itself; /srv/client checks that
        // the way back lands on the longer share, not on /mnt/hr/Client.
        for (const QString &local : {QStringLiteral("/mnt/hr/DataBase/PAY.DB"), QStringLiteral("/srv/client/PayClient.exe"),
                                     QStringLiteral("/mnt/exports/Client/DataBase"),
                                     QStringLiteral("/mnt/with blank/Pay.exe")}) {
            const QString universal = hv::sys::universalName(local, fixture());
            // Confirms each result really took universal form, so no path came back local.
            QVERIFY(hv::sys::isUniversalName(universal));
            QCOMPARE(hv::sys::localPath(universal, fixture()), local);
        }
    }

    // A mount point mounted over again: only the mount on top reaches anything.
    void overmountedShareIsNotUsed()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString table = dir.filePath(QStringLiteral("mountinfo"));
        QFile file(table);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Fields in mountinfo order: mount ID, parent ID, device, root, mount point, options,
        // separator, type, source, super options. Mount 41 has 40 as its parent and the same mount
        // point, so it covers the cifs share.
        file.write("22 1 259:2 / / rw - ext4 /dev/sda1 rw\n"
                   "40 22 0:40 / /mnt/hr rw - cifs //fileserver/hr rw\n"
                   "41 40 0:41 / /mnt/hr rw - tmpfs tmpfs rw\n");
        file.close();
        // The share is covered, so the name stays as given.
        QCOMPARE(hv::sys::localPath(QStringLiteral("//fileserver/hr/a"), table), QStringLiteral("//fileserver/hr/a"));
    }

    void relativePathIsMadeAbsolute()
    {
        // A relative path is taken from the current folder and cleaned: sub/../sub/Pay.exe becomes
        // <cwd>/sub/Pay.exe. The test runs outside the fixture's network mounts.
        const QString expected = QDir::cleanPath(QDir::currentPath() + QStringLiteral("/sub/Pay.exe"));
        QCOMPARE(hv::sys::universalName(QStringLiteral("sub/../sub/Pay.exe"), fixture()), expected);
    }

    void missingMountTableLeavesPathsLocal()
    {
        // An unreadable table gives no mounts, so the path stays local instead of the call
        // failing.
        QCOMPARE(hv::sys::universalName(QStringLiteral("/mnt/hr/a"), QStringLiteral("/nonexistent/mountinfo")),
                 QStringLiteral("/mnt/hr/a"));
    }

    void computerNameIsHostName()
    {
        QFile hostname(QStringLiteral("/proc/sys/kernel/hostname"));
        QVERIFY(hostname.open(QIODevice::ReadOnly));
        // The file ends with a line break, which trimmed removes before comparing.
        QCOMPARE(hv::sys::computerName(), QString::fromLocal8Bit(hostname.readAll()).trimmed());
    }
};

QTEST_GUILESS_MAIN(TestNetworkNames)
#include "tst_networknames.moc"
