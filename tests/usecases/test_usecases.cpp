// The list window's use cases without the window, on real files: what they
// decide, and what they give back for the window to show.
#include "usecases/customer_edits.h"
#include "usecases/export_flow.h"
#include "usecases/import_flow.h"

#include "store/customer_db.h"
#include "store/customer_list.h"
#include "store/testing.h"
#include "support/customers.h"
#include "support/files.h"
#include "support/raw_sqlite.h"
#include "support/store_support.h"
#include "support/temp_dir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;
using support::Customer;
using usecases::Edit;

namespace {

class UseCases : public support::TempDirTest {
protected:
    // A new meibo.mdb holding these customers in this order; gives their row ids.
    std::vector<store::RowId> Store(const std::vector<CustomerRecord> &customers)
    {
        store::CreateCustomerDatabase();
        for (const CustomerRecord &c : customers)
            support::InsertCustomer(c);
        std::vector<store::RowId> ids;
        for (std::size_t i = 1; i <= customers.size(); ++i)
            ids.push_back(store::RowId(i));
        return ids;
    }
    static std::vector<CustomerRecord> Stored() { return support::StoredCustomers(u"meibo.mdb"_s); }
};

const CustomerRecord kSato = Customer(u"佐藤 花子"_s, u"100-0001"_s, u"東京都"_s, u"千代田区2-2"_s, u"03-1111-2222"_s);
const CustomerRecord kSuzuki =
    Customer(u"鈴木 一郎"_s, u"530-0001"_s, u"大阪府"_s, u"北区梅田1-1"_s, u"06-1111-2222"_s);
const CustomerRecord kTanaka = Customer(u"田中 次郎"_s, u"060-0001"_s, u"北海道"_s, u"札幌市1-1"_s, u"011-111-2222"_s);

// A row is removed only while it holds the values its line showed. Moving
// characters between the prefecture and the address leaves the line's text
// as it was (they stand side by side in it), and still is a change.
TEST_F(UseCases, RemovalGoesByRowIdAndTheValuesShown)
{
    const std::vector<store::RowId> ids = Store({kSato, kSuzuki, kTanaka});
    support::RawSql(u"meibo.mdb"_s, "UPDATE meibo SET 都道府県 = '東京都千代田区', 住所 = '2-2' WHERE rowid = 1;"
                                    "UPDATE meibo SET 郵便番号 = '530-0002' WHERE rowid = 2;");
    const std::vector<usecases::Shown> shown = {{ids[0], kSato}, {ids[1], kSuzuki}, {ids[2], kTanaka}, {99, kTanaka}};
    const store::Outcome<usecases::Removed> removed = usecases::RemoveCustomers(shown);
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->removed, 1);
    EXPECT_EQ(removed->leftAlone, 3);
    ASSERT_EQ(Stored().size(), 2u);
    const CustomerRecord left = Stored()[1];
    EXPECT_EQ(Stored()[0][CustomerRecord::Prefecture], u"東京都千代田区"_s);

    support::RawDb other(u"meibo.mdb"_s);  // another program's write lock
    ASSERT_EQ(other.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    dao::DBEngine::Workspaces(0).SetBusyTimeout(50);
    EXPECT_EQ(usecases::RemoveCustomers({{ids[1], left}}), store::Trouble::Busy);
}

TEST_F(UseCases, CorrectionsAndNewCustomersSayWhatCameOfThem)
{
    const std::vector<store::RowId> ids = Store({kSato, kSuzuki});
    CustomerRecord moved = kSato;
    moved[CustomerRecord::Address] = u"千代田区3-3"_s;
    CustomerRecord tooLong = kSato;
    tooLong[CustomerRecord::Name] = QString(41, u'長');
    CustomerRecord intoSuzuki = kSuzuki;
    intoSuzuki[CustomerRecord::PostalCode] = u"100-0001"_s;  // the three values that make a customer are Suzuki's
    CustomerRecord unnamed = kTanaka;
    unnamed[CustomerRecord::Name] = u"\u3000 "_s;
    struct Case {
        const char *what;
        store::Outcome<Edit> outcome;
        Edit expected;
    } cases[] = {
        {"nothing changed", usecases::CorrectCustomer(ids[0], kSato, kSato), Edit::Unchanged},
        {"a value too long", usecases::CorrectCustomer(ids[0], kSato, tooLong), Edit::TooLong},
        {"into another customer", usecases::CorrectCustomer(ids[0], kSato, intoSuzuki), Edit::Duplicate},
        {"started from what is no longer there", usecases::CorrectCustomer(ids[1], kSato, moved),
         Edit::ChangedElsewhere},
        {"a correction", usecases::CorrectCustomer(ids[0], kSato, moved), Edit::Stored},
        {"a new customer without a name", usecases::AddCustomer(unnamed), Edit::NoName},
        {"a new customer stored already", usecases::AddCustomer(kSuzuki), Edit::Duplicate},
        {"a new customer too long", usecases::AddCustomer(tooLong), Edit::TooLong},
        {"a new customer", usecases::AddCustomer(kTanaka), Edit::Stored},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.outcome, c.expected) << c.what;
    EXPECT_EQ(Stored(), (std::vector<CustomerRecord>{moved, kSuzuki, kTanaka}));
    EXPECT_EQ(usecases::ReadCustomer(ids[0]), std::optional<CustomerRecord>(moved));
    EXPECT_EQ(usecases::ReadCustomer(99), std::optional<CustomerRecord>());

    // The values for a spreadsheet: the column names, then a row each, in the order asked.
    support::RawSql(u"meibo.mdb"_s, "UPDATE meibo SET 住所 = 'タブ\t入り' WHERE rowid = 2;");
    EXPECT_EQ(usecases::ValuesAsTsv({ids[1], ids[0]}), u"申込者名\t郵便番号\t都道府県\t住所\t電話番号\n"
                                                       u"鈴木 一郎\t530-0001\t大阪府\t\"タブ\t入り\"\t06-1111-2222\n"
                                                       u"佐藤 花子\t100-0001\t東京都\t千代田区3-3\t03-1111-2222"_s);

    support::RawDb other(u"meibo.mdb"_s);
    ASSERT_EQ(other.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    dao::DBEngine::Workspaces(0).SetBusyTimeout(50);
    EXPECT_EQ(usecases::CorrectCustomer(ids[0], moved, kSato), store::Trouble::Busy);
    EXPECT_EQ(usecases::AddCustomer(kSato), store::Trouble::Busy);
}

TEST_F(UseCases, AnExportIsPlannedNamedAndWrittenWholeFileByFile)
{
    EXPECT_EQ(usecases::PlanExport(exporting::Format::ExcelCsv, {1}, {}), store::Trouble::Missing);

    std::vector<CustomerRecord> customers;
    for (int i = 0; i < 41; ++i)
        customers.push_back(
            Customer(u"客%1"_s.arg(i), u"100-0001"_s, u"東京都"_s, u"千代田区千代田1-1"_s, u"03-1234-5678"_s));
    const std::vector<store::RowId> ids = Store(customers);
    exporting::Sender sender;
    sender.itemName = u"書籍"_s;
    ASSERT_EQ(exporting::SenderProblems(exporting::Format::ClickPost, sender), QStringList());

    // 40 customers a file: two files, numbered.
    const store::Outcome<usecases::ExportPlan> clickPost =
        usecases::PlanExport(exporting::Format::ClickPost, {ids.rbegin(), ids.rend()}, sender);
    ASSERT_TRUE(clickPost);
    EXPECT_EQ(clickPost->customers.front(), customers.back());  // in the order asked
    ASSERT_EQ(clickPost->result.parts.size(), 2u);
    const QString path = dirPath() + u"/out.csv"_s;
    EXPECT_EQ(usecases::ExistingParts(*clickPost, path), QStringList());
    const usecases::Written written = usecases::WriteExport(*clickPost, path);
    EXPECT_TRUE(written.ok()) << written.error.toStdString();
    EXPECT_EQ(written.files, (QStringList{u"out_1.csv"_s, u"out_2.csv"_s}));
    EXPECT_EQ(usecases::ExistingParts(*clickPost, path), written.files);
    EXPECT_EQ(support::ReadBytes(dirPath() + u"/out_2.csv"_s), clickPost->result.files[1]);

    // The workbook's own writer, one file under the name given.
    const store::Outcome<usecases::ExportPlan> workbook =
        usecases::PlanExport(exporting::Format::ExcelWorkbook, ids, sender);
    ASSERT_TRUE(workbook);
    const usecases::Written book = usecases::WriteExport(*workbook, dirPath() + u"/list.xlsx"_s);
    EXPECT_EQ(book.files, QStringList{u"list.xlsx"_s});
    EXPECT_TRUE(support::ReadBytes(dirPath() + u"/list.xlsx"_s).startsWith("PK"));

    // A folder that is not there: the first file is named, nothing is written.
    const usecases::Written failed = usecases::WriteExport(*clickPost, dirPath() + u"/none/out.csv"_s);
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.failedFile, u"out_1.csv"_s);
    EXPECT_FALSE(failed.error.isEmpty());
    EXPECT_TRUE(failed.files.isEmpty());

    EXPECT_EQ(usecases::PartPath(u"a/b.csv"_s, 0, 1), u"a/b.csv"_s);
    EXPECT_EQ(usecases::PartPath(u"a/b"_s, 2, 3), u"a/b_3"_s);
}

TEST_F(UseCases, AnImportIsPlannedOutsideItsPreview)
{
    Store({kSato});
    const QString csv = dirPath() + u"/list.csv"_s;
    support::WriteBytes(csv, u"氏名,郵便番号,都道府県,住所,電話\n"
                             u"佐藤 花子,100-0001,東京都,千代田区2-2,03-1111-2222\n"
                             u"鈴木 一郎,530-0001,大阪府,北区梅田1-1,06-1111-2222\n"
                             u"鈴木 一郎,530-0001,大阪府,北区梅田1-1,06-1111-2222\n"
                             u",060-0001,北海道,札幌市1-1,011-111-2222\n"_s.toUtf8());
    usecases::OpenedImport opened = usecases::OpenImport(csv);
    ASSERT_TRUE(opened.preview);
    usecases::ImportPreview &preview = *opened.preview;
    EXPECT_EQ(preview.Plan().toStore, std::vector<CustomerRecord>{kSuzuki});
    EXPECT_EQ(preview.Plan().alreadyStored, 2);  // stored before, and given twice
    ASSERT_EQ(preview.Plan().unusable.size(), 1u);
    QStringList states;
    for (const usecases::ImportPreview::Row &row : preview.FirstRows(3))
        states << row.state;
    EXPECT_EQ(states, (QStringList{u"登録済"_s, QString(), u"登録済"_s}));

    // The preview's choices change the plan; a table that is not there changes nothing.
    preview.AssignRole(0, importing::Role::Ignore);
    EXPECT_TRUE(preview.Plan().toStore.empty());
    preview.ChooseTable(5);
    EXPECT_EQ(preview.TableIndex(), 0);
    EXPECT_EQ(preview.Mapping()[0], importing::Role::Ignore);
    preview.ChooseTable(0);  // guessed again
    EXPECT_EQ(preview.Plan().toStore.size(), 1u);

    const usecases::ImportStored stored = usecases::StoreImport(preview.Plan());
    EXPECT_EQ(stored.stored.stored, 1);
    EXPECT_EQ(stored.read, 4);
    EXPECT_EQ(stored.alreadyStored, 2);
    EXPECT_EQ(Stored(), (std::vector<CustomerRecord>{kSato, kSuzuki}));

    // Refused before any preview: a file that is no list, and a list that is an Access file.
    support::WriteBytes(dirPath() + u"/photo.png"_s, QByteArray("\x89PNG\r\n\x1a\n\0\0\0\0", 12));
    opened = usecases::OpenImport(dirPath() + u"/photo.png"_s);
    ASSERT_TRUE(opened.refusal);
    EXPECT_EQ(opened.refusal->reason, usecases::ImportRefusal::Reason::FileUnreadable);
    EXPECT_FALSE(opened.refusal->text.isEmpty());
    QFile::remove(u"meibo.mdb"_s);
    ASSERT_TRUE(QFile::copy(QStringLiteral(JET_FIXTURES "/jet3-cp932-meibo.mdb"), u"meibo.mdb"_s));
    opened = usecases::OpenImport(csv);
    ASSERT_TRUE(opened.refusal);
    EXPECT_EQ(opened.refusal->reason, usecases::ImportRefusal::Reason::OldAccessList);
}

// The old file keeps its bytes under another name and a new list takes its
// place; when none can be made, the old file gets its name back.
TEST_F(UseCases, AnOldAccessListMakesWayForANewListOrStaysWhereItWas)
{
    const QString fixture = QStringLiteral(JET_FIXTURES "/jet3-cp932-meibo.mdb");
    const QByteArray old = support::ReadBytes(fixture);
    ASSERT_TRUE(QFile::copy(fixture, u"meibo.mdb"_s));
    const usecases::OpenedImport opened = usecases::OpenOldList();
    ASSERT_TRUE(opened.preview);
    EXPECT_FALSE(opened.preview->Plan().toStore.empty());

    store::testing::afterTableStep = [] { throw std::runtime_error("the disk is full"); };
    usecases::OldListAside aside = usecases::PutOldListAside();
    store::testing::afterTableStep = nullptr;
    EXPECT_EQ(aside.result, usecases::OldListAside::Result::NotCreated);
    EXPECT_EQ(support::ReadBytes(u"meibo.mdb"_s), old);
    EXPECT_EQ(QDir().entryList(QDir::Files), QStringList{u"meibo.mdb"_s});

    aside = usecases::PutOldListAside();
    ASSERT_EQ(aside.result, usecases::OldListAside::Result::Done);
    EXPECT_EQ(support::ReadBytes(aside.kept), old);
    EXPECT_FALSE(store::FolderListIsOldAccessFile());
    EXPECT_TRUE(Stored().empty());
    const usecases::ImportStored stored = usecases::StoreImport(opened.preview->Plan());
    EXPECT_EQ(std::size_t(stored.stored.stored), opened.preview->Plan().toStore.size());
}

}  // namespace
