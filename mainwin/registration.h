#pragma once

// The steps of storing a customer, and a seam for tests of them.

#include <functional>

namespace mainwin {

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
    kSetName = 8,  // to kSetTelephone: one column each, in the table's order
    kSetPostalCode = 9,
    kSetPrefecture = 10,
    kSetAddress = 11,
    kSetTelephone = 12,
    kUpdate = 13,
    kCloseTable = 14,
    kCloseDatabase = 15,
    kShowStored = 16,
    // A customer stored already.
    kCloseDuplicateQuery = 17,
    kCloseDatabaseAfterDuplicate = 18,
    kShowAlreadyStored = 19,
};

}  // namespace mainwin

namespace mainwin::testing {

// Called at the start of every registration step with its number (1 to 19).
// Throw from it to make that step fail.
extern std::function<void(RegistrationStep step)> beforeRegistrationStep;

}  // namespace mainwin::testing
