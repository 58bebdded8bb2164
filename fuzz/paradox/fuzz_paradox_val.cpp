// Reads an untrusted .VAL beside a sound table, then sets a default through it (which
// parses and rewrites the file). Any failure must be a ParadoxError.

#include "FuzzTables.h"

#include "platform/dbengine/paradox/ParadoxError.h"
#include "platform/dbengine/paradox/TableFile.h"
#include "platform/dbengine/paradox/ValidityFile.h"

#include <QDir>
#include <cstdint>

using namespace hv::paradox;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first call builds its files in the same folder, so it has to come before this target
    // writes its own family there.
    const FuzzTables::Sound &sound = FuzzTables::soundTable();
    const QString path = QDir(FuzzTables::folder()).filePath(QStringLiteral("VALS.DB"));
    FuzzTables::removeFamily(path);
    FuzzTables::writeFile(path, sound.db);
    FuzzTables::writeFile(TableFile::companionPath(path, QStringLiteral("PX")), sound.px);
    FuzzTables::writeFile(TableFile::companionPath(path, QStringLiteral("MB")), sound.mb);
    FuzzTables::writeFile(TableFile::companionPath(path, QStringLiteral("VAL")),
                          QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    try {
        TableFile t;
        t.open(path, TableFile::OpenMode::Exclusive);
        ValidityFile::read(t);
        ValidityFile::isCurrent(t);
        // The first byte picks the field modulo the field count: with five fields, a byte of 7
        // gives field 2. Empty input uses field 1.
        const int field = size ? data[0] % t.fields().size() : 1;
        try {
            // The second byte becomes an int default; with one byte or none, a null QVariant is
            // passed.
            ValidityFile::setDefault(t, field, size > 1 ? QVariant(int(data[1])) : QVariant());
            ValidityFile::read(t);
        } catch (const ParadoxError &) {
        }
    } catch (const ParadoxError &) {
    }
    // This runs even when the open failed, so the engine and the scanner also read whatever the
    // .VAL left.
    FuzzTables::readEverything(path, {});
    return 0;
}
