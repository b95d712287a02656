#pragma once

// Storing customers, one or many: the steps of a registration, the rule that
// makes the file when there is none, and a seam for tests of them. Needs no
// window.

#include "store/customer_record.h"
#include "store/orders.h"
#include "store/trouble.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace store {

// What came of storing one customer.
struct Registration {
    // Held: the server that holds the list could not be reached, and the
    // customer waits in this PC's outbox (outbox.h) until it can.
    enum class Result { Stored, AlreadyStored, Failed, Held };
    Result result = Result::Failed;
    Trouble reason = Trouble::Unknown;  // why it failed or waits; Unknown when it did not, or when nobody can tell
    // What came of the order note given with it: None without one (or when
    // the registration failed), AlreadyRecorded for a mail taken before.
    enum class Order { None, Recorded, AlreadyRecorded };
    Order order = Order::None;

    bool operator==(const Registration &) const = default;
};

// Stores customer as a new row of the customer list (meibo.mdb in the
// current directory, or the server the settings name), unless
// a row with the same name, address and telephone is stored already; the
// first registration in a directory makes the file. A failure stores nothing
// (unless it comes after the row was stored) and leaves the file as it was.
// A server that cannot be reached gets the customer later: it is held in
// the outbox (without the order note, for now). Never throws. With an order note the mail's order is recorded in the same
// transaction, whether the customer is stored now or was stored already; a
// note without a mail key fails the registration before anything is done.
Registration RegisterCustomer(const CustomerRecord &customer, const std::optional<OrderNote> &order = std::nullopt);

// Customers a batch stores in one transaction: a few hundred durable rows
// cost one commit, with its flushes to disk, instead of one each. The
// flushes are most of a batch's time (about 20 ms a commit here).
inline constexpr std::size_t kBatchSize = 500;

// Told after each batch how many customers are done and how many there are
// in all; false stops before the next batch.
using BatchProgress = std::function<bool(std::size_t done, std::size_t total)>;

// Stores customers as RegisterCustomer stores each, in batches of kBatchSize,
// each one transaction: all of its new customers are stored, durably, when
// it commits, or none is. A customer equal in name, address and telephone to
// an earlier one of the same batch is already stored. A customer whose value
// is too long for its column is left out alone; any other failure before the
// commit fails its whole batch, one after it none. One outcome per customer
// tried, in order: fewer than customers when progress stopped it. Never throws.
// batchSize: customers per transaction for callers that store many more than
// a mailbox holds, where each commit's flushes and journal would dominate.
std::vector<Registration> RegisterCustomers(std::span<const CustomerRecord> customers,
                                            const BatchProgress &progress = {}, std::size_t batchSize = kBatchSize);
// The same, each customer with the order note of its mail (orders[i] for
// customers[i]; nothing for one without), each order recorded in its
// customer's transaction. Two customers of one mail key record one order,
// the first's. A customer left out alone (a value too long) records none.
std::vector<Registration> RegisterCustomers(std::span<const CustomerRecord> customers,
                                            std::span<const std::optional<OrderNote>> orders,
                                            const BatchProgress &progress = {}, std::size_t batchSize = kBatchSize);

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
    // A batch (RegisterCustomers): kTakeWorkspace, kOpenDatabase, kBeginBatch;
    // for each customer kReadDuplicateKeys to kCloseTable (which keeps the
    // table open) or to kCloseDuplicateQuery; then kCommitBatch, kCloseDatabase.
    kBeginBatch = 16,
    kCommitBatch = 17,
    // With an order note: after kUpdate (before its commit) or after
    // kCheckDuplicate found the customer, the order; then kCloseTable or
    // kCloseDuplicateQuery.
    kRecordOrder = 18,
};

}  // namespace store

namespace store::testing {

// Called at the start of every registration step with its number. Throw
// from it to make that step fail.
extern std::function<void(RegistrationStep step)> beforeRegistrationStep;

}  // namespace store::testing
