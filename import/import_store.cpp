#include "import/import_store.h"

#include "import/import_rows.h"
#include "store/customer_list.h"
#include "store/location.h"

namespace importing {

store::Outcome<QSet<QString>> ReadStoredKeys()
{
    QSet<QString> keys;
    // No file here yet is an empty list; a server's list is made on first use.
    if (!store::ListIsOnServer() && !store::FolderListExists())
        return keys;
    store::Outcome<store::CustomerList> list = store::OpenCustomerList(store::Purpose::List);
    if (!list)
        return list.trouble();
    CustomerRecord record;
    const store::Done read = list->Visit([&](const store::CustomerView &customer) {
        for (std::size_t i : {CustomerRecord::Name, CustomerRecord::Address, CustomerRecord::Telephone})
            record[i] = store::TextOf(customer[i]);
        keys.insert(DuplicateKey(record));
    });
    list->Close();
    if (!read)
        return read.trouble();
    return keys;
}

StoringOutcome StoreCustomers(std::span<const CustomerRecord> customers, const store::BatchProgress &progress,
                              std::size_t batchSize)
{
    StoringOutcome outcome;
    for (const store::Registration &r : store::RegisterCustomers(customers, progress, batchSize)) {
        switch (r.result) {
        case store::Registration::Result::Stored:
            ++outcome.stored;
            break;
        case store::Registration::Result::AlreadyStored:
            ++outcome.alreadyStored;
            break;
        case store::Registration::Result::Failed:
        case store::Registration::Result::Held:  // a batch holds nothing: this one is not stored
            ++outcome.failed;
            if (!outcome.failure)
                outcome.failure = r.reason;
            break;
        }
    }
    return outcome;
}

}  // namespace importing
