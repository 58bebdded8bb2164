#pragma once
// The demo client's employee form, made only of the library's components: a control
// panel with multi-purpose edits (number, name, sex as a pick list, department code
// looked up in DEPT) and the append, edit, write, cancel and delete buttons, which log
// each action into ACTIONLOG. The form's handlers do the data work between the
// buttons' steps: the edit button puts the record into edit mode, the write button
// has the edits store their fields and posts the record with the library's write
// sequence, the delete button deletes it.

#include "library/kwdbctrls/DataServices.h"
#include "library/kwdbctrls/KwDBButton.h"
#include "library/kwdbctrls/KwDBCEdit.h"
#include "library/kwdbctrls/KwPanel.h"
#include "platform/dbengine/TDatabase.h"
#include "platform/dbengine/TTable.h"
#include "platform/forms/Form.h"
#include "platform/forms/StdCtrls.h"

class TEmployeeForm : public TForm {
    Q_OBJECT
public:
    explicit TEmployeeForm(QWidget *owner = nullptr);
    ~TEmployeeForm() override;

    TDatabase *DemoDatabase = nullptr;
    TTable *EmployeeTable = nullptr;
    TKwPanel *KwPanel1 = nullptr;
    TKwDBCEdit *NoEdit = nullptr;
    TKwDBCEdit *NameEdit = nullptr;
    TKwDBCEdit *SexEdit = nullptr;
    TKwDBCEdit *DeptEdit = nullptr;
    TLabel *DeptNameLabel = nullptr;
    TKwDBButton *AppendButton = nullptr;
    TKwDBButton *EditButton = nullptr;
    TKwDBButton *WriteButton = nullptr;
    TKwDBButton *CancelButton = nullptr;
    TKwDBButton *DeleteButton = nullptr;
    TLabel *ArgumentsLabel = nullptr;
    TLabel *WorkingDirLabel = nullptr;

    void EditButtonClick(QObject *Sender);
    void WriteButtonClick(QObject *Sender);
    void DeleteButtonClick(QObject *Sender);

private:
    TDataContext m_context;
};
