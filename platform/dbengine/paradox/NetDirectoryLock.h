#pragma once
// Control of a data folder by one net file folder. Every user of a data folder must work
// with the same net file folder; the folder's control file PDOXUSRS.LCK names it. A table
// open holds a shared open-file-description lock on the file's first byte for as long as
// it is open. Opening a table of a folder whose control file names another net file
// folder while anyone still holds it gives error 11270; a control file that nobody holds
// any more (its users ended or crashed) is taken over. Deleting the folder's *.lck files,
// as the class library does on 11270, clears the claim as well.

#include <QString>

namespace hv::paradox {

class NetDirectoryLock
{
public:
    static QString controlFileName() { return QStringLiteral("PDOXUSRS.LCK"); }

    NetDirectoryLock() = default;
    ~NetDirectoryLock();
    NetDirectoryLock(const NetDirectoryLock &) = delete;
    NetDirectoryLock &operator=(const NetDirectoryLock &) = delete;

    // Throws ParadoxError(NetFileConflict) when the folder belongs to another net file
    // folder. An empty net file folder is compatible with any.
    void acquire(const QString &dataDir, const QString &netFileDir);
    void release();

private:
    int m_fd = -1;
};

} // namespace hv::paradox
