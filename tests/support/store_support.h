#pragma once

// What only tests need of the customer database: storing a customer without
// the main window, and the list queries ordered by SQL, which the store's own
// ordering in the program is held equal to.

#include "store/customer_db.h"

#include <QStringBuilder>

namespace support {

inline const QString kFullListQuery = store::ListQuery(store::ListFilter::All) % store::kJapaneseOrder;
inline const QString kPrefectureFilterQuery = store::ListQuery(store::ListFilter::Prefecture) % store::kJapaneseOrder;
inline const QString kNameFilterQuery = store::ListQuery(store::ListFilter::Name) % store::kJapaneseOrder;

// Stores one row through a table row set of db, which stays open. Throws
// dao::Error; a refused row is not stored.
inline void InsertCustomer(dao::Database &db, const CustomerRecord &record)
{
    dao::Recordset rs = db.OpenRecordset(store::kTableName);
    rs.AddNew();
    for (std::size_t i = 0; i < store::kColumns.size(); ++i)
        rs.Fields(store::kColumns[i].name) = record[i];
    rs.Update();
    rs.Close();
}

// The same through a meibo.mdb opened and closed for it, on every path.
inline void InsertCustomer(const CustomerRecord &record)
{
    dao::Database db = store::OpenCustomerFile(store::Purpose::Registration);
    InsertCustomer(db, record);
    db.Close();
}

}  // namespace support
