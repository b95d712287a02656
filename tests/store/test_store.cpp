/*
 * Tests the customer store on real files in a temporary directory: creating the list, telling its
 * schema versions apart, inserting, finding duplicates, filtering, sorting, and keeping the facts
 * that go with a customer. A test usually makes the list with CreateCustomerDatabase, writes
 * through the store or the small helpers here, and then looks at the file through RawDb, a plain
 * connection, so that the check does not rest on the code that wrote it. The hooks in
 * store::testing are globals that let a test step into a creation or set the clock, and StoreTest
 * clears them after each test. File names are relative, so a test that changes the current
 * directory has to change it back.
 */
#include "support/customers.h"
#include "support/files.h"
#include "support/temp_dir.h"

#include "dao/dao.h"
#include "store/backup.h"
#include "store/customer_db.h"
#include "store/customer_list.h"
#include "store/registration.h"
#include "store/testing.h"
#include "support/store_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <vector>

#include <QDir>

using support::RawDb;
using support::Rows;

namespace {

// The fields a test does not care about stay those of one customer in Tokyo.
CustomerRecord customer(const QString &name, const QString &address = QStringLiteral("千代田区千代田1-1"),
                        const QString &telephone = QStringLiteral("03-1234-5678"),
                        const QString &prefecture = QStringLiteral("東京都"),
                        const QString &postalCode = QStringLiteral("100-0001"))
{
    // The parameters above stand in the order in which tests vary them, while support::Customer
    // takes the order of the columns. All five are texts, so a mix-up here would still compile.
    return support::Customer(name, postalCode, prefecture, address, telephone);
}

// Goes past registration, so the customer gets no row in customer_facts; the test of the facts
// relies on that. A value too long for its column throws dao::Error.
void insert(const CustomerRecord &record)
{
    support::InsertCustomer(record);
}

// Runs a query as the program does, on a connection opened by the store for listing. The file is
// opened and closed on each call, so the result shows what was committed before it. The query has
// to return all the columns in kColumns, because the loop reads each of them by name.
std::vector<CustomerRecord> select(const QString &query, const QStringList &params = {})
{
    dao::Database db = store::OpenCustomerFile(store::Purpose::List);
    dao::Recordset rs = db.OpenRecordset(query, params);
    std::vector<CustomerRecord> rows;
    for (; !rs.Eof(); rs.MoveNext()) {
        CustomerRecord record;
        // An index into kColumns is also the index of that field in CustomerRecord; the two orders
        // must stay the same.
        for (std::size_t i = 0; i < store::kColumns.size(); ++i)
            record[i] = rs.Fields(store::kColumns[i].name).Value();
        rows.push_back(record);
    }
    rs.Close();
    db.Close();
    return rows;
}

// Name, and the address where it tells equal names apart.
QStringList labels(const std::vector<CustomerRecord> &rows)
{
    QStringList result;
    for (const CustomerRecord &row : rows)
        result << row[CustomerRecord::Name] + QLatin1Char('@') + row[CustomerRecord::Address];
    return result;
}

QStringList names(const std::vector<CustomerRecord> &rows)
{
    QStringList result;
    for (const CustomerRecord &row : rows)
        result << row[CustomerRecord::Name];
    return result;
}

// Counts over a connection of its own, so a row that was inserted but not committed is not
// counted.
long storedRows()
{
    return std::stol(RawDb(store::kFileName).scalar("SELECT count(*) FROM meibo"));
}

class StoreTest : public support::TempDirTest {
protected:
    // Several hooks capture a test's locals by reference. They are cleared even when an ASSERT
    // ended the test early, or a later creation would call a function whose variables are gone.
    void TearDown() override
    {
        store::testing::afterTableStep = nullptr;
        store::testing::utcNow = nullptr;
        TempDirTest::TearDown();
    }
};

}  // namespace

TEST_F(StoreTest, CreationMakesExactlyTheEmptyCustomerTableAndItsDuplicateIndex)
{
    store::CreateCustomerDatabase();

    // One entry means that neither the temporary file of the creation nor a journal stays behind.
    EXPECT_EQ(support::Entries(), QStringList{QStringLiteral("meibo.mdb")});
    support::ExpectReleased(store::kFileName);
    RawDb raw(store::kFileName);
    // The customer table and, beside it, what the list knows of its
    // customers (the tables of the schema's later versions).
    EXPECT_EQ(raw.rows("SELECT type, name FROM sqlite_schema WHERE name NOT LIKE 'sqlite_%' ORDER BY name"),
              (Rows{{"table", "customer_facts"},
                    {"table", "distinct_people"},
                    {"table", "meibo"},
                    {"index", "meibo_duplicate"},
                    {"table", "merges"},
                    {"table", "orders"},
                    {"index", "orders_customer"},
                    {"index", "orders_mail"},
                    {"index", "orders_open"},
                    {"index", "orders_received"},
                    {"table", "review"}}));
    // The mark of our files with the version of their schema ("VLM", 2).
    EXPECT_EQ(raw.scalar("PRAGMA application_id"), std::to_string(0x564C4D02));
    // The duplicate query's three columns, compared exactly, and not unique:
    // the query decides what is a duplicate, not the index.
    EXPECT_EQ(raw.rows("SELECT name, coll FROM pragma_index_xinfo('meibo_duplicate') WHERE key"),
              (Rows{{"申込者名", "BINARY"}, {"住所", "BINARY"}, {"電話番号", "BINARY"}}));
    EXPECT_EQ(raw.scalar("SELECT \"unique\" FROM pragma_index_list('meibo')"), "0");
    // ... and the duplicate query finds its rows through it, not by reading the table.
    EXPECT_EQ(raw.rows("EXPLAIN QUERY PLAN " + store::kDuplicateQuery.toStdString()).at(0).at(3),
              "SEARCH meibo USING INDEX meibo_duplicate (申込者名=? AND 住所=? AND 電話番号=?)");
    // SQLite does not enforce the lengths in these types; a plain connection could store longer
    // texts. The store itself refuses them, which OverlongValuesAreRefusedAndNothingIsStored
    // checks.
    EXPECT_EQ(raw.rows("SELECT name, type FROM pragma_table_info('meibo')"), (Rows{{"申込者名", "TEXT(40)"},
                                                                                   {"郵便番号", "TEXT(10)"},
                                                                                   {"都道府県", "TEXT(12)"},
                                                                                   {"住所", "TEXT(100)"},
                                                                                   {"電話番号", "TEXT(20)"}}));
    EXPECT_EQ(raw.scalar("SELECT count(*) FROM meibo"), "0");
    EXPECT_EQ(raw.scalar("PRAGMA user_version"), std::to_string(0x0411));
    EXPECT_EQ(raw.scalar("PRAGMA integrity_check"), "ok");
    EXPECT_TRUE(select(support::kFullListQuery).empty());
}

// The version is read on every opening: a file made before the mark is
// version 1 and is upgraded; a newer program's list is not written into, nor
// restored over ours, though it can still be backed up; another program's
// file is no customer list.
TEST_F(StoreTest, FilesOfEachSchemaVersion)
{
    using store::Registration;
    const CustomerRecord a = support::NumberedCustomer(QStringLiteral("版"), 1),
                         b = support::NumberedCustomer(QStringLiteral("版"), 2);
    // Opening already upgrades an older list, so this gives the version after any upgrade, not the
    // one the file came with.
    const auto version = [] {
        dao::Database db = store::OpenCustomerFile(store::Purpose::Edit);
        return store::SchemaVersion(db);
    };
    const std::string newer = std::to_string(store::kVelmiroMark | (store::kSchemaVersion + 1));
    store::CreateCustomerDatabase();
    EXPECT_EQ(version(), store::kSchemaVersion);

    // As a file made before the mark: the customer table alone.
    support::RawSql(store::kFileName, "DROP TABLE customer_facts; DROP TABLE orders; DROP TABLE review; "
                                      "DROP TABLE merges; DROP TABLE distinct_people; PRAGMA application_id = 0;");
    // One call does both: the opening upgrades the stripped file and sets its mark, and then the
    // customer goes in.
    EXPECT_EQ(store::RegisterCustomer(a).result, Registration::Result::Stored);
    EXPECT_EQ(RawDb(store::kFileName).scalar("PRAGMA application_id"), std::to_string(0x564C4D02));

    support::RawSql(store::kFileName, "PRAGMA application_id = " + newer + ";");
    // Taken after the mark was changed, so any difference later comes from the store and not from
    // this test.
    const QByteArray newerBytes = support::ReadBytes(store::kFileName);
    const Registration refused{Registration::Result::Failed, store::Trouble::NewerVersion};
    EXPECT_EQ(store::RegisterCustomer(b), refused);
    EXPECT_EQ(store::RegisterCustomers(std::vector<CustomerRecord>{b}), std::vector<Registration>{refused});
    EXPECT_EQ(support::ReadBytes(store::kFileName), newerBytes);
    // The exception itself is needed, as Diagnose turns it into the reason; EXPECT_THROW would
    // only tell its type. ADD_FAILURE records the failure without throwing, so it does not end up
    // in the handler below.
    try {
        store::OpenCustomerFile(store::Purpose::List);
        ADD_FAILURE() << "a newer list opened";
    } catch (const std::exception &e) {
        EXPECT_EQ(store::Diagnose(e), store::Trouble::NewerVersion);
    }
    // The backup carries the newer mark with it. Our own file then gets its proper mark back, so
    // the refusal that follows can come only from the version of the backup.
    ASSERT_TRUE(store::BackUpCustomerList(QStringLiteral("newer.mdb")));
    support::RawSql(store::kFileName, "PRAGMA application_id = " + std::to_string(0x564C4D02) + ";");
    EXPECT_EQ(store::RestoreCustomerList(QStringLiteral("newer.mdb")), store::Trouble::NewerVersion);
    // Customer b was refused each time, so a is still alone in the list.
    EXPECT_EQ(support::StoredCustomers(store::kFileName), std::vector<CustomerRecord>{a});

    // A mark of zero is taken for a list made before marks were set, as above. A mark that is
    // neither zero nor ours makes the file someone else's, even though its tables are those of a
    // customer list.
    support::RawSql(store::kFileName, "PRAGMA application_id = 305419896;");  // 0x12345678
    EXPECT_EQ(store::RegisterCustomer(b).reason, store::Trouble::NotACustomerList);
}

TEST_F(StoreTest, CreationNeverTouchesAnExistingFile)
{
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"text", "顧客メモ\n"},
        {"empty", ""},
    };
    // The empty file matters because SQLite takes a file of no bytes for a new, empty database and
    // would fill it. Creation has to go by the name being in use, not by what the file holds.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        support::WriteBytes(store::kFileName, c.bytes);
        EXPECT_THROW(store::CreateCustomerDatabase(), dao::Error);
        EXPECT_EQ(support::ReadBytes(store::kFileName), c.bytes);
        // The failed attempt must not leave its temporary file behind either.
        EXPECT_EQ(support::Entries(), QStringList{store::kFileName});
        QFile::remove(store::kFileName);
    }

    // A stored customer list survives an attempt to create it again.
    store::CreateCustomerDatabase();
    insert(customer(QStringLiteral("山田太郎")));
    const QByteArray before = support::ReadBytes(store::kFileName);
    EXPECT_THROW(store::CreateCustomerDatabase(), dao::Error);
    EXPECT_EQ(support::ReadBytes(store::kFileName), before);

    // A dangling link is a name in use too.
    QFile::remove(store::kFileName);
    // QFile::exists follows links and reports false for this one, so a check by it alone would
    // find the name free.
    ASSERT_EQ(::symlink("elsewhere.mdb", "meibo.mdb"), 0);
    EXPECT_THROW(store::CreateCustomerDatabase(), dao::Error);
    EXPECT_EQ(support::Entries(), QStringList{store::kFileName});
    // Had the creation opened the link for writing, the database would have appeared under the
    // name the link points to.
    EXPECT_FALSE(QFile::exists(QStringLiteral("elsewhere.mdb")));
}

TEST_F(StoreTest, CreationRemovesWhatACrashedCreationLeftAndNothingElse)
{
    // The form of a leftover: a dot, the name of the list, sixteen lower-case hexadecimal digits
    // and .tmp, with a journal perhaps beside it. Each of the other names below breaks one part of
    // it: upper-case digits, a word in place of digits, a further suffix, no leading dot, fifteen
    // digits.
    const QString left = QStringLiteral(".meibo.mdb.0123456789abcdef.tmp");
    support::WriteBytes(left, "half a database");
    support::WriteBytes(left + QStringLiteral("-journal"), "its journal");
    // Not what a creation leaves: kept.
    const QStringList others = {
        QStringLiteral(".meibo.mdb.0123456789ABCDEF.tmp"), QStringLiteral(".meibo.mdb.notes.tmp"),
        QStringLiteral(".meibo.mdb.0123456789abcdef.tmp.bak"), QStringLiteral("meibo.mdb.0123456789abcdef.tmp"),
        QStringLiteral(".meibo.mdb.0123456789abcde.tmp")};
    for (const QString &name : others)
        support::WriteBytes(name, "someone's");
    ASSERT_TRUE(QDir().mkdir(QStringLiteral(".meibo.mdb.fedcba9876543210.tmp")));  // a folder, not a file
    // The name fits, but it is a link and not a file the creation wrote, so it stays like the
    // folder does.
    ASSERT_EQ(::symlink("meibo.mdb", ".meibo.mdb.1111111111111111.tmp"), 0);

    // The creation clears up by itself; no separate call is needed before it.
    store::CreateCustomerDatabase();

    QStringList expected = others;
    expected << QStringLiteral(".meibo.mdb.fedcba9876543210.tmp") << QStringLiteral(".meibo.mdb.1111111111111111.tmp")
             << store::kFileName;
    expected.sort();
    EXPECT_EQ(support::Entries(), expected);
    // The return value is the number of files removed. Zero here shows that the creation had
    // already taken both leftovers.
    EXPECT_EQ(store::RemoveStaleTemporaryFiles(), 0);
}

TEST_F(StoreTest, ATemporaryFileUnderConstructionIsNeverRemoved)
{
    // While a creation is under way (in this process or another; the lock is
    // the same across processes) nothing is removed, not even a stale file.
    const QString stale = QStringLiteral(".meibo.mdb.00000000000000ff.tmp");
    QStringList during;
    // Starts at a value the function does not return, so the 0 expected below also proves that the
    // hook ran.
    int removedDuring = -1;
    // The hook runs when the table exists but the database still has its temporary name, so the
    // listing taken here shows no meibo.mdb yet.
    store::testing::afterTableStep = [&] {
        support::WriteBytes(stale, "left by a crash");
        removedDuring = store::RemoveStaleTemporaryFiles();
        during = support::Entries();
    };
    store::CreateCustomerDatabase();
    EXPECT_EQ(removedDuring, 0);
    ASSERT_EQ(during.size(), 2) << during.join(u' ').toStdString();  // the stale one and the one being built
    EXPECT_TRUE(support::Entries().contains(store::kFileName));
    // The stale file was written during the creation and outlived it, so the creation does its
    // clearing up before it builds, not after.
    EXPECT_EQ(store::RemoveStaleTemporaryFiles(), 1);  // the stale one, once no creation runs
    EXPECT_EQ(support::Entries(), QStringList{store::kFileName});
}

TEST_F(StoreTest, CreationUnderWayInAnotherProcessKeepsItsTemporaryFile)
{
    // A child process stops half-way through its creation until told to go
    // on; meanwhile this process's removal must leave its file alone.
    int ready[2], go[2];
    // Two pipes, one for each direction: over ready the child says that it has reached the hook,
    // over go the parent lets it carry on.
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    // The child leaves by _exit on each path. Returning would run the rest of the test and the
    // fixture's TearDown a second time, in the directory the parent is still using.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        store::testing::afterTableStep = [&] {
            char c = 'r';
            (void)!::write(ready[1], &c, 1);
            (void)!::read(go[0], &c, 1);
        };
        try {
            store::CreateCustomerDatabase();
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    char c;
    // Blocks until the child is inside its creation. Listed any earlier, the directory might not
    // hold the temporary file yet, and the comparison below would prove nothing.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    const QStringList building = support::Entries();
    EXPECT_EQ(store::RemoveStaleTemporaryFiles(), 0);
    EXPECT_EQ(support::Entries(), building);
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's creation failed";
    EXPECT_EQ(support::Entries(), QStringList{store::kFileName});
    for (int fd : {ready[0], ready[1], go[0], go[1]})
        ::close(fd);
}

// The list was removed or moved away and its crash journal, or its WAL, was
// left: a new list made here starts empty instead of taking the old rows
// back, and what was left is kept aside under a name of its own.
TEST_F(StoreTest, CreationBesideAJournalOfARemovedListStartsEmpty)
{
    // Three hundred customers fill several pages, so a journal or WAL played back into the new
    // list would bring back old rows or damage the file.
    store::CreateCustomerDatabase();
    for (int i = 0; i < 300; ++i)
        insert(support::NumberedCustomer(QStringLiteral("旧"), i));
    const QByteArray journal = support::CrashJournal(store::kFileName);
    QByteArray wal;
    {
        RawDb db(store::kFileName);
        // With automatic checkpoints off, the deletion stays in the WAL instead of being moved
        // into the database. The WAL is read while the connection is open, because SQLite removes
        // it when the last connection closes cleanly.
        db.run("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; DELETE FROM meibo WHERE rowid > 3;");
        wal = support::ReadBytes(QStringLiteral("meibo.mdb-wal"));
        ASSERT_FALSE(wal.isEmpty());
    }
    struct Case {
        const char *left;
        QByteArray bytes;
    };
    for (const Case &c : {Case{"meibo.mdb-journal", journal}, Case{"meibo.mdb-wal", wal}}) {
        SCOPED_TRACE(c.left);
        for (const QString &name : support::Entries())
            ASSERT_TRUE(QFile::remove(name));
        // The name is the one SQLite looks for beside meibo.mdb. Left there, it would be taken for
        // the journal or WAL of the new list as soon as that is opened.
        support::WriteBytes(QString::fromLatin1(c.left), c.bytes);
        store::CreateCustomerDatabase();
        for (int i = 0; i < 3; ++i)
            insert(customer(QStringLiteral("新%1").arg(i)));
        EXPECT_EQ(RawDb(store::kFileName).scalar("PRAGMA integrity_check"), "ok");
        // Three rows are the three new customers; more would be old ones that came back.
        EXPECT_EQ(support::StoredCustomers(store::kFileName).size(), 3u);
        const QStringList entries = support::Entries();
        ASSERT_EQ(entries.size(), 2) << entries.join(u' ').toStdString();
        EXPECT_EQ(entries[0], store::kFileName);
        // What was left keeps its old name with a dot and something more behind it, for instance
        // meibo.mdb-wal followed by a suffix. SQLite no longer connects that name with the list.
        EXPECT_TRUE(entries[1].startsWith(QString::fromLatin1(c.left) + u'.')) << entries[1].toStdString();
        EXPECT_EQ(support::ReadBytes(entries[1]), c.bytes);
    }
}

TEST_F(StoreTest, FailedCreationLeavesNoFile)
{
    // An exception that is not a dao::Error passes through the creation unchanged, and the
    // temporary file is still removed on the way out.
    store::testing::afterTableStep = [] { throw std::runtime_error("disk trouble"); };
    EXPECT_THROW(store::CreateCustomerDatabase(), std::runtime_error);
    EXPECT_EQ(support::Entries(), QStringList());

    // Someone else's file appearing meanwhile is neither replaced nor removed.
    store::testing::afterTableStep = [] { support::WriteBytes(store::kFileName, "arrived meanwhile"); };
    EXPECT_THROW(store::CreateCustomerDatabase(), dao::Error);
    EXPECT_EQ(support::Entries(), QStringList{store::kFileName});
    EXPECT_EQ(support::ReadBytes(store::kFileName), "arrived meanwhile");
    store::testing::afterTableStep = nullptr;

    // A current directory removed from under us refuses new files, even to root.
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("gone")));
    ASSERT_TRUE(QDir::setCurrent(QStringLiteral("gone")));
    // The directory is removed while it is the current one, hence the absolute path.
    ASSERT_EQ(::rmdir((dirPath() + QStringLiteral("/gone")).toLocal8Bit().constData()), 0);
    EXPECT_THROW(store::CreateCustomerDatabase(), dao::Error);
    // Back before the listing below, and so that the fixture does not end in a directory that is
    // gone.
    ASSERT_TRUE(QDir::setCurrent(dirPath()));
    EXPECT_EQ(support::Entries(), QStringList{store::kFileName});
}

// Permissions do not stop root, so the attempt runs in a child process that
// gives up root's rights first (as the unprivileged "nobody").
TEST_F(StoreTest, CreationInAReadOnlyDirectoryLeavesNoFile)
{
    // The exit codes by which the child reports. The first three are results of the creation; the
    // other three say that the conditions for the test could not be set up, and lead to a skip
    // instead of a failure.
    enum Outcome { Refused = 0, Created = 1, OtherError = 2, CannotDropRights = 77, Unreachable = 78, Writable = 79 };
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("ro")));
    ASSERT_EQ(::chmod("ro", 0555), 0);
    ASSERT_EQ(::chmod(dirPath().toLocal8Bit().constData(), 0755), 0);  // reachable for nobody

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: once the user is no longer root, the process may not change its
        // group.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(CannotDropRights);
        // Entered after the rights are dropped, so this also finds out whether the unprivileged
        // user can get here at all.
        if (::chdir("ro") != 0)
            ::_exit(Unreachable);
        // Some systems accept new files in spite of the permissions. The probe finds that out
        // first, so that a creation which succeeds there is not counted against the store.
        const int probe = ::open("probe", O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (probe >= 0) {
            ::close(probe);
            ::unlink("probe");
            ::_exit(Writable);
        }
        try {
            store::CreateCustomerDatabase();
            ::_exit(Created);
        } catch (const dao::Error &) {
            ::_exit(Refused);
        } catch (...) {
            ::_exit(OtherError);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod("ro", 0755);
    ASSERT_TRUE(WIFEXITED(status));
    // GTEST_SKIP returns from the test, so no case falls through to the next.
    switch (WEXITSTATUS(status)) {
    case CannotDropRights:
        GTEST_SKIP() << "cannot switch to an unprivileged user here";
    case Unreachable:
        GTEST_SKIP() << "the temporary directory is not reachable for an unprivileged user";
    case Writable:
        GTEST_SKIP() << "a directory without write permission still accepts files here";
    default:
        EXPECT_EQ(WEXITSTATUS(status), Refused);
    }
    // Listed by the parent after the child has ended: neither the list nor a temporary file may be
    // there.
    EXPECT_EQ(support::Entries(QStringLiteral("ro")), QStringList());
}

TEST_F(StoreTest, InsertStoresTheFieldsUnchangedAndReleasesTheFile)
{
    store::CreateCustomerDatabase();
    // The outer spaces, the space within the name and the full-width letters show that nothing is
    // trimmed or folded on the way into the file.
    const CustomerRecord record =
        customer(QStringLiteral(" 山田 太郎 "), QStringLiteral("港区芝公園4-2-8 ＡＢＣビル"),
                 QStringLiteral("090-0000-0000"), QStringLiteral("東京都"), QStringLiteral("105-0011"));
    insert(record);
    support::ExpectReleased(store::kFileName);
    EXPECT_EQ(RawDb(store::kFileName).rows("SELECT * FROM meibo"),
              (Rows{{" 山田 太郎 ", "105-0011", "東京都", "港区芝公園4-2-8 ＡＢＣビル", "090-0000-0000"}}));

    // A comparison with '' is not true for NULL, so a count of 1 shows that the fields were stored
    // as empty texts and not as missing values.
    CustomerRecord blank;  // empty texts are stored as such
    insert(blank);
    EXPECT_EQ(RawDb(store::kFileName).scalar("SELECT count(*) FROM meibo WHERE 申込者名 = '' AND 電話番号 = ''"), "1");
}

TEST_F(StoreTest, OverlongValuesAreRefusedAndNothingIsStored)
{
    store::CreateCustomerDatabase();
    long expected = 0;
    for (std::size_t column = 0; column < store::kColumns.size(); ++column) {
        const int size = store::kColumns[column].size;
        // Each column is tried at its limit and one above: a name of 40 characters goes in, one of
        // 41 does not.
        for (int length : {size, size + 1}) {
            SCOPED_TRACE(store::kColumns[column].name.toString().toStdString() + " " + std::to_string(length));
            CustomerRecord record = customer(QStringLiteral("山田"));
            // This character takes three bytes in UTF-8, so forty of them are 120 bytes. That the
            // name is still accepted shows that the limit counts characters, not bytes.
            record[column] = QString(length, QChar(u'漢'));
            if (length <= size) {
                EXPECT_NO_THROW(insert(record));
                ++expected;
            } else {
                EXPECT_THROW(support::InsertCustomer(record), dao::Error);
                // The refusal must not leave the file open or locked, or the next insert would run
                // into it.
                support::ExpectReleased(store::kFileName);
            }
            EXPECT_EQ(storedRows(), expected);
        }
    }
}

TEST_F(StoreTest, InsertWaitsBoundedlyForALockAndStoresNothingWhenItStays)
{
    store::CreateCustomerDatabase();
    dao::DBEngine::Workspaces(0).SetBusyTimeout(100);
    // Opened before the other connection takes its lock, because opening reads the file and an
    // exclusive lock would stop that already. This way it is the insert that waits, for the 100
    // set above, and then throws.
    dao::Database db = store::OpenCustomerFile(store::Purpose::Registration);
    {
        RawDb other(store::kFileName);
        ASSERT_EQ(other.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
        EXPECT_THROW(support::InsertCustomer(db, customer(QStringLiteral("山田"))), dao::Error);
        other.exec("ROLLBACK");
    }
    db.Close();
    support::ExpectReleased(store::kFileName);
    EXPECT_EQ(storedRows(), 0);
}

TEST_F(StoreTest, DuplicateQueryMatchesOnlyWhenNameAddressAndTelephoneAreExactlyEqual)
{
    store::CreateCustomerDatabase();
    const CustomerRecord stored =
        customer(QStringLiteral("ヤマダ Taro"), QStringLiteral("千代田区1-1"), QStringLiteral("03-1234-5678"));
    insert(stored);
    // Shares address and telephone with the first customer, so a query that compared just two of
    // the three fields would return both.
    insert(customer(QStringLiteral("別人"), QStringLiteral("千代田区1-1"), QStringLiteral("03-1234-5678")));

    // Each case after the first changes a single field of the stored customer. The one with quotes
    // would match everyone if the text were put into the SQL instead of being bound as a
    // parameter.
    const struct {
        const char *what;
        QString name, address, telephone;
        bool found;
    } cases[] = {
        {"same", QStringLiteral("ヤマダ Taro"), QStringLiteral("千代田区1-1"), QStringLiteral("03-1234-5678"), true},
        {"other name", QStringLiteral("ヤマダ Jiro"), QStringLiteral("千代田区1-1"), QStringLiteral("03-1234-5678"),
         false},
        {"letter case", QStringLiteral("ヤマダ taro"), QStringLiteral("千代田区1-1"), QStringLiteral("03-1234-5678"),
         false},
        {"half width", QStringLiteral("ﾔﾏﾀﾞ Taro"), QStringLiteral("千代田区1-1"), QStringLiteral("03-1234-5678"),
         false},
        {"full width digits", QStringLiteral("ヤマダ Taro"), QStringLiteral("千代田区１-１"),
         QStringLiteral("03-1234-5678"), false},
        {"trailing space", QStringLiteral("ヤマダ Taro"), QStringLiteral("千代田区1-1 "),
         QStringLiteral("03-1234-5678"), false},
        {"other telephone", QStringLiteral("ヤマダ Taro"), QStringLiteral("千代田区1-1"),
         QStringLiteral("03-1234-5679"), false},
        {"quote", QStringLiteral("ヤマダ Taro' OR '1'='1"), QStringLiteral("千代田区1-1"),
         QStringLiteral("03-1234-5678"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The values are bound by position: name, address, telephone.
        const auto rows = select(store::kDuplicateQuery, {c.name, c.address, c.telephone});
        EXPECT_EQ(rows, c.found ? std::vector<CustomerRecord>{stored} : std::vector<CustomerRecord>{});
    }
}

TEST_F(StoreTest, FiltersFindTheTextLiterallyAnywhereIgnoringCaseAndWidth)
{
    store::CreateCustomerDatabase();
    const struct {
        QString name, prefecture;
    } customers[] = {
        {QStringLiteral("山田太郎"), QStringLiteral("東京都")},
        {QStringLiteral("カタカナ商店"), QStringLiteral("京都府")},
        {QStringLiteral("abc商会"), QStringLiteral("大阪府")},
        {QStringLiteral("100%天然"), QStringLiteral("北海道")},
        {QStringLiteral("a_b"), QStringLiteral("沖縄県")},
        {QStringLiteral("O'Brien \"Bob\""), QStringLiteral("沖縄県")},
        {QStringLiteral("back\\slash"), QStringLiteral("沖縄県")},
        {QStringLiteral("axb"), QStringLiteral("沖縄県")},  // would match a_b read as a pattern
    };
    for (const auto &c : customers)
        insert(customer(c.name, QStringLiteral("住所"), QStringLiteral("0"), c.prefecture));

    // The customers found are given in the order of the list, not of registration. Read as
    // patterns, % and _ would find everyone; here they find just the names that contain them. The
    // filter 京都 also finds the customer in 東京都, since the last two characters of that name are 京都.
    const struct {
        const QString &query;
        QString filter;
        QStringList found;
    } cases[] = {
        {support::kNameFilterQuery, QStringLiteral("山田"), {"山田太郎"}},
        {support::kNameFilterQuery, QStringLiteral("田太"), {"山田太郎"}},
        {support::kNameFilterQuery, QStringLiteral("太郎"), {"山田太郎"}},
        {support::kNameFilterQuery, QStringLiteral("山田太郎"), {"山田太郎"}},
        {support::kNameFilterQuery, QStringLiteral("ｶﾀｶﾅ"), {"カタカナ商店"}},
        {support::kNameFilterQuery, QStringLiteral("ＡＢＣ"), {"abc商会"}},
        {support::kNameFilterQuery, QStringLiteral("ABC"), {"abc商会"}},
        {support::kNameFilterQuery, QStringLiteral("%"), {"100%天然"}},
        {support::kNameFilterQuery, QStringLiteral("0%天"), {"100%天然"}},
        {support::kNameFilterQuery, QStringLiteral("_"), {"a_b"}},
        {support::kNameFilterQuery, QStringLiteral("a_b"), {"a_b"}},
        {support::kNameFilterQuery, QStringLiteral("'"), {"O'Brien \"Bob\""}},
        {support::kNameFilterQuery, QStringLiteral("\"Bob\""), {"O'Brien \"Bob\""}},
        {support::kNameFilterQuery, QStringLiteral("\\"), {"back\\slash"}},
        {support::kNameFilterQuery, QStringLiteral(" "), {"O'Brien \"Bob\""}},
        {support::kNameFilterQuery, QStringLiteral("東京"), {}},  // a prefecture, not a name
        {support::kNameFilterQuery, QStringLiteral("山田太郎様"), {}},
        {support::kPrefectureFilterQuery, QStringLiteral("東京"), {"山田太郎"}},
        {support::kPrefectureFilterQuery, QStringLiteral("京都"), {"カタカナ商店", "山田太郎"}},
        {support::kPrefectureFilterQuery, QStringLiteral("府"), {"abc商会", "カタカナ商店"}},
        {support::kPrefectureFilterQuery, QStringLiteral("北海道"), {"100%天然"}},
        {support::kPrefectureFilterQuery, QStringLiteral("山田"), {}},
        // Folded away entirely (soft hyphen, zero-width space): nothing to find,
        // so no one; folded away in part: the rest is looked for.
        {support::kNameFilterQuery, QStringLiteral("\u00AD"), {}},
        {support::kNameFilterQuery, QStringLiteral("\u200B"), {}},
        {support::kPrefectureFilterQuery, QStringLiteral("\u00AD\u200B"), {}},
        {support::kNameFilterQuery, QStringLiteral("山\u00AD田"), {"山田太郎"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.query == support::kNameFilterQuery ? "name: " : "prefecture: ") + c.filter.toStdString());
        EXPECT_EQ(names(select(c.query, {c.filter})), c.found);
    }
}

TEST_F(StoreTest, ListsAreInJapaneseOrderWithEqualNamesInRegistrationOrder)
{
    // The second text goes into the address and serves as a tag. 佐藤 is registered with 2 before 1,
    // so 佐藤@2 coming first below shows the order of registration and not that of the addresses.
    store::CreateCustomerDatabase();
    // Registered out of order; カトウ and かとう sort equal, as do the two 佐藤.
    const char *registered[][2] = {
        {"佐藤", "2"},   {"わたなべ", "1"}, {"阿部", "1"}, {"カトウ", "1"}, {"abe", "1"},
        {"いとう", "1"}, {"かとう", "2"},   {"佐藤", "1"}, {"あべ", "1"},
    };
    for (const auto &r : registered)
        insert(
            customer(QString::fromUtf8(r[0]), QString::fromUtf8(r[1]), QStringLiteral("0"), QStringLiteral("東京都")));

    // Kanji names follow the kana ones and are not sorted by their reading: 阿部 comes after わたなべ,
    // although あべ is near the top.
    const QStringList expected = {"abe@1",      "あべ@1", "いとう@1", "カトウ@1", "かとう@2",
                                  "わたなべ@1", "阿部@1", "佐藤@2",   "佐藤@1"};
    EXPECT_EQ(labels(select(support::kFullListQuery)), expected);
    // All nine live in 東京都, so this filter leaves no one out and must give the same order as the
    // full list.
    EXPECT_EQ(labels(select(support::kPrefectureFilterQuery, {QStringLiteral("都")})), expected);
    // A filter without any text lets everyone through, unlike one whose characters are folded away
    // to nothing, which finds no one.
    EXPECT_EQ(labels(select(support::kNameFilterQuery, {QString()})), expected);
    EXPECT_EQ(labels(select(support::kNameFilterQuery, {QStringLiteral("と")})),
              (QStringList{"いとう@1", "かとう@2"}));  // hiragana and katakana stay apart

    // The file needs nothing of ours: a plain connection lists and sorts it.
    EXPECT_EQ(RawDb(store::kFileName).rows("SELECT 申込者名 FROM meibo ORDER BY 申込者名").size(), 9u);
    // A plain connection compares bytes. 阿 is U+963F and 佐 is U+4F50, so 阿部 is last here, while
    // the program's own list ends with 佐藤.
    EXPECT_EQ(RawDb(store::kFileName).scalar("SELECT 申込者名 FROM meibo ORDER BY 申込者名 DESC LIMIT 1"), "阿部");
}

TEST_F(StoreTest, ListTextsComeInTheOrderOfTheListQueries)
{
    // The list sorts in the program; it must agree with the queries' ORDER BY,
    // equal names, names equal under the collation and missing names included.
    store::CreateCustomerDatabase();
    const char *registered[][3] = {
        {"佐藤", "2", "東京都"}, {"わたなべ", "1", "大阪府"}, {"阿部", "1", "京都府"},   {"カトウ", "1", "東京都"},
        {"abe", "1", "北海道"},  {"ABE", "2", "東京都"},      {"かとう", "2", "東京都"}, {"佐藤", "1", "大阪府"},
        {"", "1", "東京都"},     {"ｻﾄｳ", "1", "東京都"},      {"あべ", "1", "東京都"},
    };
    for (const auto &r : registered)
        insert(
            customer(QString::fromUtf8(r[0]), QString::fromUtf8(r[1]), QStringLiteral("0"), QString::fromUtf8(r[2])));
    // A file written by another program may lack a name.
    ASSERT_EQ(
        RawDb(store::kFileName)
            .exec(R"(INSERT INTO meibo (郵便番号, 都道府県, 住所, 電話番号) VALUES ('1', '東京都', 'null', '0'))"),
        SQLITE_OK);

    // A missing name becomes an empty text, so the customer without one is labelled @null and is
    // told from the one with an empty name, @1, by the address.
    const auto label = [](const CustomerRecord &c) {
        return c[CustomerRecord::Name] + QLatin1Char('@') + c[CustomerRecord::Address];
    };
    const struct {
        store::ListFilter filter;
        QString text;
        QString query;
    } lists[] = {
        {store::ListFilter::All, {}, support::kFullListQuery},
        {store::ListFilter::Prefecture, QStringLiteral("東京"), support::kPrefectureFilterQuery},
        {store::ListFilter::Prefecture, QStringLiteral("府"), support::kPrefectureFilterQuery},
        {store::ListFilter::Name, QStringLiteral("abe"), support::kNameFilterQuery},
        {store::ListFilter::Name, QStringLiteral("サトウ"), support::kNameFilterQuery},
        {store::ListFilter::Name, QStringLiteral("nobody"), support::kNameFilterQuery},
    };
    for (const auto &l : lists) {
        SCOPED_TRACE(l.query.toStdString() + " / " + l.text.toStdString());
        // The query for the full list has no parameter to bind; the other two take the filter
        // text.
        const QStringList params = l.filter == store::ListFilter::All ? QStringList() : QStringList{l.text};
        // What is expected comes from the database's own ORDER BY, so this test checks that the
        // two ways agree. The order itself is spelled out in the test before.
        const QStringList expected = labels(select(l.query, params));
        dao::Database db = store::OpenCustomerFile(store::Purpose::List);
        EXPECT_EQ(store::ReadCustomerList(db, l.filter, l.text,
                                          [&](const store::CustomerView &c) { return label(c.ToRecord()); }),
                  expected);
        // ReadCustomerList leaves the connection to its caller, who may go on using it.
        EXPECT_TRUE(db.IsOpen());
    }
    EXPECT_EQ(labels(select(support::kFullListQuery)).first(), QStringLiteral("@null"));  // NULL sorts first
}

TEST(ListOrderTest, SortsKeysAsBlobsCompareWithEqualKeysInTheOrderRead)
{
    // The order compares the first eight bytes of each key apart from the
    // rest: keys alike there and unlike after, keys that are the start of
    // another, zero bytes (which a missing byte must not equal in the end),
    // bytes above 0x7F and empty keys, against a plain stable sort.
    const std::vector<QByteArray> fixed = {
        QByteArray("ABCDEFGH2"), QByteArray("ABCDEFGH1"), QByteArray("ABCDEFGH"), QByteArray("ABCDEFG"),
        QByteArray("ABC", 3),    QByteArray("ABC\0", 4),  QByteArray("ABC\0\0", 5), QByteArray(),
        QByteArray("\xFF"),      QByteArray("\x7F"),      QByteArray("\x80\x01"), QByteArray("ABCDEFGH1"),
        QByteArray(),            QByteArray("ABCDEFGH\0", 9),
    };
    std::vector<QByteArray> keys = fixed;
    // And many short keys over a few byte values, so that most compare equal in part.
    std::uint32_t seed = 7;
    // Bytes on both sides of 0x80 show up a comparison of signed chars, and zero bytes one that
    // takes a missing byte for a zero.
    const char alphabet[] = {'\0', '\x01', '\x7F', '\x80', '\xFF'};
    // The generator starts from a fixed seed, so each run sorts the same keys. The top four bits
    // give 0 to 15, and the remainder by 13 a length of 0 to 12, which falls on both sides of the
    // eight bytes compared first.
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 1103515245u + 12345u;
        QByteArray key(int(seed >> 28) % 13, Qt::Uninitialized);
        for (char &b : key) {
            seed = seed * 1103515245u + 12345u;
            b = alphabet[(seed >> 24) % 5];
        }
        keys.push_back(key);
    }

    store::ListOrder order;
    // The bytes of a key are appended first, and Add then closes the entry. An empty key appends
    // nothing and counts as an entry all the same.
    for (const QByteArray &k : keys) {
        order.Keys().append(k);
        order.Add();
    }
    // The result is a list of positions, not of keys: each element says which key, counted in the
    // order read, comes next. The two empty keys, numbers 7 and 12, therefore come first and in
    // that order.
    std::vector<std::uint32_t> expected(keys.size());
    std::iota(expected.begin(), expected.end(), 0u);
    std::stable_sort(expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) {
        // Whether char is signed depends on the platform. Compared as uchar, 0x7F comes before
        // 0x80 and 0xFF, as it does when SQLite compares blobs.
        return std::lexicographical_compare(keys[a].begin(), keys[a].end(), keys[b].begin(), keys[b].end(),
                                            [](char x, char y) { return uchar(x) < uchar(y); });
    });
    EXPECT_EQ(order.Take(), expected);
    EXPECT_TRUE(order.Take().empty());  // taken once; the order starts again empty
}

// A customer's facts: when the program first stored it (by a paste or a
// batch) and last corrected it; they go with the customer, with its orders.
TEST_F(StoreTest, EachCustomerKeepsWhenItWasStoredAndLastChanged)
{
    using store::Registration;
    QString now = QStringLiteral("2025-01-02T03:04:05Z");
    // The hook refers to the variable, so assigning a new text to now moves the clock for the
    // calls that follow.
    store::testing::utcNow = [&now] { return now; };
    const CustomerRecord a = customer(QStringLiteral("甲")), b = customer(QStringLiteral("乙")),
                         c = customer(QStringLiteral("丙"));
    ASSERT_EQ(store::RegisterCustomer(a).result, Registration::Result::Stored);
    now = QStringLiteral("2025-01-02T03:04:06Z");
    // The clock is one second further on. Customer a is in the batch again but is AlreadyStored,
    // so it must keep the time of its first storing, which ends in 05.
    ASSERT_EQ(store::RegisterCustomers(std::vector<CustomerRecord>{b, c, a}),
              (std::vector<Registration>{{Registration::Result::Stored},
                                         {Registration::Result::Stored},
                                         {Registration::Result::AlreadyStored}}));
    insert(customer(QStringLiteral("丁")));  // as another program stores it: no facts
    // The LEFT JOIN keeps customers that have no facts in the result, with <null> in each column
    // of the facts.
    const auto facts = [] {
        return RawDb(store::kFileName)
            .rows("SELECT m.\"申込者名\", f.first_stored, f.last_changed, f.reading_source FROM meibo m "
                  "LEFT JOIN customer_facts f ON f.customer = m.rowid ORDER BY m.rowid");
    };
    EXPECT_EQ(facts(), (Rows{{"甲", "2025-01-02T03:04:05Z", "<null>", "0"},
                             {"乙", "2025-01-02T03:04:06Z", "<null>", "0"},
                             {"丙", "2025-01-02T03:04:06Z", "<null>", "0"},
                             {"丁", "<null>", "<null>", "<null>"}}));

    now = QStringLiteral("2025-02-01T00:00:00Z");
    {
        store::Outcome<store::CustomerList> list = store::OpenCustomerList(store::Purpose::Edit);
        ASSERT_TRUE(list);
        CustomerRecord moved = a;
        moved[CustomerRecord::Address] = QStringLiteral("千代田区丸の内1-1");
        // The first argument is the row id. The customers were stored in the order 甲, 乙, 丙, 丁, so
        // they have the ids 1 to 4.
        EXPECT_EQ(list->CorrectCustomer(1, a, moved), store::Correction::Stored);
        EXPECT_EQ(list->CorrectCustomer(2, b, b), store::Correction::Stored);  // nothing changed
        CustomerRecord renamed = customer(QStringLiteral("丁二"));
        // This customer had no facts. The correction gives it a row that knows when it was
        // changed, while the time of its first storing stays unknown.
        EXPECT_EQ(list->CorrectCustomer(4, customer(QStringLiteral("丁")), renamed), store::Correction::Stored);
        list->Close();
    }
    EXPECT_EQ(facts(), (Rows{{"甲", "2025-01-02T03:04:05Z", "2025-02-01T00:00:00Z", "0"},
                             {"乙", "2025-01-02T03:04:06Z", "<null>", "0"},
                             {"丙", "2025-01-02T03:04:06Z", "<null>", "0"},
                             {"丁二", "<null>", "2025-02-01T00:00:00Z", "0"}}));

    // Removing 乙 removes its facts, its orders and the pairs it is in; the
    // others keep theirs.
    support::RawSql(store::kFileName,
                    "INSERT INTO orders (customer, received, mail_key, source) VALUES "
                    "(2, '2025-01-02T03:04:06Z', 'm1', 1), (3, '2025-01-02T03:04:06Z', 'm2', 1);"
                    "INSERT INTO distinct_people VALUES (1, 2), (1, 3);");
    {
        store::Outcome<store::CustomerList> list = store::OpenCustomerList(store::Purpose::Edit);
        ASSERT_TRUE(list);
        // The result counts customers, so it is 1 although facts, an order and a pair went with
        // the row.
        EXPECT_EQ(list->RemoveCustomers({2}, [](std::size_t, const CustomerRecord &) { return true; }), 1L);
        list->Close();
    }
    RawDb raw(store::kFileName);
    // Customer 2 is gone from all three tables: its facts, its order m1 and the pair (1, 2). The
    // pair (1, 3) stays, as neither of its customers was removed.
    EXPECT_EQ(raw.rows("SELECT customer FROM customer_facts ORDER BY customer"), (Rows{{"1"}, {"3"}, {"4"}}));
    EXPECT_EQ(raw.rows("SELECT customer, mail_key FROM orders"), (Rows{{"3", "m2"}}));
    EXPECT_EQ(raw.rows("SELECT a, b FROM distinct_people"), (Rows{{"1", "3"}}));

    // Another program removes the last customer and leaves its facts; SQLite
    // gives its row id to the next new customer, which gets facts of its own.
    raw.run("UPDATE customer_facts SET reading = 'ヘイ', reading_source = 3 WHERE customer = 4; "
            "DELETE FROM meibo WHERE rowid = 4;");
    now = QStringLiteral("2025-03-01T00:00:00Z");
    // Rows 1 and 3 are left, so SQLite gives the new customer 3 + 1 = 4, the id whose facts were
    // left behind. Registration must replace that row; if it kept it, the new customer would take
    // over the reading ヘイ and the time of change of someone else.
    ASSERT_EQ(store::RegisterCustomer(customer(QStringLiteral("戊"))).result, Registration::Result::Stored);
    EXPECT_EQ(raw.rows("SELECT m.rowid, f.first_stored, f.last_changed, f.reading FROM meibo m "
                       "JOIN customer_facts f ON f.customer = m.rowid WHERE m.\"申込者名\" = '戊'"),
              (Rows{{"4", "2025-03-01T00:00:00Z", "<null>", "<null>"}}));
}
