// The postal update on its own, for the probe that kills it at each of its
// system calls (kill_postal_update.sh), in the data directory XDG_DATA_HOME
// names:
//   postal_tool national FILE   writes the whole country's KEN_ALL.CSV (CP932) to FILE
//   postal_tool update FILE     UpdateFromFile; prints the result's number
//   postal_tool table           prints the table in use: "user DATE CODES" or "installed DATE CODES"
// Before the update itself it looks for /velmiro-postal-tool-start, so that a
// trace tells the start-up's system calls from the update's.
#include "postal/update.h"
#include "support/ken_all.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmiro"));
    if (argc == 3 && std::strcmp(argv[1], "national") == 0) {
        QFile out(QString::fromLocal8Bit(argv[2]));
        return out.open(QIODevice::WriteOnly) && out.write(support::Cp932(support::NationalKenAll())) > 0 ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "update") == 0) {
        ::access("/velmiro-postal-tool-start", F_OK);
        const postal::UpdateOutcome outcome = postal::UpdateFromFile(QString::fromLocal8Bit(argv[2]));
        std::printf("%d\n", int(outcome.result));
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "table") == 0) {
        const std::optional<postal::TableInfo> info = postal::TableInUse();
        if (!info)
            return 1;
        std::printf("%s %s %d\n", info->user ? "user" : "installed", qPrintable(info->date), info->codes);
        return 0;
    }
    std::fprintf(stderr, "usage: postal_tool national FILE | update FILE | table\n");
    return 2;
}
