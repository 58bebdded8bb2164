// A pending journal of untrusted bytes beside a sound table: it is checked against the
// table's files, laid over them for a reader, then recovered by a writer (rolled back or
// forward, which writes into the files), and the table read again. A journal that does
// not fit must be refused with a ParadoxError and left alone; nothing may crash, hang,
// or grow a file by more than the journal carries.

#include "FuzzTables.h"

#include "platform/dbengine/paradox/Journal.h"
#include "platform/dbengine/paradox/ParadoxError.h"
#include "platform/dbengine/paradox/TableFile.h"

#include <QDir>
#include <QFileInfo>
#include <cstdint>
#include <cstdlib>

using namespace hv::paradox;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const FuzzTables::Sound &sound = FuzzTables::soundTable();
    const QString path = QDir(FuzzTables::folder()).filePath(QStringLiteral("JNLS.DB"));
    FuzzTables::removeFamily(path);
    FuzzTables::writeFile(path, sound.db);
    FuzzTables::writeFile(TableFile::companionPath(path, QStringLiteral("PX")), sound.px);
    FuzzTables::writeFile(TableFile::companionPath(path, QStringLiteral("MB")), sound.mb);
    const QString journal = TableFile::companionPath(path, QStringLiteral("JNL"));
    FuzzTables::writeFile(journal, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));

    FuzzTables::readEverything(path, {});
    try {
        TableFile t;
        t.open(path, TableFile::OpenMode::Shared);
        t.beginChange();
        t.discard();
    } catch (const ParadoxError &) {
    }
    // A journal makes a file longer at most by the bytes it carries.
    const qint64 most = qint64(size);
    if (QFileInfo(path).size() > sound.db.size() + most
        || QFileInfo(TableFile::companionPath(path, QStringLiteral("PX"))).size() > sound.px.size() + most
        || QFileInfo(TableFile::companionPath(path, QStringLiteral("MB"))).size() > sound.mb.size() + most)
        std::abort();
    FuzzTables::readEverything(path, {});
    return 0;
}
