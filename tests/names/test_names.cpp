/*
 * Tests name lookup on two tables. The first tests query the table supplied by the build, so they
 * need it to be present and depend on its dictionary contents. The last writes a six-entry table
 * into a temporary directory, opens it and follows names to reading records and their kana by
 * index, then changes bytes of that file to see which damage is refused at opening and which is
 * met only when a record is read.
 */
#include "names/names.h"
#include "names/table.h"
#include "names/table_builder.h"

#include "support/files.h"
#include "support/qt_printers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

using namespace Qt::StringLiterals;

namespace {

TEST(Names, TheBuildsTableKnowsFamilyAndGivenNames)
{
    ASSERT_TRUE(names::Available()) << qPrintable(qEnvironmentVariable("VELMIRO_NAMES_TABLE"));
    EXPECT_TRUE(names::DataSource().contains(u"ENAMDICT")) << names::DataSource().toStdString();
    EXPECT_TRUE(names::DataSource().contains(u"CC BY-SA"));

    struct Case {
        const char16_t *written;
        names::Part part;
        const char16_t *first;  // the likeliest reading as that part
    };
    const Case cases[] = {
        {u"山田", names::Part::Family, u"ヤマダ"},   {u"渡辺", names::Part::Family, u"ワタナベ"},
        {u"髙橋", names::Part::Family, u"タカハシ"},  // a variant, read as 高橋 when the table lacks it
        {u"花子", names::Part::Given, u"ハナコ"},    {u"翔太", names::Part::Given, u"ショウタ"},
        {u"さくら", names::Part::Given, u"サクラ"},  // written in kana
        {u" 佐藤 ", names::Part::Family, u"サトウ"},
    };
    for (const Case &c : cases) {
        const std::vector<names::NameReading> readings = names::Readings(QString::fromUtf16(c.written), c.part);
        // front() on an empty vector is undefined, so a name without readings has to stop the test
        // here. The order matters as well: the likeliest reading for the requested part comes
        // first.
        ASSERT_FALSE(readings.empty()) << QString::fromUtf16(c.written).toStdString();
        EXPECT_EQ(readings.front().katakana, QString::fromUtf16(c.first))
            << QString::fromUtf16(c.written).toStdString();
    }
    EXPECT_TRUE(names::IsSurname(u"山田"));
    EXPECT_FALSE(names::IsGivenName(u"山田"));
    EXPECT_TRUE(names::IsGivenName(u"花子"));
    EXPECT_FALSE(names::IsSurname(u"ショウテン"));
    EXPECT_FALSE(names::Lookup(u"").Known());
    EXPECT_FALSE(names::Lookup(u"株式会社").Known());

    // Both sources, and what each says: 高橋 is in MeCab's dictionary at a cost; 小鳥遊 only in ENAMDICT.
    const names::NameInfo takahashi = names::Lookup(u"高橋");
    const auto it = std::find_if(takahashi.readings.begin(), takahashi.readings.end(),
                                 [](const names::NameReading &r) { return r.katakana == u"タカハシ"; });
    ASSERT_NE(it, takahashi.readings.end());
    // sources is a set of bits, and equality asks for both: the two dictionaries' entries for タカハシ
    // are merged into one reading.
    EXPECT_EQ(it->sources, names::kEnamdict | names::kIpadic);
    EXPECT_GE(it->surnameCost, 0);
    EXPECT_GT(takahashi.readings.size(), 5u) << "ENAMDICT's rarer readings are kept as candidates";
    const names::NameInfo takanashi = names::Lookup(u"小鳥遊");
    ASSERT_TRUE(takanashi.Known());
    EXPECT_EQ(names::Readings(u"小鳥遊", names::Part::Family).front().katakana, u"タカナシ");
}

TEST(Names, CommonnessOrdersNamesAndParts)
{
    using names::Commonness;
    using names::Part;
    EXPECT_GT(Commonness(u"佐藤", Part::Family), Commonness(u"錦織", Part::Family));
    // The score has bands: 1000 and up for a name in MeCab's dictionary, above 0 but below 1000
    // for one in ENAMDICT alone, and 0 for one not known as that part. 山田 is thus 0 as a given
    // name though it is a known surname.
    EXPECT_GE(Commonness(u"佐藤", Part::Family), 1000) << "in MeCab's dictionary";
    EXPECT_GT(Commonness(u"小鳥遊", Part::Family), 0);
    EXPECT_LT(Commonness(u"小鳥遊", Part::Family), 1000) << "ENAMDICT alone";
    EXPECT_EQ(Commonness(u"山田", Part::Given), 0);
    EXPECT_EQ(Commonness(u"株式会社", Part::Family), 0);
    EXPECT_GT(Commonness(u"花子", Part::Given), Commonness(u"花子", Part::Family));
}

TEST(Names, ReadingsOfAnySpelling)
{
    // The result is a mask, and & tests one bit while leaving others free to be set. 山田 gives 0
    // below because kanji is a spelling and not a reading.
    EXPECT_TRUE(names::KindsOfReading(u"やまだ") & names::kSurname);
    EXPECT_TRUE(names::KindsOfReading(u"yamada") & names::kSurname);
    EXPECT_TRUE(names::KindsOfReading(u"ﾊﾅｺ") & names::kGiven);
    EXPECT_EQ(names::KindsOfReading(u"ヴヴヴ"), 0);
    EXPECT_EQ(names::KindsOfReading(u"山田"), 0);
    EXPECT_GT(names::SpellingsOfReading(u"ひな", names::Part::Given), 10) << "陽菜, 日菜, 雛 ...";
}

TEST(Names, SplitAndOrderOfAFullName)
{
    struct Case {
        const char16_t *name;
        const char16_t *family;
        const char16_t *given;
    };
    const Case splits[] = {
        {u"山田花子", u"山田", u"花子"},
        {u"佐々木一郎", u"佐々木", u"一郎"},
        {u"長谷川翔太", u"長谷川", u"翔太"},
        {u"鈴木さくら", u"鈴木", u"さくら"},
    };
    for (const Case &c : splits) {
        // The splits come best first. 長谷川翔太 could also be cut after 長谷, so the right cut must lead
        // the list, not merely be in it.
        const std::vector<names::NameSplit> got = names::SplitName(QString::fromUtf16(c.name));
        ASSERT_FALSE(got.empty()) << QString::fromUtf16(c.name).toStdString();
        EXPECT_EQ(got.front().family, QString::fromUtf16(c.family)) << QString::fromUtf16(c.name).toStdString();
        EXPECT_EQ(got.front().given, QString::fromUtf16(c.given));
    }
    EXPECT_TRUE(names::SplitName(u"株式会社").empty());

    // The answer is an optional bool, and an empty one equals neither true nor false, so these
    // checks also fail if the order is left undecided. Only the last pair expects that.
    EXPECT_EQ(names::FamilyNameFirst(u"山田", u"花子"), true);
    EXPECT_EQ(names::FamilyNameFirst(u"花子", u"山田"), false);
    EXPECT_EQ(names::FamilyNameFirst(u"Hanako", u"Yamada"), false);
    EXPECT_EQ(names::FamilyNameFirst(u"SATO", u"KENTA"), true);
    EXPECT_EQ(names::FamilyNameFirst(u"ハナコ", u"ヤマダ"), false);
    EXPECT_EQ(names::FamilyNameFirst(u"xqz", u"qqq"), std::nullopt);
}

// The builder makes one record of a reading both dictionaries give, and its
// counts; a damaged or foreign file is no table, never a crash.
TEST(Names, BuiltTableAndDamagedOnes)
{
    QTemporaryDir dir;
    names::TableBuilder builder;
    auto add = [&builder](const QString &written, const QString &reading, int kinds, int source, int cost = 0xFFFF) {
        builder.Add({written, reading, std::uint8_t(kinds), std::uint8_t(source), std::uint16_t(cost)});
    };
    // Six entries make four names, since 山田 occurs three times. Its two ヤマダ entries become one
    // record: sources and kinds are joined bit by bit, and the cost of 3000 comes from the kIpadic
    // entry, the only one that states a cost.
    add(u"山田"_s, u"ヤマダ"_s, names::kSurname | names::kPlace, names::kEnamdict);
    add(u"山田"_s, u"ヤマタ"_s, names::kSurname, names::kEnamdict);
    add(u"山田"_s, u"ヤマダ"_s, names::kSurname, names::kIpadic, 3000);
    add(u"山本"_s, u"ヤマモト"_s, names::kSurname, names::kEnamdict);
    add(u"花田"_s, u"ハナダ"_s, names::kSurname, names::kEnamdict);
    add(u"花子"_s, u"ハナコ"_s, names::kFemale, names::kEnamdict);
    const QString path = dir.filePath(QStringLiteral("names.bin"));
    ASSERT_TRUE(builder.Write(path, QStringLiteral("test")));
    std::unique_ptr<names::Table> table = names::Table::Open(path);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Source(), u"test");
    EXPECT_EQ(table->NameCount(), 4u);
    const std::int64_t yamada = table->FindName(u"山田");
    // -1 means not found, so it has to be excluded before the cast below, which would turn it into
    // index 4294967295.
    ASSERT_GE(yamada, 0);
    const auto [begin, end] = table->ReadingRange(std::uint32_t(yamada));
    ASSERT_EQ(end - begin, 2u);
    const names::ReadingRecord &r = table->Reading(begin + 1);  // ヤマダ after ヤマタ
    EXPECT_EQ(table->Kana(r.sound), u"ヤマダ");
    EXPECT_EQ(r.sources, names::kEnamdict | names::kIpadic);
    EXPECT_EQ(r.kinds, names::kSurname | names::kPlace);
    EXPECT_EQ(r.surnameCost, 3000);
    EXPECT_EQ(r.givenCost, names::kNoCost);
    // 山 read ヤマ begins 山本 too, 田 read ダ ends 花田 too.
    EXPECT_EQ(r.surnameSupport, 2);
    EXPECT_EQ(table->Reading(begin).surnameSupport, 1) << "ヤマタ: no other name ends in 田 read タ";
    EXPECT_EQ(table->FindName(u"田中"), -1);
    EXPECT_GE(table->FindSound(u"ハナコ"), 0);
    // A sound is matched whole: ハナ begins both ハナコ and ハナダ but is no entry itself.
    EXPECT_EQ(table->FindSound(u"ハナ"), -1);

    const QByteArray good = support::ReadBytes(path);
    ASSERT_GT(good.size(), qsizetype(sizeof(names::Header)));
    // Each call edits its own copy: QByteArray shares its bytes until the non-const data()
    // detaches them, so good stays intact. The header goes through memcpy because a byte buffer
    // does not promise the alignment of a struct.
    auto withHeader = [&good](auto change) {
        QByteArray bytes = good;
        if (bytes.size() < qsizetype(sizeof(names::Header)))
            return bytes;
        names::Header h{};
        std::memcpy(&h, bytes.constData(), std::min(sizeof h, std::size_t(bytes.size())));
        change(h);
        std::memcpy(bytes.data(), &h, sizeof h);
        return bytes;
    };
    QByteArray unordered = good;
    names::Header header{};
    std::memcpy(&header, good.constData(), std::min(sizeof header, std::size_t(good.size())));
    // The second name's readings begin after the third's.
    auto *records = reinterpret_cast<names::NameRecord *>(unordered.data() + header.namesOffset);
    records[1].firstReading = records[2].firstReading + 1;

    // The huge values also catch arithmetic done in 32 bits: 0xFFFFFFF0 plus a length of 16 is
    // 2^32, which would wrap to 0 and appear to lie inside the file. An offset raised by 1 is
    // nearly right but puts the records off their alignment.
    const std::pair<const char *, QByteArray> damaged[] = {
        {"empty", QByteArray()},
        {"text", QByteArray("not a table of names\n")},
        {"half", good.first(good.size() / 2)},
        {"magic", withHeader([](names::Header &h) { h.magic[0] = 'X'; })},
        {"version", withHeader([](names::Header &h) { h.formatVersion = 99; })},
        {"names outside", withHeader([](names::Header &h) { h.nameCount = 0x7FFFFFFF; })},
        {"kana outside", withHeader([](names::Header &h) { h.kanaOffset = 0xFFFFFFF0; })},
        {"readings misaligned", withHeader([](names::Header &h) { h.readingsOffset += 1; })},
        {"ranges out of order", unordered},
    };
    for (const auto &[what, bytes] : damaged) {
        const QString damagedPath = dir.filePath(QString::fromLatin1(what));
        support::WriteBytes(damagedPath, bytes);
        EXPECT_EQ(names::Table::Open(damagedPath), nullptr) << what;
    }
    EXPECT_EQ(names::Table::Open(dir.filePath(QStringLiteral("missing"))), nullptr);

    // Offsets inside the file but pointing at nonsense: read as empty, not past the end.
    QByteArray wild = good;
    auto *sounds = reinterpret_cast<names::SoundRecord *>(wild.data() + header.soundsOffset);
    // Text starting at the last byte of the kana area has no room for its characters. Open accepts
    // this, as asserted below, so Kana itself has to keep within the area on each call.
    sounds[0].kana = header.kanaBytes - 1;
    const QString wildPath = dir.filePath(QStringLiteral("wild"));
    support::WriteBytes(wildPath, wild);
    std::unique_ptr<names::Table> opened = names::Table::Open(wildPath);
    ASSERT_NE(opened, nullptr);
    // Going two past soundCount also asks for sounds that do not exist. The results are discarded,
    // since what counts is that the calls stay inside the file.
    for (std::uint32_t sound = 0; sound < header.soundCount + 2; ++sound)
        (void)opened->Kana(sound);
    EXPECT_EQ(opened->Written(9999), QStringView());
}

}  // namespace
