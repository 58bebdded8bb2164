#pragma once
// The link launcher's one pass: read HalvernNetLink.ini beside the program, at the
// first run let the administrator pick the client program and set up the database,
// check that the client and the data are there, re-create the database alias, update
// and start the client, end.

#include <QString>

#include <functional>
#include <optional>

class TIniFile;
class TSession;

namespace hv::netlink {

inline const QString kConfigFileName = QStringLiteral("HalvernNetLink.ini");
inline const QString kLinkSection = QStringLiteral("LINK");

inline const QString kTargetMissingMessage = QStringLiteral("執行檔案不存在！");
inline const QString kDatabaseMissingMessage = QStringLiteral("網路未連結或資料庫不存在！");
inline const QString kWrongAccessCodeMessage = QStringLiteral("存取碼錯誤！");

// The alias a launcher serves, from its own file name: upper-cased (ASCII letters
// only), then cut before the first "LINK" (PayLink.exe -> PAY, Client.exe ->
// CLIENT.EXE, LINKHR.EXE -> empty).
QString LinkAliasName(const QString &programFileName);

// The driver kinds taken from the configuration without the set-up form.
bool IsKnownDriverKind(const QString &driver);

// How a run ended.
enum class TLinkEnd {
    Finished,           // the alias was re-created and the client updated and started
    FileDialogCancelled,
    AccessCodeCancelled,
    AccessCodeWrong,
    SetupCancelled,
    TargetMissing,
    DatabaseMissing,
};

// What the database set-up form is given at a first run.
struct TAliasSetRequest {
    TSession *AliasSession = nullptr;
    QString AliasName;
    TIniFile *ConfigFile = nullptr;
    int DatabaseKindIndex = 0; // "PARADOX"
    QString PathPreset;        // the client's folder + "DataBase"
    QString MountTable;        // the mount table the run uses for universal names
};

class TLinkStartup {
public:
    // `programFile`: the running launcher's full path.
    explicit TLinkStartup(const QString &programFile);

    // The pieces a test (or a later form) puts in place. Left empty, the real ones run.
    // The first run's file choice; nullopt when cancelled.
    std::function<std::optional<QString>()> ChooseClient;
    // The first run's access code prompt; false when cancelled.
    std::function<bool(const QString &caption, QString &code)> AskAccessCode;
    // The database set-up form; true when it closed with OK. Left empty, TAliasSetForm
    // (AliasSet.h) is shown.
    std::function<bool(TAliasSetRequest &request)> RunAliasSetForm;
    std::function<void(const QString &aliasName, const QString &driverKind,
                       const QString &dataPath, const QString &serverName)>
        RecreateAlias;
    std::function<void(const QString &targetPath, const QString &localDir,
                       const QString &driverKind)>
        UpdateAndStartClient;
    // File of the access code; AccessCodeFilePath() when empty. Set only by tests.
    QString AccessCodeFile;
    // The mount table that turns paths into their universal form and back (the
    // system's own unless a test names another).
    QString MountTable = QStringLiteral("/proc/self/mountinfo");

    // Runs the sequence. Errors of the database engine while the alias is re-created
    // are not caught.
    TLinkEnd Run();

    QString Title() const { return m_title; }
    QString AliasName() const { return m_aliasName; }
    // The target and data paths as this run uses them: a universal name
    // (//server/share/...) read from the configuration is resolved to the share's mount
    // here, and the resolved path is what is checked, updated from, started and given
    // to the alias.
    QString TargetPath() const { return m_targetPath; }
    QString DataPath() const { return m_dataPath; }
    QString ServerName() const { return m_serverName; }

private:
    TLinkEnd firstRun(TIniFile &config);
    TLinkEnd endWith(TLinkEnd end, const QString &message);

    QString m_programFile;
    QString m_programDir;
    QString m_title;
    QString m_aliasName;
    QString m_targetPath;
    QString m_dataPath;
    QString m_serverName;
    QString m_enteredCode;
};

} // namespace hv::netlink
