// From read rows to stored customers: the mapping guessed from header words,
// each row as it will be stored or refused with its reason, duplicates, the
// file of unusable rows, and storing a batch all or nothing.

#include "import/column_mapping.h"
#include "import/csv_reader.h"
#include "import/import_rows.h"
#include "import/import_store.h"
#include "store/customer_db.h"
#include "store/registration.h"
#include "store/trouble.h"
#include "support/customers.h"
#include "support/qt_printers.h"
#include "support/raw_sqlite.h"
#include "support/store_support.h"
#include "support/temp_dir.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace importing;
using support::Customer;

namespace {

// Besides naming the type, the call's parentheses keep the commas of a braced list from being
// taken as separate arguments by EXPECT_EQ.
std::vector<Role> Roles(std::initializer_list<Role> roles)
{
    return std::vector<Role>(roles);
}

// numeric is a bit mask with bit i for column i, set where the source stored a number; 0 means
// that all cells are text.
SourceRow Row(const QStringList &cells, std::uint64_t numeric = 0)
{
    return SourceRow{cells, numeric};
}

}  // namespace

TEST(Mapping, HeaderWordsGuessTheirRole)
{
    struct Case {
        const char16_t *header;
        Role role;
    };
    // Spelling varies in width, blanks, marks and brackets around the same word. The ending 名
    // decides nothing by itself: alone it is a given name, in 建物名 part of an address, in お届け先名 a
    // whole name. A note of フリガナ outweighs the お名前 before it.
    const Case cases[] = {
        {u"氏名", Role::Name},
        {u"お名前", Role::Name},
        {u"名前 ", Role::Name},
        {u"※お名前(必須)", Role::Name},
        {u"お届け先名", Role::Name},
        {u"ＮＡＭＥ", Role::Name},
        {u"姓", Role::FamilyName},
        {u"名", Role::GivenName},
        {u"〒", Role::PostalCode},
        {u"郵便番号", Role::PostalCode},
        {u"ZIP", Role::PostalCode},
        {u"都道府県", Role::Prefecture},
        {u"住所", Role::Address},
        {u"住所１", Role::Address},
        {u"住所2", Role::Address},
        {u"番地", Role::Address},
        {u"建物名", Role::Address},
        {u"マンション・ビル名", Role::Address},
        {u"電話", Role::Telephone},
        {u"TEL", Role::Telephone},
        {u"ＴＥＬ：", Role::Telephone},
        {u"携帯", Role::Telephone},
        {u"電話番号", Role::Telephone},
        // Not a name: readings, notes, mail addresses.
        {u"フリガナ", Role::Ignore},
        {u"お名前（フリガナ）", Role::Ignore},
        {u"メール", Role::Ignore},
        {u"備考", Role::Ignore},
        {u"", Role::Ignore},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GuessRole(QString::fromUtf16(c.header)), c.role) << QString::fromUtf16(c.header).toStdString();
}

TEST(Mapping, OneColumnPerRoleAndAWholeNameOverItsParts)
{
    // 氏名 holds the whole name, so 姓 and 名 are dropped even though they come first. Of two
    // telephone or postal code columns the first is kept, while both address columns stay, as
    // Address may be given more than once.
    EXPECT_EQ(GuessMapping({"姓", "名", "氏名", "電話", "携帯", "住所1", "住所2", "〒", "郵便番号"}),
              Roles({Role::Ignore, Role::Ignore, Role::Name, Role::Telephone, Role::Ignore, Role::Address,
                     Role::Address, Role::PostalCode, Role::Ignore}));
    EXPECT_EQ(GuessMapping({"姓", "名", "都道府県"}), Roles({Role::FamilyName, Role::GivenName, Role::Prefecture}));

    std::vector<Role> mapping = GuessMapping({"氏名", "携帯", "電話"});
    // A choice made by hand wins over the guess: column 2 gets Telephone and column 1 is left
    // without it.
    AssignRole(mapping, 2, Role::Telephone);
    EXPECT_EQ(mapping, Roles({Role::Name, Role::Ignore, Role::Telephone}));
    // A part of the name and the whole name exclude each other, so column 0 loses Name when column
    // 1 becomes FamilyName.
    AssignRole(mapping, 1, Role::FamilyName);
    EXPECT_EQ(mapping, Roles({Role::Ignore, Role::FamilyName, Role::Telephone}));
    // Address is the exception to one column per role: giving it to column 2 replaces the
    // Telephone there and leaves column 0 alone.
    AssignRole(mapping, 0, Role::Address);
    AssignRole(mapping, 2, Role::Address);
    EXPECT_EQ(mapping, Roles({Role::Address, Role::FamilyName, Role::Address}));
}

TEST(Rows, AsTheyWillBeStoredOrRefusedWithTheReason)
{
    const std::vector<Role> full =
        Roles({Role::Name, Role::PostalCode, Role::Prefecture, Role::Address, Role::Address, Role::Telephone});
    // With no prefecture column it is taken from the front of the address, as 北海道 is below. 京都市中京区
    // begins with a city, not with 京都府, so the prefecture stays empty and the address whole.
    const std::vector<Role> noPrefecture = Roles({Role::FamilyName, Role::GivenName, Role::PostalCode, Role::Address,
                                                  Role::Address, Role::Address, Role::Telephone});
    struct Case {
        const char *what;
        // Refers to full or noPrefecture above, which outlive the cases.
        const std::vector<Role> &mapping;
        SourceRow row;
        CustomerRecord stored;
        const char16_t *reason;
    };
    // One character past the 100 an address may have.
    const QString longAddress = QString(101, u'町');
    // In the normalised row 様 and the outer blanks go, full-width digits become ASCII, and 大阪府 is
    // not repeated in the address. The mask 0b1000100 marks columns 2 and 6 as numbers: 812001
    // regains its zero and becomes 081-2001, and 312345678 becomes 03-1234-5678. A refused row has
    // no stored record to compare, hence {}.
    const Case cases[] = {
        {"as given", full,
         Row({"山田　太郎", "100-0001", "東京都", "千代田区架空町1-2", "サンプルビル101", "03-0000-0001"}),
         Customer("山田　太郎", "100-0001", "東京都", "千代田区架空町1-2 サンプルビル101", "03-0000-0001"), u""},
        {"normalised", full,
         Row({" 鈴木 花子 様 ", "〒５３０－０００１", "大阪府", "大阪府大阪市北区例町2-4\n", "",
              "０６（００００）０００２"}),
         Customer("鈴木 花子", "530-0001", "大阪府", "大阪市北区例町2-4", "06-0000-0002"), u""},
        {"prefecture taken off the address", noPrefecture,
         Row({"佐藤", "次郎", "0600001", "北海道札幌市中央区", "見本通3-4", "コーポ見本202", "011-000-0003"}),
         Customer("佐藤 次郎", "060-0001", "北海道", "札幌市中央区 見本通3-4 コーポ見本202", "011-000-0003"), u""},
        {"no prefecture at the front", noPrefecture, Row({"佐藤", "", "", "京都市中京区", "", "", ""}),
         Customer("佐藤", "", "", "京都市中京区", ""), u""},
        {"numbers that lost their zeros", noPrefecture,
         Row({"渡辺", "美咲", "812001", "福岡県福岡市", "", "", "312345678"}, 0b1000100),
         Customer("渡辺 美咲", "081-2001", "福岡県", "福岡市", "03-1234-5678"), u""},
        {"no name", full, Row({"", "100-0001", "東京都", "千代田区", "", ""}), {}, u"名前がありません。"},
        {"postal code",
         full,
         Row({"山田", "12-345", "東京都", "千代田区", "", ""}),
         {},
         u"郵便番号の形ではありません。"},
        {"telephone", full, Row({"山田", "", "東京都", "千代田区", "", "内線12"}), {}, u"電話番号の形ではありません。"},
        {"address too long",
         full,
         Row({"山田", "", "東京都", longAddress, "", ""}),
         {},
         u"住所が長すぎます（100文字まで）。"},
        {"name too long",
         full,
         Row({QString(41, u'名'), "", "", "", "", ""}),
         {},
         u"申込者名が長すぎます（40文字まで）。"},
        {"short row", full, Row({"山田"}), Customer("山田", "", "", "", ""), u""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const RowOutcome outcome = ConvertRow(c.mapping, c.row);
        EXPECT_EQ(outcome.reason, QString::fromUtf16(c.reason));
        // The reason is checked for each row, the record only where there is one.
        if (outcome.usable()) {
            EXPECT_EQ(outcome.record, c.stored);
        }
    }
    // 40 characters outside the BMP are 40, not 80.
    const QString forty = QString::fromUcs4(std::u32string(40, U'𠮷').c_str(), 40);
    EXPECT_TRUE(ConvertRow(full, Row({forty})).usable());
}

TEST(Rows, PlanCountsStoredTwiceAndUnusable)
{
    SourceTable table;
    table.header = {"氏名", "住所", "電話"};
    table.rows = {
        Row({"山田", "東京都千代田区1", "03-0000-0001"}),  // stored already
        Row({"鈴木", "大阪府大阪市1", "06-0000-0002"}),   Row({"", "名無し", ""}),
        Row({"鈴木", "大阪府大阪市1", "06-0000-0002"}),  // twice in the file
        Row({"鈴木", "大阪府大阪市2", "06-0000-0002"}),  // another address: another customer
    };
    // The key is made without a prefecture, yet it must match the first row, from which 東京都 is
    // split off. So the prefecture takes no part in telling customers apart.
    const QSet<QString> stored{DuplicateKey(Customer("山田", "", "", "千代田区1", "03-0000-0001"))};
    const ImportPlan plan = MakePlan(table, GuessMapping(table.header), stored);
    EXPECT_EQ(plan.toStore, (std::vector<CustomerRecord>{Customer("鈴木", "", "大阪府", "大阪市1", "06-0000-0002"),
                                                         Customer("鈴木", "", "大阪府", "大阪市2", "06-0000-0002")}));
    // One is in the stored set, the other repeats an earlier row of the same file; the plan counts
    // both together.
    EXPECT_EQ(plan.alreadyStored, 2);
    ASSERT_EQ(plan.unusable.size(), 1u);
    EXPECT_EQ(plan.unusable[0].line, 4);
    EXPECT_EQ(plan.unusable[0].reason, QStringLiteral("名前がありません。"));
}

// The same customer later in a file is found however many rows lie between,
// also when a value holds U+0000; customers differing in one value are two.
// A UTF-16 file can hold U+0000, which no stored value can: its row is
// refused at the entrance with the reason, the others go on.
TEST(Rows, AUtf16FilesNulIsRefusedWithItsRow)
{
    // The _qs literal carries its length, so the U+0000 stays inside the text instead of ending
    // it.
    const QString text = u"名前,郵便番号,住所,電話番号\r\n山田\u0000太郎,100-0001,東京都千代田区1,03-0000-0001\r\n"
                         u"鈴木花子,530-0001,大阪府大阪市北区2,06-0000-0002\r\n"_qs;
    QByteArray bytes("\xFF\xFE");
    // utf16() gives the units in the machine's byte order, which fits the mark FF FE on a
    // little-endian machine. Each unit is two bytes, hence the size doubled.
    bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    const SourceFile file = ReadSeparatedFile(bytes);
    const SourceTable &table = file.tables.at(0);
    const ImportPlan plan = MakePlan(table, GuessMapping(table.header), {});
    ASSERT_EQ(plan.unusable.size(), 1u);
    EXPECT_EQ(plan.unusable[0].line, 2);
    EXPECT_EQ(plan.unusable[0].reason, u"使えない文字 (U+0000) があります。"_qs);
    ASSERT_EQ(plan.toStore.size(), 1u);
    EXPECT_EQ(plan.toStore[0][CustomerRecord::Name], u"鈴木花子"_qs);
}

TEST(Rows, PlanFindsACustomerGivenTwiceAnywhereInTheFile)
{
    // Joined in as a QString, because a NUL inside a plain literal would end the text there.
    const QString nul(QChar(u'\0'));
    SourceTable table;
    table.header = {"氏名", "住所", "電話"};
    for (int i = 0; i < 2000; ++i)
        table.rows.push_back(Row({QStringLiteral("客%1").arg(i), "京都府京都市1", "075-000-0001"}));
    // Equal to the row at index 7, 1,993 rows earlier; it must be counted as given twice. The next
    // row differs in its address alone and is a customer of its own.
    table.rows.push_back(Row({"客7", "京都府京都市1", "075-000-0001"}));
    table.rows.push_back(Row({"客7", "京都府京都市2", "075-000-0001"}));
    table.rows.push_back(Row({"客" + nul + "8", "京都府京都市1", "075-000-0001"}));
    table.rows.push_back(Row({"客" + nul + "8", "京都府京都市1", "075-000-0001"}));
    const ImportPlan plan = MakePlan(table, GuessMapping(table.header), {});
    EXPECT_EQ(plan.alreadyStored, 1);
    // The 2,000 numbered customers and the one with the other address, which comes last because
    // the plan keeps the file's order.
    ASSERT_EQ(plan.toStore.size(), 2001u);
    EXPECT_EQ(plan.toStore[2000][CustomerRecord::Address], QStringLiteral("京都市2"));
    // U+0000 is no value's: refused, never taken for another customer.
    EXPECT_EQ(plan.unusable.size(), 2u);
}

// Adds nothing to TempDirTest but a suite name for the tests that write files.
class ImportStore : public support::TempDirTest {};

TEST_F(ImportStore, UnusableRowsAreWrittenToCorrectAndReadAgain)
{
    // The second row has one cell under three columns. It must be filled up with empty cells, or
    // its reason would land under 住所 instead of 理由.
    const std::vector<UnusableRow> rows{{3, {"", "東京都, 千代田区", "03"}, "名前がありません。"},
                                        {5, {"山田\n太郎"}, "電話番号の形ではありません。"}};
    const QString path = dirPath() + "/unusable.csv";
    ASSERT_TRUE(WriteUnusableRows(path, {"氏名", "住所", "電話"}, rows));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(bytes.contains("\r\n"));
    // The three bytes of the mark are cut off before parsing. The comma and the line break inside
    // the values show that the writer quotes what ParseSeparated needs quoted.
    EXPECT_EQ(ParseSeparated(QString::fromUtf8(bytes.sliced(3)), u','),
              (std::vector<QStringList>{{"氏名", "住所", "電話", "理由"},
                                        {"", "東京都, 千代田区", "03", "名前がありません。"},
                                        {"山田\n太郎", "", "", "電話番号の形ではありません。"}}));
    // A path that cannot be written is reported by the return value.
    EXPECT_FALSE(WriteUnusableRows(dirPath() + "/no/such/dir/x.csv", {}, rows));
}

TEST_F(ImportStore, CustomersAreStoredUnderTheDuplicateRuleAndMakeTheFile)
{
    // ReadStoredKeys gives either a set of keys or a Trouble; with nothing stored yet the answer
    // is an empty set.
    EXPECT_EQ(ReadStoredKeys(), QSet<QString>());
    // The third differs from the first in postal code and prefecture only. Name, address and
    // telephone are the same, so it is a duplicate within the same call.
    const std::vector<CustomerRecord> customers{Customer("山田", "100-0001", "東京都", "千代田区1", "03-0000-0001"),
                                                Customer("鈴木", "530-0001", "大阪府", "大阪市1", "06-0000-0002"),
                                                Customer("山田", "999-9999", "北海道", "千代田区1", "03-0000-0001")};
    const StoringOutcome first = StoreCustomers(customers);
    EXPECT_EQ(first.stored, 2);
    EXPECT_EQ(first.alreadyStored, 1);
    // Storing the same list again adds nothing: all three are found, and finding them is not a
    // failure.
    const StoringOutcome again = StoreCustomers(customers);
    EXPECT_EQ(again.stored, 0);
    EXPECT_EQ(again.alreadyStored, 3);
    EXPECT_FALSE(again.failure);
    // Two keys for three customers, as the third has the key of the first.
    EXPECT_EQ(ReadStoredKeys(), (QSet<QString>{DuplicateKey(customers[0]), DuplicateKey(customers[1])}));
    // Counted by plain SQL on the file, apart from the store code that reported the numbers.
    EXPECT_EQ(support::RawDb(File()).scalar("SELECT count(*) FROM meibo"), "2");
}

TEST_F(ImportStore, StoppingAfterABatchKeepsItAndStoresNoMore)
{
    std::vector<CustomerRecord> customers;
    for (int i = 0; i < 25; ++i)
        customers.push_back(support::NumberedCustomer(QStringLiteral("取込"), i));
    std::vector<std::size_t> told;
    // The callback hears the running total after each batch of 10 and returns whether to go on. It
    // gets 10 and continues, gets 20 and stops, so the last five customers are not tried and the
    // two finished batches stay.
    const StoringOutcome outcome = StoreCustomers(
        customers,
        [&](std::size_t done, std::size_t) {
            told.push_back(done);
            return done < 20;
        },
        10);
    EXPECT_EQ(told, (std::vector<std::size_t>{10, 20}));
    EXPECT_EQ(outcome.stored, 20);
    EXPECT_EQ(support::RawDb(File()).scalar("SELECT count(*) FROM meibo"), "20");
}

TEST_F(ImportStore, AnAccessMeiboTakesNoCustomers)
{
    // Puts an Access file where the customer database is expected.
    ASSERT_TRUE(QFile::copy(QStringLiteral(JET_FIXTURES "/jet3-cp932-meibo.mdb"), File()));
    const StoringOutcome outcome = StoreCustomers(std::vector<CustomerRecord>{Customer("山田", "", "", "1", "")});
    // The one customer counts as failed, not as already stored, and the trouble names the cause.
    // Reading the keys must report the same trouble: an empty set would make each row look new.
    EXPECT_EQ(outcome.failed, 1);
    EXPECT_EQ(outcome.failure, store::Trouble::OldAccessFile);
    EXPECT_EQ(ReadStoredKeys(), store::Trouble::OldAccessFile);
}
