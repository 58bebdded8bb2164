// halvern-access-code FILE: sets the access code that a link launcher asks for at its
// first run. The code is read from standard input (not the command line, where other
// users could see it); only its salted hash is written to FILE.

#include "netlink/AccessCode.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: halvern-access-code FILE  (the code is read from standard input)\n");
        return 2;
    }
    QTextStream in(stdin);
    const QString code = in.readLine();
    if (code.isEmpty()) {
        std::fprintf(stderr, "halvern-access-code: no code given\n");
        return 2;
    }
    if (!hv::netlink::WriteAccessCodeFile(args.at(1), code)) {
        std::fprintf(stderr, "halvern-access-code: cannot write %s\n", qPrintable(args.at(1)));
        return 1;
    }
    return 0;
}
