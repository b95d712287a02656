#include "recognise/order_fields.h"

#include <gtest/gtest.h>

#include <optional>

using recognise::CutOrderFields;
using recognise::ExtractionError;
using recognise::OrderKeys;
using recognise::SearchFrom;
using recognise::SliceText;

using namespace Qt::StringLiterals;

namespace {

const OrderKeys kKeys{u"申込者名 = "_s, u"郵便番号 = "_s, u"都道府県 = "_s, u"ご 住 所 = "_s, u"電話番号 = "_s};

// A mail with the five labelled lines in the usual order, CR LF line ends.
QString Mail(const QString &name = u"山田太郎"_s, const QString &tail = u"\r\n以上"_s)
{
    return u"ご注文ありがとうございます。\r\n\r\n"_s + u"申込者名 = "_s + name +
           u"\r\n郵便番号 = 100-0001\r\n都道府県 = 東京都\r\nご 住 所 = 千代田区千代田1-1"
           u"\r\n電話番号 = 03-1234-5678"_s +
           tail;
}

using Values = std::array<const char16_t *, 5>;

struct Case {
    const char *name;
    QString text;
    std::optional<Values> expected;  // nullopt: the cut fails
    OrderKeys keys = kKeys;
};

OrderKeys WithKey(std::size_t i, const QString &key)
{
    OrderKeys keys = kKeys;
    keys[i] = key;
    return keys;
}

const Values kUsual{u"山田太郎", u"100-0001", u"東京都", u"千代田区千代田1-1", u"03-1234-5678"};

std::vector<Case> Cases()
{
    return {
        {"crlf_mail", Mail(), kUsual},
        {"text_before_and_after_ignored", u"件名: 注文\r\n電話 = x\r\n"_s + Mail() + u"\r\n追伸"_s, kUsual},
        {"blanks_kept_at_both_ends", Mail(u" 山田 太郎\u3000 "_s),
         Values{u" 山田 太郎\u3000 ", u"100-0001", u"東京都", u"千代田区千代田1-1", u"03-1234-5678"}},
        {"no_blank_after_equals",
         u"申込者名 =山田\r\n郵便番号 = 1\r\n都道府県 = 2\r\nご 住 所 = 3\r\n電話番号 = 4\r\n"_s, std::nullopt},
        {"full_width_equals", u"申込者名 ＝ 山田\r\n郵便番号 = 1\r\n都道府県 = 2\r\nご 住 所 = 3\r\n電話番号 = 4\r\n"_s,
         std::nullopt},
        {"ideographic_blanks",
         u"申込者名 = 山田\r\n郵便番号 = 1\r\n都道府県 = 2\r\nご\u3000住\u3000所 = 3\r\n電話番号 = 4\r\n"_s,
         std::nullopt},
        {"only_blanks", u"   \u3000 "_s, std::nullopt},
        {"only_line_ends", u"\r\n\r\n\n\r"_s, std::nullopt},
        {"keys_in_another_order", u"申込者名 = A\r\n電話番号 = E\r\nご 住 所 = D\r\n郵便番号 = B\r\n都道府県 = C\r\n"_s,
         Values{u"A", u"B", u"C", u"D", u"E"}},
        {"key_only_above_key0", u"電話番号 = 0\r\n申込者名 = A\r\n郵便番号 = B\r\n都道府県 = C\r\nご 住 所 = D\r\n"_s,
         std::nullopt},
        {"key_above_and_below_uses_below",
         u"電話番号 = 0\r\n申込者名 = A\r\n郵便番号 = B\r\n都道府県 = C\r\nご 住 所 = D\r\n電話番号 = E\r\n"_s,
         Values{u"A", u"B", u"C", u"D", u"E"}},
        {"key_twice_below_uses_first",
         u"申込者名 = A\r\n郵便番号 = B\r\n郵便番号 = X\r\n都道府県 = C\r\nご 住 所 = D\r\n電話番号 = E\r\n"_s,
         Values{u"A", u"B", u"C", u"D", u"E"}},
        {"key0_twice_first_gives_both",
         u"申込者名 = A\r\n申込者名 = Z\r\n郵便番号 = B\r\n都道府県 = C\r\nご 住 所 = D\r\n電話番号 = E\r\n"_s,
         Values{u"A", u"B", u"C", u"D", u"E"}},
        {"key_inside_another_value",
         u"申込者名 = 郵便番号 = X\r\n郵便番号 = B\r\n都道府県 = C\r\nご 住 所 = D\r\n電話番号 = E\r\n"_s,
         Values{u"郵便番号 = X", u"X", u"C", u"D", u"E"}},
        {"last_value_without_line_end", Mail(u"山田太郎"_s, QString()), std::nullopt},
        {"lf_only_no_cr_after", u"申込者名 = A\n郵便番号 = B\n都道府県 = C\nご 住 所 = D\n電話番号 = E\n"_s,
         std::nullopt},
        {"lf_only_runs_to_later_cr",
         u"申込者名 = A\n郵便番号 = B\n都道府県 = C\nご 住 所 = D\n電話番号 = E\n以上\r\n"_s,
         Values{u"A\n郵便番号 = B\n都道府県 = C\nご 住 所 = D\n電話番号 = E\n以上",
                u"B\n都道府県 = C\nご 住 所 = D\n電話番号 = E\n以上", u"C\nご 住 所 = D\n電話番号 = E\n以上",
                u"D\n電話番号 = E\n以上", u"E\n以上"}},
        {"cr_right_after_key_gives_empty", Mail(QString()),
         Values{u"", u"100-0001", u"東京都", u"千代田区千代田1-1", u"03-1234-5678"}},
        {"cr_alone_ends_value", u"申込者名 = A\r郵便番号 = B\r都道府県 = C\rご 住 所 = D\r電話番号 = E\r"_s,
         Values{u"A", u"B", u"C", u"D", u"E"}},
        {"empty_key0_from_text_start", u"前文\r\n"_s + Mail(),
         Values{u"前文", u"100-0001", u"東京都", u"千代田区千代田1-1", u"03-1234-5678"}, WithKey(0, QString())},
        {"empty_key_from_key0_position", u"前文\r\n"_s + Mail(),
         Values{u"山田太郎", u"100-0001", u"申込者名 = 山田太郎", u"千代田区千代田1-1", u"03-1234-5678"},
         WithKey(2, QString())},
        {"edited_key", u"申込者名 = A\r\n郵便番号 = B\r\n県 = 神奈川県\r\nご 住 所 = D\r\n電話番号 = E\r\n"_s,
         Values{u"A", u"B", u"神奈川県", u"D", u"E"}, WithKey(2, u"県 = "_s)},
        {"cr_inside_key", u"申込者名 = A\r\n郵便番号 = B\r\n都道府県 = C\r\nご 住 所 = D\r\n電話\r番号 = E\r\n"_s,
         std::nullopt, WithKey(4, u"電話\r番号 = "_s)},
        {"case_and_kana_differ", u"申込者名 = A\r\nTEL = 1\r\n都道府県 = C\r\nご 住 所 = D\r\n電話番号 = E\r\n"_s,
         std::nullopt, WithKey(1, u"tel = "_s)},
    };
}

class CutOrderFieldsTest : public ::testing::TestWithParam<Case> {};

TEST_P(CutOrderFieldsTest, CutsOrFails)
{
    const Case &c = GetParam();
    if (!c.expected) {
        EXPECT_THROW(CutOrderFields(c.text, c.keys), ExtractionError);
        return;
    }
    const CustomerRecord got = CutOrderFields(c.text, c.keys);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(got[i], QString::fromUtf16((*c.expected)[i])) << "field " << i;
}

INSTANTIATE_TEST_SUITE_P(Mails, CutOrderFieldsTest, ::testing::ValuesIn(Cases()),
                         [](const auto &test) { return std::string(test.param.name); });

TEST(SearchFromTest, FollowsItsRules)
{
    const QString text = u"abcabc"_s;
    EXPECT_THROW(SearchFrom(0, text, u"a"_s), ExtractionError);
    EXPECT_THROW(SearchFrom(-5, text, QString()), ExtractionError);
    EXPECT_EQ(SearchFrom(1, text, u"b"_s), 2);
    EXPECT_EQ(SearchFrom(3, text, u"b"_s), 5);
    EXPECT_EQ(SearchFrom(6, text, u"c"_s), 6);
    EXPECT_EQ(SearchFrom(1, text, u"B"_s), 0);     // exact, case counts
    EXPECT_EQ(SearchFrom(5, text, u"bcd"_s), 0);   // runs past the end
    EXPECT_EQ(SearchFrom(7, text, u"a"_s), 0);     // start beyond the text
    EXPECT_EQ(SearchFrom(4, text, QString()), 4);  // an empty key is found at the start
    EXPECT_EQ(SearchFrom(99, text, QString()), 99);
    // A kanji is one code unit; a surrogate pair is two.
    EXPECT_EQ(SearchFrom(1, u"名前\U0001F600x"_s, u"x"_s), 5);
}

TEST(SliceTextTest, FollowsItsRules)
{
    const QString text = u"住所千代田"_s;
    EXPECT_THROW(SliceText(text, 0, 1), ExtractionError);
    EXPECT_THROW(SliceText(text, 1, -1), ExtractionError);
    EXPECT_EQ(SliceText(text, 3, 2), u"千代"_s);
    EXPECT_EQ(SliceText(text, 4, 10), u"代田"_s);  // fewer where the text ends
    EXPECT_EQ(SliceText(text, 2, 0), QString());
    EXPECT_EQ(SliceText(text, 6, 3), QString());  // start beyond the text
    EXPECT_EQ(SliceText(text, 60, 0), QString());
}

}  // namespace
