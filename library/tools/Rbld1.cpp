/*
 * Checks and repairs every *.DB table of a folder, or one named table, through a TableUtility, and
 * reports to the caller's OnMessage and OnProgress callbacks. CheckAndRepairTables resolves the
 * folder, fills the session with the known passwords and advances the pending-orphan pass. It then
 * gives the table list to a RepairRun. For each table, RepairRun checks the header version, links,
 * password and VAL counter, then verifies the table and rebuilds it when the mode asks. After that
 * it fixes the autoincrement generator, looks for orphans listed in OCHECK.INI, and packs. The
 * known passwords and pending orphans are process-wide lists that last between runs.
 */
#include "library/tools/Rbld1.h"

#include "library/kwdbctrls/DataServices.h"
#include "library/tools/Pswd.h"

#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/TField.h"
#include "platform/dbengine/TSession.h"
#include "platform/dbengine/TTable.h"
#include "platform/dbengine/TableUtility.h"
#include "platform/dbengine/VerifyCodes.h"
#include "platform/dbengine/paradox/Encryption.h"
#include "platform/dbengine/paradox/TableFamily.h"
#include "platform/forms/Dialogs.h"
#include "platform/forms/Exception.h"
#include "platform/forms/Form.h"
#include "platform/system/CodePage.h"
#include "platform/system/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <memory>

namespace {

// A password with its check value, computed once when added, so IsKnownCheckValue only compares
// numbers.
struct KnownPassword {
    QString password;
    quint32 checkValue = 0;
};

QList<KnownPassword> &knownPasswords()
{
    static QList<KnownPassword> list;
    return list;
}

// The file of `folder` named `name` in any letter case; the name itself when none is.
QString fileInFolder(const QString &folder, const QString &name)
{
    const QDir dir(folder);
    // The filter has no QDir::CaseSensitive, so the name matches in any letter case; when several
    // files match, the first in name order is taken.
    const QStringList found = dir.entryList({name}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    return dir.filePath(found.isEmpty() ? name : found.first());
}

// A table file that is a symbolic link to another folder is not ours to change: the
// repair writes only inside the folder it treats.
bool staysInFolder(const QString &path, const QString &folder)
{
    const QFileInfo fi(path);
    if (!fi.isSymLink())
        return true;
    // The link's target folder is compared with the treated folder after both are resolved, so a
    // link to another file of the same folder passes and a link leading anywhere else is refused.
    const QString target = QFileInfo(fi.canonicalFilePath()).absolutePath();
    return !target.isEmpty() && target == QFileInfo(folder).canonicalFilePath();
}

// Maps the utility's phase names to the numbered phases of TRbldProgress; an unknown phase gives
// 0.
int phaseNumber(const QString &phase)
{
    if (phase == QLatin1String("header"))
        return 1;
    if (phase == QLatin1String("blocks"))
        return 2;
    if (phase == QLatin1String("BLObs"))
        return 3;
    if (phase == QLatin1String("companion files"))
        return 4;
    if (phase == QLatin1String("writing"))
        return 5;
    if (phase == QLatin1String("index"))
        return 6;
    return 0;
}

// Used only while packing: "index" reads Sorting, "writing" reads Writing, and every other phase
// reads Reading.
QString packingText(const QString &phase)
{
    if (phase == QLatin1String("writing"))
        return QStringLiteral("Writing");
    if (phase == QLatin1String("index"))
        return QStringLiteral("Sorting");
    return QStringLiteral("Reading");
}

// One run over a folder: the state CheckAndRepairTables shares between its steps.
class RepairRun {
public:
    // Only a reference to the options is kept, so they must outlive the run; CheckAndRepairTables
    // holds them for the whole of it.
    RepairRun(TSession *session, const QString &folder, const TRbldOptions &options)
        : m_session(session), m_folder(folder), m_options(options)
    {
    }

    bool run(const QStringList &tables);

private:
    void report(int code, const QString &message);
    hv::db::TableProgressCallback progressFor(int clientData);
    void treat(const QString &path);
    bool askPassword(const QString &path, quint32 checkValue);
    void checkAutoIncrement(const QString &path);
    void checkOrphans(const QString &path);
    void pack(const QString &path);

    TSession *m_session;
    QString m_folder;
    const TRbldOptions &m_options;
    std::unique_ptr<hv::db::TableUtility> m_utility;
    // The context every report carries: the current table's file name and the share of tables
    // started before it.
    QString m_table;
    int m_percent = 0;
    // Set by any progress callback that answers cbrABORT; the table loop then stops before the
    // next table, and run returns false.
    bool m_abort = false;
    // Exists only when the folder has an OCHECK.INI; without it, every orphan check is skipped.
    std::unique_ptr<TIniFile> m_orphanLinks;
};

void RepairRun::report(int code, const QString &message)
{
    if (m_options.OnMessage)
        m_options.OnMessage(m_table, code, message, m_percent);
}

hv::db::TableProgressCallback RepairRun::progressFor(int clientData)
{
    // Without OnProgress, an empty callback is handed to the utility.
    if (!m_options.OnProgress)
        return {};
    return [this, clientData](const hv::db::TableProgress &p) {
        TRbldProgress progress;
        progress.ClientData = clientData;
        progress.Phase = phaseNumber(p.phase);
        // The percentage is clamped to 0..100, for example 250 done of 1000 gives 25; a total of
        // zero or less gives -1.
        progress.PercentDone = p.total > 0 ? int(qBound<qint64>(qint64(0), p.done * 100 / p.total, qint64(100))) : -1;
        // Packing shows only a verb per phase; verifying and rebuilding show the phase name and
        // count, such as "blocks 120".
        if (clientData == raPacking)
            progress.Message = packingText(p.phase);
        else
            progress.Message = p.phase + QStringLiteral(" ") + QString::number(p.done);
        if (m_options.OnProgress(progress) == cbrABORT)
            m_abort = true;
    };
}

bool RepairRun::run(const QStringList &tables)
{
    m_utility = std::make_unique<hv::db::TableUtility>(m_session->Context());
    const QString orphanFile = fileInFolder(m_folder, QStringLiteral("OCHECK.INI"));
    if (QFileInfo(orphanFile).isFile())
        m_orphanLinks = std::make_unique<TIniFile>(orphanFile);
    for (int i = 0; i < tables.size() && !m_abort; ++i) {
        // With 4 tables, the third (i = 2) reports lround(200 / 4) = 50, which is the share
        // already finished.
        m_percent = int(std::lround(double(i) * 100.0 / double(tables.size())));
        m_table = QFileInfo(tables[i]).fileName();
        treat(tables[i]);
    }
    // Freed at the end so that no utility session outlives the run.
    m_utility.reset();
    return !m_abort;
}

bool RepairRun::askPassword(const QString &path, quint32 checkValue)
{
    // A check value already matched by a known password needs no prompt.
    if (IsKnownCheckValue(checkValue))
        return true;
    const std::optional<QString> password = AskTablePassword(QFileInfo(path).completeBaseName(), checkValue);
    if (!password)
        return false;
    // The password goes into the process-wide list, so later tables and later runs with the same
    // check value are not asked again, and into the session, so the engine can open the table.
    AddKnownPassword(*password);
    m_session->AddPassword(*password);
    return true;
}

void RepairRun::treat(const QString &path)
{
    // A table gets at most one borrowed header, so the loop ends even when the borrowed header
    // fails too.
    bool headerBorrowed = false;
    // The loop repeats only after a borrowed header. Every other path leaves by break, which goes
    // on to the final checks, or by return, which leaves the table as it is.
    for (;;) {
        const auto header = hv::db::TableUtility::readHeaderFields(path);
        if (header && header->version < 5) {
            report(hv::db::vcVersionNotSupported,
                   QStringLiteral("Table cannot be verified: ")
                       + QStringLiteral("未支援 Paradox version (%1)").arg(path));
            return;
        }
        if (!staysInFolder(path, m_folder)) {
            report(hv::db::vcCompanionFileDamaged,
                   QStringLiteral("Table cannot be verified: %1 is a link out of %2").arg(path, m_folder));
            return;
        }
        // A non-zero check value means the table has a password. Skip in the prompt leaves the
        // table untouched; Abort throws ERescueAborted out of the whole run.
        if (header && header->passwordCheck != 0 && !askPassword(path, header->passwordCheck))
            return;

        // A negative counter means none was read, and the VAL check is skipped. A mismatch is
        // always reported, but it is corrected only outside check-only and when the VAL file stays
        // in the folder.
        const int valCounter = hv::db::TableUtility::validityCounter(path);
        if (header && valCounter >= 0 && valCounter != header->structureCounter) {
            report(rcValOutOfDate, QStringLiteral("VAL file out of date"));
            const QString val = hv::paradox::TableFamily::companionPath(path, QStringLiteral("VAL"));
            if (m_options.RebuildMode > rmCheckOnly && staysInFolder(val, m_folder)
                && hv::db::TableUtility::fixValidityCounter(path))
                report(rcValOutOfDate, QStringLiteral("VAL file fixed"));
        }

        // A fresh utility session for every table, so that nothing of the last one stays.
        m_utility = std::make_unique<hv::db::TableUtility>(m_session->Context());
        hv::db::TableUtility::Verification v;
        // Any exception from the verification ends only this table; the run goes on with the next.
        try {
            v = m_utility->verifyTable(path, progressFor(raVerifying));
        } catch (const std::exception &e) {
            report(rcVerifyException, QStringLiteral("檢查失敗: ") + QString::fromUtf8(e.what()));
            return;
        }
        if (!v.verified) {
            report(v.failureCode, QStringLiteral("Table cannot be verified: ") + v.failure);
            return;
        }
        // The codes of every verification row; they decide below whether the table is rebuilt.
        QList<int> codes;
        for (const hv::db::VerifyRow &row : v.rows) {
            report(row.code, row.message);
            codes.append(row.code);
            // A damaged index goes before the rebuild, which makes it anew; a check-only
            // run leaves every file as it found it.
            if (m_options.RebuildMode == rmCheckOnly)
                continue;
            QString index;
            if (row.code == hv::db::vcPrimaryIndexDamaged)
                index = hv::paradox::TableFamily::companionPath(path, QStringLiteral("PX"));
            else if (row.code == hv::db::vcSecondaryIndexDamaged && row.extension.size() == 4) {
                // A four-character extension such as ".XG0" drops its first character and gets Y
                // as its second, giving "XY0", the companion file that is emptied.
                QString ext = row.extension.mid(1);
                ext[1] = u'Y';
                index = hv::paradox::TableFamily::companionPath(path, ext);
            }
            // The index is truncated to zero length rather than deleted; the rebuild that follows
            // makes it anew.
            if (!index.isEmpty() && QFile::exists(index) && staysInFolder(index, m_folder))
                QFile(index).resize(0);
        }

        if (m_options.RebuildMode == rmCheckOnly && !codes.isEmpty())
            return; // the errors remain: nothing more can be checked on this table
        // Check-only without errors, and rebuild-damaged without errors, go straight to the final
        // checks; any other mode rebuilds even a table with no errors.
        if (m_options.RebuildMode == rmCheckOnly || (m_options.RebuildMode == rmRebuildDamaged && codes.isEmpty()))
            break;
        bool unrepairable = false;
        // A single unrepairable code is enough to skip the rebuild of the whole table.
        for (int code : codes)
            unrepairable = unrepairable || hv::db::VerifyCodes::isUnrepairable(code);
        if (unrepairable) {
            report(rcUnrepairable, QStringLiteral("Unreparable errors encountered. Restore from backup"));
            return;
        }
        m_utility = std::make_unique<hv::db::TableUtility>(m_session->Context());
        const auto r = m_utility->rebuildTable(path, progressFor(raRebuilding));
        if (!r.rebuilt) {
            report(r.failureCode, QStringLiteral("表格不能修復: ") + r.failure);
            // Only a corrupt header or file calls for a borrowed header; OnHeader gives the
            // backup's path, and an empty answer means there is none.
            const bool corruptHeader = r.failureCode == hv::db::errCorruptHeader || r.failureCode == hv::db::errCorruptFile;
            if (corruptHeader && !headerBorrowed && m_options.OnHeader) {
                const QString backup = m_options.OnHeader(path);
                if (!backup.isEmpty() && BorrowHeader(path, backup)) {
                    headerBorrowed = true;
                    report(0, QStringLiteral("Table header successfuly replaced"));
                    continue; // the table once more, with the borrowed header
                }
            }
            return;
        }
        if (!codes.isEmpty())
            report(0, QStringLiteral("錯誤已被修正"));
        break;
    }
    // The table is verified and holds no error the run knows of.
    checkAutoIncrement(path);
    checkOrphans(path);
    if (m_options.PackTables)
        pack(path);
}

void RepairRun::checkAutoIncrement(const QString &path)
{
    // Finds the highest value of the first autoincrement field and compares it with the header's
    // generator. A generator below that value is reported and, outside check-only, raised to it.
    const QFileInfo fi(path);
    qint64 highest = -1;
    try {
        TTable table;
        table.SetSessionName(m_session->SessionName());
        table.SetDatabaseName(fi.absolutePath());
        table.SetTableName(fi.fileName());
        table.SetExclusive(true);
        table.UpdateIndexDefs();
        table.Open();
        TField *autoField = nullptr;
        for (int i = 0; i < table.FieldCount() && !autoField; ++i)
            if (table.Fields(i)->DataType() == ftAutoInc)
                autoField = table.Fields(i);
        if (!autoField)
            return;
        const TIndexDef *index = nullptr;
        // An index whose first field is the autoincrement field gives the highest value at one end
        // of the table: the last record, or the first when the index is descending.
        for (const TIndexDef &def : table.IndexDefs().List())
            if (!def.FieldList().isEmpty()
                && def.FieldList().first().compare(autoField->FieldName(), Qt::CaseInsensitive) == 0) {
                index = &def;
                break;
            }
        if (index) {
            // The primary index is selected by an empty index name.
            if (index->Options() & ixPrimary)
                table.SetIndexName(QString());
            else
                table.SetIndexName(index->Name());
            if (index->Options() & ixDescending)
                table.First();
            else
                table.Last();
            if (!table.IsEmpty())
                highest = autoField->Value().toLongLong();
        } else {
            // Without such an index, every record is read. With 2500 records, progress goes out at
            // 1000 (40), 2000 (80) and 2500 (100).
            const int count = table.RecordCount();
            int done = 0;
            for (table.First(); !table.Eof(); table.Next()) {
                highest = std::max(highest, autoField->Value().toLongLong());
                if (m_options.OnProgress && (++done % 1000 == 0 || done == count)) {
                    TRbldProgress p;
                    p.ClientData = raScanning;
                    p.PercentDone = count > 0 ? done * 100 / count : -1;
                    p.Message = QStringLiteral("Scanning %1").arg(done);
                    // Only m_abort is set, so the scan finishes and the run stops before the next
                    // table.
                    if (m_options.OnProgress(p) == cbrABORT)
                        m_abort = true;
                }
            }
        }
    } catch (const std::exception &e) {
        report(0, QStringLiteral("表格不能開啟: ") + QString::fromUtf8(e.what()));
        return;
    }
    const auto header = hv::db::TableUtility::readHeaderFields(path);
    // Nothing is done when the header is unreadable, the field holds no value (highest stays -1),
    // or the generator is already at least the highest. A generator of 40 with a highest value of
    // 45 is reported and set to 45.
    if (!header || highest < 0 || qint64(header->autoIncrement) >= highest)
        return;
    report(rcAutoIncrementCorrupt, QStringLiteral("Corrupted autoincrement generator"));
    if (m_options.RebuildMode == rmCheckOnly)
        return;
    try {
        hv::db::TableUtility::setAutoIncrement(path, quint32(highest), m_session->Passwords());
        report(rcAutoIncrementCorrupt, QStringLiteral("Autoincrement generator fixed"));
    } catch (const std::exception &e) {
        report(0, QStringLiteral("表格不能開啟: ") + QString::fromUtf8(e.what()));
    }
}

void RepairRun::checkOrphans(const QString &path)
{
    // The OCHECK.INI section is the table's name without its extension; only a section with
    // MASTER1 is checked.
    const QString section = QFileInfo(path).completeBaseName();
    if (!m_orphanLinks || !m_orphanLinks->ValueExists(section, QStringLiteral("MASTER1")))
        return;
    try {
        const TOrphanResult result = DetectOrphans(m_session, m_folder, section, m_options.DeleteOrphans,
                                                   m_options.OnProgress);
        if (result.Found == 0)
            return;
        report(rcOrphans, QStringLiteral("Table contains orphaned records (total %1)").arg(result.Found));
        if (result.Deleted == result.Found)
            report(rcOrphans, QStringLiteral("Orphaned records successfuly removed"));
        else if (result.Deleted > 0)
            report(rcOrphans, QStringLiteral("%1 orphaned records deleted. Some orphans were not removed.")
                                  .arg(result.Deleted));
        else if (m_options.RebuildMode > rmCheckOnly)
            report(rcOrphans, QStringLiteral("Cannot remove orphaned records"));
    } catch (const ERescueAborted &) {
        // ERescueAborted derives from Exception, so this clause must stay before the Exception one
        // to let an abort leave the whole run instead of being reported.
        throw;
    } catch (const EDatabaseError &e) {
        report(rcOrphans, QStringLiteral("Cannot detect orphans :") + e.Message());
    } catch (const Exception &e) {
        report(rcOrphans, QStringLiteral("Cannot detect orphans :") + e.Message());
    }
}

void RepairRun::pack(const QString &path)
{
    // The rebuild writes the live records into a new table in key order: a pack.
    m_utility = std::make_unique<hv::db::TableUtility>(m_session->Context());
    const auto r = m_utility->rebuildTable(path, progressFor(raPacking));
    if (!r.rebuilt)
        report(r.failureCode, QStringLiteral("Unable to pack table: ") + r.failure);
}

// The primary key fields' values of a table's current record.
QVariantList valuesOf(TTable &table, const QStringList &fields)
{
    // The values follow the order of `fields`, so two lists are equal only for the same fields in
    // the same order.
    QVariantList values;
    for (const QString &f : fields)
        values.append(table.FieldByName(f)->Value());
    return values;
}

bool isPending(const QString &table, const QVariantList &key, int pass, bool thisPassOnly)
{
    // thisPassOnly false matches an entry from any pass; true matches only entries of `pass`.
    for (const TPendingOrphan &o : PendingOrphans().Items)
        if (o.TableName == table && o.KeyValues == key && (!thisPassOnly || o.Pass == pass))
            return true;
    return false;
}

} // namespace

bool CheckAndRepairTables(TSession *Session, const QString &FolderOrAlias, bool IsAlias,
                          const TRbldOptions &Options)
{
    Q_ASSERT(Session);
    // Session passwords go into the known list, then each known password missing from the session
    // is added, so both end up holding the union.
    SetSessionPasswords(Session);
    for (const QString &p : Session->Passwords())
        AddKnownPassword(p);
    for (const KnownPassword &k : knownPasswords())
        if (!Session->Passwords().contains(k.password))
            Session->AddPassword(k.password);

    QString folder = FolderOrAlias;
    // For an alias, the folder is taken from the "PATH=" line of its parameters, and the last such
    // line wins. Without one, the folder stays empty and absolutePath turns it into the current
    // directory.
    if (IsAlias) {
        QStringList params;
        Session->GetAliasParams(FolderOrAlias, params);
        folder.clear();
        for (const QString &line : params)
            if (line.startsWith(QLatin1String("PATH="), Qt::CaseInsensitive))
                folder = line.mid(5);
    }
    folder = QDir::cleanPath(QDir(folder).absolutePath());
    // A lock file that exists but cannot be removed stops the run with an exception before any
    // table is touched.
    if (Options.DeleteLockFile) {
        const QString lock = fileInFolder(folder, QStringLiteral("PDOXUSRS.LCK"));
        if (QFileInfo::exists(lock) && !QFile::remove(lock))
            throw Exception(QStringLiteral("資料庫使用中"));
    }

    TPendingOrphans &pending = PendingOrphans();
    // If the folder matches the last run's in any letter case, the pass advances and the pending
    // orphans are kept. Another folder starts over at pass 1 with an empty list.
    if (pending.Folder.compare(folder, Qt::CaseInsensitive) != 0) {
        pending.Folder = folder;
        pending.Items.clear();
        pending.Pass = 1;
    } else {
        ++pending.Pass;
    }

    QStringList tables;
    if (!Options.SingleTable.isEmpty()) {
        QString name = Options.SingleTable;
        // A name without a suffix gets ".DB", so "ORDERS" becomes "ORDERS.DB", then found in any
        // letter case.
        if (QFileInfo(name).suffix().isEmpty())
            name += QStringLiteral(".DB");
        tables.append(fileInFolder(folder, QFileInfo(name).fileName()));
    } else {
        const QDir dir(folder);
        for (const QString &name : dir.entryList({QStringLiteral("*.DB")}, QDir::Files, QDir::Name | QDir::IgnoreCase))
            tables.append(dir.filePath(name));
    }
    if (tables.isEmpty())
        throw Exception(QStringLiteral("選擇路徑內無任何表格存在"));

    // No engine password dialog may come up during the run: the run asks itself.
    const auto previousEvent = Session->OnPassword;
    Session->OnPassword = [](QObject *, bool &Continue) { Continue = false; };
    struct Restore {
        TSession *session;
        std::function<void(QObject *, bool &)> event;
        ~Restore() { session->OnPassword = event; }
    } restore{Session, previousEvent};
    RepairRun run(Session, folder, Options);
    return run.run(tables);
}

bool BorrowHeader(const QString &DamagedTable, const QString &BackupTable)
{
    QFile backup(BackupTable);
    if (!backup.open(QIODevice::ReadOnly))
        return false;
    // Up to 2048 bytes from the start of the backup are copied, and fewer than 120 are refused.
    // The damaged file opens without truncation, so only its first bytes are replaced.
    const QByteArray header = backup.read(2048);
    if (header.size() < 120)
        return false;
    QFile damaged(DamagedTable);
    if (!damaged.open(QIODevice::ReadWrite))
        return false;
    return damaged.write(header) == header.size() && damaged.flush();
}

quint32 PasswordCheckValue(const QString &Password)
{
    // The password is always encoded in code page 950 before its check value is computed, whatever
    // TarnCodePage holds.
    return hv::paradox::Encryption::checkValue(hv::cp950::encode(Password));
}

void AddKnownPassword(const QString &Password)
{
    // Empty passwords and duplicates are ignored, so each password appears once with one check
    // value.
    if (Password.isEmpty())
        return;
    for (const KnownPassword &k : knownPasswords())
        if (k.password == Password)
            return;
    knownPasswords().append({Password, PasswordCheckValue(Password)});
}

bool IsKnownCheckValue(quint32 CheckValue)
{
    for (const KnownPassword &k : knownPasswords())
        if (k.checkValue == CheckValue)
            return true;
    return false;
}

void ClearKnownPasswords()
{
    knownPasswords().clear();
}

// Process-wide and shared between runs; CheckAndRepairTables clears it whenever the folder
// changes.
TPendingOrphans &PendingOrphans()
{
    static TPendingOrphans list;
    return list;
}

// Reads MASTERn, MFIELDSn and DFIELDSn from the detail's section for n = 1, 2 and so on, and looks
// up each detail record in every master by its link fields. Records without a master are counted.
// They are deleted after one confirmation; otherwise they are noted as pending for this pass.
TOrphanResult DetectOrphans(TSession *Session, const QString &Folder, const QString &DetailTable,
                            bool DeleteOrphans, const TRbldProgressEvent &Progress)
{
    const QString iniPath = fileInFolder(Folder, QStringLiteral("OCHECK.INI"));
    const TIniFile links(iniPath);
    const QString detailName = DetailTable.toUpper();
    const int pass = PendingOrphans().Pass;
    TOrphanResult result;
    std::unique_ptr<TTable> detail;
    QStringList detailKey;
    bool asked = false;
    bool deleting = false;

    for (int n = 1;; ++n) {
        const QString m = QStringLiteral("MASTER%1").arg(n);
        const QString mf = QStringLiteral("MFIELDS%1").arg(n);
        const QString df = QStringLiteral("DFIELDS%1").arg(n);
        // Numbering stops at the first gap: with only MASTER1 and MASTER3, just MASTER1 is
        // checked.
        if (!links.ValueExists(DetailTable, m) || !links.ValueExists(DetailTable, mf)
            || !links.ValueExists(DetailTable, df))
            break;
        const QString masterName = links.ReadString(DetailTable, m, {});
        const QString masterFields = links.ReadString(DetailTable, mf, {});
        const QString detailFields = links.ReadString(DetailTable, df, {});

        // The detail table is opened once, at the first link, and reused for every master.
        if (!detail) {
            detail = std::make_unique<TTable>();
            detail->SetSessionName(Session->SessionName());
            detail->SetDatabaseName(Folder);
            detail->SetTableName(DetailTable);
            detail->UpdateIndexDefs();
            detail->Open();
        }
        // An empty detail table ends the search with nothing found.
        if (detail->IsEmpty())
            break;
        if (detailKey.isEmpty()) {
            const TIndexDef *primary = detail->IndexDefs().Primary();
            if (!primary)
                throw Exception(QStringLiteral("Orphans detection/removal requires primary index (table %1)").arg(DetailTable));
            detailKey = primary->FieldList();
        }
        TTable master;
        master.SetSessionName(Session->SessionName());
        master.SetDatabaseName(Folder);
        master.SetTableName(masterName);
        master.UpdateIndexDefs();
        const QStringList mList = masterFields.split(u';', Qt::SkipEmptyParts);
        const QStringList dList = detailFields.split(u';', Qt::SkipEmptyParts);
        master.Open();
        // The two field lists must be non-empty and of equal length, and each field must exist in
        // its table; otherwise the INI entry is rejected with an exception naming all three
        // values.
        bool valid = !mList.isEmpty() && mList.size() == dList.size();
        for (int i = 0; valid && i < mList.size(); ++i)
            valid = master.FindField(mList[i]) && detail->FindField(dList[i]);
        if (!valid)
            throw Exception(QStringLiteral("Invalid file %1 for detail %2: ").arg(QStringLiteral("OCHECK.INI"), DetailTable)
                            + QStringLiteral("\nMaster=%1\nMaster fields=%2\nDetail fields=%3")
                                  .arg(masterName, masterFields, detailFields));
        // An index on the master's link fields allows FindKey; otherwise Locate is given the
        // single value, or the whole list as one QVariant.
        const bool keyed = master.IndexDefs().GetIndexForFields(mList.join(u';'), true) != nullptr;
        if (keyed)
            master.SetIndexFieldNames(mList.join(u';'));
        const TIndexDef *masterPrimary = master.IndexDefs().Primary();
        const QStringList masterKey = masterPrimary ? masterPrimary->FieldList() : QStringList();
        const QString masterUpper = QFileInfo(masterName).completeBaseName().toUpper();

        const int count = detail->RecordCount();
        int done = 0;
        detail->First();
        while (!detail->Eof()) {
            ++done;
            if (Progress && (done % 100 == 0 || done == count)) {
                TRbldProgress p;
                p.ClientData = raScanning;
                p.PercentDone = count > 0 ? done * 100 / count : -1;
                p.Message = QStringLiteral("Orphans %1").arg(done);
                Progress(p);
            }
            const QVariantList linkValues = valuesOf(*detail, dList);
            bool found = keyed ? master.FindKey(linkValues)
                               : master.Locate(mList.join(u';'), linkValues.size() == 1 ? linkValues.first()
                                                                                         : QVariant(linkValues));
            // A master that is itself a pending orphan from any pass counts as missing, so its
            // details become orphans too when their tables are checked later.
            if (found && !masterKey.isEmpty() && isPending(masterUpper, valuesOf(master, masterKey), pass, false))
                found = false;
            const QVariantList key = valuesOf(*detail, detailKey);
            // A detail already noted in this pass is skipped, so a second master link does not
            // count it twice.
            if (found || isPending(detailName, key, pass, true)) {
                detail->Next();
                continue;
            }
            ++result.Found;
            // Only the first orphan asks; the answer applies to every later orphan of this call,
            // across all masters.
            if (DeleteOrphans && !asked) {
                asked = true;
                deleting = MessageDlg(QStringLiteral("Orphaned records found in table %1. Delete all orphaned records?")
                                          .arg(DetailTable),
                                      mtConfirmation, mbYes | mbNo)
                           == mrYes;
            }
            if (deleting) {
                detail->Delete(); // the next record becomes current
                ++result.Deleted;
                // No Next after a delete: the record that became current is examined next.
                continue;
            }
            // A kept orphan is noted with this pass, so later master links skip it, and tables
            // checked later treat it as a missing master.
            PendingOrphans().Items.append({detailName, detailKey, key, pass});
            detail->Next();
        }
    }
    return result;
}
