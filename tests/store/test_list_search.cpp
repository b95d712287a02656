// The lines a list has read, and the one search over every field as the user
// types: telephone and postal digits however written, part of an address, a
// name folded as the name filter folds it.

#include "dao/text_rules.h"
#include "store/list_columns.h"
#include "store/list_lines.h"
#include "store/list_search.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

namespace {

void Add(store::ListLines &lines, const CustomerRecord &c)
{
    std::array<QByteArray, CustomerRecord::kFieldCount> utf8;
    store::CustomerView view;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        utf8[i] = c[i].toUtf8();
        view.fields[i] = utf8[i];
    }
    lines.Add(view);
}

const CustomerRecord kCustomers[] = {
    {{u"山田 太郎"_s, u"150-0001"_s, u"東京都"_s, u"渋谷区神宮前1-2-3 メゾン神宮前101"_s, u"03-1234-5678"_s}},
    {{u"髙橋 花子"_s, u"060-0001"_s, u"北海道"_s, u"札幌市中央区北1条西2丁目３－４"_s, u"011-222-3333"_s}},
    {{u"ヤマダ　ハナコ"_s, u"530-0001"_s, u"大阪府"_s, u"大阪市北区梅田3丁目15番33号"_s, u"090-8765-4321"_s}},
    {{u"JOHN SMITH"_s, u"100-0001"_s, u"東京都"_s, u"千代田区千代田1−1"_s, u"0467123456"_s}},
    {{u"佐藤 一郎"_s, u"1500001"_s, u"東京都"_s, u"渋谷区千駄ヶ谷5ー6"_s, u"０３－９８７６－５４３２"_s}},
    {{u"ｶﾞｰﾃﾞﾝ 次郎"_s, u""_s, u""_s, u""_s, u""_s}},
};

class Search : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const CustomerRecord &c : kCustomers)
            Add(lines_, c);
    }
    // The list order: the reverse of the order read, so that a result in
    // the order read would show.
    std::vector<std::uint32_t> Order() const
    {
        std::vector<std::uint32_t> order(lines_.size());
        std::iota(order.rbegin(), order.rend(), 0);
        return order;
    }
    // The names found, joined, as a failure message shows them.
    static std::string Names(const std::vector<std::uint32_t> &found)
    {
        QStringList names;
        for (std::uint32_t i : found)
            names << kCustomers[i][CustomerRecord::Name];
        return names.join(u'、').toStdString();
    }
    store::ListLines lines_;
};

TEST_F(Search, LinesKeepEveryValueAsStored)
{
    ASSERT_EQ(lines_.size(), std::size(kCustomers));
    EXPECT_EQ(QString::fromUtf8(lines_.Line(0)),
              u"山田 太郎 : 150-0001 : 東京都渋谷区神宮前1-2-3 メゾン神宮前101　電話番号：03-1234-5678"_s);
    EXPECT_EQ(QString::fromUtf8(lines_.Line(5)), u"ｶﾞｰﾃﾞﾝ 次郎 :  : 　電話番号："_s);
    // Values of 64 KiB and more are kept apart from the short lengths.
    const QString huge(70000, u'住');
    Add(lines_, {{u"長い"_s, u"100-0001"_s, u"東京都"_s, huge, u"03-0000-0000"_s}});
    Add(lines_, kCustomers[0]);
    for (std::size_t line : {std::size_t(0), lines_.size() - 2, lines_.size() - 1}) {
        const CustomerRecord &expected =
            line == lines_.size() - 2 ? CustomerRecord{{u"長い"_s, u"100-0001"_s, u"東京都"_s, huge, u"03-0000-0000"_s}}
                                      : kCustomers[0];
        for (std::size_t f = 0; f < CustomerRecord::kFieldCount; ++f)
            EXPECT_EQ(QString::fromUtf8(lines_.Value(line, CustomerRecord::Index(f))), expected[f]) << line << " " << f;
        EXPECT_EQ(QString::fromUtf8(lines_.Place(line)),
                  expected[CustomerRecord::Prefecture] + expected[CustomerRecord::Address]);
    }
}

TEST_F(Search, FindsByEveryField)
{
    struct Case {
        QString text;
        QStringList names;  // in list order
    };
    const Case cases[] = {
        // telephones, however the number is typed or stored
        {u"5678"_s, {u"山田 太郎"_s}},
        {u"0312345678"_s, {u"山田 太郎"_s}},
        {u"03-1234-5678"_s, {u"山田 太郎"_s}},
        {u"(03) 1234-5678"_s, {u"山田 太郎"_s}},
        {u"０４６７－１２"_s, {u"JOHN SMITH"_s}},
        {u"9876-5432"_s, {u"佐藤 一郎"_s}},
        // postal codes with or without their hyphen
        {u"1500001"_s, {u"佐藤 一郎"_s, u"山田 太郎"_s}},
        {u"〒150-0001"_s, {u"佐藤 一郎"_s, u"山田 太郎"_s}},
        // the digits of one field, not of two side by side
        {u"000103"_s, {}},
        // part of an address, over the prefecture, with any dash
        {u"神宮前1-2"_s, {u"山田 太郎"_s}},
        {u"東京都渋谷"_s, {u"佐藤 一郎"_s, u"山田 太郎"_s}},
        {u"西2丁目3-4"_s, {u"髙橋 花子"_s}},
        {u"千代田1-1"_s, {u"JOHN SMITH"_s}},
        {u"千駄ヶ谷5-6"_s, {u"佐藤 一郎"_s}},
        {u"15番33"_s, {u"ヤマダ　ハナコ"_s}},
        // names as the name filter folds them
        {u"高橋"_s, {u"髙橋 花子"_s}},
        {u"山田太郎"_s, {u"山田 太郎"_s}},
        {u"ヤマダハナコ"_s, {u"ヤマダ　ハナコ"_s}},
        {u"john smith"_s, {u"JOHN SMITH"_s}},
        {u"ガーデン"_s, {u"ｶﾞｰﾃﾞﾝ 次郎"_s}},
        // nothing to look for shows all; no one has this
        {u""_s,
         {u"ｶﾞｰﾃﾞﾝ 次郎"_s, u"佐藤 一郎"_s, u"JOHN SMITH"_s, u"ヤマダ　ハナコ"_s, u"髙橋 花子"_s, u"山田 太郎"_s}},
        {u"　 "_s,
         {u"ｶﾞｰﾃﾞﾝ 次郎"_s, u"佐藤 一郎"_s, u"JOHN SMITH"_s, u"ヤマダ　ハナコ"_s, u"髙橋 花子"_s, u"山田 太郎"_s}},
        {u"鈴木"_s, {}},
    };
    for (const Case &c : cases) {
        store::CustomerSearch search(lines_, Order());
        EXPECT_EQ(Names(search.Find(c.text)), c.names.join(u'、').toStdString()) << c.text.toStdString();
    }
}

// Typing one character after another, deleting and retyping: each result is
// what a new search of that text finds, also where folding joins a character
// to the one before (ｶ then ｶﾞ is ガ, which holds no カ).
TEST_F(Search, EachKeystrokeFindsWhatAFreshSearchFinds)
{
    const QString typed[] = {u"0"_s, u"03"_s, u"03-"_s, u"03-1"_s, u"03-12"_s, u"03-1"_s, u"0"_s,   u""_s,
                             u"ｶ"_s, u"ｶﾞ"_s, u"ｶﾞｰ"_s, u"1"_s,    u"1-"_s,    u"1-2"_s,  u"1-2x"_s};
    store::CustomerSearch typing(lines_, Order());
    for (const QString &text : typed) {
        store::CustomerSearch fresh(lines_, Order());
        EXPECT_EQ(Names(typing.Find(text)), Names(fresh.Find(text))) << text.toStdString();
    }
}

// The columns view's sorting: each column by its own order, ascending and
// descending; equal values keep the order they had.
TEST_F(Search, ColumnsSortByTheirOwnOrder)
{
    const auto column = [](QStringView heading) {
        return *std::find_if(store::kListColumns.begin(), store::kListColumns.end(),
                             [&](const store::ListColumn &c) { return c.heading == heading; });
    };
    struct Case {
        QStringView heading;
        bool descending;
        QStringList names;
    };
    const Case cases[] = {
        // 北海道 to 沖縄県, then what names no prefecture; the three of 東京都 as the list had them
        {u"都道府県",
         false,
         {u"髙橋 花子"_s, u"佐藤 一郎"_s, u"JOHN SMITH"_s, u"山田 太郎"_s, u"ヤマダ　ハナコ"_s, u"ｶﾞｰﾃﾞﾝ 次郎"_s}},
        {u"都道府県",
         true,
         {u"ｶﾞｰﾃﾞﾝ 次郎"_s, u"ヤマダ　ハナコ"_s, u"佐藤 一郎"_s, u"JOHN SMITH"_s, u"山田 太郎"_s, u"髙橋 花子"_s}},
        // by the digits, full-width ones too; 150-0001 and 1500001 by how they are written
        {u"郵便番号",
         false,
         {u"ｶﾞｰﾃﾞﾝ 次郎"_s, u"髙橋 花子"_s, u"JOHN SMITH"_s, u"山田 太郎"_s, u"佐藤 一郎"_s, u"ヤマダ　ハナコ"_s}},
        {u"電話番号",
         false,
         {u"ｶﾞｰﾃﾞﾝ 次郎"_s, u"髙橋 花子"_s, u"山田 太郎"_s, u"佐藤 一郎"_s, u"JOHN SMITH"_s, u"ヤマダ　ハナコ"_s}},
        {u"電話番号",
         true,
         {u"ヤマダ　ハナコ"_s, u"JOHN SMITH"_s, u"佐藤 一郎"_s, u"山田 太郎"_s, u"髙橋 花子"_s, u"ｶﾞｰﾃﾞﾝ 次郎"_s}},
    };
    for (const Case &c : cases) {
        const std::vector<std::uint32_t> order = Order();
        EXPECT_EQ(Names(store::SortedByColumn(lines_, order, column(c.heading), c.descending)),
                  c.names.join(u'、').toStdString())
            << c.heading.toString().toStdString() << (c.descending ? " descending" : "");
    }
    // The name column sorts as the list's own order does.
    store::ListOrder listOrder;
    dao::SortKeys keys;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        keys.Append(lines_.Value(i, CustomerRecord::Name), listOrder.Keys());
        listOrder.Add();
    }
    const std::vector<std::uint32_t> inRegistrationOrder{0, 1, 2, 3, 4, 5};
    EXPECT_EQ(Names(store::SortedByColumn(lines_, inRegistrationOrder, column(u"名前"), false)),
              Names(listOrder.Take()));
    // A part of the list sorts alone: the lines of a search.
    EXPECT_EQ(Names(store::SortedByColumn(lines_, std::vector<std::uint32_t>{3, 0, 1}, column(u"郵便番号"), true)),
              "山田 太郎、JOHN SMITH、髙橋 花子");
}

TEST(SearchNeedles, FoldAsTheNameFilterAndNumbersAsDigits)
{
    using Needles = store::CustomerSearch::Needles;
    EXPECT_EQ(store::CustomerSearch::NeedlesOf(u"０３－１２３４"_s), (Needles{"03-1234", "03-1234", "031234"}));
    EXPECT_EQ(store::CustomerSearch::NeedlesOf(u"髙橋　花子"_s), (Needles{"高橋花子", "高橋花子", ""}));
    EXPECT_EQ(store::CustomerSearch::NeedlesOf(u"12ー34"_s), (Needles{"12ー34", "12-34", "1234"}));
    EXPECT_EQ(store::CustomerSearch::NeedlesOf(u"3丁目"_s), (Needles{"3丁目", "3丁目", ""})) << "no number";
}

}  // namespace
