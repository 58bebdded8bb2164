// A second user for the data-service tests, working through the engine's public classes.
//   RecordLockHelper FOLDER TABLE FIELD VALUE MILLISECONDS
// Opens TABLE in the Paradox folder FOLDER, finds the record whose FIELD is VALUE,
// holds its lock by editing it, prints "LOCKED", then gives the record back after
// MILLISECONDS (or, when that is negative, once standard input ends) and prints
// "RELEASED". Errors go to standard error with the engine's code; the exit status is 3.

#include "platform/dbengine/EngineError.h"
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
    if (args.size() != 6) {
        std::fprintf(stderr, "usage: RecordLockHelper FOLDER TABLE FIELD VALUE MILLISECONDS\n");
        return 2;
    }
    try {
        TTable table;
        table.SetDatabaseName(args[1]);
        table.SetTableName(args[2]);
        table.Open();
        if (!table.Locate(args[3], args[4])) {
            std::fprintf(stderr, "no record with %s = %s\n", qPrintable(args[3]), qPrintable(args[4]));
            return 3;
        }
        table.Edit();
        std::printf("LOCKED\n");
        std::fflush(stdout);
        const int milliseconds = args[5].toInt();
        if (milliseconds >= 0) {
            QThread::msleep(milliseconds);
        } else {
            std::string line;
            while (std::getline(std::cin, line)) {
            }
        }
        table.Cancel();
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
