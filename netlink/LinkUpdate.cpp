#include "netlink/LinkUpdate.h"

#include "library/dialogs/ShowProGress.h"
#include "library/kwdbctrls/KwDBCtrls.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Messages.h"
#include "platform/system/Files.h"
#include "platform/system/FolderCopy.h"
#include "platform/system/IniFile.h"
#include "platform/system/NetworkNames.h"
#include "platform/system/Shell.h"

#include <QCoreApplication>
#include <QDate>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QProcessEnvironment>
#include <QSet>
#include <QWidget>

#include <cerrno>
#include <ctime>
#include <sys/stat.h>
#include <thread>

namespace {

QString withSlash(const QString &dir)
{
    if (dir.isEmpty() || dir.endsWith(QLatin1Char('/')))
        return dir;
    return dir + QLatin1Char('/');
}

// Blanks and control characters around the entry go, as in the list's own trimming.
QString trimEntry(const QString &text)
{
    qsizetype first = 0, last = text.size();
    while (first < last && text.at(first).unicode() <= 0x20)
        ++first;
    while (last > first && text.at(last - 1).unicode() <= 0x20)
        --last;
    return text.mid(first, last - first);
}

// Entries are written with backslashes as folder separators ("Reports\Pay.rpt").
QString entryPath(const QString &entry)
{
    QString path = entry;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

// The modification time in the old file date format: local time, seconds rounded down
// to an even number, as a date-time value without a time zone (so that two times are
// compared as the clock showed them).
qint64 fileDateMsecs(const struct stat &st)
{
    struct tm local {};
    const time_t seconds = st.st_mtim.tv_sec;
    localtime_r(&seconds, &local);
    const QDate date(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    const qint64 secondOfDay = local.tm_hour * 3600 + local.tm_min * 60 + (local.tm_sec & ~1);
    return (date.toJulianDay() * 86400 + secondOfDay) * 1000;
}

bool findEntry(const QString &path, struct stat &st)
{
    if (path.isEmpty())
        return false;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

void reportCopyFailure(int error, const QString &source, const QString &destination, QWidget *owner)
{
    MessageBox(QStringLiteral("檔案複製失敗(") + QString::number(error) + QStringLiteral(")：")
                   + QStringLiteral("\r\n") + source + QStringLiteral("->") + destination,
               QString(), MB_OK, owner);
}

// The folder part of an entry's path ("Reports" for "Reports/Pay.rpt"), empty for a
// file of the folder itself.
QString entryFolder(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

} // namespace

namespace hv::link {

QStringList UpdateEntries(const QString &ServerDir, const QString &ClientFileName)
{
    QStringList entries;
    const TIniFile list(withSlash(ServerDir) + QStringLiteral("UpdateList.ini"));
    for (const QString &section : list.ReadSections())
        entries.append(trimEntry(section));
    entries.append(ClientFileName);
    return entries;
}

bool IsSafeEntry(const QString &Entry)
{
    const QString path = entryPath(Entry);
    if (path.startsWith(QLatin1Char('/')))
        return false;
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':'))
        return false; // a drive letter
    for (const QString &part : path.split(QLatin1Char('/'))) {
        if (trimEntry(part) == QLatin1String(".."))
            return false;
    }
    return true;
}

QStringList ChangedEntries(const QString &ServerDir, const QString &LocalDir, QStringList Entries)
{
    const QString serverDir = withSlash(ServerDir);
    const QString localDir = withSlash(LocalDir);
    // Walk from the last entry to the first, keeping the changed files. Entries that
    // point outside the folders stay, so that they are reported when copying.
    for (qsizetype i = Entries.size() - 1; i >= 0; --i) {
        const QString &entry = Entries.at(i);
        if (!IsSafeEntry(entry))
            continue;
        const QString path = entryPath(entry);
        const QString source = serverDir + path;
        if (!hv::sys::fileExists(source) || SameFileVersion(source, localDir + path))
            Entries.removeAt(i);
    }
    return Entries;
}

void CopyEntries(const QString &ServerDir, const QString &LocalDir, const QStringList &Entries)
{
    if (Entries.isEmpty())
        return;
    const QString serverDir = withSlash(ServerDir);
    const QString localDir = withSlash(LocalDir);
    const int count = int(Entries.size());
    QObject *progress = ShowProgress(QStringLiteral("訊息"), QStringLiteral("檔案更新中........"), QString(),
                                     count, 0, 1, 0, nullptr);
    QPointer<QWidget> progressWindow = qobject_cast<QWidget *>(progress);
    if (auto *form = qobject_cast<TShowProGressForm *>(progress))
        form->WaitUntilPainted();
    TProgressReporter reporter(progress);

    // The worker's failures are shown here, on the user-interface thread, while the
    // worker waits for the box to close: one box at a time, in list order.
    QObject boxes;
    QEventLoop loop;
    const auto report = [&](int error, int index) {
        const QString path = entryPath(Entries.at(index));
        QMetaObject::invokeMethod(
            &boxes,
            [&, error, path] { reportCopyFailure(error, serverDir + path, localDir + path, progressWindow); },
            Qt::BlockingQueuedConnection);
    };

    std::thread worker([&] {
        hv::sys::FolderCopy copy(localDir);
        const auto commit = [&] {
            for (const hv::sys::FolderCopy::Failure &failure : copy.commit())
                report(failure.error, failure.id);
        };
        for (int i = 0; i < count; ++i) {
            const QString &entry = Entries.at(i);
            // The bar shows i before entry i is copied.
            reporter.Position(i + 1);
            int error = EINVAL;
            if (IsSafeEntry(entry) && copy.stage(serverDir + entryPath(entry), entryPath(entry), false, i, &error)) {
                if (copy.stagedCount() >= CommitBatch)
                    commit();
                continue;
            }
            report(error, i);
        }
        commit();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();

    reporter.Close();
    QCoreApplication::processEvents();
}

void RemoveInterruptedCopies(const QString &LocalDir, const QStringList &Entries)
{
    hv::sys::FolderCopy folder(LocalDir);
    if (!folder.isOpen())
        return;
    QSet<QString> done;
    folder.removeInterruptedCopies();
    done.insert(QString());
    for (const QString &entry : Entries) {
        if (!IsSafeEntry(entry))
            continue;
        const QString subfolder = entryFolder(entryPath(entry));
        if (!done.contains(subfolder)) {
            done.insert(subfolder);
            folder.removeInterruptedCopies(subfolder);
        }
    }
}

QStringList SecretSettings()
{
    QStringList secrets;
    for (const QString &name : QProcessEnvironment::systemEnvironment().keys()) {
        if (name.startsWith(QLatin1String("HALVERN_"))
            && (name.contains(QLatin1String("PASSWORD")) || name.contains(QLatin1String("SECRET"))))
            secrets.append(name);
    }
    return secrets;
}

} // namespace hv::link

bool SameFileVersion(const QString &Source, const QString &Destination)
{
    struct stat source {}, destination {};
    if (!findEntry(Source, source) || !findEntry(Destination, destination))
        return false;
    const qint64 apart = qAbs(fileDateMsecs(source) - fileDateMsecs(destination));
    if (apart >= 5000)
        return false;
    return quint32(source.st_size) == quint32(destination.st_size);
}

void UpdateAndStartClient(const QString &TargetPath, const QString &LocalDir, const QString &DriverKind)
{
    const QFileInfo target(hv::sys::localPath(TargetPath));
    const QString clientName = target.fileName();
    const QString localDir = withSlash(LocalDir);
    const QString serverDir = withSlash(target.path());
    const QString localClient = localDir + clientName;

    // A target that is not a file (a folder) is neither copied from nor started.
    if (!hv::sys::fileExists(target.filePath()))
        return;
    const QStringList entries = hv::link::UpdateEntries(serverDir, clientName);
    hv::link::RemoveInterruptedCopies(localDir, entries);
    hv::link::CopyEntries(serverDir, localDir, hv::link::ChangedEntries(serverDir, localDir, entries));

    // The client missing after the update (never copied, or its copy failed): nothing
    // is started and nothing more is said.
    if (hv::sys::fileExists(localClient))
        hv::sys::shellOpen(localClient, DriverKind + QStringLiteral(" GENUINE "), localDir,
                           hv::link::SecretSettings());
}
