#pragma once

// Correcting, adding, removing and copying stored customers: each opens the
// customer list for itself and closes it before it returns.

#include "store/customer_record.h"
#include "store/list_types.h"
#include "store/outcome.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace usecases {

// What a correction or a new customer came to.
enum class Edit {
    Stored,
    Unchanged,         // a correction that changes nothing: nothing stored
    NoName,            // a new customer without a name: nothing stored
    TooLong,           // a value longer than its column: nothing stored
    Duplicate,         // another customer has the name, address and telephone: nothing stored
    ChangedElsewhere,  // the row no longer holds what the user started from, or is gone: nothing stored
    Held,              // the list's server could not be reached: the new customer waits in this PC's outbox
};

// The customer stored at id now, for a correction to start from; nothing
// when that row is gone.
store::Outcome<std::optional<CustomerRecord>> ReadCustomer(store::RowId id);

// after stored in row id, if the row still holds before.
store::Outcome<Edit> CorrectCustomer(store::RowId id, const CustomerRecord &before, const CustomerRecord &after);

// A customer typed in by hand, stored as a pasted mail's customer is.
store::Outcome<Edit> AddCustomer(const CustomerRecord &customer);

// A customer as a line of the list showed it.
struct Shown {
    store::RowId id;
    CustomerRecord values;
};

struct Removed {
    long removed = 0;
    long leftAlone = 0;  // changed or removed elsewhere since they were shown
};

// Removes each shown customer whose row still holds the values shown, in one
// transaction; nothing on failure.
store::Outcome<Removed> RemoveCustomers(const std::vector<Shown> &shown);

// Lines as the list shows them, one per line.
QString LinesText(const QStringList &lines);

// The customers at ids as tab-separated values for a spreadsheet: the column
// names, then one row each, a value with a tab or line break quoted.
store::Outcome<QString> ValuesAsTsv(const std::vector<store::RowId> &ids);

}  // namespace usecases
