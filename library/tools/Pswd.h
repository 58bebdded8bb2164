#pragma once
// The password prompt of the table rescue: asked when a table carries a password the run
// does not know. The typed password is accepted only when its check value is the one
// the table's header keeps, so a wrong password never reaches the engine.

#include "platform/forms/Exception.h"
#include "platform/forms/Form.h"
#include "platform/forms/StdCtrls.h"

#include <optional>

// Abort in the prompt: the whole run stops.
class ERescueAborted : public Exception {
public:
    ERescueAborted() : Exception(QStringLiteral("放棄")) {}
};

class TFormPswd : public TForm {
    Q_OBJECT
public:
    explicit TFormPswd(QWidget *owner = nullptr);

    TLabel *Label1 = nullptr;     // 'Table "%s" is password protected'
    TEdit *Edit1 = nullptr;       // masked
    TButton *OKBtn = nullptr;     // "完成"
    TButton *SkipBtn = nullptr;   // "略過"
    TButton *AbortBtn = nullptr;  // "放棄"

    void SetTable(const QString &tableName, quint32 checkValue);
    QString Password() const { return Edit1->Text(); }

    void OKBtnClick(QObject *Sender);

private:
    quint32 m_checkValue = 0;
};

// Asks for the password of a table whose header keeps `CheckValue`: the password, or
// nullopt on Skip. Abort raises ERescueAborted.
std::optional<QString> AskTablePassword(const QString &TableName, quint32 CheckValue);
