#pragma once
// The repair of a known fault of the database engine's main file on large disks: one
// conditional jump in its free-space arithmetic becomes a jump-if-no-overflow, so that
// a disk of more than 2 GB free is no longer taken for a full one. The setup launcher
// makes it at start-up; every failure leaves the file as it was and says nothing.
//
// An engine file in use is never touched. It is in use when any process has it open or
// mapped (a program that loaded the engine maps it; one that reads or updates it holds
// it open), as the system's /proc tables list them, or when another process holds a
// record lock on it. While the repair runs it holds an exclusive lock on the whole file,
// so two repairs never patch at once. The file is patched in place, one byte, so it
// keeps its inode, owner, mode and creation time; its last-access and last-write times
// are put back as they were read.

#include <QByteArray>
#include <QString>

namespace hv::tarn {

// The byte sequence whose tenth byte (0xEB, jump) becomes 0x71 (jump if no overflow).
inline const QByteArray kEngineFaultSequence =
    QByteArray::fromHex("8B45F4F76DFCF76DF8EB03");
constexpr qsizetype kEngineFaultPatchOffset = 9;
constexpr char kEngineFaultPatchByte = 0x71;

enum class TEngineRepair {
    NoEngine,     // no DLLPATH, or no engine file where it points
    InUse,        // another process has the file open, mapped or locked
    Unreadable,   // it could not be opened, read or written
    NotFound,     // the sequence is not in the file (already repaired, or another build)
    Patched,
};

// The engine file named by the registry: DLLPATH of
// HKEY_LOCAL_MACHINE\Software\Borland\Database Engine without one trailing separator,
// then "/IDAPI32.DLL". Empty without DLLPATH.
QString EngineFilePath();

// Repairs `file` (see above).
TEngineRepair RepairEngineFile(const QString &file);

// True when a process other than this one has `file` open or mapped.
bool FileOpenElsewhere(const QString &file);

} // namespace hv::tarn
