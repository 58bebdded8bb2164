// HalvernNetLink.ini as the launcher reads and writes it. The input is the file; the
// launcher's keys are read for every copy it names, and the first run's write of a
// LINK key must leave every other section and key reading as before.
#include "netlink/LinkStartup.h"
#include "platform/system/IniFile.h"

#include "FuzzFolder.h"

#include <QFileInfo>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace hv::netlink;
    QTemporaryDir &dir = fuzzFolder("fuzz_netlinkini");
    const QString path = dir.filePath(kConfigFileName);
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!writeFuzzFile(path, bytes))
        return 0;

    TIniFile config(path);
    QStringList copies = config.ReadSection(kLinkSection);
    copies.append(QStringLiteral("PayLink.exe"));
    for (const QString &copy : copies) {
        const QString alias = LinkAliasName(QFileInfo(copy).fileName());
        config.ReadString(kLinkSection, copy, QString());
        config.ReadString(alias, QStringLiteral("DATAPATH"), QString());
        config.ReadString(alias, QStringLiteral("SERVERNAME"), QString());
        IsKnownDriverKind(config.ReadString(alias, QStringLiteral("DRIVER"), QStringLiteral("PARADOX")));
    }

    // Everything the file said before the write, as the launcher would read it.
    QList<QStringList> before;
    const QStringList sections = config.ReadSections();
    for (const QString &section : sections)
        before.append(config.ReadSectionValues(section));

    const QString key = QStringLiteral("FuzzLink.exe");
    const QString target = QStringLiteral("//server/hr/Client/PayClient.exe");
    if (!config.WriteString(kLinkSection, key, target))
        __builtin_trap();
    TIniFile reread(path);
    if (reread.ReadString(kLinkSection, key, QString()) != target)
        __builtin_trap();
    for (qsizetype i = 0; i < sections.size(); ++i) {
        if (sections[i].compare(kLinkSection, Qt::CaseInsensitive) == 0)
            continue;
        if (reread.ReadSectionValues(sections[i]) != before[i])
            __builtin_trap();
    }
    return 0;
}
