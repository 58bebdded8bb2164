// HalvernDemoData FOLDER: makes the demo installation's Paradox tables in FOLDER
// (replacing those that are there) through the database engine: EMPLOYEE (number, name,
// sex as an index into the demo form's pick list, department code), DEPT (the
// departments the form looks the code up in) and an empty ACTIONLOG.

#include "library/kwdbctrls/DataServices.h"
#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/TDatabase.h"
#include "platform/dbengine/TTable.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

// Without exactly one argument it prints usage and returns 2. It first deletes every file in the
// folder starting with EMPLOYEE., DEPT. or ACTIONLOG., so the create calls start from nothing.
// EMPLOYEE and DEPT are defined field by field on a TTable, each with a primary unique index on
// its first field, and get three rows each. Each EMPLOYEE row's department code is one of DEPT's
// codes. ACTIONLOG is made through a TDatabase opened on the folder with the STANDARD driver and a
// PATH parameter. An EDatabaseError from any step is printed and returns 1. On success it prints
// the full path of EMPLOYEE.DB.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 2) {
        std::fputs("usage: HalvernDemoData FOLDER\n", stderr);
        return 2;
    }
    const QString folder = QDir(arguments.at(1)).absolutePath();
    try {
        QDir().mkpath(folder);
        for (const QString &name : QDir(folder).entryList(
                 {QStringLiteral("EMPLOYEE.*"), QStringLiteral("DEPT.*"), QStringLiteral("ACTIONLOG.*")},
                 QDir::Files))
            QFile::remove(QDir(folder).filePath(name));
        TTable table;
        table.SetDatabaseName(folder);
        table.SetTableName(QStringLiteral("EMPLOYEE"));
        table.FieldDefs().Add(QStringLiteral("EM_NO"), ftString, 6, true);
        table.FieldDefs().Add(QStringLiteral("EM_NAME"), ftString, 20);
        table.FieldDefs().Add(QStringLiteral("EM_SEX"), ftSmallint, 0);
        table.FieldDefs().Add(QStringLiteral("EM_DEPT"), ftString, 3);
        table.IndexDefs().Add(QString(), QStringLiteral("EM_NO"), ixPrimary | ixUnique);
        table.CreateTable();
        table.Open();
        table.AppendRecord({QStringLiteral("A0001"), QStringLiteral("王小明"), 0, QStringLiteral("D01")});
        table.AppendRecord({QStringLiteral("A0002"), QStringLiteral("陳美玲"), 1, QStringLiteral("D02")});
        table.AppendRecord({QStringLiteral("A0003"), QStringLiteral("林志強"), 0, QStringLiteral("D03")});
        table.Close();

        TTable dept;
        dept.SetDatabaseName(folder);
        dept.SetTableName(QStringLiteral("DEPT"));
        dept.FieldDefs().Add(QStringLiteral("DE_NO"), ftString, 3, true);
        dept.FieldDefs().Add(QStringLiteral("DE_NAME"), ftString, 20);
        dept.IndexDefs().Add(QString(), QStringLiteral("DE_NO"), ixPrimary | ixUnique);
        dept.CreateTable();
        dept.Open();
        dept.AppendRecord({QStringLiteral("D01"), QStringLiteral("人事部")});
        dept.AppendRecord({QStringLiteral("D02"), QStringLiteral("會計部")});
        dept.AppendRecord({QStringLiteral("D03"), QStringLiteral("資訊部")});
        dept.Close();

        TDatabase database;
        database.SetDatabaseName(QStringLiteral("HalvernDemoData"));
        database.SetDriverName(QStringLiteral("STANDARD"));
        database.SetParams({QStringLiteral("PATH=") + folder});
        database.SetLoginPrompt(false);
        database.Open();
        CreateActionLogTable(&database, QStringLiteral("ACTIONLOG"));
        database.Close();
    } catch (const EDatabaseError &error) {
        std::fprintf(stderr, "HalvernDemoData: %s\n", qPrintable(error.Message()));
        return 1;
    }
    std::printf("%s\n", qPrintable(QDir(folder).filePath(QStringLiteral("EMPLOYEE.DB"))));
    return 0;
}
