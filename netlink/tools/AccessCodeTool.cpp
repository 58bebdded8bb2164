// halvern-access-code [--file FILE]: sets the access code that the link launchers of
// this machine ask for at their first run. The code is read from standard input (not
// the command line, where other users could see it); only its salted hash is written,
// to the system file the launchers read (run it as the administrator), or to FILE.

#include "netlink/AccessCode.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    QString file = hv::netlink::AccessCodeFilePath();
    if (args.size() == 2 && args.at(0) == QLatin1String("--file")) {
        file = args.at(1);
        args.clear();
    }
    if (!args.isEmpty() || file.isEmpty()) {
        std::fprintf(stderr, "usage: halvern-access-code [--file FILE]  (the code is read from standard input;\n"
                             "       without --file it goes to %s)\n",
                     qPrintable(hv::netlink::AccessCodeFilePath()));
        return 2;
    }
    QTextStream in(stdin);
    const QString code = in.readLine();
    if (code.isEmpty()) {
        std::fprintf(stderr, "halvern-access-code: no code given\n");
        return 2;
    }
    QString error;
    if (!hv::netlink::WriteAccessCodeFile(file, code, &error)) {
        std::fprintf(stderr, "halvern-access-code: cannot write %s: %s\n", qPrintable(file), qPrintable(error));
        return 1;
    }
    return 0;
}
