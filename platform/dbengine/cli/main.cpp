// halvern-db: look at the engine's tables and configuration from a shell.
//   halvern-db info TABLE.DB     header facts of a Paradox table
//   halvern-db dump TABLE.DB     its records as CSV (UTF-8)
//   halvern-db verify TABLE.DB   the table's problems, as the table utility finds them
//   halvern-db rebuild TABLE.DB  the readable records into a new table in its place
//   halvern-db check FOLDER [--repair]  verify (and repair) every table of a folder
//   halvern-db aliases           the configuration's aliases and their parameters
//   halvern-db sql TARGET "SQL"  one SQL statement on a folder of tables or an alias

#include "platform/dbengine/EngineError.h"
#include "platform/dbengine/cli/Commands.h"
#include "platform/dbengine/cli/SqlCommand.h"

#include <QCoreApplication>
#include <cstdio>
#include <functional>
#include <map>

namespace {

void usage()
{
    std::fputs("usage: halvern-db info TABLE.DB\n"
               "       halvern-db dump TABLE.DB\n"
               "       halvern-db verify TABLE.DB\n"
               "       halvern-db rebuild TABLE.DB\n"
               "       halvern-db check FOLDER [--repair]\n"
               "       halvern-db aliases\n"
               "       halvern-db sql TARGET \"SQL\" [NAME=VALUE ...]\n"
               "A protected table's password is read from HALVERN_DB_PASSWORD.\n",
               stderr);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const std::map<QString, std::function<int(const QStringList &)>> commands{
        {QStringLiteral("info"), hv::cli::infoCommand},
        {QStringLiteral("dump"), hv::cli::dumpCommand},
        {QStringLiteral("aliases"), hv::cli::aliasesCommand},
        {QStringLiteral("verify"), hv::cli::verifyCommand},
        {QStringLiteral("rebuild"), hv::cli::rebuildCommand},
        {QStringLiteral("check"), hv::cli::checkCommand},
        {QStringLiteral("sql"), hv::cli::sqlCommand},
    };
    if (args.isEmpty() || !commands.count(args.first())) {
        usage();
        return 1;
    }
    const QString name = args.takeFirst();
    try {
        return commands.at(name)(args);
    } catch (const EDBEngineError &e) {
        std::fprintf(stderr, "halvern-db: error %d: %s\n", e.ErrorCode(), qPrintable(e.Message()));
    } catch (const EDatabaseError &e) {
        std::fprintf(stderr, "halvern-db: %s\n", qPrintable(e.Message()));
    }
    return 1;
}
