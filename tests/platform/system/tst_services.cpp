/*
 * Checks three hv::sys services. freeBytes is compared against statvfs. registryString looks up
 * strings in an INI file named by HALVERN_REGISTRY, whose sections are registry key paths. SMB
 * domain and server browsing is kept on this machine and held to a time bound. Each registry row
 * writes the file anew before its lookup, and the browsing case points HOME at a folder with its
 * own Samba client settings.
 */
#include "platform/system/DiskSpace.h"
#include "platform/system/NetworkBrowse.h"
#include "platform/system/Registry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/statvfs.h>

class TestServices : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void freeBytesOfAFileSystem()
    {
        const auto free = hv::sys::freeBytes(m_dir.path());
        QVERIFY(free);
        struct statvfs fs {};
        QCOMPARE(::statvfs(QFile::encodeName(m_dir.path()).constData(), &fs), 0);
        // The space free to unprivileged users is available blocks times fragment size; for
        // example, 1000 blocks of 4096 bytes give 4096000.
        const quint64 expected = quint64(fs.f_bavail) * fs.f_frsize;
        // Other programs write meanwhile; the two readings stay close.
        QVERIFY(*free > 0);
        // Larger minus smaller, so the unsigned subtraction cannot wrap; up to 64 MiB of writes
        // between the two readings is allowed.
        QVERIFY(qMax(*free, expected) - qMin(*free, expected) < 64ull * 1024 * 1024);
        // A path that does not exist gives no value.
        QVERIFY(!hv::sys::freeBytes(m_dir.filePath(QStringLiteral("missing/folder"))));
    }

    void registryValues_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected"); // "<none>" for no value
        QTest::newRow("engine path") << "HKEY_LOCAL_MACHINE" << "Software\\Borland\\Database Engine" << "DLLPATH" << "/opt/bde/";
        QTest::newRow("letter case") << "hkey_local_machine" << "SOFTWARE\\borland\\database engine" << "dllpath" << "/opt/bde/";
        // Shows that a short root name is accepted and that backslashes at either end of the key
        // are dropped; the row above shows that names ignore case.
        QTest::newRow("short root") << "HKLM" << "\\Software\\Borland\\Database Engine\\" << "DLLPATH" << "/opt/bde/";
        // The file spells this root HKCU while the lookup uses the long name, so short and long
        // forms must match in both directions.
        QTest::newRow("short root in file") << "HKEY_CURRENT_USER" << "Software\\Halvern" << "Name" << QStringLiteral("薪資");
        // An empty value is found and returned as an empty string, unlike a missing one.
        QTest::newRow("empty value") << "HKLM" << "Software\\Borland\\Database Engine" << "EMPTY" << "";
        QTest::newRow("missing value") << "HKLM" << "Software\\Borland\\Database Engine" << "OTHER" << "<none>";
        QTest::newRow("missing key") << "HKLM" << "Software\\Other" << "DLLPATH" << "<none>";
        // The key exists only under HKEY_LOCAL_MACHINE, so the root is part of the match.
        QTest::newRow("other root") << "HKEY_CURRENT_USER" << "Software\\Borland\\Database Engine" << "DLLPATH" << "<none>";
    }
    void registryValues()
    {
        QFETCH(QString, root);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        const QString file = m_dir.filePath(QStringLiteral("registry.ini"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[HKEY_LOCAL_MACHINE\\Software\\Borland\\Database Engine]\nDLLPATH=/opt/bde/\nEMPTY=\n"
                "[HKCU\\Software\\Halvern]\nName=\xe8\x96\xaa\xe8\xb3\x87\n");
        f.close();
        // Set for every row; missingRegistryFile later points it at a file that does not exist.
        qputenv("HALVERN_REGISTRY", QFile::encodeName(file));
        const auto got = hv::sys::registryString(root, key, value);
        QCOMPARE(got.value_or(QStringLiteral("<none>")), expected);
    }

    void missingRegistryFile()
    {
        qputenv("HALVERN_REGISTRY", QFile::encodeName(m_dir.filePath(QStringLiteral("none.ini"))));
        // No file means no value.
        QVERIFY(!hv::sys::registryString("HKLM", "Software\\Borland\\Database Engine", "DLLPATH"));
    }

    // Browsing with no SMB network answers "none" within its time bound. The Samba client
    // settings keep the lookup on this machine: only the loopback interface, no NetBIOS,
    // names resolved from the local lmhosts file only.
    void browsingWithoutNetwork()
    {
        const QString home = m_dir.filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(home + QStringLiteral("/.smb")));
        // The Samba client reads user settings from $HOME/.smb/smb.conf, which is why HOME changes
        // below.
        QFile conf(home + QStringLiteral("/.smb/smb.conf"));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("[global]\n"
                   "interfaces = lo\n"
                   "bind interfaces only = yes\n"
                   "disable netbios = yes\n"
                   "name resolve order = lmhosts\n"
                   "client min protocol = NT1\n");
        conf.close();
        qputenv("HOME", QFile::encodeName(home));

        QElapsedTimer timer;
        timer.start();
        const auto domains = hv::sys::networkDomains(3000);
        // Either outcome passes: no answer at all, or an empty list.
        QVERIFY(!domains || domains->isEmpty());
        const auto servers = hv::sys::networkServers(QStringLiteral("WORKGROUP"), 3000);
        QVERIFY(!servers || servers->isEmpty());
        // A workgroup name holding a slash is refused and gives no list.
        QVERIFY(!hv::sys::networkServers(QStringLiteral("a/b"), 3000));
        // Three calls bounded at 3000 ms each could take 9 s, and 15 s leaves room above that.
        QVERIFY2(timer.elapsed() < 15000, "network browsing outlived its time bound");
    }
};

QTEST_GUILESS_MAIN(TestServices)
#include "tst_services.moc"
