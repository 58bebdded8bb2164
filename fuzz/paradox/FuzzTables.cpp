/*
 * Shared helpers for the Paradox fuzz targets: a temporary folder that lasts as long as the
 * process, writing input bytes into table files, removing a table family, a sound table built once
 * and kept as bytes, and a pass that reads every value. soundTable() builds its table in folder(),
 * keeps the .DB, .PX, .MB and .VAL bytes in memory, then deletes the files. Each target can then
 * write its own copy under another name. readEverything() opens a table in two modes and then
 * scans it, and it swallows every ParadoxError.
 */
#include "FuzzTables.h"

#include "platform/dbengine/paradox/ParadoxError.h"
#include "platform/dbengine/paradox/TableFile.h"
#include "platform/dbengine/paradox/TableScanner.h"
#include "platform/dbengine/paradox/ValidityFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace hv::paradox;

namespace FuzzTables {

// The static QTemporaryDir is made on the first call and removed when the process exits, so every
// call returns the same path.
QString folder()
{
    // On a memory file system when there is one: the engine syncs its commits, which
    // on a disk would take most of each run.
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/fuzz-paradox-XXXXXX")
                                                                      : QDir::tempPath() + QStringLiteral("/fuzz-paradox-XXXXXX"));
    return dir.path();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // If the open fails, nothing is written and nothing is reported; a short write also goes
    // unnoticed.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

void removeFamily(const QString &dbPath)
{
    TableFile::deleteFamily(dbPath);
}

static QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so a companion the engine did not make becomes
    // an empty member of Sound.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const Sound &soundTable()
{
    // The lambda runs only on the first call. Its files are deleted at the end, so targets must
    // use the kept bytes, not the paths.
    static const Sound sound = [] {
        const QString path = QDir(folder()).filePath(QStringLiteral("SOUND.DB"));
        TableDescription d;
        d.fields = {FieldDef(QStringLiteral("ID"), FieldType::Long), FieldDef(QStringLiteral("NAME"), FieldType::Alpha, 12),
                    FieldDef(QStringLiteral("NOTE"), FieldType::Memo, 30), FieldDef(QStringLiteral("SEQ"), FieldType::AutoInc),
                    FieldDef(QStringLiteral("AMOUNT"), FieldType::Bcd, 2)};
        // One key field makes ID, the first field, the key.
        d.keyFields = 1;
        d.blockSizeCode = 1;
        TableFile::create(path, d);
        {
            TableFile t;
            t.open(path, TableFile::OpenMode::Exclusive);
            // Forty records. When id % 10 == 0 the memo is 300 repeats, so ids 10, 20, 30 and 40
            // get long memos; id 7 gets 2. AMOUNT goes from "1.25" to "40.25".
            for (int id = 1; id <= 40; ++id) {
                QByteArray r = t.blankRecord();
                t.setValue(r, 0, id);
                t.setValue(r, 1, QStringLiteral("名%1").arg(id));
                t.setValue(r, 2, QStringLiteral("記").repeated(id % 10 == 0 ? 300 : 2));
                t.setValue(r, 4, QStringLiteral("%1.25").arg(id));
                t.insert(r);
            }
            // The commit and the deferred sync come before the reads below, which copy whatever
            // the files hold at that moment.
            t.commit();
            t.syncDeferred();
            // A default on field 1 (NAME) is what gives the table its .VAL.
            ValidityFile::setDefault(t, 1, QStringLiteral("無"));
        }
        // The initialiser order db, px, mb, val follows the declaration order of Sound's members.
        Sound s{readFile(path), readFile(TableFile::companionPath(path, QStringLiteral("PX"))),
                readFile(TableFile::companionPath(path, QStringLiteral("MB"))),
                readFile(TableFile::companionPath(path, QStringLiteral("VAL")))};
        TableFile::deleteFamily(path);
        return s;
    }();
    return sound;
}

void readEverything(const QString &dbPath, const QByteArray &password)
{
    const QList<QByteArray> passwords{password};
    // Inspect runs first, then ReadOnly. A ParadoxError thrown while opening in one mode skips
    // only the rest of that mode.
    for (TableFile::OpenMode mode : {TableFile::OpenMode::Inspect, TableFile::OpenMode::ReadOnly}) {
        try {
            TableFile t;
            t.open(dbPath, mode, passwords);
            const int count = t.recordCount();
            for (int r = 0; r < count; ++r) {
                try {
                    const QByteArray record = t.record(r);
                    for (int f = 0; f < t.fields().size(); ++f) {
                        try {
                            t.value(reinterpret_cast<const unsigned char *>(record.constData()), f);
                        } catch (const ParadoxError &) {
                        }
                    }
                } catch (const ParadoxError &) {
                    // A value that fails only skips that field, but a record that fails ends the
                    // record loop for this mode.
                    break;
                }
            }
            // The first record's leading keySize() bytes serve as a search key, so lowerBound gets
            // a key in the table's own layout.
            if (t.isKeyed() && count > 0) {
                const QByteArray key = t.record(0).left(t.keySize());
                t.lowerBound(reinterpret_cast<const unsigned char *>(key.constData()), t.keySize());
            }
            ValidityFile::read(t);
        } catch (const ParadoxError &) {
        }
    }
    // The scanner runs whether or not the engine's opens succeeded.
    try {
        TableScanner scanner(dbPath);
        scanner.scan(passwords, [&](const TableScanner::Record &r) {
            for (int f = 0; f < scanner.header().fields().size(); ++f)
                if (scanner.header().fields()[f].isBlob())
                    scanner.blob(r.bytes, f);
        });
    } catch (const ParadoxError &) {
    }
}

} // namespace FuzzTables
