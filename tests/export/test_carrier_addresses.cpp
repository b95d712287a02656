// How the carriers' files split prefecture and address over their address
// columns, and how they write telephone numbers: long invented addresses in,
// the columns read back from the CP932 bytes.
#include "export/export_formats.h"
#include "support/customers.h"
#include "support/example_shop.h"

#include <QStringDecoder>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using exporting::Format;
using support::Customer;

namespace {

// The data row of a one-customer file, its fields decoded.
QStringList Row(const exporting::Result &result)
{
    if (result.files.size() != 1)
        return {};
    QStringDecoder cp932("windows-31j");
    const QString text = cp932(result.files[0]);
    return text.section(u"\r\n"_s, 1, 1).split(u',');
}

// The address columns of each layout, by position in its row.
QStringList AddressColumns(Format format, const QStringList &row)
{
    const std::vector<int> at = format == Format::YamatoB2        ? std::vector<int>{11, 12}
                                : format == Format::SagawaEhiden2 ? std::vector<int>{3, 4, 5}
                                                                  : std::vector<int>{3, 4, 5, 6};
    QStringList columns;
    for (int i : at)
        columns << row.value(i);
    while (!columns.isEmpty() && columns.back().isEmpty())
        columns.removeLast();
    return columns;
}

struct Case {
    QString prefecture, address;
    Format format;
    QStringList columns;
};

// Each column ends at a natural boundary: a blank first, then the end of the
// prefecture, a ward, 丁目, 番地 or 号; never inside a word or a number.
const Case kCases[] = {
    {u"東京都"_s,
     u"千代田区千代田１丁目２番３号　グランドメゾン千代田１２０３号室"_s,
     Format::ClickPost,
     {u"東京都千代田区千代田１丁目２番３号"_s, u"グランドメゾン千代田１２０３号室"_s}},
    {u"東京都"_s,
     u"千代田区千代田１丁目２番３号　グランドメゾン千代田１２０３号室"_s,
     Format::SagawaEhiden2,
     {u"東京都千代田区千代田１丁目"_s, u"２番３号"_s, u"グランドメゾン千代田１２０３号室"_s}},
    {u"東京都"_s,
     u"千代田区千代田１丁目２番３号　グランドメゾン千代田１２０３号室"_s,
     Format::YamatoB2,
     {u"東京都千代田区千代田１丁目２番３号"_s, u"グランドメゾン千代田１２０３号室"_s}},
    // No blank: the building begins after the block number.
    {u"東京都"_s,
     u"千代田区千代田１丁目２番３号グランドメゾン千代田１２０３号室"_s,
     Format::ClickPost,
     {u"東京都千代田区千代田１丁目２番３号"_s, u"グランドメゾン千代田１２０３号室"_s}},
    {u"京都府"_s,
     u"京都市中京区河原町通三条上る下丸屋町４０３番地　ＡＢＣビル５階"_s,
     Format::ClickPost,
     {u"京都府京都市中京区"_s, u"河原町通三条上る下丸屋町４０３番地"_s, u"ＡＢＣビル５階"_s}},
    {u"京都府"_s,
     u"京都市中京区河原町通三条上る下丸屋町４０３番地　ＡＢＣビル５階"_s,
     Format::YamatoB2,
     {u"京都府京都市中京区河原町通三条上る下丸屋町４０３番地"_s, u"ＡＢＣビル５階"_s}},
    {u"北海道"_s,
     u"札幌市中央区北一条西九丁目九十九番地　コーポ北一条９０１号室"_s,
     Format::YamatoB2,
     {u"北海道札幌市中央区北一条西九丁目九十九番地"_s, u"コーポ北一条９０１号室"_s}},
    {u"北海道"_s,
     u"札幌市中央区北一条西九丁目九十九番地　コーポ北一条９０１号室"_s,
     Format::SagawaEhiden2,
     {u"北海道札幌市中央区北一条西九丁目"_s, u"九十九番地"_s, u"コーポ北一条９０１号室"_s}},
    // 十二階 stays whole; 2丁目1番地 is not cut between 1 and 番地.
    {u"大阪府"_s,
     u"大阪市北区梅田二丁目１番地ノースゲートビルディングタワー十二階"_s,
     Format::ClickPost,
     {u"大阪府大阪市北区梅田二丁目１番地"_s, u"ノースゲートビルディングタワー十二階"_s}},
    // Half-width block numbers: 1-2-3 is one number.
    {u"神奈川県"_s,
     u"横浜市西区みなとみらい1-2-3 みなとみらいセンタービル22F"_s,
     Format::ClickPost,
     {u"神奈川県横浜市西区みなとみらい1-2-3"_s, u"みなとみらいセンタービル22F"_s}},
    // What fits one column stays in it.
    {u"沖縄県"_s, u"那覇市泉崎1-2-3"_s, Format::SagawaEhiden2, {u"沖縄県那覇市泉崎1-2-3"_s}},
};

// A postal code of the address's municipality: the carriers leave out one that contradicts it.
QString PostalCodeOf(const QString &address)
{
    const struct {
        QString municipality, code;
    } codes[] = {{u"千代田区"_s, u"100-0001"_s},   {u"京都市中京区"_s, u"604-8004"_s}, {u"札幌市中央区"_s, u"060-0001"_s},
                 {u"大阪市北区"_s, u"530-0001"_s}, {u"横浜市西区"_s, u"220-0012"_s},   {u"那覇市"_s, u"900-0021"_s}};
    for (const auto &c : codes)
        if (address.startsWith(c.municipality))
            return c.code;
    return {};
}

TEST(CarrierAddresses, SplitAtNaturalBoundaries)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE((exporting::LayoutOf(c.format).title + u' ' + c.prefecture + c.address).toStdString());
        const CustomerRecord customer =
            Customer(u"山田　花子"_s, PostalCodeOf(c.address), c.prefecture, c.address, u"03-1234-5678"_s);
        const exporting::Result result = exporting::Build(c.format, {customer}, support::ExampleShop());
        ASSERT_TRUE(result.problems.empty()) << result.problems[0].reasons.join(u' ').toStdString();
        EXPECT_TRUE(result.notes.empty());
        EXPECT_EQ(AddressColumns(c.format, Row(result)), c.columns);
    }
}

// Where no boundary fits a column, the address is still written whole, cut
// inside a word where it must be, and the customer is named for it; an
// address longer than all columns together is refused as before.
TEST(CarrierAddresses, CutInsideAWordOnlyWhenNoBoundaryFitsAndSaysSo)
{
    const QString run = u"アイウエオカキクケコサシスセソタチツテトナニヌネノ"_s;  // 25, no boundary inside
    // A code the postal data does not know: this address names no municipality to contradict it.
    const CustomerRecord cut = Customer(u"山田　花子"_s, u"000-0001"_s, u"北海道"_s, run, u"011-000-0000"_s);
    const exporting::Result result = exporting::Build(Format::ClickPost, {cut}, support::ExampleShop());
    ASSERT_TRUE(result.problems.empty());
    ASSERT_EQ(result.notes.size(), 1u);
    EXPECT_EQ(result.notes[0].customer, 0);
    EXPECT_EQ(result.notes[0].reasons,
              QStringList{u"住所が区切りのよい所で列に収まらないため、語の途中で分けて書き出します。"_s});
    EXPECT_EQ(result.written, 1);
    const QStringList columns = AddressColumns(Format::ClickPost, Row(result));
    EXPECT_EQ(columns.join(QString()), u"北海道"_s + run);
    for (const QString &column : columns)
        EXPECT_LE(column.size(), 20);

    const CustomerRecord tooLong = Customer(u"山田　花子"_s, u"000-0001"_s, u"北海道"_s, run.repeated(4), u""_s);
    const exporting::Result refused = exporting::Build(Format::ClickPost, {tooLong}, support::ExampleShop());
    ASSERT_EQ(refused.problems.size(), 1u);
    EXPECT_TRUE(refused.notes.empty());
    EXPECT_EQ(refused.written, 0);
}

// Telephone numbers go to the carriers grouped by their area code, also when
// stored as digits alone; the Excel CSV keeps them as stored.
TEST(CarrierAddresses, TelephonesHyphenatedByAreaCode)
{
    const struct {
        QString stored, written;
    } cases[] = {
        {u"0467123456"_s, u"0467-12-3456"_s},  // a four-digit area code
        {u"0312345678"_s, u"03-1234-5678"_s},
        {u"０９０１２３４５６７８"_s, u"090-1234-5678"_s},
        {u"0467-12-3456"_s, u"0467-12-3456"_s},
        {u"03-0000-1234"_s, u"03-0000-1234"_s},  // not a number in use: as written
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        const CustomerRecord customer = Customer(u"山田　花子"_s, u"100-0001"_s, u"東京都"_s, u"千代田区1"_s, c.stored);
        EXPECT_EQ(Row(exporting::Build(Format::YamatoB2, {customer}, support::ExampleShop())).value(8), c.written);
        EXPECT_EQ(Row(exporting::Build(Format::SagawaEhiden2, {customer}, support::ExampleShop())).value(1), c.written);
        const QByteArray excel = exporting::Build(Format::ExcelCsv, {customer}, support::ExampleShop()).files.value(0);
        EXPECT_TRUE(excel.endsWith(',' + c.stored.toUtf8() + "\r\n")) << excel.toStdString();
    }
}

}  // namespace
