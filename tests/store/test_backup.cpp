// Backing up and restoring the customer list on real files, with another
// process writing and with a crash journal beside the old file.
#include "store/backup.h"
#include "store/customer_db.h"
#include "store/trouble.h"
#include "support/customers.h"
#include "support/files.h"
#include "support/qt_printers.h"
#include "support/raw_sqlite.h"
#include "support/store_support.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

std::string IntegrityCheck(const QString &path)
{
    return support::RawDb(path).scalar("PRAGMA integrity_check");
}

void Store(int from, int to, const QString &prefix = u"S"_s)
{
    for (int i = from; i < to; ++i)
        support::InsertCustomer(support::NumberedCustomer(prefix, i));
}

// The files of the current directory that the restore left beside meibo.mdb.
QStringList KeptFiles()
{
    QStringList kept;
    for (const QString &name : support::Entries())
        if (name.startsWith(u"meibo.mdb."_s) && name.endsWith(u".bak"_s))
            kept << name;
    return kept;
}

class BackupTest : public support::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        ASSERT_TRUE(QDir().mkdir(u"backups"_s));
    }
};

// A backup taken while another process stores customers is one moment of the
// list: the rows stored up to then, whole. Restoring it gives exactly those
// rows, and the list it replaced is kept beside it.
TEST_F(BackupTest, BackupWhileAnotherProcessWritesThenRestore)
{
    store::CreateCustomerDatabase();
    Store(0, 20);
    QProcess writer;
    writer.start(QStringLiteral(REGISTRATION_WORKER), {u"W"_s, u"300"_s});
    ASSERT_TRUE(writer.waitForStarted());
    writer.waitForReadyRead(30000);  // its first customer is stored
    const QString backup = u"backups/list.mdb"_s;
    ASSERT_NO_THROW(store::BackUpCustomerList(backup));
    ASSERT_TRUE(writer.waitForFinished(120000));

    EXPECT_EQ(IntegrityCheck(backup), "ok");
    const std::vector<CustomerRecord> saved = support::StoredCustomers(backup);
    const std::vector<CustomerRecord> before = support::StoredCustomers(u"meibo.mdb"_s);
    ASSERT_GT(saved.size(), 20u);
    ASSERT_LE(saved.size(), before.size());
    // The customers up to one moment, in their order: nothing half-stored.
    EXPECT_EQ(saved, std::vector<CustomerRecord>(before.begin(), before.begin() + saved.size()));

    QString kept;
    ASSERT_NO_THROW(kept = store::RestoreCustomerList(backup));
    EXPECT_EQ(IntegrityCheck(u"meibo.mdb"_s), "ok");
    EXPECT_EQ(support::StoredCustomers(u"meibo.mdb"_s), saved);
    EXPECT_EQ(KeptFiles(), QStringList{kept});
    EXPECT_TRUE(kept.contains(QRegularExpression(u"^meibo\\.mdb\\.\\d{8}-\\d{6}\\.bak$"_s))) << kept.toStdString();
    EXPECT_EQ(support::StoredCustomers(kept), before);
    EXPECT_EQ(support::Entries(), (QStringList{u"backups"_s, u"meibo.mdb"_s, kept}));
    EXPECT_EQ(support::StoredCustomers(backup), saved);  // the backup is only read
    support::ExpectReleased(u"meibo.mdb"_s);

    // The restored list takes new customers as any other.
    EXPECT_NO_THROW(Store(1000, 1001));
}

// A crash left meibo.mdb-journal beside the old file. It is rolled back into
// the old file, which is kept whole; it never reaches the restored list.
TEST_F(BackupTest, RestoreWithACrashJournalBesideTheOldFile)
{
    store::CreateCustomerDatabase();
    Store(0, 30);
    const QString backup = u"backups/list.mdb"_s;
    store::BackUpCustomerList(backup);
    Store(30, 60);
    const std::vector<CustomerRecord> committed = support::StoredCustomers(u"meibo.mdb"_s);
    {
        // A write that spills into the file, copied as it stands: what a
        // crash in the middle of it leaves behind.
        support::RawDb writer(u"meibo.mdb"_s);
        writer.run("PRAGMA cache_size = 2; BEGIN; DELETE FROM meibo;");
        for (int i = 0; i < 200; ++i)
            writer.run("INSERT INTO meibo VALUES (hex(randomblob(200)), '', '', '', '')");
        ASSERT_TRUE(QFile::copy(u"meibo.mdb"_s, u"crashed.mdb"_s));
        ASSERT_TRUE(QFile::copy(u"meibo.mdb-journal"_s, u"crashed.mdb-journal"_s));
        writer.run("ROLLBACK");
    }
    ASSERT_TRUE(QFile::remove(u"meibo.mdb"_s));
    ASSERT_TRUE(QFile::rename(u"crashed.mdb"_s, u"meibo.mdb"_s));
    ASSERT_TRUE(QFile::rename(u"crashed.mdb-journal"_s, u"meibo.mdb-journal"_s));

    const QString kept = store::RestoreCustomerList(backup);
    EXPECT_FALSE(QFile::exists(u"meibo.mdb-journal"_s));
    EXPECT_EQ(IntegrityCheck(u"meibo.mdb"_s), "ok");
    EXPECT_EQ(support::StoredCustomers(u"meibo.mdb"_s), support::StoredCustomers(backup));
    EXPECT_EQ(support::StoredCustomers(u"meibo.mdb"_s).size(), 30u);
    // The old file with its journal rolled back: every committed customer.
    EXPECT_EQ(IntegrityCheck(kept), "ok");
    EXPECT_EQ(support::StoredCustomers(kept), committed);

    // A journal without any meibo.mdb is moved aside, not met by the restored list.
    ASSERT_TRUE(QFile::remove(u"meibo.mdb"_s));
    support::WriteBytes(u"meibo.mdb-journal"_s, support::ReadBytes(kept).left(512));
    const QString aside = store::RestoreCustomerList(backup);
    EXPECT_TRUE(aside.startsWith(u"meibo.mdb-journal."_s)) << aside.toStdString();
    EXPECT_FALSE(QFile::exists(u"meibo.mdb-journal"_s));
    EXPECT_EQ(IntegrityCheck(u"meibo.mdb"_s), "ok");
    EXPECT_EQ(support::StoredCustomers(u"meibo.mdb"_s).size(), 30u);
}

// Only a customer list is restored, only a free file replaced, and a backup
// is never written over the list itself: each refusal leaves every file as
// it was and no temporary file behind.
TEST_F(BackupTest, RefusalsLeaveEveryFileAsItWas)
{
    store::CreateCustomerDatabase();
    Store(0, 5);
    support::WriteBytes(u"backups/text.mdb"_s, "申込者名,住所\n山田,東京\n"_ba);
    {
        dao::Database other = dao::DBEngine::Workspaces(0).CreateDatabase(u"backups/other.mdb"_s, store::kLocale);
        other.Execute(u"CREATE TABLE kunden (name TEXT)"_s);
    }
    const QByteArray list = support::ReadBytes(u"meibo.mdb"_s);
    const QStringList files = support::Entries(), backups = support::Entries(u"backups"_s);

    struct Case {
        const char *what;
        std::function<void()> run;
        store::Trouble trouble;
    };
    support::RawDb holder(u"meibo.mdb"_s);
    dao::DBEngine::Workspaces(0).SetBusyTimeout(50);
    const Case cases[] = {
        {"a text file", [] { store::RestoreCustomerList(u"backups/text.mdb"_s); }, store::Trouble::NotACustomerList},
        {"no customer table", [] { store::RestoreCustomerList(u"backups/other.mdb"_s); },
         store::Trouble::NotACustomerList},
        {"no such backup", [] { store::RestoreCustomerList(u"backups/none.mdb"_s); }, store::Trouble::Missing},
        {"the list itself", [] { store::BackUpCustomerList(u"meibo.mdb"_s); }, store::Trouble::Unknown},
        {"busy while restoring",
         [&] {
             store::BackUpCustomerList(u"backups/good.mdb"_s);
             ASSERT_EQ(holder.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
             store::RestoreCustomerList(u"backups/good.mdb"_s);
         },
         store::Trouble::Busy},
        {"busy while backing up", [] { store::BackUpCustomerList(u"backups/late.mdb"_s); }, store::Trouble::Busy},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.run();
            ADD_FAILURE() << "done";
        } catch (const std::exception &e) {
            EXPECT_EQ(int(store::Diagnose(e)), int(c.trouble)) << e.what();
        }
        EXPECT_EQ(support::Entries(), files);
        QStringList expected = backups;
        if (QFile::exists(u"backups/good.mdb"_s))
            expected << u"good.mdb"_s;
        expected.sort();
        EXPECT_EQ(support::Entries(u"backups"_s), expected);
    }
    holder.exec("ROLLBACK");
    EXPECT_EQ(support::ReadBytes(u"meibo.mdb"_s), list);
}

// A registration elsewhere that opened the old file just before the restore
// renamed the copy into place does not store its customer in the kept file
// (SQLite refuses to write to a file that has been moved), so no window says
// a customer was stored that the list does not hold.
TEST_F(BackupTest, AWriterOfTheOldFileStoresNothingInTheKeptFile)
{
    store::CreateCustomerDatabase();
    Store(0, 5);
    const QString backup = u"backups/list.mdb"_s;
    store::BackUpCustomerList(backup);
    struct stat old;
    ASSERT_EQ(::stat("meibo.mdb", &old), 0);
    dao::Database late = store::OpenCustomerDatabase(store::Purpose::Registration);
    QString kept;
    std::thread restoring([&] { kept = store::RestoreCustomerList(backup); });
    // Until meibo.mdb is the restored copy.
    for (int waited = 0; waited < 10000; ++waited) {
        struct stat now;
        if (::stat("meibo.mdb", &now) == 0 && now.st_ino != old.st_ino)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_THROW(support::InsertCustomer(late, support::NumberedCustomer(u"L"_s, 0)), dao::Error);
    late = dao::Database();
    restoring.join();
    EXPECT_EQ(support::StoredCustomers(kept).size(), 5u);
    EXPECT_EQ(support::StoredCustomers(u"meibo.mdb"_s).size(), 5u);
}

}  // namespace
