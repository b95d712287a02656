// Storing one customer, step by step.

#include "store/registration.h"

#include "dao/dao.h"
#include "store/customer_db.h"

#include <exception>

namespace store {

namespace testing {
std::function<void(RegistrationStep step)> beforeRegistrationStep;
}  // namespace testing

namespace {

// The steps of one registration and what they hold. Each step runs from its
// beginning, so a failed one can be run again as it stands.
class Steps {
public:
    explicit Steps(const CustomerRecord &customer) : customer_(customer) {}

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
            database_ = OpenCustomerDatabase(Purpose::Registration, *workspace_);
            return kReadDuplicateKeys;
        case kReadDuplicateKeys:
            keys_ = {customer_[CustomerRecord::Name], customer_[CustomerRecord::Address],
                     customer_[CustomerRecord::Telephone]};
            return kOpenDuplicateQuery;
        case kOpenDuplicateQuery:
            rows_ = database_.OpenRecordset(kDuplicateQuery, keys_);
            return kCheckDuplicate;
        case kCheckDuplicate:
            return rows_.RecordCount() != 0 ? kCloseDuplicateQuery : kOpenTable;
        case kOpenTable:
            // The new row is stored inside one write, which also gives an
            // older file the duplicate index.
            write_ = dao::Transaction();
            write_ = BeginCustomerWrite(database_);
            rows_ = database_.OpenRecordset(kTableName);
            return kAddNew;
        case kAddNew:
            rows_.AddNew();
            return kSetColumns;
        case kSetColumns:
            for (std::size_t field = 0; field < kColumns.size(); ++field)
                rows_.Fields(kColumns[field].name) = customer_[field];
            return kUpdate;
        case kUpdate:
            rows_.Update();
            write_.Commit();
            return kCloseTable;
        case kCloseTable:
            rows_.Close();
            return kCloseDatabase;
        case kCloseDatabase:
            database_.Close();
            return kReportStored;
        case kReportStored:
            outcome_ = {Registration::Result::Stored};
            return kDone;
        case kCloseDuplicateQuery:
            rows_.Close();
            return kCloseDatabaseAfterDuplicate;
        case kCloseDatabaseAfterDuplicate:
            database_.Close();
            return kReportAlreadyStored;
        case kReportAlreadyStored:
            outcome_ = {Registration::Result::AlreadyStored};
            return kDone;
        case kDone:
            break;
        }
        throw dao::Error(dao::Error::kLayerError, "no such registration step");
    }

    const Registration &outcome() const { return outcome_; }

private:
    const CustomerRecord &customer_;
    dao::Workspace *workspace_ = nullptr;
    dao::Database database_;
    dao::Transaction write_;  // released before database_: rolled back unless committed
    dao::Recordset rows_;
    QStringList keys_;
    Registration outcome_;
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
            // A file that is there but busy, foreign or refusing a value is
            // never taken for a missing one: that failure leaves with its
            // cause, and the file is left as it is.
            const Trouble trouble = Diagnose(failure);
            if (handled || (trouble != Trouble::Missing && trouble != Trouble::Unknown))
                throw;
            handled = true;
            const std::exception_ptr original = std::current_exception();
            try {
                CreateCustomerDatabase();
            } catch (const std::exception &creation) {
                if (!CustomerFileExists())
                    throw Failure(Trouble::CannotCreate, creation.what());
                // Another program made the file since it was found missing:
                // the failed step runs again on that file.
                if (trouble != Trouble::Missing)
                    std::rethrow_exception(original);
            }
        }
    }
}

}  // namespace

Registration RegisterCustomer(const CustomerRecord &customer)
{
    try {
        // Handles are released when this returns or throws: an open database
        // or row set is closed then, and a row begun but not stored is dropped.
        Steps steps(customer);
        RunSteps(steps);
        return steps.outcome();
    } catch (const std::exception &failure) {
        return {Registration::Result::Failed, Diagnose(failure)};
    }
}

}  // namespace store
