#pragma once
// A folder for the files a fuzz target writes, on a memory file system where there is
// one (profile-file writes are synced, which costs nothing there).
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

inline QTemporaryDir &fuzzFolder(const char *target)
{
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/%1-XXXXXX").arg(QLatin1String(target))
                                 : QDir::tempPath() + QStringLiteral("/%1-XXXXXX").arg(QLatin1String(target)));
    return dir;
}

inline bool writeFuzzFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}
