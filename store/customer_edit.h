#pragma once

// Correcting and removing stored customers, each change in one transaction
// and only on rows that still hold what the user saw.

#include "store/customer_record.h"
#include "store/list_types.h"

#include <QtGlobal>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace dao {
class Database;
}

namespace store {

// The customer stored at id, or nothing when that row is gone. Throws dao::Error.
std::optional<CustomerRecord> ReadCustomer(dao::Database &db, RowId id);
// The customers at these rows, in this order; rows that are gone are left
// out. Throws dao::Error.
std::vector<CustomerRecord> ReadCustomers(dao::Database &db, const std::vector<RowId> &ids);

// Stores after in row id in one transaction, if the row still holds before
// and, when name, address or telephone change, no other row holds the new
// three. Throws dao::Error (nothing stored) when the file fails, stays locked
// longer than the busy timeout, or a value is longer than its column.
Correction CorrectCustomer(dao::Database &db, RowId id, const CustomerRecord &before, const CustomerRecord &after);

// Deletes in one transaction each row ids[i] whose stored customer passes
// asShown(i, customer); returns how many rows were deleted. Throws dao::Error
// (nothing deleted).
long RemoveCustomers(dao::Database &db, const std::vector<RowId> &ids,
                     const std::function<bool(std::size_t, const CustomerRecord &)> &asShown);

}  // namespace store
