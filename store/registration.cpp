// Storing customers, step by step: one as a paste stores it, or a batch in
// one transaction.

#include "store/registration.h"

#include "dao/dao.h"
#include "store/customer_db.h"
#include "store/engine.h"
#include "store/location.h"
#include "store/order_db.h"
#include "store/outbox.h"

#include <algorithm>
#include <exception>

namespace store {

namespace testing {
std::function<void(RegistrationStep step)> beforeRegistrationStep;
}  // namespace testing

namespace {

using Result = Registration::Result;

// A new customer's facts: when it was first stored. A row id another program
// freed and SQLite gave again still has the facts of the customer who had it:
// they go.
const QString kFirstStored =
    QStringLiteral("INSERT OR REPLACE INTO %1 (customer, first_stored) VALUES (last_insert_rowid(), ?1)")
        .arg(QStringView(kFactsTable));

// The steps of one registration, or of one batch, and what they hold. Each
// step runs from its beginning, so a failed one can be run again as it stands.
class Steps {
public:
    // One customer: the duplicate query and the new row in one write, taken
    // before the query. A batch: one write around all its customers, the
    // table kept open from one customer to the next.
    // orders: empty, or the order note of each customer (nothing for one without).
    Steps(std::span<const CustomerRecord> customers, std::span<const std::optional<OrderNote>> orders, bool batch)
        : customers_(customers), orders_(orders), batch_(batch), outcomes_(customers.size())
    {
    }

    // Runs step n and gives the step that follows (kDone at the end).
    RegistrationStep Run(RegistrationStep n)
    {
        if (testing::beforeRegistrationStep)
            testing::beforeRegistrationStep(n);
        switch (n) {
        case kTakeWorkspace:
            workspace_ = &dao::DBEngine::Workspaces(0);
            return kOpenDatabase;
        case kOpenDatabase:
            database_ = OpenCustomerFile(Purpose::Registration, *workspace_);
            return batch_ ? kBeginBatch : kReadDuplicateKeys;
        case kBeginBatch:
            // The write lock before the first duplicate query: nothing found
            // missing can be stored by another program before the commit.
            write_ = dao::Transaction();
            write_ = BeginCustomerWrite(database_);
            return customers_.empty() ? kCommitBatch : kReadDuplicateKeys;
        case kReadDuplicateKeys: {
            const CustomerRecord &customer = customers_[current_];
            keys_ = {customer[CustomerRecord::Name], customer[CustomerRecord::Address],
                     customer[CustomerRecord::Telephone]};
            return kOpenDuplicateQuery;
        }
        case kOpenDuplicateQuery:
            if (!batch_) {
                // The write is taken before the query, so that no other program
                // stores the same customer between the query and the insert. A
                // customer stored already rolls it back: such a paste changes nothing.
                write_ = dao::Transaction();
                write_ = BeginCustomerWrite(database_);
            }
            // In a batch this also sees the rows stored before it in the same batch.
            // With an order it also tells whether the mail's is recorded,
            // which then needs no insert, prepared, to find out.
            rows_ = Note() ? database_.OpenRecordset(kDuplicateWithOrderQuery, keys_ + QStringList{Note()->mailKey})
                           : database_.OpenRecordset(kDuplicateQuery, keys_);
            return kCheckDuplicate;
        case kCheckDuplicate:
            found_ = rows_.RecordCount() != 0;
            if (found_ && Note()) {
                customer_ = rows_.Fields(u"rowid").Int64Value();  // the first stored of them
                if (rows_.Fields(u"recorded").Int64Value() != 0) {
                    order_ = Registration::Order::AlreadyRecorded;
                    return kCloseDuplicateQuery;
                }
                return kRecordOrder;
            }
            if (found_)
                return kCloseDuplicateQuery;
            return kOpenTable;
        case kOpenTable:
            if (!batch_) {
                rows_ = database_.OpenRecordset(kTableName);
                return kAddNew;
            }
            rows_.Close();
            if (!table_.IsOpen())
                table_ = database_.OpenRecordset(kTableName);
            return kAddNew;
        case kAddNew:
            Table().AddNew();
            return kSetColumns;
        case kSetColumns:
            for (std::size_t field = 0; field < kColumns.size(); ++field)
                Column(field) = customers_[current_][field];
            return kUpdate;
        case kUpdate:
            Table().Update();
            customer_ = database_.LastInsertRowId();
            // When it came, in the same write as the row.
            database_.Execute(kFirstStored, {stamp_});
            if (Note())
                return kRecordOrder;
            if (!batch_)
                write_.Commit();
            return kCloseTable;
        case kRecordOrder: {
            // The customer as the duplicate query found it or the insert
            // stored it, in the same write: nothing came between.
            const bool recorded =
                database_.Execute(kRecordOrderOf, RecordOrderParameters(customer_, *Note(), TimeFromStored(stamp_))) != 0;
            order_ = recorded ? Registration::Order::Recorded : Registration::Order::AlreadyRecorded;
            // A mail taken before, of a customer stored before, changes nothing:
            // its write is rolled back as a duplicate's is.
            if (!batch_ && (recorded || !found_))
                write_.Commit();
            return found_ ? kCloseDuplicateQuery : kCloseTable;
        }
        case kCloseTable:
            if (batch_)
                return NextCustomer({Result::Stored, Trouble::Unknown, order_});  // stored once the batch commits
            rows_.Close();
            return kCloseDatabase;
        case kCloseDatabase:
            database_.Close();
            return batch_ ? kDone : kReportStored;
        case kReportStored:
            outcomes_[current_] = {Result::Stored, Trouble::Unknown, order_};
            return kDone;
        case kCloseDuplicateQuery:
            rows_.Close();
            if (batch_)
                return NextCustomer({Result::AlreadyStored, Trouble::Unknown, order_});
            write_.Rollback();  // nothing when the order was committed
            return kCloseDatabaseAfterDuplicate;
        case kCloseDatabaseAfterDuplicate:
            database_.Close();
            return kReportAlreadyStored;
        case kReportAlreadyStored:
            outcomes_[current_] = {Result::AlreadyStored, Trouble::Unknown, order_};
            return kDone;
        case kCommitBatch:
            table_.Close();
            committing_ = true;
            write_.Commit();
            committed_ = true;
            return kCloseDatabase;
        case kDone:
            break;
        }
        throw dao::Error(dao::Error::kLayerError, "no such registration step");
    }

    // A batch's customer whose value its column refuses: only that customer
    // is left out, since nothing of it was written. Gives the step that
    // follows, or nothing when the failure is not one of these.
    std::optional<RegistrationStep> LeaveOut(RegistrationStep failed, Trouble trouble)
    {
        if (!batch_ || trouble != Trouble::ValueTooLong || failed < kAddNew || failed > kUpdate)
            return std::nullopt;
        return NextCustomer({Result::Failed, trouble});
    }

    const std::vector<Registration> &outcomes() const { return outcomes_; }
    // The batch's rows are stored: a failure after this changes none of its outcomes.
    bool committed() const { return committed_; }

    // The outcomes of a batch whose COMMIT failed, as the file tells them:
    // SQLite reports failures past the commit point too (releasing the
    // lock), after which the rows are stored all the same.
    std::vector<Registration> AfterFailedCommit(Trouble trouble)
    {
        std::vector<Registration> outcomes(customers_.size(), Registration{Result::Failed, trouble});
        if (!committing_)
            return outcomes;
        try {
            // Whatever is still a transaction is rolled back first.
            tableColumns_.clear();
            table_ = dao::Recordset();
            rows_ = dao::Recordset();
            write_ = dao::Transaction();
            database_ = dao::Database();
            dao::Database file = OpenCustomerFile(Purpose::List, *workspace_);
            for (std::size_t i = 0; i < customers_.size(); ++i) {
                if (outcomes_[i].result != Result::Stored) {
                    outcomes[i] = outcomes_[i];
                    continue;
                }
                const CustomerRecord &c = customers_[i];
                dao::Recordset found =
                    file.OpenRecordset(kDuplicateQuery, {c[CustomerRecord::Name], c[CustomerRecord::Address],
                                                         c[CustomerRecord::Telephone]});
                if (found.RecordCount() != 0)
                    outcomes[i] = outcomes_[i];
            }
            file.Close();
        } catch (const std::exception &) {
            // What the file holds cannot be told: nothing is counted stored.
            return std::vector<Registration>(customers_.size(), Registration{Result::Failed, trouble});
        }
        // Found there only in part, it was not this batch's commit: none of it.
        for (std::size_t i = 0; i < customers_.size(); ++i)
            if (outcomes_[i].result == Result::Stored && outcomes[i].result != Result::Stored)
                return std::vector<Registration>(customers_.size(), Registration{Result::Failed, trouble});
        return outcomes;
    }

private:
    dao::Recordset &Table() { return batch_ ? table_ : rows_; }
    const CustomerRecord &Customer() const { return customers_[current_]; }
    // The order note of the customer the steps work on, if it has one.
    const OrderNote *Note() const
    {
        if (orders_.empty() || !orders_[current_])
            return nullptr;
        return &*orders_[current_];
    }

    // The new row's column of kColumns[field]; a batch looks its columns up
    // once, not once a customer.
    dao::Recordset::FieldRef Column(std::size_t field)
    {
        if (!batch_)
            return rows_.Fields(kColumns[field].name);
        if (tableColumns_.empty()) {
            std::vector<dao::Recordset::FieldRef> columns;
            for (const auto &column : kColumns)
                columns.push_back(table_.Fields(column.name));
            tableColumns_ = std::move(columns);
        }
        return tableColumns_[field];
    }

    RegistrationStep NextCustomer(Registration outcome)
    {
        outcomes_[current_] = outcome;
        order_ = Registration::Order::None;
        return ++current_ < customers_.size() ? kReadDuplicateKeys : kCommitBatch;
    }

    std::span<const CustomerRecord> customers_;
    std::span<const std::optional<OrderNote>> orders_;
    bool batch_;
    bool found_ = false;  // the customer the steps work on was stored already
    qint64 customer_ = 0;  // its row id
    Registration::Order order_ = Registration::Order::None;  // what came of its order
    std::size_t current_ = 0;  // the customer the steps work on
    bool committing_ = false;  // the COMMIT was sent
    bool committed_ = false;
    std::vector<Registration> outcomes_;
    dao::Workspace *workspace_ = nullptr;
    dao::Database database_;
    dao::Transaction write_;  // released before database_: rolled back unless committed
    dao::Recordset rows_;
    dao::Recordset table_;  // a batch's new rows
    std::vector<dao::Recordset::FieldRef> tableColumns_;  // of table_, once looked up
    QStringList keys_;
    const QString stamp_ = UtcNowText();  // every customer of one registration or batch came now
};

// Runs the steps from the first to the end. On a failure the handler makes a
// missing file, then the failed step runs again; throws what it cannot handle.
void RunSteps(Steps &steps)
{
    bool handled = false;  // the handler runs at most once per registration
    RegistrationStep step = kTakeWorkspace;
    while (step != kDone) {
        try {
            step = steps.Run(step);
        } catch (const std::exception &failure) {
            const Trouble trouble = Diagnose(failure);
            if (const std::optional<RegistrationStep> next = steps.LeaveOut(step, trouble)) {
                step = *next;
                continue;
            }
            // A file that is there but busy, foreign or refusing a value is
            // never taken for a missing one: that failure leaves with its
            // cause, and the file is left as it is.
            if (handled || (trouble != Trouble::Missing && trouble != Trouble::Unknown))
                throw;
            handled = true;
            const std::exception_ptr original = std::current_exception();
            try {
                CreateCustomerDatabase();
            } catch (const std::exception &creation) {
                if (!CustomerFileExists())
                    throw Failure(Diagnose(creation) == Trouble::DiskFull ? Trouble::DiskFull : Trouble::CannotCreate,
                                  creation.what());
                // Another program made the file since it was found missing:
                // the failed step runs again on that file.
                if (trouble != Trouble::Missing)
                    std::rethrow_exception(original);
            }
        }
    }
}

}  // namespace

Registration RegisterInFolder(const CustomerRecord &customer, const std::optional<OrderNote> &order)
{
    try {
        // Handles are released when this returns or throws: an open database
        // or row set is closed then, and a row begun but not stored is dropped.
        Steps steps(std::span(&customer, 1), order ? std::span(&order, 1) : std::span<const std::optional<OrderNote>>(),
                    false);
        RunSteps(steps);
        return steps.outcomes().front();
    } catch (const std::exception &failure) {
        return {Result::Failed, Diagnose(failure)};
    }
}

std::vector<Registration> RegisterBatchInFolder(std::span<const CustomerRecord> batch,
                                                std::span<const std::optional<OrderNote>> orders)
{
    // Released before the next batch: a batch that failed is rolled back.
    Steps steps(batch, orders, true);
    try {
        RunSteps(steps);
        return steps.outcomes();
    } catch (const std::exception &failure) {
        if (steps.committed())
            return steps.outcomes();
        // All or nothing: none of the batch is stored, unless the file holds it.
        return steps.AfterFailedCommit(Diagnose(failure));
    }
}

Registration RegisterCustomer(const CustomerRecord &customer, const std::optional<OrderNote> &order)
{
    if (order && order->mailKey.isEmpty())
        return {Registration::Result::Failed, Trouble::Unknown};
    Registration outcome;
    try {
        outcome = CurrentEngine()
                      .Register({&customer, 1}, order ? std::span(&order, 1) : std::span<const std::optional<OrderNote>>(),
                                false)
                      .front();
    } catch (const std::exception &failure) {
        outcome = {Registration::Result::Failed, Diagnose(failure)};
    }
    // Nothing pasted is lost while the server is away: it waits here.
    if (outcome.result == Registration::Result::Failed && HoldsForServer(outcome.reason) &&
        HoldCustomer(ListConnection(), customer))
        return {Registration::Result::Held, outcome.reason};
    return outcome;
}

std::vector<Registration> RegisterCustomers(std::span<const CustomerRecord> customers, const BatchProgress &progress,
                                            std::size_t batchSize)
{
    return RegisterCustomers(customers, {}, progress, batchSize);
}

std::vector<Registration> RegisterCustomers(std::span<const CustomerRecord> customers,
                                            std::span<const std::optional<OrderNote>> orders,
                                            const BatchProgress &progress, std::size_t batchSize)
{
    const bool withOrders = !orders.empty();
    const auto keyless = [](const std::optional<OrderNote> &note) { return note && note->mailKey.isEmpty(); };
    if ((withOrders && orders.size() != customers.size()) || std::any_of(orders.begin(), orders.end(), keyless))
        return std::vector<Registration>(customers.size(), Registration{Result::Failed, Trouble::Unknown});
    std::vector<Registration> outcomes;
    outcomes.reserve(customers.size());
    Engine *engine = nullptr;
    try {
        engine = &CurrentEngine();
    } catch (const std::exception &failure) {
        return std::vector<Registration>(customers.size(), Registration{Result::Failed, Diagnose(failure)});
    }
    for (std::size_t done = 0; done < customers.size();) {
        const std::span<const CustomerRecord> batch =
            customers.subspan(done, std::min(std::max<std::size_t>(batchSize, 1), customers.size() - done));
        const std::vector<Registration> stored =
            engine->Register(batch, withOrders ? orders.subspan(done, batch.size()) : orders, true);
        outcomes.insert(outcomes.end(), stored.begin(), stored.end());
        done += batch.size();
        if (progress && !progress(done, customers.size()))
            break;
    }
    return outcomes;
}

}  // namespace store
