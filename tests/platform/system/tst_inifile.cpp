#include "platform/system/IniFile.h"

#include "platform/system/CodePage.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

class TestIniFile : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(QStringLiteral("HalvernNetLink.ini")); }

private slots:
    void init() { QFile::remove(path()); }

    // Reads of a file as another program left it.
    void read_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        const QByteArray file = "; comment\r\n[LINK]\r\nPayLink.exe=//server/hr/Client/PayClient.exe\r\n"
                                "[PAY]\r\n  DRIVER = PARADOX  \r\nDATAPATH=\"/srv/hr db \"\r\nEMPTY=\r\n"
                                "[\xa4\xa4\xa4\xe5]\r\n\xa6\x57\xba\xd9=\xb8\xea\xae\xc6\r\n"
                                // 也 ends in the byte of ']', 吆 in that of '[', 許 in '\\'
                                "[\xa4\x5d\xa6\x5b]\r\n\xb3\x5c=\xa4\x5d\r\n";
        QTest::newRow("plain") << file << "LINK" << "PayLink.exe" << "//server/hr/Client/PayClient.exe";
        QTest::newRow("section case") << file << "link" << "PayLink.exe" << "//server/hr/Client/PayClient.exe";
        QTest::newRow("key case") << file << "LINK" << "PAYLINK.EXE" << "//server/hr/Client/PayClient.exe";
        QTest::newRow("blanks trimmed") << file << "pay" << "driver" << "PARADOX";
        QTest::newRow("quotes removed") << file << "PAY" << "DATAPATH" << "/srv/hr db ";
        QTest::newRow("empty value") << file << "PAY" << "EMPTY" << "";
        QTest::newRow("missing key") << file << "PAY" << "SERVERNAME" << "default";
        QTest::newRow("missing section") << file << "HR" << "DRIVER" << "default";
        QTest::newRow("key of other section") << file << "PAY" << "PayLink.exe" << "default";
        QTest::newRow("big5 names") << file << QStringLiteral("中文") << QStringLiteral("名稱") << QStringLiteral("資料");
        QTest::newRow("big5 bytes like brackets") << file << QStringLiteral("也吆") << QStringLiteral("許") << QStringLiteral("也");
        QTest::newRow("missing file") << QByteArray() << "LINK" << "PayLink.exe" << "default";
    }
    void read()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        if (!content.isNull())
            writeBytes(path(), content);
        const TIniFile ini(path());
        QCOMPARE(ini.ReadString(section, key, QStringLiteral("default")), expected);
        QCOMPARE(ini.ValueExists(section, key), expected != QLatin1String("default"));
    }

    void integersAndBooleans_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("expected");
        QTest::newRow("decimal") << QByteArray("42") << 42;
        QTest::newRow("negative") << QByteArray(" -7 ") << -7;
        QTest::newRow("pascal hex") << QByteArray("$1F") << 31;
        QTest::newRow("c hex") << QByteArray("0x10") << 16;
        QTest::newRow("not a number") << QByteArray("12a") << -1;
        QTest::newRow("empty") << QByteArray("") << -1;
        QTest::newRow("too large") << QByteArray("99999999999") << -1;
    }
    void integersAndBooleans()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, expected);
        writeBytes(path(), "[S]\nN=" + value + "\n");
        const TIniFile ini(path());
        QCOMPARE(ini.ReadInteger("S", "N", -1), expected);
        QCOMPARE(ini.ReadBool("S", "N", true), expected != 0);
    }

    void writesKeepOrderAndOtherLines()
    {
        writeBytes(path(), "; kept comment\r\n[LINK]\r\nA.exe=1\r\n\r\n; about PAY\r\n[PAY]\r\nDRIVER=PARADOX\r\nforeign line\r\n");
        TIniFile ini(path());
        QVERIFY(ini.WriteString("link", "a.EXE", "2"));    // replace, keeps the key's spelling
        QVERIFY(ini.WriteString("LINK", "B.exe", "3"));    // new key after the last one
        QVERIFY(ini.WriteString("HR", "DRIVER", "MSSQL")); // new section at the end
        QVERIFY(ini.WriteInteger("PAY", "COUNT", 5));
        QVERIFY(ini.WriteBool("PAY", "ON", true));
        QCOMPARE(readBytes(path()),
                 QByteArray("; kept comment\r\n[LINK]\r\nA.exe=2\r\nB.exe=3\r\n\r\n; about PAY\r\n[PAY]\r\n"
                            "DRIVER=PARADOX\r\nforeign line\r\nCOUNT=5\r\nON=1\r\n[HR]\r\nDRIVER=MSSQL\r\n"));
        QCOMPARE(ini.ReadSections(), QStringList({"LINK", "PAY", "HR"}));
        QCOMPARE(ini.ReadSection("pay"), QStringList({"DRIVER", "COUNT", "ON"}));
        QCOMPARE(ini.ReadSectionValues("LINK"), QStringList({"A.exe=2", "B.exe=3"}));
    }

    void newFileUsesPlainLineEnds()
    {
        TIniFile ini(path());
        QVERIFY(ini.WriteString("LINK", "PayLink.exe", "/srv/hr/PayClient.exe"));
        QCOMPARE(readBytes(path()), QByteArray("[LINK]\nPayLink.exe=/srv/hr/PayClient.exe\n"));
    }

    void textIsBig5OnDisk()
    {
        TIniFile ini(path());
        QVERIFY(ini.WriteString(QStringLiteral("中文"), QStringLiteral("名稱"), QStringLiteral("網路未連結")));
        const QByteArray bytes = readBytes(path());
        QCOMPARE(bytes, "[" + hv::cp950::encode(QStringLiteral("中文")) + "]\n" + hv::cp950::encode(QStringLiteral("名稱"))
                            + "=" + hv::cp950::encode(QStringLiteral("網路未連結")) + "\n");
        QVERIFY(bytes.contains("\xba\xf4\xb8\xf4")); // 網路
        QCOMPARE(ini.ReadString(QStringLiteral("中文"), QStringLiteral("名稱"), QString()), QStringLiteral("網路未連結"));
    }

    void utf8FileOnRequest()
    {
        TIniFile ini(path(), TIniFile::Encoding::Utf8);
        QVERIFY(ini.WriteString("S", "K", QStringLiteral("資料")));
        QCOMPARE(readBytes(path()), QByteArray("[S]\nK=\xe8\xb3\x87\xe6\x96\x99\n"));
    }

    void lineBreakCannotInjectKeys_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("lf") << QStringLiteral("PARADOX\nDATAPATH=/evil");
        QTest::newRow("crlf") << QStringLiteral("PARADOX\r\n[LINK]\r\nA.exe=/evil");
        QTest::newRow("cr") << QStringLiteral("PARADOX\rDATAPATH=/evil");
        QTest::newRow("line separator") << QStringLiteral("PARADOX\u2028DATAPATH=/evil");
    }
    void lineBreakCannotInjectKeys()
    {
        QFETCH(QString, value);
        TIniFile ini(path());
        QVERIFY(ini.WriteString("PAY", "DRIVER", value));
        QCOMPARE(ini.ReadString("PAY", "DRIVER", QString()), QStringLiteral("PARADOX"));
        QVERIFY(!ini.ValueExists("PAY", "DATAPATH"));
        QCOMPARE(ini.ReadSections(), QStringList{"PAY"});
        QCOMPARE(readBytes(path()).count('\n'), 2);
    }

    void unstorableNamesRefused_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::newRow("key with =") << "S" << "A=B";
        QTest::newRow("key like a section") << "S" << "[X]";
        QTest::newRow("key like a comment") << "S" << ";K";
        QTest::newRow("empty key") << "S" << "";
        QTest::newRow("section with ]") << "S]X" << "K";
        QTest::newRow("empty section") << "" << "K";
    }
    void unstorableNamesRefused()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        TIniFile ini(path());
        QVERIFY(!ini.WriteString(section, key, "v"));
        QVERIFY(!QFile::exists(path()));
    }

    void eraseSectionAndDeleteKey()
    {
        writeBytes(path(), "[A]\nX=1\nY=2\n[B]\nZ=3\n[a]\nW=4\n");
        TIniFile ini(path());
        QVERIFY(ini.DeleteKey("A", "x"));
        QCOMPARE(readBytes(path()), QByteArray("[A]\nY=2\n[B]\nZ=3\n[a]\nW=4\n"));
        QVERIFY(ini.EraseSection("a"));
        QCOMPARE(readBytes(path()), QByteArray("[B]\nZ=3\n"));
        QVERIFY(!ini.SectionExists("A"));
        QVERIFY(ini.SectionExists("b"));
        QVERIFY(ini.EraseSection("none"));
        QVERIFY(ini.DeleteKey("B", "none"));
        QCOMPARE(readBytes(path()), QByteArray("[B]\nZ=3\n"));
    }

    void changesByOthersAreSeen()
    {
        TIniFile ini(path());
        QVERIFY(ini.WriteString("S", "K", "1"));
        writeBytes(path(), "[S]\nK=2\n");
        QCOMPARE(ini.ReadString("S", "K", QString()), QStringLiteral("2"));
    }

    // The write is on disk when the call returns: a second process sees it at once,
    // and the file keeps its permission bits across the replacement.
    void writeIsOnDiskAtReturn()
    {
        writeBytes(path(), "[S]\nK=0\n");
        QVERIFY(QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        TIniFile ini(path());
        QVERIFY(ini.WriteString("S", "K", "written"));
        QProcess cat;
        cat.start(QStringLiteral("cat"), {path()});
        QVERIFY(cat.waitForFinished(5000));
        QCOMPARE(cat.readAllStandardOutput(), QByteArray("[S]\nK=written\n"));
        QCOMPARE(QFile::permissions(path()) & 0x7077, // owner, group, others
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"HalvernNetLink.ini"});
    }

    void writeToUnwritablePlaceFails()
    {
        TIniFile ini(m_dir.filePath(QStringLiteral("missing/folder/x.ini")));
        QVERIFY(!ini.WriteString("S", "K", "v"));
    }
};

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
