#pragma once
// The database setting form of a launcher's first run: the administrator picks the
// database kind (a folder of Paradox tables or an SQL server), names the folder or the
// server, and confirms. The confirm (TAliasSetConfirm) checks the choice and writes it
// into the alias's section of HalvernNetLink.ini; the form then closes with OK and the
// launcher goes on. A missing folder is said in a message box; a failed connection test
// of the SQL server is raised as the engine's error, which the 確定 button reports as it
// reports every database error of a click. Either way the form stays open for another
// try or 取消.
//
// The launcher fills the three public fields and the initial values before it shows the
// form modally (ShowAliasSetForm).

#include "library/kwdbctrls/KwDBButton.h"
#include "library/kwdbctrls/KwDBCEdit.h"
#include "library/kwdbctrls/KwLabel.h"
#include "platform/forms/Form.h"
#include "platform/forms/StdCtrls.h"

class TIniFile;
class TSession;

inline const QString kAliasSetCaption = QStringLiteral("資料庫設定");

class TAliasSetForm : public TForm {
    Q_OBJECT
public:
    explicit TAliasSetForm(QWidget *owner = nullptr);

    TKwLabel *KwLabel1 = nullptr;       // "資料庫型態"
    TKwDBCEdit *KwDBCEdit1 = nullptr;   // database kind: "PARADOX" or "MS SQL"
    TKwLabel *KwLabel2 = nullptr;       // "資料庫路徑"
    TKwDBCEdit *KwDBCEdit2 = nullptr;   // the Paradox folder
    TKwLabel *KwLabel3 = nullptr;       // "主機名稱"
    TKwDBCEdit *KwDBCEdit3 = nullptr;   // the SQL server
    TKwDBButton *KwDBButton1 = nullptr; // "確定"
    TKwDBButton *KwDBButton2 = nullptr; // "取消"
    TListBox *ListBox1 = nullptr;       // hidden: the SQL-server alias's parameter lines

    // The session whose aliases the form edits, the open HalvernNetLink.ini, and the alias
    // (also the name of the section written). Set before the form is shown.
    TSession *AliasSession = nullptr;
    TIniFile *ConfigFile = nullptr;
    QString AliasName;
    // The mount table that gives a folder on a network share its universal name.
    QString MountTable = QStringLiteral("/proc/self/mountinfo");

    void KwDBCEdit1IndexChange(QObject *Sender);
    void KwDBCEdit2PopClick(QObject *Sender);
    void KwDBCEdit3PopClick(QObject *Sender);
    void KwDBButton1Click(QObject *Sender);
    void KwDBButton2Click(QObject *Sender);
};

namespace hv::netlink {

struct TAliasSetRequest;

// The form as a first run without a database kind shows it: with the request's session,
// alias, configuration file, kind and folder preset, modal, freed before it returns.
// True when it closed with OK.
bool ShowAliasSetForm(const TAliasSetRequest &request);

} // namespace hv::netlink
