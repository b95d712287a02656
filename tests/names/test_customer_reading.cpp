#include "names/customer_reading.h"
#include "names/names.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace {

using names::CustomerReading;
using names::GivenReading;
using names::ReadingSource;

// What each door may hand in, as a shop's mail, a list or a user writes it.
TEST(CustomerReading, GivenReadingsAreKeptAsKatakanaWithTheirParts)
{
    ASSERT_TRUE(names::Available());
    struct Texts {
        const char16_t *whole = u"", *family = u"", *given = u"";
    };
    struct Case {
        const char16_t *name;
        Texts given;
        Texts expected;
    } cases[] = {
        // A mail's フリガナ line in hiragana, two words: family first.
        {u"山田 花子", {u"やまだ　はなこ", u"", u""}, {u"ヤマダ　ハナコ", u"ヤマダ", u"ハナコ"}},
        // Half-width kana with an ASCII blank.
        {u"山田花子", {u"ﾔﾏﾀﾞ ﾊﾅｺ", u"", u""}, {u"ヤマダ　ハナコ", u"ヤマダ", u"ハナコ"}},
        // セイ and メイ apart: the whole is made of them.
        {u"佐藤 一郎", {u"", u"さとう", u"いちろう"}, {u"サトウ　イチロウ", u"サトウ", u"イチロウ"}},
        // Written as one word: split where the name's family reading ends it.
        {u"山田花子", {u"ヤマダハナコ", u"", u""}, {u"ヤマダハナコ", u"ヤマダ", u"ハナコ"}},
        // Given name first in the reading: the name tells, the whole is put family first.
        {u"山田 花子", {u"ハナコ ヤマダ", u"", u""}, {u"ヤマダ　ハナコ", u"ヤマダ", u"ハナコ"}},
        // Two words that are no family and given name stay as written.
        {u"株式会社 山田", {u"カブシキガイシャ ヤマダ", u"", u""}, {u"カブシキガイシャ　ヤマダ", u"", u""}},
        // A rare name the tables lack: a reading, its parts not known.
        {u"鬼頭 瑠美", {u"キトウ ルミ", u"", u""}, {u"キトウ　ルミ", u"キトウ", u"ルミ"}},
        // A shop's name: a reading, but no family and given parts.
        {u"山田商店", {u"ヤマダショウテン", u"", u""}, {u"ヤマダショウテン", u"", u""}},
        // Only one part given: kept as the whole, not as a part.
        {u"山田 花子", {u"", u"ヤマダ", u""}, {u"ヤマダ", u"", u""}},
        // A one-word reading that no reading of the name starts: no parts guessed.
        {u"山田花子", {u"ヨシダハナコ", u"", u""}, {u"ヨシダハナコ", u"", u""}},
    };
    for (const Case &c : cases) {
        const GivenReading given{QString::fromUtf16(c.given.whole), QString::fromUtf16(c.given.family),
                                 QString::fromUtf16(c.given.given)};
        const std::string what = QString::fromUtf16(c.name).toStdString() + " " + given.whole.toStdString();
        const std::optional<CustomerReading> r = names::ReadingFrom(c.name, given, ReadingSource::Mail);
        ASSERT_TRUE(r) << what;
        EXPECT_EQ(r->whole, QString::fromUtf16(c.expected.whole)) << what;
        EXPECT_EQ(r->family, QString::fromUtf16(c.expected.family)) << what;
        EXPECT_EQ(r->given, QString::fromUtf16(c.expected.given)) << what;
        EXPECT_EQ(r->source, ReadingSource::Mail);
    }
}

TEST(CustomerReading, NothingOrNoKanaGiven)
{
    // Nothing (blanks alone): an empty reading, no source.
    const std::optional<CustomerReading> none =
        names::ReadingFrom(u"山田", {QStringLiteral(u" \u3000"), {}, {}}, ReadingSource::Import);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_EQ(none->source, ReadingSource::None);
    // A kanji in the フリガナ column is no reading.
    EXPECT_FALSE(names::ReadingFrom(u"山田", {QStringLiteral(u"山田"), {}, {}}, ReadingSource::Import));
    EXPECT_FALSE(names::ReadingFrom(u"山田 花子", {{}, QStringLiteral(u"ヤマダ"), QStringLiteral(u"花子")},
                                    ReadingSource::Import));

    // Then the customer is stored with a guess, marked as one.
    const CustomerReading guess =
        names::ReadingOrGuess(u"山田 花子", {QStringLiteral(u"山田"), {}, {}}, ReadingSource::Import);
    EXPECT_EQ(guess.whole, u"ヤマダ　ハナコ");
    EXPECT_TRUE(guess.guessed());
    EXPECT_EQ(
        names::ReadingOrGuess(u"山田 花子", {QStringLiteral(u"やまだ はなこ"), {}, {}}, ReadingSource::Typed).source,
        ReadingSource::Typed);
    // A name nothing can read has no reading at all.
    EXPECT_TRUE(names::ReadingOrGuess(u"★◆", {}, ReadingSource::Mail).empty());
}

TEST(CustomerReading, GuessOffersOtherReadings)
{
    const names::ReadingCandidates c = names::GuessCustomerReading(u"中島 裕子");
    EXPECT_TRUE(c.reading.guessed());
    EXPECT_FALSE(c.reading.whole.isEmpty());
    EXPECT_FALSE(c.others.isEmpty());
    EXPECT_FALSE(c.others.contains(c.reading.whole));
}

TEST(CustomerReading, StoredSourceReadsBackAndUnknownNumbersAreNone)
{
    for (ReadingSource s : {ReadingSource::None, ReadingSource::Mail, ReadingSource::Import, ReadingSource::Typed,
                            ReadingSource::Guessed})
        EXPECT_EQ(names::SourceFromStored(names::StoredSource(s)), s);
    EXPECT_EQ(names::SourceFromStored(9), ReadingSource::None);
    EXPECT_EQ(names::SourceFromStored(-1), ReadingSource::None);
}

// A carrier's kana column: half width, cut at a whole kana within its bytes.
TEST(CustomerReading, CarrierKanaFitsItsBytes)
{
    struct Case {
        const char16_t *reading;
        int limit;
        std::optional<QString> expected;
    } cases[] = {
        {u"ヤマダ　ハナコ", 50, QStringLiteral(u"ﾔﾏﾀﾞ ﾊﾅｺ")},
        {u"ヤマダ　ハナコ", 8, QStringLiteral(u"ﾔﾏﾀﾞ ﾊﾅｺ")},
        // The cut would part ﾀ from its ﾞ: the kana goes whole.
        {u"ヤマダ", 3, QStringLiteral(u"ﾔﾏ")},
        // No blank left at the end.
        {u"ヤマダ　ハナコ", 5, QStringLiteral(u"ﾔﾏﾀﾞ")},
        {u"パン", 1, std::nullopt},
        {u"", 50, std::nullopt},
        {u"山田", 50, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(names::CarrierKana(c.reading, c.limit), c.expected)
            << QString::fromUtf16(c.reading).toStdString() << " " << c.limit;
}

}  // namespace
