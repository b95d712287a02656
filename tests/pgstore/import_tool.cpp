// An import of customers into the list on a server, on its own, for the
// probe that kills it at each of its system calls (kill_server_import.sh):
//   import_tool CONNECTION COUNT BATCH
// stores support::NumberedCustomer "取" 0 .. COUNT-1 through the import's own
// door, BATCH customers a transaction, and prints "stored S already A failed F".
// It connects first, then looks for /velmiro-import-tool-start, so that a
// trace tells the connecting from the import's own system calls.
#include "import/import_store.h"
#include "pgstore/server_engine.h"
#include "store/customer_list.h"
#include "store/location.h"
#include "support/customers.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: import_tool CONNECTION COUNT BATCH\n");
        return 2;
    }
    pgstore::Install();
    const QString connection = QString::fromLocal8Bit(argv[1]);
    if (!store::SetListConnection(connection))
        return 2;
    std::vector<CustomerRecord> customers;
    for (int i = 0, count = std::atoi(argv[2]); i < count; ++i)
        customers.push_back(support::NumberedCustomer(QStringLiteral("取"), i));
    // Connected, the list found, before the import that is traced begins.
    if (const store::Done checked = store::CheckServerList(connection); !checked) {
        std::fprintf(stderr, "the list on the server cannot be used (trouble %d)\n", int(checked.trouble()));
        return 1;
    }
    ::access("/velmiro-import-tool-start", F_OK);
    const importing::StoringOutcome outcome = importing::StoreCustomers(customers, {}, std::size_t(std::atoi(argv[3])));
    std::printf("stored %lld already %lld failed %lld\n", qlonglong(outcome.stored), qlonglong(outcome.alreadyStored),
                qlonglong(outcome.failed));
    return 0;
}
