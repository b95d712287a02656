// Storing the customer that the value boxes show.

#include "mainwin/registration.h"
#include "mainwin/main_window.h"
#include "dao/dao.h"
#include "store/customer_db.h"
#include "store/trouble.h"

#include <QLabel>
#include <QLineEdit>

#include <exception>

using namespace mainwin;

namespace mainwin::testing {
std::function<void(RegistrationStep step)> beforeRegistrationStep;
}  // namespace mainwin::testing

namespace {

const QString kStored = QStringLiteral("名簿登録終了しました。");
const QString kAlreadyStored = QStringLiteral("既に登録済です。");

// The steps of one registration and what they hold. Each step runs from its
// beginning, so a failed one can be run again as it stands.
class Registration {
public:
    explicit Registration(MainWindow &form) : form_(form) {}

    // Runs step n and gives the step that follows (kDone at the end).
    RegistrationStep Run(RegistrationStep n)
    {
        if (mainwin::testing::beforeRegistrationStep)
            mainwin::testing::beforeRegistrationStep(n);
        switch (n) {
        case kTakeWorkspace:
            workspace_ = &dao::DBEngine::Workspaces(0);
            return kOpenDatabase;
        case kOpenDatabase:
            database_ = store::OpenCustomerDatabase(store::Purpose::Registration, *workspace_);
            return kReadDuplicateKeys;
        case kReadDuplicateKeys:
            name_ = Value(CustomerRecord::Name);
            address_ = Value(CustomerRecord::Address);
            telephone_ = Value(CustomerRecord::Telephone);
            return kOpenDuplicateQuery;
        case kOpenDuplicateQuery:
            rows_ = database_.OpenRecordset(store::kDuplicateQuery, {name_, address_, telephone_});
            return kCheckDuplicate;
        case kCheckDuplicate:
            return rows_.RecordCount() != 0 ? kCloseDuplicateQuery : kOpenTable;
        case kOpenTable:
            // The new row is stored inside one write, which also gives an
            // older file the duplicate index.
            write_ = dao::Transaction();
            write_ = store::BeginCustomerWrite(database_);
            rows_ = database_.OpenRecordset(store::kTableName);
            return kAddNew;
        case kAddNew:
            rows_.AddNew();
            return kSetName;
        // The new row is fed from the value boxes, one column a step.
        case kSetName:
        case kSetPostalCode:
        case kSetPrefecture:
        case kSetAddress:
        case kSetTelephone: {
            const auto field = static_cast<std::size_t>(n - kSetName);
            rows_.Fields(store::kColumns[field].name) = Value(field);
            return RegistrationStep(n + 1);
        }
        case kUpdate:
            rows_.Update();
            write_.Commit();
            return kCloseTable;
        case kCloseTable:
            rows_.Close();
            return kCloseDatabase;
        case kCloseDatabase:
            database_.Close();
            return kShowStored;
        case kShowStored:
            form_.statusLabel_->setText(kStored);
            return kDone;
        case kCloseDuplicateQuery:
            rows_.Close();
            return kCloseDatabaseAfterDuplicate;
        case kCloseDatabaseAfterDuplicate:
            database_.Close();
            return kShowAlreadyStored;
        case kShowAlreadyStored:
            form_.statusLabel_->setText(kAlreadyStored);
            return kDone;
        case kDone:
            break;
        }
        throw dao::Error(dao::Error::kLayerError, "no such registration step");
    }

private:
    QString Value(std::size_t field) const { return form_.valueBoxes_.at(field)->text(); }

    MainWindow &form_;
    dao::Workspace *workspace_ = nullptr;
    dao::Database database_;
    dao::Transaction write_;  // released before database_: rolled back unless committed
    dao::Recordset rows_;
    QString name_, address_, telephone_;
};

}  // namespace

void MainWindow::StoreCustomer()
{
    // Handles are released when this returns or throws: an open database or
    // row set is closed then, and a row begun but not stored is dropped.
    Registration registration(*this);
    bool handled = false;  // the handler runs at most once per call
    RegistrationStep step = kTakeWorkspace;
    while (step != kDone) {
        try {
            const RegistrationStep running = step;
            step = registration.Run(step);
            if (step == kDone)
                lastOutcome_ = running == kShowStored ? Outcome::Stored : Outcome::AlreadyStored;
        } catch (const std::exception &failure) {
            // The handler: a missing file is created, then the failed step runs
            // again. A file that is there but busy, foreign or refusing a value
            // is never taken for a missing one: that failure leaves to the caller
            // with its cause, and the file is left as it is.
            const store::Trouble trouble = store::Diagnose(failure);
            if (handled || (trouble != store::Trouble::Missing && trouble != store::Trouble::Unknown))
                throw;
            handled = true;
            const std::exception_ptr original = std::current_exception();
            try {
                store::CreateCustomerDatabase();
            } catch (const std::exception &creation) {
                if (!store::CustomerFileExists())
                    throw store::Failure(store::Trouble::CannotCreate, creation.what());
                // Another program made the file since it was found missing:
                // the failed step runs again on that file.
                if (trouble != store::Trouble::Missing)
                    std::rethrow_exception(original);
            }
        }
    }
}
