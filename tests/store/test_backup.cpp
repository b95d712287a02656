// Backing up and restoring the customer list on real files, with another
// process writing and with a crash journal beside the old file.
#include "store/backup.h"
#include "store/customer_db.h"
#include "store/file_ops.h"
#include "store/testing.h"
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
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// The door's backup and restore, failing as the store fails: by a throw
// that Diagnose reads, so that the cases below can also run work after them.
void BackUp(const QString &target)
{
    if (const store::Done done = store::BackUpCustomerList(target); !done)
        throw store::Failure(done.trouble(), "not backed up");
}

QString Restore(const QString &backup)
{
    const store::Outcome<QString> kept = store::RestoreCustomerList(backup);
    if (!kept)
        throw store::Failure(kept.trouble(), "not restored");
    return *kept;
}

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
    void TearDown() override
    {
        store::testing::whileCopying = nullptr;
        TempDirTest::TearDown();
    }
};

std::string InsertSql(const CustomerRecord &c)
{
    QStringList values;
    for (const QString &v : c.fields)
        values << u'\'' + v + u'\'';
    return (u"INSERT INTO meibo VALUES ("_s + values.join(u", "_s) + u");"_s).toStdString();
}

// Another program that switches meibo.mdb to WAL mode, stores customers
// W0..W(count-1) that stay in meibo.mdb-wal, and keeps the file open until
// Finish(), when it says how many customers it reads then.
class WalHolder {
public:
    explicit WalHolder(int count)
    {
        if (::pipe(go_) != 0 || ::pipe(said_) != 0)
            ADD_FAILURE() << "no pipe";
        pid_ = ::fork();
        if (pid_ != 0)
            return;
        {
            support::RawDb db(u"meibo.mdb"_s, 2000);
            db.run("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;");
            for (int i = 0; i < count; ++i)
                db.run(InsertSql(support::NumberedCustomer(u"W"_s, i)));
            char c = 'r';
            (void)!::write(said_[1], &c, 1);
            (void)!::read(go_[0], &c, 1);
            const std::string rows = db.scalar("SELECT count(*) FROM meibo") + "\n";
            (void)!::write(said_[1], rows.data(), rows.size());
        }
        ::_exit(0);
    }
    void WaitUntilStored()
    {
        char c;
        ASSERT_EQ(::read(said_[0], &c, 1), 1);
    }
    int Finish()
    {
        (void)!::write(go_[1], "g", 1);
        char buffer[32] = {};
        const ssize_t n = ::read(said_[0], buffer, sizeof buffer - 1);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        for (int fd : {go_[0], go_[1], said_[0], said_[1]})
            ::close(fd);
        return n > 0 ? std::atoi(buffer) : -1;
    }

private:
    pid_t pid_ = -1;
    int go_[2] = {-1, -1}, said_[2] = {-1, -1};
};

struct stat Stat(const QString &path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info;
}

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
    ASSERT_NO_THROW(BackUp(backup));
    ASSERT_TRUE(writer.waitForFinished(120000));

    EXPECT_EQ(IntegrityCheck(backup), "ok");
    const std::vector<CustomerRecord> saved = support::StoredCustomers(backup);
    const std::vector<CustomerRecord> before = support::StoredCustomers(u"meibo.mdb"_s);
    ASSERT_GT(saved.size(), 20u);
    ASSERT_LE(saved.size(), before.size());
    // The customers up to one moment, in their order: nothing half-stored.
    EXPECT_EQ(saved, std::vector<CustomerRecord>(before.begin(), before.begin() + saved.size()));

    QString kept;
    ASSERT_NO_THROW(kept = Restore(backup));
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
    BackUp(backup);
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

    const QString kept = Restore(backup);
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
    const QString aside = Restore(backup);
    EXPECT_TRUE(aside.startsWith(u"meibo.mdb-journal."_s)) << aside.toStdString();
    EXPECT_FALSE(QFile::exists(u"meibo.mdb-journal"_s));
    EXPECT_EQ(IntegrityCheck(u"meibo.mdb"_s), "ok");
    EXPECT_EQ(support::StoredCustomers(u"meibo.mdb"_s).size(), 30u);
}

// Another program left meibo.mdb in WAL mode, with customers committed only
// in meibo.mdb-wal, and still has it open. The restore goes into that file
// through SQLite: the list is the backup's, sound, and the other program
// reads it too; the kept file has every customer of the WAL.
TEST_F(BackupTest, RestoreIntoAWalListThatAnotherProgramHoldsOpen)
{
    store::CreateCustomerDatabase();
    Store(0, 10);
    const QString backup = u"backups/list.mdb"_s;
    BackUp(backup);
    Store(10, 12);
    WalHolder other(5);
    other.WaitUntilStored();
    ASSERT_GT(QFileInfo(u"meibo.mdb-wal"_s).size(), 0);
    const std::vector<CustomerRecord> before = support::StoredCustomers(u"meibo.mdb"_s);
    ASSERT_EQ(before.size(), 17u);

    QString kept;
    ASSERT_NO_THROW(kept = Restore(backup));
    EXPECT_EQ(other.Finish(), 10);  // the other program reads the restored list
    EXPECT_EQ(IntegrityCheck(u"meibo.mdb"_s), "ok");
    EXPECT_EQ(support::StoredCustomers(u"meibo.mdb"_s), support::StoredCustomers(backup));
    EXPECT_EQ(support::RawDb(u"meibo.mdb"_s).scalar("PRAGMA journal_mode"), "wal");  // its own mode kept
    EXPECT_EQ(IntegrityCheck(kept), "ok");
    EXPECT_EQ(support::StoredCustomers(kept), before);
    EXPECT_EQ(Stat(kept).st_nlink, 1u);  // a file of its own
    // And the list goes on taking customers.
    EXPECT_NO_THROW(Store(100, 101));
    EXPECT_EQ(support::StoredCustomers(u"meibo.mdb"_s).size(), 11u);
}

// A backup is only read, even one another program left unfinished: beside a
// crash journal or a WAL it is refused with that reason, every byte of it
// and of its journal as it was. A WAL-mode backup closed cleanly is taken,
// leaves no WAL beside itself, and the restored list keeps its rollback journal.
TEST_F(BackupTest, ABackupIsNeverWrittenTo)
{
    store::CreateCustomerDatabase();
    Store(0, 10);
    const QString backup = u"backups/list.mdb"_s;
    BackUp(backup);
    const QByteArray list = support::ReadBytes(u"meibo.mdb"_s);
    const QByteArray bytes = support::ReadBytes(backup);

    struct Case {
        const char *what;
        QString side;
        QByteArray sideBytes;
    };
    QByteArray wal;
    {
        // A WAL with a committed customer, as a killed program leaves it.
        ASSERT_TRUE(QFile::copy(backup, u"wal.mdb"_s));
        support::RawDb db(u"wal.mdb"_s);
        db.run("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;");
        db.run(InsertSql(support::NumberedCustomer(u"X"_s, 0)));
        wal = support::ReadBytes(u"wal.mdb-wal"_s);
        ASSERT_FALSE(wal.isEmpty());
    }
    QFile::remove(u"wal.mdb"_s);
    const Case cases[] = {
        {"a crash journal", backup + u"-journal"_s, support::CrashJournal(backup)},
        {"a WAL", backup + u"-wal"_s, wal},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        support::WriteBytes(c.side, c.sideBytes);
        EXPECT_EQ(store::DescribeBackup(backup), store::Trouble::NeedsRecovery);
        try {
            Restore(backup);
            ADD_FAILURE() << "restored";
        } catch (const std::exception &e) {
            EXPECT_EQ(int(store::Diagnose(e)), int(store::Trouble::NeedsRecovery)) << e.what();
        }
        EXPECT_EQ(support::ReadBytes(backup), bytes);
        EXPECT_EQ(support::ReadBytes(c.side), c.sideBytes);
        EXPECT_EQ(support::Entries(u"backups"_s), (QStringList{u"list.mdb"_s, QFileInfo(c.side).fileName()}));
        EXPECT_EQ(support::ReadBytes(u"meibo.mdb"_s), list);
        ASSERT_TRUE(QFile::remove(c.side));
    }

    support::RawSql(backup, "PRAGMA journal_mode = WAL;");
    const QByteArray walMode = support::ReadBytes(backup);
    // What the question before a restore names: when the backup was written
    // and how many customers it holds; reading it leaves nothing beside it.
    const store::Outcome<store::BackupContents> contents = store::DescribeBackup(backup);
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->customers, 10);
    EXPECT_EQ(contents->written, QFileInfo(backup).lastModified());
    EXPECT_EQ(support::Entries(u"backups"_s), QStringList{u"list.mdb"_s});
    ASSERT_NO_THROW(Restore(backup));
    EXPECT_EQ(support::ReadBytes(backup), walMode);
    EXPECT_EQ(support::Entries(u"backups"_s), QStringList{u"list.mdb"_s});
    EXPECT_EQ(support::RawDb(u"meibo.mdb"_s).scalar("PRAGMA journal_mode"), "delete");
    EXPECT_EQ(support::StoredCustomers(u"meibo.mdb"_s).size(), 10u);
}

// meibo.mdb is a link to a list kept elsewhere (a shared folder): the restore
// goes into that list and the link stays a link; the kept file is a file of
// its own beside the list. A backup onto a link writes the file it names.
TEST_F(BackupTest, SymbolicLinksLeadToTheirFiles)
{
    ASSERT_TRUE(QDir().mkdir(u"shared"_s));
    ASSERT_TRUE(QDir::setCurrent(u"shared"_s));
    store::CreateCustomerDatabase();
    Store(0, 7);
    ASSERT_TRUE(QDir::setCurrent(u".."_s));
    ASSERT_EQ(::symlink("shared/meibo.mdb", "meibo.mdb"), 0);
    const QString backup = u"backups/list.mdb"_s;
    BackUp(backup);
    Store(7, 9);

    const QString kept = Restore(backup);
    EXPECT_TRUE(S_ISLNK(Stat(u"meibo.mdb"_s).st_mode));
    EXPECT_EQ(support::StoredCustomers(u"shared/meibo.mdb"_s).size(), 7u);
    EXPECT_TRUE(kept.startsWith(u"shared/meibo.mdb."_s)) << kept.toStdString();
    EXPECT_TRUE(S_ISREG(Stat(kept).st_mode));
    EXPECT_NE(Stat(kept).st_ino, Stat(u"shared/meibo.mdb"_s).st_ino);
    EXPECT_EQ(support::StoredCustomers(kept).size(), 9u);

    ASSERT_EQ(::symlink("list.mdb", "backups/latest.mdb"), 0);
    Store(9, 10);
    BackUp(u"backups/latest.mdb"_s);
    EXPECT_TRUE(S_ISLNK(Stat(u"backups/latest.mdb"_s).st_mode));
    EXPECT_EQ(support::StoredCustomers(backup).size(), 8u);
}

// Backups and restores killed half-way leave their hidden copies; the next
// backup or restore there removes them, never the copy of one under way.
TEST_F(BackupTest, CopiesOfKilledBackupsAndRestoresAreRemoved)
{
    store::CreateCustomerDatabase();
    Store(0, 3);
    const QStringList here = {u".meibo.mdb.copy-0123456789abcdef.tmp"_s, u".meibo.mdb.copy-0123456789abcdef.tmp-journal"_s};
    const QStringList there = {u"backups/.list.mdb.copy-fedcba9876543210.tmp"_s,
                               u"backups/.other.mdb.copy-00000000000000aa.tmp-wal"_s};
    const QStringList others = {u"backups/.list.mdb.copy-XYZ.tmp"_s, u"backups/list.mdb.copy-fedcba9876543210.tmp"_s};
    for (const QString &name : here + there + others)
        support::WriteBytes(name, "a killed copy");

    QStringList during;
    store::testing::whileCopying = [&] {
        EXPECT_EQ(store::detail::RemoveLeftovers("backups"), 0);  // this backup's copy is in use
        during = support::Entries(u"backups"_s);
    };
    BackUp(u"backups/list.mdb"_s);
    EXPECT_EQ(during.size(), others.size() + 1) << during.join(u' ').toStdString();  // its copy and the others
    QStringList expected = {u"list.mdb"_s, u".list.mdb.copy-XYZ.tmp"_s, u"list.mdb.copy-fedcba9876543210.tmp"_s};
    expected.sort();
    EXPECT_EQ(support::Entries(u"backups"_s), expected);
    for (const QString &name : here)
        EXPECT_TRUE(QFile::exists(name));  // a backup sweeps where it writes

    store::testing::whileCopying = [&] {
        EXPECT_EQ(store::RemoveStaleTemporaryFiles(), 0);
        during = support::Entries();
    };
    const QString kept = Restore(u"backups/list.mdb"_s);
    EXPECT_EQ(during.filter(u".meibo.mdb.copy-"_s).size(), 1) << during.join(u' ').toStdString();
    EXPECT_EQ(support::Entries(), (QStringList{u"backups"_s, u"meibo.mdb"_s, kept}));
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
        {"a text file", [] { Restore(u"backups/text.mdb"_s); }, store::Trouble::NotACustomerList},
        {"no customer table", [] { Restore(u"backups/other.mdb"_s); },
         store::Trouble::NotACustomerList},
        {"no such backup", [] { Restore(u"backups/none.mdb"_s); }, store::Trouble::Missing},
        {"the list itself", [] { BackUp(u"meibo.mdb"_s); }, store::Trouble::Unknown},
        {"busy while restoring",
         [&] {
             BackUp(u"backups/good.mdb"_s);
             ASSERT_EQ(holder.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
             Restore(u"backups/good.mdb"_s);
         },
         store::Trouble::Busy},
        {"busy while backing up", [] { BackUp(u"backups/late.mdb"_s); }, store::Trouble::Busy},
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

// A registration elsewhere that opened the list before the restore stores
// its customer after it, in the restored list: the restore is one write
// transaction of the live file, not a file swapped under the writer.
TEST_F(BackupTest, AWriterOfTheOldFileStoresIntoTheRestoredList)
{
    store::CreateCustomerDatabase();
    Store(0, 5);
    const QString backup = u"backups/list.mdb"_s;
    BackUp(backup);
    Store(5, 8);
    dao::Database late = store::OpenCustomerFile(store::Purpose::Registration);
    const QString kept = Restore(backup);
    ASSERT_NO_THROW(support::InsertCustomer(late, support::NumberedCustomer(u"L"_s, 0)));
    late = dao::Database();
    std::vector<CustomerRecord> expected = support::StoredCustomers(backup);
    expected.push_back(support::NumberedCustomer(u"L"_s, 0));
    EXPECT_EQ(support::StoredCustomers(u"meibo.mdb"_s), expected);
    EXPECT_EQ(support::StoredCustomers(kept).size(), 8u);
}

}  // namespace
