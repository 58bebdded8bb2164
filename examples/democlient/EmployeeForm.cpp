/*
 * Builds the employee form from a design resource and attaches its button handlers to the employee
 * table. The constructor registers the three click handlers by name, reads the design, then
 * fetches each component by its design name. It then points the form's DataContext at a context
 * whose session is the current one and whose system and main databases are both the design's demo
 * database. The destructor clears DataContext only while it still points at that context.
 */
#include "examples/democlient/EmployeeForm.h"

#include "library/kwdbctrls/DataServices.h"
#include "library/kwdbctrls/PanelProtocol.h"
#include "platform/dbengine/TSession.h"

static void initEmployeeFormResources()
{
    Q_INIT_RESOURCE(EmployeeForm);
}

TEmployeeForm::TEmployeeForm(QWidget *owner) : TForm(owner)
{
    // The design is read from a ":/" path, so the EmployeeForm resource must be registered before
    // ReadDesign runs.
    initEmployeeFormResources();
    Handlers().Define("EditButtonClick", this, &TEmployeeForm::EditButtonClick);
    Handlers().Define("WriteButtonClick", this, &TEmployeeForm::WriteButtonClick);
    Handlers().Define("DeleteButtonClick", this, &TEmployeeForm::DeleteButtonClick);
    ReadDesign(QStringLiteral(":/examples/democlient/EmployeeForm.dfm"));
    // These lookups only work after ReadDesign, because they find the components it created by
    // their design names.
    DemoDatabase = Component<TDatabase>(QStringLiteral("DemoDatabase"));
    EmployeeTable = Component<TTable>(QStringLiteral("EmployeeTable"));
    KwPanel1 = Component<TKwPanel>(QStringLiteral("KwPanel1"));
    NoEdit = Component<TKwDBCEdit>(QStringLiteral("NoEdit"));
    NameEdit = Component<TKwDBCEdit>(QStringLiteral("NameEdit"));
    SexEdit = Component<TKwDBCEdit>(QStringLiteral("SexEdit"));
    DeptEdit = Component<TKwDBCEdit>(QStringLiteral("DeptEdit"));
    DeptNameLabel = Component<TLabel>(QStringLiteral("DeptNameLabel"));
    AppendButton = Component<TKwDBButton>(QStringLiteral("AppendButton"));
    EditButton = Component<TKwDBButton>(QStringLiteral("EditButton"));
    WriteButton = Component<TKwDBButton>(QStringLiteral("WriteButton"));
    CancelButton = Component<TKwDBButton>(QStringLiteral("CancelButton"));
    DeleteButton = Component<TKwDBButton>(QStringLiteral("DeleteButton"));
    ArgumentsLabel = Component<TLabel>(QStringLiteral("ArgumentsLabel"));
    WorkingDirLabel = Component<TLabel>(QStringLiteral("WorkingDirLabel"));

    // The action log goes into the demo database's ACTIONLOG.
    m_context.MainSession = &Session();
    m_context.SystemDatabase = DemoDatabase;
    m_context.SystemDatabaseName = DemoDatabase->DatabaseName();
    m_context.MainDatabase = DemoDatabase;
    m_context.ContextDatabaseName = DemoDatabase->DatabaseName();
    DataContext = &m_context;
}

TEmployeeForm::~TEmployeeForm()
{
    // Cleared only while it is still this form's context, so a context set by someone else
    // afterwards is left in place.
    if (DataContext == &m_context)
        DataContext = nullptr;
}

void TEmployeeForm::EditButtonClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    LockForEdit({EmployeeTable}, {QChar('E')}, 100);
}

void TEmployeeForm::WriteButtonClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    // Each control registered on the panel stores its field first, so the record buffer holds the
    // typed values when Post runs.
    for (int i = 0; i < KwPanel1->RegisteredControlCount(); ++i)
        SendMessage(KwPanel1->RegisteredControl(i), WM_KWPANELCOMMAND, pcWriteField, 0);
    try {
        EmployeeTable->Post();
        FlushToDisk({EmployeeTable});
    } catch (const std::exception &error) {
        // If Post or the flush throws, the record is cancelled, which takes the table out of its
        // edit or insert state before the error is reported.
        EmployeeTable->Cancel();
        HandleDataError(nullptr, error, {}, {});
    }
}

void TEmployeeForm::DeleteButtonClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    // No catch here: an error from Delete or the flush reaches the caller of the handler.
    EmployeeTable->Delete();
    FlushToDisk({EmployeeTable});
}
