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

BatchOutcome StoreBatch(std::span<const CustomerRecord> customers)
{
    BatchOutcome outcome;
    if (customers.empty())
        return outcome;
    if (!store::CustomerFileExists())
        store::CreateCustomerDatabase();
    dao::Database db = store::OpenCustomerDatabase(store::Purpose::Registration);
    dao::Transaction write = store::BeginCustomerWrite(db);
    dao::Recordset table = db.OpenRecordset(store::kTableName);
    QSet<QString> inBatch;
    for (const CustomerRecord &customer : customers) {
        const QString key = DuplicateKey(customer);
        bool stored = inBatch.contains(key);
        if (!stored) {
            dao::Recordset duplicate = db.OpenRecordset(store::kDuplicateQuery, {customer[CustomerRecord::Name],
                                                                                 customer[CustomerRecord::Address],
                                                                                 customer[CustomerRecord::Telephone]});
            stored = !duplicate.Eof();
            duplicate.Close();
        }
        if (stored) {
            ++outcome.alreadyStored;
            continue;
        }
        table.AddNew();
        for (std::size_t i = 0; i < store::kColumns.size(); ++i)
            table.Fields(store::kColumns[i].name) = customer[i];
        table.Update();
        inBatch.insert(key);
        ++outcome.stored;
    }
    table.Close();
    write.Commit();
    db.Close();
    return outcome;
}

}  // namespace importing
