#include "likeness/keys.h"
#include "likeness/pairs.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <random>

namespace {

QString T(const char16_t *s)
{
    return QString::fromUtf16(s);
}

TEST(Likeness, KanjiNumerals)
{
    const std::pair<const char16_t *, const char16_t *> cases[] = {
        {u"二十三", u"23"},         {u"百五", u"105"},         {u"二〇二三", u"2023"}, {u"十", u"10"},
        {u"千二百三十四", u"1234"}, {u"三軒茶屋", u"3軒茶屋"}, {u"壱番館", u"1番館"},  {u"山田", u"山田"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(likeness::KanjiNumeralsAsDigits(T(in)), T(out)) << T(in).toStdString();
}

// One address, many spellings: each row's spellings give one key; the rows differ.
TEST(Likeness, AddressKeysAgreeHoweverWritten)
{
    struct Spelling {
        const char16_t *postal, *prefecture, *address;
    };
    const std::vector<std::vector<Spelling>> same = {
        {
            {u"150-0001", u"東京都", u"渋谷区神宮前１丁目２番３号"},
            {u"1500001", u"", u"東京都渋谷区神宮前1-2-3"},
            {u"〒150-0001", u"東京都", u"渋谷区 神宮前 一丁目二番三号 メゾン青山101"},
            {u"１５０－０００１", u"東京都", u"渋谷区神宮前1ー2ー3-101"},  // the room as a fourth number
            {u"150-0001", u"東京都", u"渋谷区神宮前１－２－３　メゾン青山"},
            {u"150-0001", u"東京都", u"渋谷区神宮前1-2-3ﾒｿﾞﾝ青山"},
        },
        {
            {u"100-0013", u"東京都", u"千代田区霞ヶ関二丁目1番2号"},
            {u"100-0013", u"東京都", u"千代田区霞が関2-1-2"},
            {u"100-0013", u"東京都", u"千代田区霞ケ関２丁目１－２"},
        },
        {
            {u"060-0001", u"北海道", u"札幌市中央区北一条西二丁目1番地"},
            {u"0600001", u"北海道", u"札幌市中央区北1条西2丁目1"},
        },
        {
            {u"102-0082", u"東京都", u"千代田区一番町5-6"},
            {u"102-0082", u"東京都", u"千代田区1番町5番6号"},
        },
        {
            {u"060-0001", u"北海道", u"札幌市中央区北1条西3丁目1"},  // another block of the same code
        },
        {
            {u"102-0082", u"東京都", u"千代田区一番町7-8"},
        },
        {
            {u"921-8105", u"石川県", u"金沢市平和町一ノ関1-2"},
            {u"921-8105", u"石川県", u"金沢市平和町一関1-2"},
        },
        {
            {u"150-0002", u"東京都", u"渋谷区神宮前1-2-3"},  // the same street under another code
        },
    };
    std::vector<QString> firsts;
    for (const auto &row : same) {
        const QString key = likeness::AddressKey(T(row[0].postal), T(row[0].prefecture), T(row[0].address));
        ASSERT_FALSE(key.isEmpty());
        for (const Spelling &s : row)
            EXPECT_EQ(likeness::AddressKey(T(s.postal), T(s.prefecture), T(s.address)), key)
                << T(s.address).toStdString();
        for (const QString &other : firsts)
            EXPECT_NE(key, other) << T(row[0].address).toStdString();
        firsts.push_back(key);
    }
    EXPECT_TRUE(likeness::AddressKey(u"150-0001", u"東京都", u"  ").isEmpty());
}

TEST(Likeness, NameReadingAndTelephoneKeys)
{
    EXPECT_EQ(likeness::NameKey(u"髙橋　一郎 様"), likeness::NameKey(u"高橋一郎"));
    EXPECT_EQ(likeness::NameKey(u"株式会社ヤマダ"), likeness::NameKey(u"㈱ヤマダ"));
    EXPECT_EQ(likeness::NameKey(u"ＡＢＣ商店"), likeness::NameKey(u"abc商店"));
    EXPECT_NE(likeness::NameKey(u"山田花子"), likeness::NameKey(u"山田華子"));
    EXPECT_EQ(likeness::ReadingKey(u"ヤマダ　ハナコ", u"山田花子"), likeness::ReadingKey(u"", u"やまだ はなこ"));
    EXPECT_TRUE(likeness::ReadingKey(u"", u"山田花子").isEmpty());
    EXPECT_EQ(likeness::TelephoneKey(u"03-1234-5678"), u"0312345678");
    EXPECT_EQ(likeness::TelephoneKey(u"（０３）１２３４－５６７８"), u"0312345678");
    EXPECT_EQ(likeness::TelephoneKey(u"+81 3-1234-5678"), u"0312345678");
    EXPECT_TRUE(likeness::TelephoneKey(u"1234").isEmpty());
}

// A near namesake found through the name's index has one of these spellings.
TEST(Likeness, NameSpellingsCoverWhatNameKeyFolds)
{
    const QStringList spellings = likeness::NameSpellings(u"高橋一郎");
    for (const char16_t *stored : {u"高橋一郎", u"高橋 一郎", u"高橋　一郎", u"髙橋一郎", u"髙橋　一郎", u"高橋一郎様"}) {
        EXPECT_TRUE(spellings.contains(T(stored))) << T(stored).toStdString();
        EXPECT_EQ(likeness::NameKey(T(stored)), likeness::NameKey(u"高橋一郎"));
    }
    EXPECT_TRUE(likeness::NameSpellings(u"髙橋 一郎").contains(u"高橋一郎"));
    EXPECT_TRUE(likeness::NameSpellings(u"ＡＢＣ商店").contains(u"ABC商店"));
    EXPECT_LE(likeness::NameSpellings(u"髙嶋齋藤濱邊澤").size(), likeness::kMostSpellings);
    EXPECT_TRUE(likeness::NameSpellings(u"  ").isEmpty());
}

struct Customer {
    const char16_t *name, *postal, *prefecture, *address, *telephone, *reading;
};

likeness::Keys KeysOf(const Customer &c)
{
    return likeness::KeysOf(T(c.name), T(c.postal), T(c.prefecture), T(c.address), T(c.telephone), T(c.reading));
}

TEST(Likeness, PairsAndNearMisses)
{
    struct Case {
        const char *what;
        Customer a, b;
        bool pair;
    };
    const Case cases[] = {
        {"variant kanji, blank, telephone with and without hyphens",
         {u"髙橋 一郎", u"150-0001", u"東京都", u"渋谷区神宮前1-2-3", u"03-1234-5678", u""},
         {u"高橋一郎", u"150-0001", u"東京都", u"渋谷区神宮前五丁目", u"0312345678", u""},
         true},
        {"the address with and without the building, another telephone",
         {u"山田花子", u"150-0001", u"東京都", u"渋谷区神宮前１丁目２番３号 メゾン青山101", u"090-1111-2222", u""},
         {u"山田 花子様", u"1500001", u"", u"東京都渋谷区神宮前1-2-3", u"03-9999-8888", u""},
         true},
        {"one reading, two spellings of the given name, one address",
         {u"山田花子", u"150-0001", u"東京都", u"渋谷区神宮前1-2-3", u"", u"ヤマダ　ハナコ"},
         {u"山田華子", u"150-0001", u"東京都", u"渋谷区神宮前1-2-3", u"", u"ﾔﾏﾀﾞ ﾊﾅｺ"},
         true},
        {"a name written in kana is its own reading",
         {u"やまだ はなこ", u"150-0001", u"東京都", u"渋谷区神宮前1-2-3", u"090-1111-2222", u""},
         {u"山田花子", u"999-9999", u"沖縄県", u"那覇市1", u"09011112222", u"ヤマダハナコ"},
         true},
        {"the same family at one address, other given names",
         {u"山田花子", u"150-0001", u"東京都", u"渋谷区神宮前1-2-3", u"03-1234-5678", u"ヤマダ　ハナコ"},
         {u"山田太郎", u"150-0001", u"東京都", u"渋谷区神宮前1-2-3", u"03-1234-5678", u"ヤマダ　タロウ"},
         false},
        {"two people with one company telephone",
         {u"佐藤健太", u"100-0005", u"東京都", u"千代田区丸の内1-1-1", u"03-5555-0000", u"サトウ　ケンタ"},
         {u"鈴木一郎", u"100-0005", u"東京都", u"千代田区丸の内1-1-1 丸の内ビル", u"03-5555-0000", u"スズキ　イチロウ"},
         false},
        {"one name, nothing else alike",
         {u"佐藤健太", u"100-0005", u"東京都", u"千代田区丸の内1-1-1", u"03-5555-0000", u""},
         {u"佐藤健太", u"530-0001", u"大阪府", u"大阪市北区梅田1-1-1", u"06-1111-2222", u""},
         false},
        {"one name, one town, two numbers",
         {u"佐藤健太", u"102-0082", u"東京都", u"千代田区一番町5-6", u"", u""},
         {u"佐藤健太", u"102-0082", u"東京都", u"千代田区一番町7-8", u"", u""},
         false},
        {"one name, the postal code alone",
         {u"佐藤健太", u"102-0082", u"東京都", u"", u"", u""},
         {u"佐藤健太", u"102-0082", u"", u"", u"", u""},
         false},
    };
    for (const Case &c : cases) {
        const unsigned agreed = likeness::Agreements(KeysOf(c.a), KeysOf(c.b));
        EXPECT_EQ(likeness::MayBeOne(agreed), c.pair) << c.what << " (agreements " << agreed << ")";
        EXPECT_EQ(agreed, likeness::Agreements(KeysOf(c.b), KeysOf(c.a))) << c.what;
        likeness::PairFinder finder;
        finder.Add(7, KeysOf(c.a));
        finder.Add(3, KeysOf(c.b));
        const std::vector<likeness::Pair> pairs = finder.Pairs();
        ASSERT_EQ(pairs.size(), c.pair ? 1u : 0u) << c.what;
        if (c.pair) {
            EXPECT_EQ(pairs[0].first, 3);
            EXPECT_EQ(pairs[0].second, 7);
            EXPECT_EQ(pairs[0].agreements, agreed);
        }
    }
}

// Blocking finds every pair that comparing every two would find.
TEST(Likeness, BlockingMissesNoPair)
{
    const char16_t *names[] = {u"山田花子", u"山田 花子", u"髙橋一郎", u"高橋一郎", u"佐藤健太", u"鈴木一郎"};
    const char16_t *readings[] = {u"", u"ヤマダ　ハナコ", u"タカハシ　イチロウ", u"サトウ　ケンタ"};
    const char16_t *telephones[] = {u"", u"03-1234-5678", u"0312345678", u"090-1111-2222", u"06-1111-2222"};
    const char16_t *addresses[] = {u"渋谷区神宮前1-2-3", u"渋谷区神宮前一丁目2番3号", u"渋谷区神宮前5-6", u""};
    std::mt19937 random(31);
    std::vector<likeness::Keys> keys;
    likeness::PairFinder finder;
    // Each draw in its own statement: the order a call's arguments are
    // evaluated in is the compiler's, and the blocks must be the same in every build.
    constexpr int kCustomers = 600;
    for (int i = 0; i < kCustomers; ++i) {
        const auto name = names[random() % 6];
        const auto address = addresses[random() % 4];
        const auto telephone = telephones[random() % 5];
        const auto reading = readings[random() % 4];
        keys.push_back(likeness::KeysOf(name, u"150-0001", u"東京都", address, telephone, reading));
        finder.Add(i, keys.back());
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> expected;
    for (int i = 0; i < kCustomers; ++i)
        for (int j = i + 1; j < kCustomers; ++j)
            if (likeness::MayBeOne(likeness::Agreements(keys[i], keys[j])))
                expected.emplace_back(i, j);
    // Small blocks only here: the cap on large ones is below.
    std::vector<std::pair<std::int64_t, std::int64_t>> found;
    likeness::PairFinder small;
    for (int i = 0; i < 40; ++i)
        small.Add(i, keys[i]);
    for (const likeness::Pair &p : small.Pairs())
        found.emplace_back(p.first, p.second);
    std::vector<std::pair<std::int64_t, std::int64_t>> expectedSmall;
    for (const auto &p : expected)
        if (p.second < 40)
            expectedSmall.push_back(p);
    EXPECT_EQ(found, expectedSmall);
    ASSERT_GT(expectedSmall.size(), 5u) << "the fixture pairs some";

    // Customers in blocks above the cap: each still paired with its block's first.
    std::set<std::int64_t> paired;
    for (const likeness::Pair &p : finder.Pairs()) {
        EXPECT_TRUE(likeness::MayBeOne(likeness::Agreements(keys[p.first], keys[p.second])));
        paired.insert(p.first);
        paired.insert(p.second);
    }
    for (const auto &[a, b] : expected) {
        EXPECT_TRUE(paired.count(a) && paired.count(b)) << a << " " << b;
    }
    EXPECT_LT(finder.Pairs().size(), expected.size()) << "large blocks pair each once, not all with all";
}

}  // namespace
