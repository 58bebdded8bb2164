// Reads an untrusted .IDX (secondary index definitions) beside a sound table, resolves
// every definition's fields as an order does, writes the definitions back and reads them
// again; the tolerant scanner checks them too.

#include "FuzzTables.h"

#include "platform/dbengine/paradox/IndexDefinitionFile.h"
#include "platform/dbengine/paradox/ParadoxError.h"
#include "platform/dbengine/paradox/TableFile.h"
#include "platform/dbengine/paradox/TableScanner.h"

#include <QDir>
#include <cstdint>

using namespace hv::paradox;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzTables::Sound &sound = FuzzTables::soundTable();
    const QString path = QDir(FuzzTables::folder()).filePath(QStringLiteral("IDXS.DB"));
    FuzzTables::removeFamily(path);
    FuzzTables::writeFile(path, sound.db);
    FuzzTables::writeFile(TableFile::companionPath(path, QStringLiteral("PX")), sound.px);
    FuzzTables::writeFile(TableFile::companionPath(path, QStringLiteral("MB")), sound.mb);
    FuzzTables::writeFile(TableFile::companionPath(path, QStringLiteral("IDX")),
                          QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    try {
        const TIndexDefs defs = IndexDefinitionFile::read(path);
        TableFile t;
        t.open(path, TableFile::OpenMode::ReadOnly);
        for (const TIndexDef &d : defs.List()) {
            for (const QString &name : d.FieldList())
                t.fieldIndex(name);
            (void)d.Options().testFlag(ixDescending);
        }
        IndexDefinitionFile::write(path, defs);
        IndexDefinitionFile::read(path);
        TableScanner scanner(path);
        scanner.scan({}, {});
    } catch (const ParadoxError &) {
    }
    return 0;
}
