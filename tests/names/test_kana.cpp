/*
 * Pins the kana conversions by comparing whole results with tables of expected spellings. Three
 * conversions take text and return an optional string, so ExpectConversions runs their tables, and
 * a null expectation means the input must be refused. The search form is tested by whether two
 * spellings meet, not by its own text, and the sort key by sorting shuffled names back into a
 * hand-ordered list.
 */
#include "names/kana.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

struct Conversion {
    const char16_t *in;
    const char16_t *out;  // nullptr: nothing
};

QString Text(const char16_t *s)
{
    return QString::fromUtf16(s);
}

void ExpectConversions(std::optional<QString> (*convert)(QStringView), std::initializer_list<Conversion> cases)
{
    for (const Conversion &c : cases) {
        const std::optional<QString> got = convert(Text(c.in));
        // value_or turns a missing result into a string that no expected kana equals, so the case
        // fails with a readable message instead of reading an empty optional. In the other branch
        // got is dereferenced only when the check fails, because gtest evaluates the streamed
        // message only then, and got has a value in that case.
        if (c.out)
            EXPECT_EQ(got.value_or(QStringLiteral("<nothing>")), Text(c.out)) << Text(c.in).toStdString();
        else
            EXPECT_FALSE(got.has_value()) << Text(c.in).toStdString() << " gave " << got->toStdString();
    }
}

TEST(Kana, StoredReadingIsFullWidthKatakanaWithOneBlankBetweenWords)
{
    // Half-width ﾀﾞ is two characters, the kana and its mark, and has to become the single ダ.
    // Blanks count only between words: the leading blank and the trailing tab vanish, and two
    // ideographic blanks shrink to one. One character that is not kana, such as the 1 in ヤマダ1,
    // refuses the whole text rather than being dropped.
    ExpectConversions(names::StoredReading, {
                                                {u"やまだ たろう", u"ヤマダ　タロウ"},
                                                {u"ﾔﾏﾀﾞ ﾀﾛｳ", u"ヤマダ　タロウ"},
                                                {u" ヤマダ\u3000\u3000タロウ\t", u"ヤマダ　タロウ"},
                                                {u"タ゛イスケ", u"ダイスケ"},  // spacing mark
                                                {u"ハ\u309Aン", u"パン"},      // combining mark
                                                {u"ｳﾞｨｵﾗ", u"ヴィオラ"},
                                                {u"さゝき", u"ササキ"},  // repeat signs
                                                {u"いすゞ", u"イスズ"},
                                                {u"ｻﾄｰ", u"サトー"},
                                                {u"サト－", u"サトー"},  // a dash typed for ー
                                                {u"ジョン・スミス", u"ジョン・スミス"},
                                                {u"ゐゑを", u"ヰヱヲ"},
                                                {u"山田", nullptr},
                                                {u"ヤマダ1", nullptr},
                                                {u"yamada", nullptr},
                                                {u"", nullptr},
                                                {u" \u3000", nullptr},
                                                {u"゛ア", nullptr},       // a mark with nothing before
                                                {u"ヤマダ ゛", nullptr},  // nor across a blank
                                                {u"ーア", nullptr},
                                                {u"ア゜", nullptr},  // ア takes no ゜
                                            });
    EXPECT_TRUE(names::IsKanaText(u"ひらがな カタカナ ﾊﾝｶｸ"));
    EXPECT_FALSE(names::IsKanaText(u"山田 ハナコ"));
}

TEST(Kana, HalfWidthKanaForCarriers)
{
    ExpectConversions(names::HalfWidthKana, {
                                                {u"ヤマダ　タロウ", u"ﾔﾏﾀﾞ ﾀﾛｳ"},
                                                {u"パン・ヴィ", u"ﾊﾟﾝ･ｳﾞｨ"},
                                                {u"ヶ ヵ ヮ ヰ ヱ", u"ｹ ｶ ﾜ ｲ ｴ"},  // no half width of their own
                                                {u"さとう", u"ｻﾄｳ"},
                                                {u"キョーコ", u"ｷｮｰｺ"},
                                                {u"山田", nullptr},
                                            });
}

TEST(Kana, RomajiAsPeopleTypeIt)
{
    // A doubled consonant gives ッ (hattori), as does the t before ch (matcha), but a doubled n
    // gives ン. An h lengthens the o only where no vowel follows it: satoh and ohno gain ウ, whereas
    // konnnichiha keeps ハ. Without a macron or h nothing is lengthened here, so Taro stays タロ.
    ExpectConversions(names::RomajiToKana, {
                                               {u"yamada", u"ヤマダ"},
                                               {u"YAMADA Taro", u"ヤマダ　タロ"},
                                               {u"ｙａｍａｄａ", u"ヤマダ"},
                                               {u"Satō", u"サトウ"},
                                               {u"satoh", u"サトウ"},  // a passport's long o
                                               {u"ohno", u"オウノ"},
                                               {u"shimbashi", u"シンバシ"},  // m before b
                                               {u"homma", u"ホンマ"},
                                               {u"ken'ichi", u"ケンイチ"},
                                               {u"kenichi", u"ケニチ"},  // as written: n before a vowel
                                               {u"anna", u"アンナ"},
                                               {u"konnnichiha", u"コンニチハ"},  // typed nn
                                               {u"hattori", u"ハットリ"},
                                               {u"matcha", u"マッチャ"},
                                               {u"tsuji", u"ツジ"},
                                               {u"tuzi", u"ツジ"},  // Kunrei
                                               {u"syouta", u"ショウタ"},
                                               {u"fujii", u"フジイ"},
                                               {u"hu-ko", u"フコ"},
                                               {u"xyz", nullptr},
                                               {u"q", nullptr},
                                               {u"yamada1", nullptr},
                                               {u"山田", nullptr},
                                               {u"", nullptr},
                                           });
    EXPECT_EQ(names::KanaToRomaji(u"サトウ"), u"satou");
    // The two directions are not exact inverses: shimbashi reads as シンバシ, which is written back
    // with n. Likewise ジュンイチ below comes out without the apostrophe that keeps the ン in ken'ichi.
    EXPECT_EQ(names::KanaToRomaji(u"シンバシ　ハットリ"), u"shinbashi hattori");
    EXPECT_EQ(names::KanaToRomaji(u"マッチャ"), u"matcha");
    EXPECT_EQ(names::KanaToRomaji(u"ジュンイチ"), u"junichi");
}

TEST(Kana, SearchFormOfEveryScriptMeets)
{
    struct Same {
        const char16_t *typed;
        const char16_t *stored;
    };
    const Same cases[] = {
        {u"やまだ", u"ヤマダ"},  {u"ヤマダ", u"ヤマダ"},
        {u"ﾔﾏﾀﾞ", u"ヤマダ"},    {u"yamada", u"ヤマダ"},
        {u"YAMADA", u"ヤマダ"},  {u"sato", u"サトウ"},
        {u"satoh", u"サトウ"},   {u"Satō", u"サトウ"},
        {u"さとう", u"サトー"},  {u"oono", u"オオノ"},
        {u"ohno", u"オオノ"},    {u"shouta", u"ショウタ"},
        {u"syota", u"ショウタ"}, {u"やまだ　はなこ", u"ヤマダハナコ"},
        {u"ぢ", u"ジ"},          {u"づ", u"ズ"},
    };
    for (const Same &c : cases)
        EXPECT_EQ(names::SearchForm(Text(c.typed)), names::SearchForm(Text(c.stored)))
            << Text(c.typed).toStdString() << " / " << Text(c.stored).toStdString();
    // Sounds that differ stay apart: ケイ is no ケ, ユキ no ユウキ... but オノ is オオノ's short spelling.
    EXPECT_NE(names::SearchForm(u"ケイコ"), names::SearchForm(u"ケコ"));
    // The folding must not reach the size of a kana or its marks: ョ and ヨ, ハ and バ stay apart
    // here, although the sort key below treats each pair alike at its first step.
    EXPECT_NE(names::SearchForm(u"キョウ"), names::SearchForm(u"キヨウ"));
    EXPECT_NE(names::SearchForm(u"ハナ"), names::SearchForm(u"バナ"));
    EXPECT_TRUE(names::SearchForm(u"山田").isEmpty());
    EXPECT_TRUE(names::SearchForm(u"123").isEmpty());
}

TEST(Kana, AiueoOrder)
{
    // As a Japanese dictionary orders them: by the kana without marks, ー as
    // the vowel before it; then clear, ゛, ゜; then small before large and the
    // length mark before the vowel written out; the family name first.
    const char16_t *ordered[] = {
        u"アイ",         u"アイカワ", u"アオキ",   u"ウエダ",   u"ヴエダ",     u"カトウ",         u"カドウ",
        u"ガトウ",       u"キョウコ", u"キヨウコ", u"キヨカワ", u"サトウ",     u"サトウ　タロウ", u"サトウ　ハナコ",
        u"サトウキ",     u"サトー",   u"サトオ",   u"ハットリ", u"ハツトリ",   u"ハン",           u"バン",
        u"パン",         u"ハンダ",   u"ワタナベ", u"ヲノ",     u"ンジャメナ",
        u"ンジャメナＡ",  // not kana: after every kana
    };
    // The order of the literal list is itself the expectation, so a new name must be inserted at
    // its sorted place. サトウキ stands before サトー because ー after ト counts as オ, and ウ comes before
    // オ.
    std::vector<QString> expected;
    for (const char16_t *s : ordered)
        expected.push_back(Text(s));
    std::vector<QString> shuffled = expected;
    std::mt19937 random(31);
    for (int round = 0; round < 5; ++round) {
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        // std::sort does not keep the order of equal elements, so two names sharing a key could
        // come out either way. The keys must therefore differ for every pair in the list, even for
        // キョウコ and キヨウコ with their equal base.
        std::sort(shuffled.begin(), shuffled.end(), [](const QString &a, const QString &b) {
            return names::ReadingSortKey(a) < names::ReadingSortKey(b);
        });
        EXPECT_EQ(shuffled, expected);
    }
    EXPECT_NE(names::ReadingSortKey(u"サトウ"), names::ReadingSortKey(u"サトー")) << "two spellings are never one key";
}

}  // namespace
