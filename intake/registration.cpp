// Storing the customer that the value boxes show.

#include "intake/registration.h"
#include "intake/form1.h"
#include "platform/dao.h"
#include "store/customer_db.h"

#include <QLabel>
#include <QLineEdit>

namespace intake::testing {
std::function<void(int step)> beforeRegistrationStep;
}  // namespace intake::testing

namespace {

const QString kStored = QStringLiteral("名簿登録終了しました。");
const QString kAlreadyStored = QStringLiteral("既に登録済です。");

constexpr int kDone = 0;

// The numbered steps of one registration and what they hold. Each step runs
// from its beginning, so a failed one can be run again as it stands.
class Registration {
public:
    explicit Registration(Form1 &form) : form_(form) {}

    // Runs step n and gives the number of the step that follows (kDone at the end).
    int Run(int n)
    {
        if (intake::testing::beforeRegistrationStep)
            intake::testing::beforeRegistrationStep(n);
        switch (n) {
        case 1:
            workspace_ = &dao::DBEngine::Workspaces(0);
            return 2;
        case 2:
            database_ = store::OpenCustomerDatabase(store::Purpose::Registration, *workspace_);
            return 3;
        case 3:
            name_ = Value(CustomerRecord::Name);
            address_ = Value(CustomerRecord::Address);
            telephone_ = Value(CustomerRecord::Telephone);
            return 4;
        case 4:
            rows_ = database_.OpenRecordset(store::kDuplicateQuery, {name_, address_, telephone_});
            return 5;
        case 5:
            return rows_.RecordCount() != 0 ? 17 : 6;
        // Insert path: the new row is fed from the value boxes, one column a step.
        case 6:
            // The new row is stored inside one write, which also gives an
            // older file the duplicate index.
            write_ = dao::Transaction();
            write_ = store::BeginCustomerWrite(database_);
            rows_ = database_.OpenRecordset(store::kTableName);
            return 7;
        case 7:
            rows_.AddNew();
            return 8;
        case 8:
        case 9:
        case 10:
        case 11:
        case 12: {
            const std::size_t field = static_cast<std::size_t>(n - 8);
            rows_.Fields(store::kColumns[field].name) = Value(field);
            return n + 1;
        }
        case 13:
            rows_.Update();
            write_.Commit();
            return 14;
        case 14:
            rows_.Close();
            return 15;
        case 15:
            database_.Close();
            return 16;
        case 16:
            form_.statusBox->setText(kStored);
            return kDone;
        // Already-registered path.
        case 17:
            rows_.Close();
            return 18;
        case 18:
            database_.Close();
            return 19;
        case 19:
            form_.statusBox->setText(kAlreadyStored);
            return kDone;
        }
        throw dao::Error(dao::Error::kLayerError, "no such registration step");
    }

private:
    QString Value(std::size_t field) const { return form_.choose.at(field)->text(); }

    Form1 &form_;
    dao::Workspace *workspace_ = nullptr;
    dao::Database database_;
    dao::Transaction write_;  // released before database_: rolled back unless committed
    dao::Recordset rows_;
    QString name_, address_, telephone_;
};

}  // namespace

void Form1::RegisterCustomer()
{
    // Handles are released when this returns or throws: an open database or
    // row set is closed then, and a row begun but not stored is dropped.
    Registration registration(*this);
    int step = 1;
    while (step != kDone) {
        try {
            step = registration.Run(step);
        } catch (const std::exception &) {
            // The handler: a missing file is created, then the failed step runs
            // again. A failure in here is not ours to handle; it leaves to the
            // caller. Creation fails whenever meibo.mdb exists, so this makes
            // the file at most once per call.
            store::CreateCustomerDatabase();
        }
    }
}
