// HalvernDemoData FOLDER: makes the demo installation's Paradox table EMPLOYEE.DB in
// FOLDER (replacing one that is there) through the database engine.

#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/TTable.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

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
        for (const QString &name : QDir(folder).entryList({QStringLiteral("EMPLOYEE.*")}, QDir::Files))
            QFile::remove(QDir(folder).filePath(name));
        TTable table;
        table.SetDatabaseName(folder);
        table.SetTableName(QStringLiteral("EMPLOYEE"));
        table.FieldDefs().Add(QStringLiteral("EM_NO"), ftString, 6, true);
        table.FieldDefs().Add(QStringLiteral("EM_NAME"), ftString, 20);
        table.IndexDefs().Add(QString(), QStringLiteral("EM_NO"), ixPrimary | ixUnique);
        table.CreateTable();
        table.Open();
        table.AppendRecord({QStringLiteral("A0001"), QStringLiteral("王小明")});
        table.AppendRecord({QStringLiteral("A0002"), QStringLiteral("陳美玲")});
        table.AppendRecord({QStringLiteral("A0003"), QStringLiteral("林志強")});
        table.Close();
    } catch (const EDatabaseError &error) {
        std::fprintf(stderr, "HalvernDemoData: %s\n", qPrintable(error.Message()));
        return 1;
    }
    std::printf("%s\n", qPrintable(QDir(folder).filePath(QStringLiteral("EMPLOYEE.DB"))));
    return 0;
}
