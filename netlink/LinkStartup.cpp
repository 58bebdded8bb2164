/*
 * Runs the launcher's single pass: it reads the configuration file in the program's folder, works
 * out the alias name from the launcher's own file name, and reads the target path, data path,
 * server name and driver. When no target is recorded yet, `firstRun` checks the access code, lets
 * the administrator pick the client and, unless the driver is already a known kind, shows the
 * database set-up form. The pass then checks the data folder, re-creates the alias, and updates
 * and starts the client. Each step uses the injected `std::function` member when one is set;
 * otherwise it calls the free function, which is compiled in only when its header exists.
 */
#include "netlink/LinkStartup.h"

#include "library/dialogs/RAZConfirmU.h"
#include "library/kwdbctrls/KwDBCtrls.h"
#include "netlink/AccessCode.h"
#include "netlink/AliasSet.h"
#include "netlink/ClientFileDialog.h"
#include "platform/dbengine/TSession.h"
#include "platform/forms/Dialogs.h"
#include "platform/system/IniFile.h"
#include "platform/system/NetworkNames.h"

#if __has_include("netlink/LinkAlias.h")
#include "netlink/LinkAlias.h"
// Gates the fallback `::RecreateAlias` call in `Run`: without this header and with no
// `RecreateAlias` member set, the alias step does nothing.
#define HALVERN_HAS_LINK_ALIAS 1
#endif
#if __has_include("netlink/LinkUpdate.h")
#include "netlink/LinkUpdate.h"
#define HALVERN_HAS_LINK_UPDATE 1
#endif

#include <QDir>
#include <QFileInfo>

namespace hv::netlink {

namespace {

const QString kDriverKey = QStringLiteral("DRIVER");
const QString kDataPathKey = QStringLiteral("DATAPATH");
const QString kServerNameKey = QStringLiteral("SERVERNAME");
// Serves both as the driver read when the key is absent and as the one kind whose data path must
// be an existing folder.
const QString kParadox = QStringLiteral("PARADOX");

} // namespace

QString LinkAliasName(const QString &programFileName)
{
    // Only a to z change: a Big5 character is one QChar here and stays as it is, so
    // none of its bytes can be taken for a letter of "LINK".
    QString upper = programFileName;
    for (QChar &c : upper) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - u'a' + u'A');
    }
    // For example, "hrlink2.exe" becomes "HRLINK2.EXE", "LINK" is found at index 2, and the alias
    // is "HR".
    const qsizetype at = upper.indexOf(QLatin1String("LINK"));
    return at < 0 ? upper : upper.left(at);
}

bool IsKnownDriverKind(const QString &driver)
{
    static const QStringList known = {QStringLiteral("PARADOX"), QStringLiteral("MSSQL"),
                                      QStringLiteral("INTERBASE"), QStringLiteral("ORACLE"),
                                      QStringLiteral("INFORMIX")};
    // The match is case-sensitive, so a configured "paradox" is not known and leads to the set-up
    // form at a first run.
    return known.contains(driver, Qt::CaseSensitive);
}

TLinkStartup::TLinkStartup(const QString &programFile)
    : m_programFile(programFile)
{
    const QFileInfo info(programFile);
    // The program's folder holds the configuration and is the local folder the client is copied
    // into; the base name captions every box and prompt.
    m_programDir = info.absolutePath();
    m_title = info.completeBaseName();
}

TLinkEnd TLinkStartup::endWith(TLinkEnd end, const QString &message)
{
    // An empty message ends the run without showing a box.
    if (!message.isEmpty())
        MessageBox(message, m_title, MB_OK);
    return end;
}

TLinkEnd TLinkStartup::Run()
{
    // Clears any code left over from an earlier `Run` on the same object.
    m_enteredCode.clear();
    TIniFile config(QDir(m_programDir).filePath(kConfigFileName));
    const QString ownName = QFileInfo(m_programFile).fileName();

    m_aliasName = LinkAliasName(ownName);
    // The target is keyed by the launcher's own file name under the LINK section, so several
    // launchers in one folder share one configuration file.
    m_targetPath = hv::sys::localPath(config.ReadString(kLinkSection, ownName, QString()), MountTable);
    m_dataPath = hv::sys::localPath(config.ReadString(m_aliasName, kDataPathKey, QString()), MountTable);
    m_serverName = config.ReadString(m_aliasName, kServerNameKey, QString());
    DriverName = config.ReadString(m_aliasName, kDriverKey, kParadox);

    // A recorded target that no longer exists ends the run without offering the first-run set-up;
    // only an empty entry starts it.
    if (!m_targetPath.isEmpty()) {
        if (!PathExists(m_targetPath))
            return endWith(TLinkEnd::TargetMissing, kTargetMissingMessage);
    } else {
        const TLinkEnd end = firstRun(config);
        if (end != TLinkEnd::Finished)
            return end;
    }

    // An empty data path also fails this check, because an empty `QFileInfo` is not a folder;
    // other drivers skip the check.
    if (DriverName == kParadox && !QFileInfo(m_dataPath).isDir())
        return endWith(TLinkEnd::DatabaseMissing, kDatabaseMissingMessage);

    // An injected member takes precedence over the free function.
    if (RecreateAlias) {
        RecreateAlias(m_aliasName, DriverName, m_dataPath, m_serverName);
    } else {
#ifdef HALVERN_HAS_LINK_ALIAS
        ::RecreateAlias(m_aliasName, DriverName, m_dataPath, m_serverName);
#endif
    }
    if (UpdateAndStartClient) {
        UpdateAndStartClient(m_targetPath, m_programDir, DriverName);
    } else {
#ifdef HALVERN_HAS_LINK_UPDATE
        ::UpdateAndStartClient(m_targetPath, m_programDir, DriverName);
#endif
    }
    // Returned even when neither the alias step nor the update step had a function to call.
    return TLinkEnd::Finished;
}

TLinkEnd TLinkStartup::firstRun(TIniFile &config)
{
    // The administrator proves who they are before the launcher is bound to a client.
    // Without a readable code file no code is right: the first run waits for the
    // administrator to set one.
    const TAccessCode access = TAccessCode::Load(AccessCodeFile.isEmpty() ? AccessCodeFilePath() : AccessCodeFile);
    const bool entered = AskAccessCode ? AskAccessCode(m_title, m_enteredCode)
                                       : InputText(m_title, QString(), m_enteredCode);
    if (!entered)
        return TLinkEnd::AccessCodeCancelled;
    const bool matches = access.Matches(m_enteredCode);
    // Cleared right after the comparison, so the typed code is not kept past the check.
    m_enteredCode.clear();
    if (!matches)
        return endWith(TLinkEnd::AccessCodeWrong, kWrongAccessCodeMessage);

    const std::optional<QString> chosen = ChooseClient ? ChooseClient() : ChooseClientFile();
    // An empty choice counts as a cancellation.
    if (!chosen || chosen->isEmpty())
        return TLinkEnd::FileDialogCancelled;

    const QString ownName = QFileInfo(m_programFile).fileName();
    // The path is stored in universal form; the next `Run` turns it back into a local path through
    // `localPath`.
    config.WriteString(kLinkSection, ownName, hv::sys::universalName(*chosen, MountTable));
    // This run goes on with the path as chosen (a mapped drive stays a drive path).
    m_targetPath = *chosen;

    // Unlike `Run`, this read has an empty default, so a missing DRIVER key is not a known kind
    // and the form is shown; for a known kind such as "MSSQL", the data path and server name read
    // in `Run` are kept.
    DriverName = config.ReadString(m_aliasName, kDriverKey, QString());
    if (IsKnownDriverKind(DriverName))
        return TLinkEnd::Finished;

    TAliasSetRequest request;
    request.AliasSession = &Session();
    request.AliasName = m_aliasName;
    request.ConfigFile = &config;
    request.DatabaseKindIndex = 0;
    // For example, a chosen "/mnt/srv/app/Client.exe" gives the preset "/mnt/srv/app/DataBase".
    request.PathPreset = QDir(QFileInfo(*chosen).path()).filePath(QStringLiteral("DataBase"));
    request.MountTable = MountTable;
    const bool accepted = RunAliasSetForm ? RunAliasSetForm(request) : ShowAliasSetForm(request);
    if (!accepted)
        return TLinkEnd::SetupCancelled;

    // The form writes through `request.ConfigFile`, so the values are read again here.
    m_dataPath = hv::sys::localPath(config.ReadString(m_aliasName, kDataPathKey, QString()), MountTable);
    m_serverName = config.ReadString(m_aliasName, kServerNameKey, QString());
    DriverName = config.ReadString(m_aliasName, kDriverKey, kParadox);
    return TLinkEnd::Finished;
}

} // namespace hv::netlink
