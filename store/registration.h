#pragma once

// Storing a customer: the steps of one registration, the rule that makes the
// file when there is none, and a seam for tests of them. Needs no window.

#include "store/customer_record.h"
#include "store/trouble.h"

#include <functional>

namespace store {

// What came of storing one customer.
struct Registration {
    enum class Result { Stored, AlreadyStored, Failed };
    Result result = Result::Failed;
    Trouble reason = Trouble::Unknown;  // why it failed; Unknown when it did not, or when nobody can tell

    bool operator==(const Registration &) const = default;
};

// Stores customer as a new row of meibo.mdb in the current directory, unless
// a row with the same name, address and telephone is stored already; the
// first registration in a directory makes the file. A failure stores nothing
// (unless it comes after the row was stored) and leaves the file as it was.
// Never throws.
Registration RegisterCustomer(const CustomerRecord &customer);

// A registration's steps; the value is the step's number, by which a failed
// step is run again. 0 ends the registration.
enum RegistrationStep : int {
    kDone = 0,
    kTakeWorkspace = 1,
    kOpenDatabase = 2,
    kReadDuplicateKeys = 3,
    kOpenDuplicateQuery = 4,
    kCheckDuplicate = 5,
    // A new customer.
    kOpenTable = 6,
    kAddNew = 7,
    kSetColumns = 8,  // every column from its field, in the table's order
    kUpdate = 9,
    kCloseTable = 10,
    kCloseDatabase = 11,
    kReportStored = 12,
    // A customer stored already.
    kCloseDuplicateQuery = 13,
    kCloseDatabaseAfterDuplicate = 14,
    kReportAlreadyStored = 15,
};

}  // namespace store

namespace store::testing {

// Called at the start of every registration step with its number. Throw
// from it to make that step fail.
extern std::function<void(RegistrationStep step)> beforeRegistrationStep;

}  // namespace store::testing
