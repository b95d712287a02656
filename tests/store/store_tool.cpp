// The store's file actions on their own, in the current directory, for the
// kill and fault probes that run them under strace:
//   store_tool create COUNT       a new meibo.mdb with customers S0 .. S(COUNT-1)
//   store_tool add PREFIX COUNT   customers PREFIX0 .. PREFIX(COUNT-1) more
//   store_tool backup TARGET      BackUpCustomerList
//   store_tool restore BACKUP     RestoreCustomerList; prints the kept name
//   store_tool upgrade            opens the list, which upgrades an older one
// Before the action itself it looks for /velmiro-store-tool-start, so that a
// trace tells the start-up's system calls from the action's. Exit status 0
// when the action succeeded, 1 when it failed (its reason on stderr).
#include "store/backup.h"
#include "store/customer_db.h"
#include "store/customer_list.h"
#include "store/registration.h"
#include "support/customers.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <unistd.h>

namespace {

int Add(const QString &prefix, int count)
{
    for (int i = 0; i < count; ++i)
        if (store::RegisterCustomer(support::NumberedCustomer(prefix, i)).result ==
            store::Registration::Result::Failed)
            return 1;
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr,
                     "usage: store_tool create COUNT | add PREFIX COUNT | backup TARGET | restore BACKUP | upgrade\n");
        return 2;
    }
    const char *action = argv[1];
    const QString argument = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    ::access("/velmiro-store-tool-start", F_OK);
    try {
        if (std::strcmp(action, "create") == 0) {
            store::CreateCustomerDatabase();
            return Add(QStringLiteral("S"), argument.toInt());
        }
        if (std::strcmp(action, "add") == 0 && argc == 4)
            return Add(argument, QString::fromLocal8Bit(argv[3]).toInt());
        if (std::strcmp(action, "backup") == 0) {
            if (const store::Done done = store::BackUpCustomerList(argument); !done)
                throw store::Failure(done.trouble(), "not backed up");
            return 0;
        }
        if (std::strcmp(action, "upgrade") == 0) {
            store::Outcome<store::CustomerList> list = store::OpenCustomerList(store::Purpose::Edit);
            if (!list)
                throw store::Failure(list.trouble(), "not upgraded");
            list->Close();
            return 0;
        }
        if (std::strcmp(action, "restore") == 0) {
            const store::Outcome<QString> kept = store::RestoreCustomerList(argument);
            if (!kept)
                throw store::Failure(kept.trouble(), "not restored");
            std::printf("%s\n", kept->toLocal8Bit().constData());
            return 0;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "no such action: %s\n", action);
    return 2;
}
