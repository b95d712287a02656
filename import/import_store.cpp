#include "import/import_store.h"

#include "dao/dao.h"
#include "import/import_rows.h"
#include "store/customer_db.h"

namespace importing {

QSet<QString> ReadStoredKeys()
{
    QSet<QString> keys;
    if (!store::CustomerFileExists())
        return keys;
    dao::Database db = store::OpenCustomerDatabase(store::Purpose::Registration);
    dao::Recordset rs = db.OpenRecordset(store::ListQuery(store::ListFilter::All));
    auto name = rs.Fields(store::kColumns[CustomerRecord::Name].name);
    auto address = rs.Fields(store::kColumns[CustomerRecord::Address].name);
    auto telephone = rs.Fields(store::kColumns[CustomerRecord::Telephone].name);
    CustomerRecord record;
    for (; !rs.Eof(); rs.MoveNext()) {
        record[CustomerRecord::Name] = name.Value();
        record[CustomerRecord::Address] = address.Value();
        record[CustomerRecord::Telephone] = telephone.Value();
        keys.insert(DuplicateKey(record));
    }
    rs.Close();
    db.Close();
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
            ++outcome.failed;
            if (!outcome.failure)
                outcome.failure = r.reason;
            break;
        }
    }
    return outcome;
}

}  // namespace importing
