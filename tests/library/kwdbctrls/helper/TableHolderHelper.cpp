// A second program for the table-component tests, working through the engine's public
// classes.
//   TableHolderHelper exclusive FOLDER TABLE MILLISECONDS
//       opens TABLE of the Paradox folder FOLDER exclusively;
//   TableHolderHelper netdir FOLDER TABLE NETFILEDIR MILLISECONDS
//       opens TABLE with NETFILEDIR as its session's net file folder, which claims
//       FOLDER for that net file folder.
// Either prints "HELD", keeps the table open for MILLISECONDS (or, when that is
// negative, until standard input ends), closes it and prints "RELEASED". Errors go to
// standard error with the engine's code; the exit status is then 3.

#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/TSession.h"
#include "platform/dbengine/TTable.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool exclusive = args.value(1) == QLatin1String("exclusive");
    const bool netDir = args.value(1) == QLatin1String("netdir");
    if (!(exclusive && args.size() == 5) && !(netDir && args.size() == 6)) {
        std::fprintf(stderr, "usage: TableHolderHelper exclusive FOLDER TABLE MILLISECONDS\n"
                             "       TableHolderHelper netdir FOLDER TABLE NETFILEDIR MILLISECONDS\n");
        return 2;
    }
    try {
        if (netDir)
            Session().SetNetFileDir(args[4]);
        TTable table;
        table.SetDatabaseName(args[2]);
        table.SetTableName(args[3]);
        table.SetExclusive(exclusive);
        table.Open();
        std::printf("HELD\n");
        std::fflush(stdout);
        const int milliseconds = args.last().toInt();
        if (milliseconds >= 0) {
            QThread::msleep(milliseconds);
        } else {
            std::string line;
            while (std::getline(std::cin, line)) {
            }
        }
        table.Close();
        std::printf("RELEASED\n");
        std::fflush(stdout);
        return 0;
    } catch (const EDBEngineError &e) {
        std::fprintf(stderr, "%d %s\n", e.ErrorCode(), qPrintable(e.Message()));
    } catch (const EDatabaseError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
    }
    return 3;
}
