// HalvernDemoClient: the client program of the link launcher's demo. It shows a small
// employee form over the demo database (alias DEMO), with the command line it was
// started with and its working folder.
//
// When HALVERN_DEMO_RECORD names a file, it also writes its arguments there, one per
// line, followed by its working folder, and writes its process id to the same name
// with ".pid" added, so that a script can close it again.
//
// --script NUMBER,NAME,DEPARTMENT (or the same text in $HALVERN_DEMO_SCRIPT, which is
// how a run through the launcher passes it) works the form as a user would: it clicks
// the append button, types the three texts into their edits, picks the second sex with
// the space bar, presses Enter in the department edit (which writes the record and
// starts the next one), cancels that next record, shows the written one, then prints
// what the form did and what the tables hold, and ends. The same report goes to
// the record file with ".form" added.

#include "examples/democlient/EmployeeForm.h"
#include "library/dialogs/LibraryDialogs.h"
#include "library/kwdbctrls/KwDBCtrls.h"
#include "library/kwdbctrls/KwStartup.h"
#include "library/tools/TableRescueInstall.h"
#include "platform/forms/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QSaveFile>
#include <QTimer>

#include <cstdio>

namespace {

bool writeText(const QString &path, const QByteArray &text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text);
    return file.commit();
}

void pressKey(QWidget *target, int key, const QString &text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

void typeInto(QWidget *edit, const QString &text)
{
    edit->setFocus(Qt::TabFocusReason);
    for (QChar c : text)
        pressKey(edit, Qt::Key_unknown, QString(c));
}

QString panelStateName(int state)
{
    switch (state) {
    case psBrowse: return QStringLiteral("browse");
    case psAppend: return QStringLiteral("append");
    case psEdit: return QStringLiteral("edit");
    default: return QString::number(state);
    }
}

QStringList tableRows(TDatabase *database, const QString &name, const QStringList &fields)
{
    QStringList rows;
    TTable table;
    table.SetDatabaseName(database->DatabaseName());
    table.SetTableName(name);
    table.Open();
    for (table.First(); !table.Eof(); table.Next()) {
        QStringList values;
        for (const QString &field : fields)
            values << table.FieldByName(field)->AsString();
        rows << QStringLiteral("  ") + values.join(QStringLiteral(" | "));
    }
    table.Close();
    return rows;
}

// Works the form as described at the top of this file and returns the report.
QString runScript(TEmployeeForm &form, const QString &script)
{
    const QStringList parts = script.split(QLatin1Char(','));
    QStringList report;
    report << QStringLiteral("script: %1").arg(script);
    ClickControl(form.AppendButton);
    report << QStringLiteral("append clicked: panel %1, table %2")
                  .arg(panelStateName(form.KwPanel1->PanelState()),
                       form.EmployeeTable->State() == dsInsert ? QStringLiteral("inserting")
                                                               : QStringLiteral("not inserting"));
    typeInto(form.NoEdit, parts.value(0));
    typeInto(form.NameEdit, parts.value(1));
    form.SexEdit->setFocus(Qt::TabFocusReason);
    pressKey(form.SexEdit, Qt::Key_Space, QStringLiteral(" "));
    pressKey(form.SexEdit, Qt::Key_Space, QStringLiteral(" "));
    typeInto(form.DeptEdit, parts.value(2));
    report << QStringLiteral("typed: %1 / %2 / %3 / %4")
                  .arg(form.NoEdit->Text(), form.NameEdit->Text(), form.SexEdit->Text(),
                       form.DeptEdit->Text());
    pressKey(form.DeptEdit, Qt::Key_Return);
    report << QStringLiteral("Enter pressed: record written, panel %1 for the next record")
                  .arg(panelStateName(form.KwPanel1->PanelState()));
    ClickControl(form.CancelButton);
    report << QStringLiteral("cancel clicked: panel %1").arg(panelStateName(form.KwPanel1->PanelState()));
    form.EmployeeTable->Locate(QStringLiteral("EM_NO"), parts.value(0));
    report << QStringLiteral("shown: %1 %2 %3 %4 (%5)")
                  .arg(form.NoEdit->Text(), form.NameEdit->Text(), form.SexEdit->Text(),
                       form.DeptEdit->Text(), form.DeptNameLabel->Caption());
    report << QStringLiteral("EMPLOYEE:");
    report << tableRows(form.DemoDatabase, QStringLiteral("EMPLOYEE"),
                        {QStringLiteral("EM_NO"), QStringLiteral("EM_NAME"), QStringLiteral("EM_SEX"),
                         QStringLiteral("EM_DEPT")});
    report << QStringLiteral("ACTIONLOG:");
    report << tableRows(form.DemoDatabase, QStringLiteral("ACTIONLOG"), {QStringLiteral("ACTIONS")});
    return report.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const QString workingDir = QDir::currentPath();
    QString script = qEnvironmentVariable("HALVERN_DEMO_SCRIPT");
    const int scriptAt = int(arguments.indexOf(QStringLiteral("--script")));
    if (scriptAt >= 0) {
        script = arguments.value(scriptAt + 1);
        arguments.remove(scriptAt, qMin(2, int(arguments.size()) - scriptAt));
    }

    const QString record = qEnvironmentVariable("HALVERN_DEMO_RECORD");
    if (!record.isEmpty()) {
        QByteArray text;
        for (const QString &argument : arguments)
            text += argument.toUtf8() + '\n';
        text += workingDir.toUtf8() + '\n';
        // The pid first: whoever waits for the record may close the program at once.
        writeText(record + QStringLiteral(".pid"), QByteArray::number(app.applicationPid()) + '\n');
        writeText(record, text);
    }

    hv::kwdbctrls::StartupOptions options;
    options.program = hv::kwdbctrls::TProgramKind::SetupLauncher;
    hv::kwdbctrls::LibraryStartup(options);
    hv::dialogs::InstallLibraryDialogs();
    // A table whose index is broken is rebuilt with the rescue window.
    InstallTableRescue();
    // The demo data's action log is protected, as installed data folders are.
    SetSessionPasswords(&Session());

    int exitCode = 0;
    try {
        TEmployeeForm form;
        QStringList quoted;
        for (const QString &argument : arguments)
            quoted.append(QLatin1Char('[') + argument + QLatin1Char(']'));
        form.ArgumentsLabel->SetCaption(quoted.join(QLatin1Char(' ')));
        form.WorkingDirLabel->SetCaption(workingDir);
        if (script.isEmpty()) {
            form.ShowModal();
        } else {
            form.show();
            QCoreApplication::processEvents();
            const QString report = runScript(form, script);
            std::fputs(report.toUtf8().constData(), stdout);
            if (!record.isEmpty())
                writeText(record + QStringLiteral(".form"), report.toUtf8());
        }
    } catch (const std::exception &error) {
        // The demo database is missing or damaged: said, then the program ends.
        MessageBox(QString::fromUtf8(error.what()), QString(), MB_OK | MB_ICONERROR);
        exitCode = 1;
    }
    hv::kwdbctrls::LibraryFinalize();
    return exitCode;
}
