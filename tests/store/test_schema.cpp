// Lists of an older schema are upgraded wherever the program opens them, and
// keep every customer exactly; a copy of the old file is kept beside it.

#include "support/customers.h"
#include "support/files.h"
#include "support/temp_dir.h"

#include "dao/dao.h"
#include "store/backup.h"
#include "store/customer_db.h"
#include "store/customer_list.h"
#include "store/registration.h"
#include "store/schema.h"
#include "store/testing.h"
#include "store/trouble.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using support::RawDb;
using support::Rows;

namespace {

// Made by the release before version 2 (fixtures/make_v1_list.sh): pastes, an
// import, a correction and a removal by that program, and rows other
// programs wrote (NULLs, numbers, a BLOB, a NUL inside a text, bytes that
// are no UTF-8, values longer than their columns, duplicates, a far row id).
const QString kV1List = QStringLiteral(V1_FIXTURE);

// Every customer as stored: row id, and each value's type and bytes.
Rows StoredRows(const QString &path)
{
    return RawDb(path).rows(
        R"(SELECT rowid, typeof("申込者名"), hex("申込者名"), typeof("郵便番号"), hex("郵便番号"),
                  typeof("都道府県"), hex("都道府県"), typeof("住所"), hex("住所"), typeof("電話番号"), hex("電話番号")
           FROM meibo ORDER BY rowid)");
}

Rows Schema(const QString &path)
{
    return RawDb(path).rows("SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY name");
}

std::string Mark(int version)
{
    return std::to_string(store::kVelmiroMark | std::uint32_t(version));
}

// The copies kept beside meibo.mdb before an upgrade.
// Opens the list for corrections and closes it; throws what stopped it.
void OpenAndClose()
{
    store::Outcome<store::CustomerList> list = store::OpenCustomerList(store::Purpose::Edit);
    if (!list)
        throw store::Failure(list.trouble(), "not opened");
    list->Close();
}

QStringList KeptCopies()
{
    return QDir().entryList({u"meibo.mdb.v1-*.bak"_s}, QDir::Files);
}

class SchemaTest : public support::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        // The schema a new list has, to hold every upgraded one equal to.
        const QDir fresh(dirPath() + u"/fresh"_s);
        ASSERT_TRUE(QDir().mkpath(fresh.path()) && QDir::setCurrent(fresh.path()));
        store::CreateCustomerDatabase();
        newSchema_ = Schema(fresh.filePath(u"meibo.mdb"_s));
        ASSERT_TRUE(QDir::setCurrent(dirPath()));
        v1Rows_ = StoredRows(kV1List);
        ASSERT_EQ(v1Rows_.size(), 20u);
    }
    void TearDown() override
    {
        store::testing::beforeSchemaStep = nullptr;
        store::testing::utcNow = nullptr;
        TempDirTest::TearDown();
    }
    void PlaceV1List() { ASSERT_TRUE(QFile::copy(kV1List, u"meibo.mdb"_s)); }

    // meibo.mdb is a list of this version; of the customers the old one held
    // none has facts of its own (they came before any were kept).
    void ExpectUpgraded(int newCustomers = 0)
    {
        EXPECT_EQ(RawDb(u"meibo.mdb"_s).scalar("PRAGMA application_id"), Mark(store::kSchemaVersion));
        EXPECT_EQ(Schema(u"meibo.mdb"_s), newSchema_);
        EXPECT_EQ(RawDb(u"meibo.mdb"_s).scalar("PRAGMA integrity_check"), "ok");
        EXPECT_EQ(RawDb(u"meibo.mdb"_s).scalar("SELECT count(*) FROM customer_facts"), std::to_string(newCustomers));
    }
    // The one kept copy holds the old list as it was.
    void ExpectOneKeptCopy()
    {
        const QStringList kept = KeptCopies();
        ASSERT_EQ(kept.size(), 1) << kept.join(u' ').toStdString();
        EXPECT_TRUE(QRegularExpression(u"^meibo\\.mdb\\.v1-\\d{8}-\\d{6}\\.bak$"_s).match(kept[0]).hasMatch());
        EXPECT_EQ(StoredRows(kept[0]), v1Rows_);
        EXPECT_EQ(Schema(kept[0]), Schema(kV1List));
        EXPECT_EQ(RawDb(kept[0]).scalar("PRAGMA application_id"), Mark(1));
        EXPECT_EQ(RawDb(kept[0]).scalar("PRAGMA integrity_check"), "ok");
    }

    Rows newSchema_, v1Rows_;
};

// Every door that opens the list upgrades it, and what it then does goes on
// as it would on a list of this version.
TEST_F(SchemaTest, AnOlderReleasesListIsUpgradedByEveryOpeningRowForRow)
{
    using store::Registration;
    const CustomerRecord stored = support::Customer(u"山田太郎"_s, u"100-0001"_s, u"東京都"_s,
                                                    u"千代田区千代田1-1"_s, u"03-1234-5678"_s);
    struct Door {
        const char *name;
        std::function<void()> open;
    };
    const Door doors[] = {
        {"paste of a stored customer",
         [&] { EXPECT_EQ(store::RegisterCustomer(stored).result, Registration::Result::AlreadyStored); }},
        {"import batch",
         [&] {
             EXPECT_EQ(store::RegisterCustomers(std::vector<CustomerRecord>{stored}),
                       std::vector<Registration>{{Registration::Result::AlreadyStored}});
         }},
        {"list",
         [] {
             store::Outcome<store::CustomerList> list = store::OpenCustomerList(store::Purpose::List);
             ASSERT_TRUE(list);
             const store::Outcome<QStringList> lines =
                 list->ReadList(store::ListFilter::All, {}, [](const store::CustomerView &) { return u""_s; });
             ASSERT_TRUE(lines);
             EXPECT_EQ(lines->size(), 20);
             list->Close();
         }},
        {"correction", [] { OpenAndClose(); }},
    };
    for (const Door &door : doors) {
        SCOPED_TRACE(door.name);
        for (const QString &name : QDir().entryList({u"meibo.mdb*"_s}, QDir::Files))
            ASSERT_TRUE(QFile::remove(name));
        PlaceV1List();
        door.open();
        ExpectUpgraded();
        EXPECT_EQ(StoredRows(u"meibo.mdb"_s), v1Rows_);
        ExpectOneKeptCopy();
        // Opened again, it is what it is now: nothing more is kept.
        OpenAndClose();
        EXPECT_EQ(KeptCopies().size(), 1);
    }
}

// A backup an older program made comes back as a list of this version; the
// backup itself is only read.
TEST_F(SchemaTest, AnOlderBackupIsRestoredUpgraded)
{
    store::CreateCustomerDatabase();
    ASSERT_EQ(store::RegisterCustomer(support::NumberedCustomer(u"今"_s, 1)).result,
              store::Registration::Result::Stored);
    const QByteArray backup = support::ReadBytes(kV1List);
    support::WriteBytes(u"old-backup.mdb"_s, backup);
    const store::Outcome<QString> kept = store::RestoreCustomerList(u"old-backup.mdb"_s);
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->isEmpty());
    ExpectUpgraded();
    EXPECT_EQ(StoredRows(u"meibo.mdb"_s), v1Rows_);
    EXPECT_EQ(support::ReadBytes(u"old-backup.mdb"_s), backup);
    EXPECT_TRUE(KeptCopies().isEmpty());
}

// A step that fails leaves the file as it was, and the copy kept before it
// whole; the next opening upgrades it.
TEST_F(SchemaTest, AFailedStepLeavesTheOldFile)
{
    PlaceV1List();
    const QByteArray before = support::ReadBytes(u"meibo.mdb"_s);
    store::testing::beforeSchemaStep = [](int from) {
        EXPECT_EQ(from, 1);
        throw dao::Error(dao::Error::kLayerError, "the step fails");
    };
    const store::Registration outcome =
        store::RegisterCustomer(support::NumberedCustomer(u"新"_s, 1));
    EXPECT_EQ(outcome, (store::Registration{store::Registration::Result::Failed, store::Trouble::CannotUpgrade}));
    EXPECT_EQ(support::ReadBytes(u"meibo.mdb"_s), before);
    ExpectOneKeptCopy();
    EXPECT_EQ(store::OpenCustomerList(store::Purpose::List).trouble(), store::Trouble::CannotUpgrade);

    store::testing::beforeSchemaStep = nullptr;
    EXPECT_EQ(store::RegisterCustomer(support::NumberedCustomer(u"新"_s, 1)).result,
              store::Registration::Result::Stored);
    ExpectUpgraded(1);
    EXPECT_EQ(StoredRows(u"meibo.mdb"_s).size(), v1Rows_.size() + 1);
}

// Two programs that open an old list at once upgrade it once: the second
// waits for the first's step and finds the list upgraded.
TEST_F(SchemaTest, TwoProgramsUpgradeItOnce)
{
    PlaceV1List();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < 2; ++i) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            char go = 0;
            // Both start together; the one that upgrades holds its step a while.
            if (::read(ready[0], &go, 1) != 1)
                ::_exit(3);
            store::testing::beforeSchemaStep = [](int) { ::usleep(300000); };
            try {
                OpenAndClose();
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    ASSERT_EQ(::write(ready[1], "gg", 2), 2);
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ::close(ready[0]);
    ::close(ready[1]);
    ExpectUpgraded();
    EXPECT_EQ(StoredRows(u"meibo.mdb"_s), v1Rows_);
    ExpectOneKeptCopy();
}

}  // namespace
