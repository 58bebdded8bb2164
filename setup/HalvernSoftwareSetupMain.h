#pragma once
// The setup launcher's one window: two large labels start the database engine's
// installer and the client's installer, which lie in folders beside the program; the
// exit button closes the window and so ends the program. The window stays open after an
// installer was started, so that both can be started one after the other.
//
// The installers are named relative to the current folder ("BDE/Bde.exe" and
// "HalvernHumanClient/HalvernClient.exe", or the same names without ".exe" where only
// those exist), not to the program's folder: started from another folder the program
// finds neither. Each one starts with the program's folder as its working folder.

#include "library/kwdbctrls/KwDBButton.h"
#include "library/kwdbctrls/KwLabel.h"
#include "library/kwdbctrls/KwPanel.h"
#include "platform/forms/ExtCtrls.h"
#include "platform/forms/Form.h"

#include <functional>

inline const QString kSetupCaption = QStringLiteral("岱恆管理系統安裝  Version 22.0");
inline const QString kEngineInstallQuestion = QStringLiteral("確定安裝BDE資料庫引擎程式？");
inline const QString kClientInstallQuestion = QStringLiteral("確定安裝人事薪資系統前端程式？");
inline const QString kEngineInstaller = QStringLiteral("./BDE/Bde.exe");
inline const QString kClientInstaller = QStringLiteral("./HalvernHumanClient/HalvernClient.exe");

class THalvernSoftwareSetupForm : public TForm {
    Q_OBJECT
public:
    explicit THalvernSoftwareSetupForm(QWidget *owner = nullptr);

    TKwPanel *KwPanel1 = nullptr;
    TImage *Image2 = nullptr;        // background picture
    TKwLabel *KwLabel1 = nullptr;    // "BDE資料庫引擎安裝"
    TKwLabel *KwLabel4 = nullptr;    // "人事薪資系統前端程式安裝"
    TImage *Image1 = nullptr;        // emblem
    TKwDBButton *KwDBButton1 = nullptr; // "離開"

    // The folder the installers run in: the program's own (the application's folder
    // unless set).
    QString ProgramFolder() const { return m_programFolder; }
    void SetProgramFolder(const QString &folder) { m_programFolder = folder; }

    // The installer file that stands for `installer` (a path ending in ".exe",
    // relative to the current folder): that file when it exists, else the same name
    // without ".exe" when that exists; empty when neither does.
    static QString InstallerFile(const QString &installer);

    void KwLabel1Click(QObject *Sender);
    void KwLabel4Click(QObject *Sender);
    void KwDBButton1Click(QObject *Sender);

private:
    void confirmAndStart(const QString &question, const QString &installer);

    QString m_programFolder;
};
