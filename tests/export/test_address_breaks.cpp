// Where long Japanese addresses break, for labels and carrier columns alike.

#include "export/address_breaks.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// The text with a "|" at every break.
QString Marked(const QString &text)
{
    QString out;
    qsizetype from = 0;
    for (qsizetype at : exporting::AddressBreaks(text)) {
        out += QStringView(text).sliced(from, at - from);
        out += u'|';
        from = at;
    }
    return out += QStringView(text).sliced(from);
}

TEST(AddressBreaks, LongAddressesBreakOnlyBetweenUnits)
{
    struct Case {
        const char *why;
        QString marked;
    };
    const Case cases[] = {
        {"after the prefecture, the ward, 丁目/番号 and before a building and its room",
         u"東京都|千代田区|千代田|1丁目|2番3号|パークタワー|1203号室"_s},
        {"kanji numbers stay with their markers; 十二階 is one unit",
         u"大阪府|大阪市北区|梅田二丁目|十二番地　|梅田ビル|十二階"_s},
        {"a room numbered in kanji after its building, 番 and 号 in kanji as one number",
         u"東京都|港区|六本木六丁目|一〇番一号|六本木ヒルズレジデンスＢ棟|二三〇一号室"_s},
        {"a blank, a block number after a town, a floor after a building",
         u"北海道|札幌市中央区|北3条|西4丁目|1-1 |札幌ビル|5F"_s},
        {"Kyoto streets: 三条通, 三条上る stay whole",
         u"京都府|京都市中京区|河原町通三条上る下丸屋町|123-4　|ハイツ河原町|101号"_s},
        {"hyphenated numbers, full-width digits and prolonged marks as hyphens",
         u"神奈川県|横浜市西区|みなとみらい|２－３－１　|ランドタワー|12ー34"_s},
        {"numerals inside names are no numbers: 四日市, 一番町, 三田", u"三重県|四日市市一番町|5番地の2"_s},
        {"番地の and 第2 stay with their numbers", u"愛知県|名古屋市中区|栄|123番地の4　|第2ビル"_s},
        {"before an opening bracket, never after it or before a closing one",
         u"福岡県|福岡市博多区|博多駅前|1-2-3|（山田様方）"_s},
        {"characters beyond the BMP are whole", u"𠮷野町|1-2|𠮷田ハイツ"_s},
        {"leading and doubled blanks", u"  東京都|港区　　|芝公園|4-2-8"_s},
    };
    for (const Case &c : cases) {
        QString text = c.marked;
        text.remove(u'|');
        EXPECT_EQ(Marked(text), c.marked) << c.why;
    }
}

// A line fits while it has at most `limit` UTF-16 units.
exporting::LineFits AtMost(qsizetype limit)
{
    return [limit](QStringView line, qsizetype) { return line.size() <= limit; };
}

QStringList Lines(const exporting::AddressLines &result)
{
    QStringList out;
    for (QStringView line : result.lines)
        out << line.toString();
    return out;
}

TEST(BreakAddress, FillsEachLineUpToTheLastBoundaryThatFits)
{
    const QString text = u"東京都千代田区千代田1丁目2番3号パークタワー1203号室"_s;
    const auto result = exporting::BreakAddress(text, 4, AtMost(10));
    ASSERT_TRUE(result);
    EXPECT_EQ(Lines(*result),
              (QStringList{u"東京都千代田区千代田"_s, u"1丁目2番3号"_s, u"パークタワー"_s, u"1203号室"_s}));
    EXPECT_FALSE(result->cutInsideWord);
    EXPECT_FALSE(exporting::BreakAddress(text, 3, AtMost(10))) << "four lines are needed";
}

TEST(BreakAddress, LimitsPerLineAndBlanksAtTheBreakDropped)
{
    const QString text = u"札幌市中央区北3条西4丁目1-1 札幌ビル5F"_s;
    const auto result = exporting::BreakAddress(
        text, 3, [](QStringView line, qsizetype index) { return line.size() <= (index == 0 ? 9 : 8); });
    ASSERT_TRUE(result);
    EXPECT_EQ(Lines(*result), (QStringList{u"札幌市中央区北3条"_s, u"西4丁目1-1"_s, u"札幌ビル5F"_s}));
}

TEST(BreakAddress, CutsAtACharacterOnlyWhenNoBoundaryFits)
{
    auto result = exporting::BreakAddress(u"河原町通三条上る下丸屋町"_s, 3, AtMost(5));
    ASSERT_TRUE(result);
    EXPECT_EQ(Lines(*result), (QStringList{u"河原町通"_s, u"三条上る下"_s, u"丸屋町"_s})) << "三条 stays whole";
    EXPECT_TRUE(result->cutInsideWord);

    // A cut never splits a character of two UTF-16 units.
    result = exporting::BreakAddress(u"𠮷𠮷𠮷"_s, 3, AtMost(3));
    ASSERT_TRUE(result);
    EXPECT_EQ(Lines(*result), (QStringList{u"𠮷"_s, u"𠮷"_s, u"𠮷"_s}));

    EXPECT_FALSE(exporting::BreakAddress(u"𠮷"_s, 3, AtMost(1))) << "not even one character fits";
    result = exporting::BreakAddress(u"　 "_s, 1, AtMost(1));
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->lines.isEmpty()) << "blanks alone make no line";
}

// Where no boundary fits and a line is cut inside a word, a number still
// stays with its digits, its counter and its unit.
TEST(BreakAddress, ANumberStaysWithItsCounterAndUnit)
{
    struct Case {
        QString address;
        qsizetype width;
        QString lines;  // joined with '/'
    };
    const Case cases[] = {
        {u"グランドメゾン二三〇一号室"_s, 9, u"グランドメゾン/二三〇一号室"_s},
        {u"六本木ヒルズレジデンスＢ棟二三〇一号室"_s, 8, u"六本木ヒルズレジ/デンスＢ棟/二三〇一号室"_s},
        {u"港区芝3丁目15番33号"_s, 7, u"港区芝3丁目/15番33号"_s},
        {u"梅田ビルディング本館4F"_s, 10, u"梅田ビルディング本館/4F"_s},
        {u"梅田ビルディング本館4F"_s, 7, u"梅田ビルディン/グ本館4F"_s},
        {u"都庁第一本庁舎四十五階"_s, 8, u"都庁第一本庁舎/四十五階"_s},
        {u"みなとみらい２－３－１"_s, 6, u"みなとみらい/２－３－１"_s},
        {u"サンシャインシティ1203号室"_s, 12, u"サンシャインシティ/1203号室"_s},
        {u"ハイツ12345号室"_s, 6, u"ハイツ/12345号/室"_s},  // the number alone is longer than a line
    };
    for (const Case &c : cases) {
        const auto result = exporting::BreakAddress(c.address, 5, AtMost(c.width));
        ASSERT_TRUE(result) << c.address.toStdString();
        EXPECT_EQ(Lines(*result).join(u'/'), c.lines) << c.address.toStdString() << " in lines of " << c.width;
    }
}

}  // namespace
