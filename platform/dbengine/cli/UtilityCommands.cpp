// verify, rebuild and check: the table utility from a shell. Rows and results go to
// stdout; progress goes to stderr, and only when it is a terminal.

#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/TableUtility.h"
#include "platform/dbengine/VerifyCodes.h"
#include "platform/dbengine/cli/Commands.h"
#include "platform/dbengine/paradox/TableFamily.h"
#include "platform/system/CodePage.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <unistd.h>

namespace hv::cli {

namespace {

void print(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
}

// When stderr is not a terminal, the callback is empty and piped runs print no progress. With a
// total, the percentage is done*100/total, so 37 of 200 shows 18%; without one, the raw count
// shows. Each update starts with \r and overwrites the same line.
hv::db::TableProgressCallback terminalProgress()
{
    if (!isatty(STDERR_FILENO))
        return {};
    return [](const hv::db::TableProgress &p) {
        if (p.total > 0)
            std::fprintf(stderr, "\r%-16s %3d%%", qPrintable(p.phase), int(p.done * 100 / p.total));
        else
            std::fprintf(stderr, "\r%-16s %lld", qPrintable(p.phase), static_cast<long long>(p.done));
        std::fflush(stderr);
    };
}

// Returns the cursor to column 0 and erases to the end of the line with the ANSI sequence, on a
// terminal only, so the progress text does not linger.
void endProgress()
{
    if (isatty(STDERR_FILENO))
        std::fputs("\r\033[K", stderr);
}

// Names the session halvern-db and gives it the private directory. The environment passwords are
// decoded through cp950::decode and captured by value. The passwordNeeded callback always answers
// false.
hv::db::SessionContext sessionFor(const QString &privateDir)
{
    hv::db::SessionContext s;
    s.sessionName = QStringLiteral("halvern-db");
    s.privateDir = privateDir;
    QStringList passwords;
    for (const QByteArray &p : passwordsFromEnvironment())
        passwords.append(hv::cp950::decode(p));
    s.passwords = [passwords] { return passwords; };
    s.passwordNeeded = [] { return false; };
    return s;
}

// Prints one tab-separated line per row: the table name directly followed by its extension, the
// code, the code's text from VerifyCodes, and the row's message.
void printRows(const hv::db::TableUtility::Verification &v)
{
    for (const hv::db::VerifyRow &r : v.rows)
        print(QStringLiteral("%1%2\t%3\t%4\t%5\n")
                  .arg(r.tableName, r.extension)
                  .arg(r.code)
                  .arg(hv::db::VerifyCodes::text(r.code), r.message));
}

QString oneTable(const QStringList &args)
{
    if (args.size() != 1)
        throw EDatabaseError(QStringLiteral("one table file expected"));
    // The path is made absolute before the utility works on it.
    return QFileInfo(args.first()).absoluteFilePath();
}

// A row whose code is in the unrepairable set, or is vcVersionNotSupported, blocks the rebuild.
bool hasUnrepairable(const hv::db::TableUtility::Verification &v)
{
    for (const hv::db::VerifyRow &r : v.rows)
        if (hv::db::VerifyCodes::isUnrepairable(r.code) || r.code == hv::db::vcVersionNotSupported)
            return true;
    return false;
}

// Verifies one table and, when asked, repairs it; true when it is sound at the end.
bool checkTable(hv::db::TableUtility &utility, const QString &path, bool repair)
{
    const QString name = QFileInfo(path).fileName();
    // The order is: verify, stop if sound or if only verifying, refuse unrepairable codes,
    // rebuild, then verify again for the final verdict.
    hv::db::TableUtility::Verification v = utility.verifyTable(path, terminalProgress());
    endProgress();
    // When verification itself fails, no rows are printed, only the failure code and text.
    if (!v.verified) {
        print(QStringLiteral("%1: cannot be verified: error %2: %3\n").arg(name).arg(v.failureCode).arg(v.failure));
        return false;
    }
    printRows(v);
    if (v.isSound()) {
        print(QStringLiteral("%1: sound, %2 records\n").arg(name).arg(v.check.recordsFound));
        return true;
    }
    if (!repair)
        return false;
    if (hasUnrepairable(v)) {
        print(QStringLiteral("%1: unrepairable errors encountered; restore it from a backup\n").arg(name));
        return false;
    }
    const hv::db::TableUtility::Rebuild r = utility.rebuildTable(path, terminalProgress());
    endProgress();
    if (!r.rebuilt) {
        print(QStringLiteral("%1: cannot be repaired: error %2: %3\n").arg(name).arg(r.failureCode).arg(r.failure));
        return false;
    }
    // Of the rebuild's problems, only those with an empty file or a message containing "left out"
    // are printed.
    for (const hv::db::TableProblem &p : r.check.problems)
        if (p.file.isEmpty() || p.message.contains(QLatin1String("left out")))
            print(QStringLiteral("%1: %2\n").arg(name, p.message));
    // The second verification runs without progress. Its isSound, not the rebuild's success,
    // decides the return value.
    v = utility.verifyTable(path);
    printRows(v);
    print(QStringLiteral("%1: %2, %3 of %4 readable records kept\n")
              .arg(name, v.isSound() ? QStringLiteral("repaired") : QStringLiteral("still damaged after the rebuild"))
              .arg(r.check.recordsWritten)
              .arg(r.check.recordsFound));
    return v.isSound();
}

} // namespace

int verifyCommand(const QStringList &args)
{
    const QString path = oneTable(args);
    // QTemporaryDir deletes its folder when it goes out of scope unless auto-removal is turned
    // off, which verify never does.
    QTemporaryDir privateDir(QDir::tempPath() + QStringLiteral("/halvern-verify-XXXXXX"));
    hv::db::TableUtility utility(sessionFor(privateDir.path()));
    return checkTable(utility, path, false) ? 0 : 1;
}

int rebuildCommand(const QStringList &args)
{
    const QString path = oneTable(args);
    // The original family stays here after the run, whatever happens.
    QTemporaryDir privateDir(QDir::tempPath() + QStringLiteral("/halvern-rebuild-XXXXXX"));
    hv::db::TableUtility utility(sessionFor(privateDir.path()));
    const hv::db::TableUtility::Rebuild r = utility.rebuildTable(path, terminalProgress());
    endProgress();
    const QString name = QFileInfo(path).fileName();
    // This runs before r.rebuilt is tested, so the backup family is copied into original/ even
    // when the rebuild failed, and the folder is kept.
    if (QFile::exists(r.backupPath)) {
        privateDir.setAutoRemove(false);
        QDir(privateDir.path()).mkdir(QStringLiteral("original"));
        hv::paradox::TableFamily::copy(r.backupPath, QDir(privateDir.path()).filePath(QStringLiteral("original/") + name));
        print(QStringLiteral("The original files are kept in %1/original\n").arg(privateDir.path()));
    }
    if (!r.rebuilt) {
        print(QStringLiteral("%1: cannot be rebuilt: error %2: %3\n").arg(name).arg(r.failureCode).arg(r.failure));
        return 1;
    }
    // Every rebuild problem is printed with its file, unlike checkTable's filtered list.
    for (const hv::db::TableProblem &p : r.check.problems)
        print(QStringLiteral("%1: %2\n").arg(p.file, p.message));
    print(QStringLiteral("%1: rebuilt, %2 of %3 readable records kept\n")
              .arg(name)
              .arg(r.check.recordsWritten)
              .arg(r.check.recordsFound));
    return 0;
}

int checkCommand(const QStringList &args)
{
    QStringList rest = args;
    // removeAll strips every "--repair" wherever it stands, so the folder argument may come before
    // or after it.
    const bool repair = rest.removeAll(QStringLiteral("--repair")) > 0;
    if (rest.size() != 1)
        throw EDatabaseError(QStringLiteral("one folder expected"));
    const QDir folder(rest.first());
    if (!folder.exists())
        throw EDatabaseError(QStringLiteral("No such folder: %1").arg(rest.first()));
    QStringList tables;
    // Only regular files whose last suffix is DB in any case are taken, sorted by name.
    for (const QString &f : folder.entryList(QDir::Files, QDir::Name))
        if (QFileInfo(f).suffix().compare(QStringLiteral("DB"), Qt::CaseInsensitive) == 0)
            tables.append(folder.absoluteFilePath(f));
    if (tables.isEmpty())
        throw EDatabaseError(QStringLiteral("No table in %1").arg(folder.absolutePath()));
    QTemporaryDir privateDir(QDir::tempPath() + QStringLiteral("/halvern-check-XXXXXX"));
    hv::db::TableUtility utility(sessionFor(privateDir.path()));
    bool allSound = true;
    int n = 0;
    for (const QString &t : tables) {
        const QString name = QFileInfo(t).fileName();
        if (repair) {
            // In repair mode, fixValidityCounter is tried before verifying, but only when the
            // counter is readable (non-negative), the header is readable, and the two differ. The
            // message appears only when the fix returns true.
            const int val = hv::db::TableUtility::validityCounter(t);
            const auto header = hv::db::TableUtility::readHeaderFields(t);
            if (val >= 0 && header && val != header->structureCounter
                && hv::db::TableUtility::fixValidityCounter(t))
                print(QStringLiteral("%1: VAL file fixed\n").arg(name));
        }
        const bool sound = checkTable(utility, t, repair);
        // A BACKUP.DB left in the private directory is copied to original-1, original-2, … and
        // then removed, so each table's original gets its own folder.
        if (repair && QFileInfo::exists(utility.privateDir() + QStringLiteral("/BACKUP.DB"))) {
            privateDir.setAutoRemove(false);
            const QString keep = QStringLiteral("%1/original-%2").arg(privateDir.path()).arg(++n);
            QDir().mkpath(keep);
            hv::paradox::TableFamily::copy(utility.privateDir() + QStringLiteral("/BACKUP.DB"), keep + u'/' + name);
            hv::paradox::TableFamily::remove(utility.privateDir() + QStringLiteral("/BACKUP.DB"));
            print(QStringLiteral("%1: the original files are kept in %2\n").arg(name, keep));
        }
        // Later tables are still checked after an unsound one. The exit status is 1 if any table
        // ends unsound.
        allSound = allSound && sound;
    }
    return allSound ? 0 : 1;
}

} // namespace hv::cli
