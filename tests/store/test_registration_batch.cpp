// Storing many customers in batches, each one transaction, on real files.

#include "store/customer_db.h"
#include "store/registration.h"
#include "support/customers.h"
#include "support/failing_vfs.h"
#include "support/files.h"
#include "support/qt_printers.h"
#include "support/raw_sqlite.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using Result = store::Registration::Result;
using store::Registration;
using store::Trouble;

const Registration kStored{Result::Stored};
const Registration kAlready{Result::AlreadyStored};

std::vector<CustomerRecord> Numbered(const QString &prefix, int count)
{
    std::vector<CustomerRecord> customers;
    for (int i = 0; i < count; ++i)
        customers.push_back(support::NumberedCustomer(prefix, i));
    return customers;
}

class BatchTest : public support::TempDirTest {
protected:
    void TearDown() override
    {
        store::testing::beforeRegistrationStep = nullptr;
        TempDirTest::TearDown();
    }
    std::vector<CustomerRecord> Rows() { return support::StoredCustomers(File()); }
};

TEST_F(BatchTest, DuplicatesBeforeAndWithinTheBatchAndATooLongValue)
{
    const CustomerRecord a = support::NumberedCustomer(u"A"_s, 1), b = support::NumberedCustomer(u"A"_s, 2),
                         c = support::NumberedCustomer(u"A"_s, 3), stored = support::NumberedCustomer(u"S"_s, 0);
    ASSERT_EQ(store::RegisterCustomer(stored), kStored);
    CustomerRecord otherPostal = a;  // the same customer by name, address and telephone
    otherPostal[CustomerRecord::PostalCode] = u"999-9999"_s;
    CustomerRecord tooLong = support::NumberedCustomer(u"A"_s, 4);
    tooLong[CustomerRecord::Telephone] = QString(21, u'0');

    const std::vector<CustomerRecord> batch{a, stored, b, otherPostal, tooLong, c, b};
    EXPECT_EQ(store::RegisterCustomers(batch),
              (std::vector<Registration>{
                  kStored, kAlready, kStored, kAlready, {Result::Failed, Trouble::ValueTooLong}, kStored, kAlready}));
    EXPECT_EQ(Rows(), (std::vector<CustomerRecord>{stored, a, b, c}));
    support::ExpectReleased(File());
    EXPECT_EQ(support::RawDb(File()).scalar("PRAGMA integrity_check"), "ok");
}

// A batch is stored whole or not at all: a failure before its commit leaves
// none of its customers, one after the commit changes nothing. The batches
// before it stay stored, and the first one made the file.
TEST_F(BatchTest, EachBatchAllOrNothing)
{
    const int count = int(store::kBatchSize) + 10;
    const std::vector<CustomerRecord> customers = Numbered(u"B"_s, count);
    const std::vector<CustomerRecord> firstBatch(customers.begin(), customers.begin() + store::kBatchSize);
    for (store::RegistrationStep failing : {store::kUpdate, store::kCommitBatch, store::kCloseDatabase}) {
        SCOPED_TRACE(failing);
        QFile::remove(File());
        int batches = 0, updates = 0;
        store::testing::beforeRegistrationStep = [&](store::RegistrationStep step) {
            batches += step == store::kBeginBatch;
            updates += batches == 2 && step == store::kUpdate;
            // The second batch's third new row, or its end.
            if (batches == 2 && step == failing && (failing != store::kUpdate || updates == 3))
                throw std::runtime_error("injected");
        };
        std::vector<std::pair<std::size_t, std::size_t>> progress;
        const std::vector<Registration> outcomes =
            store::RegisterCustomers(customers, [&](std::size_t done, std::size_t total) {
                progress.emplace_back(done, total);
                return true;
            });
        store::testing::beforeRegistrationStep = nullptr;
        EXPECT_EQ(progress,
                  (std::vector<std::pair<std::size_t, std::size_t>>{{store::kBatchSize, count}, {count, count}}));
        ASSERT_EQ(outcomes.size(), std::size_t(count));
        const bool afterCommit = failing == store::kCloseDatabase;
        for (std::size_t i = 0; i < outcomes.size(); ++i)
            ASSERT_EQ(outcomes[i], i < store::kBatchSize || afterCommit ? kStored : Registration{}) << "customer " << i;
        EXPECT_EQ(Rows(), afterCommit ? customers : firstBatch);
        support::ExpectReleased(File());
    }
}

TEST_F(BatchTest, StopsBeforeTheNextBatchWhenTold)
{
    const std::vector<CustomerRecord> customers = Numbered(u"C"_s, int(store::kBatchSize) * 2);
    const std::vector<Registration> outcomes =
        store::RegisterCustomers(customers, [](std::size_t, std::size_t) { return false; });
    EXPECT_EQ(outcomes, std::vector<Registration>(store::kBatchSize, kStored));
    EXPECT_EQ(Rows().size(), store::kBatchSize);
}

// A file that cannot take the batch is left exactly as it was, and every
// customer of the batch says why.
TEST_F(BatchTest, AFileThatCannotTakeTheBatchIsLeftAlone)
{
    const std::vector<CustomerRecord> batch = Numbered(u"D"_s, 3);
    const auto all = [&](Trouble trouble) {
        return std::vector<Registration>(batch.size(), {Result::Failed, trouble});
    };

    support::WriteBytes(File(), "申込者名,住所\n");
    EXPECT_EQ(store::RegisterCustomers(batch), all(Trouble::NotACustomerList));
    EXPECT_EQ(support::ReadBytes(File()), "申込者名,住所\n"_ba);
    QFile::remove(File());

    ASSERT_EQ(store::RegisterCustomer(batch[0]), kStored);
    dao::DBEngine::Workspaces(0).SetBusyTimeout(50);
    {
        support::RawDb other(File());
        ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), SQLITE_OK);
        const QByteArray before = support::ReadBytes(File());
        EXPECT_EQ(store::RegisterCustomers(batch), all(Trouble::Busy));
        EXPECT_EQ(support::ReadBytes(File()), before);
    }
    EXPECT_EQ(store::RegisterCustomers(batch), (std::vector<Registration>{kAlready, kStored, kStored}));

    // A directory that is gone takes no file.
    const QString gone = dir_.filePath(u"gone"_s);
    ASSERT_TRUE(QDir().mkdir(gone) && QDir::setCurrent(gone) && QDir().rmdir(gone));
    EXPECT_EQ(store::RegisterCustomers(batch), all(Trouble::CannotCreate));
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));
}

// A batch of customers stored already changes nothing in the file.
TEST_F(BatchTest, ABatchOfStoredCustomersWritesNothing)
{
    const std::vector<CustomerRecord> customers = Numbered(u"E"_s, 4);
    ASSERT_EQ(store::RegisterCustomers(customers), std::vector<Registration>(4, kStored));
    const QByteArray before = support::ReadBytes(File());
    EXPECT_EQ(store::RegisterCustomers(customers), std::vector<Registration>(4, kAlready));
    EXPECT_EQ(support::ReadBytes(File()), before);

    const std::vector<CustomerRecord> more{customers[0], support::NumberedCustomer(u"E"_s, 9)};
    EXPECT_EQ(store::RegisterCustomers(more), (std::vector<Registration>{kAlready, kStored}));
    EXPECT_EQ(store::RegisterCustomers({}), std::vector<Registration>{});
}

}  // namespace

// The commit is in the file, and the disk then fails to release its lock:
// the batch is stored, and is counted as what the file holds.
TEST_F(BatchTest, ABatchCommittedBeforeTheDiskFailsIsCountedAsStored)
{
    const std::vector<CustomerRecord> first = Numbered(u"A"_s, 3);
    ASSERT_EQ(store::RegisterCustomers(first), std::vector<Registration>(3, kStored));
    support::FailingVfs disk;
    std::vector<CustomerRecord> batch = Numbered(u"B"_s, 4);
    batch.push_back(first[1]);
    disk.FailNextUnlockAfterWrite();
    const std::vector<Registration> outcomes = store::RegisterCustomers(batch);
    EXPECT_TRUE(disk.Failed());
    EXPECT_EQ(outcomes, (std::vector<Registration>{kStored, kStored, kStored, kStored, kAlready}));
    EXPECT_EQ(Rows().size(), 7u);
}
