/*
 * Turns dictionary text into the binary table that Table maps. The two readers decode a file, pick
 * out the lines for persons' names and Add them to a TableBuilder; Write then sorts and merges the
 * entries, counts how well and how often readings are attested, and lays out the sections behind a
 * header. The sort orders and limits used here are what Table's binary searches and bounds checks
 * expect, so a change to either side needs the same change in the other.
 */
#include "names/table_builder.h"

#include "names/kana.h"
#include "names/names.h"
#include "names/table.h"

#include <QFile>
#include <QSaveFile>

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <unordered_map>

namespace names {

static_assert(std::endian::native == std::endian::little, "the table is written as it is read, in place");

namespace {

// Also keeps the byte count within int32_t, which the ICU calls in ReadJapaneseText take: 256 MiB
// is 268435456, well under 2^31.
constexpr qint64 kLargestSource = 256 * 1024 * 1024;

// Caps a count at 0xFFFE so that it fits 16 bits instead of wrapping: 70000 becomes 65534, where a
// plain cast would give 4464.
std::uint16_t Saturated(std::size_t n)
{
    return std::uint16_t(std::min<std::size_t>(n, 0xFFFE));
}

// The limits come from the kana section: a reading's length takes one byte, hence 255, and each
// kana is stored as its distance from U+30A0, from 1 to 0x5F. A reading outside them could not be
// stored or found again.
bool IsKatakanaReading(QStringView reading)
{
    if (reading.isEmpty() || reading.size() > 255)
        return false;
    for (const QChar c : reading)
        if (c.unicode() <= kKanaBase || c.unicode() > u'\u30FF')
            return false;
    return true;
}

// The counts of first-kanji / reading-start and last-kanji / reading-end
// pairs of one part of a name, for the support of each reading.
class Alignments {
public:
    // Counts every way to cut the reading into two non-empty parts, since the true cut is unknown.
    // 山田 read ヤマダ counts 山 with ヤ and with ヤマ, and 田 with マダ and with ダ; over many names the true
    // pairs gather the higher counts. Written forms of one unit have no separate first and last
    // character and are left out.
    void Count(QStringView written, QStringView reading)
    {
        if (written.size() < 2)
            return;
        for (qsizetype i = 1; i < reading.size(); ++i) {
            ++starts_[Key(written.front(), reading.first(i))];
            ++ends_[Key(written.back(), reading.sliced(i))];
        }
    }
    // The best split of the reading between the first and the last kanji:
    // the lesser of its two counts.
    std::size_t Support(QStringView written, QStringView reading) const
    {
        if (written.size() < 2)
            return 0;
        std::size_t best = 0;
        // A split is only as good as its weaker half. If 山 with ヤマ was counted 40 times and 田 with
        // ダ 30 times, that cut gives 30; if 山 with ヤ has 5 and 田 with マダ 2, that one gives 2, and
        // the result is 30.
        for (qsizetype i = 1; i < reading.size(); ++i) {
            const std::size_t a = Find(starts_, Key(written.front(), reading.first(i)));
            const std::size_t b = Find(ends_, Key(written.back(), reading.sliced(i)));
            best = std::max(best, std::min(a, b));
        }
        return best;
    }

private:
    using Counts = std::unordered_map<std::u16string, std::uint32_t>;
    // The kanji takes exactly the first unit and the kana the rest, so two different pairs cannot
    // share a key.
    static std::u16string Key(QChar kanji, QStringView kana)
    {
        std::u16string key(std::size_t(kana.size()) + 1, u'\0');
        key[0] = kanji.unicode();
        std::memcpy(key.data() + 1, kana.utf16(), std::size_t(kana.size()) * sizeof(char16_t));
        return key;
    }
    // Looks up without inserting, so Support can stay const; a pair that was not counted gives 0.
    static std::size_t Find(const Counts &counts, const std::u16string &key)
    {
        const auto it = counts.find(key);
        return it == counts.end() ? 0 : it->second;
    }
    Counts starts_, ends_;
};

// Collects the written section: each text is its length in one unit, then its units. Add returns
// the place of the length unit, counted in units and not bytes: 山田 added first gives 0 and fills
// units 0 to 2, so the next text gets 3. A text may have at most 0xFFFF units, or its length would
// be cut.
class Pool16 {
public:
    std::uint32_t Add(QStringView text)
    {
        const auto at = std::uint32_t(units_.size());
        units_.push_back(char16_t(text.size()));
        for (const QChar c : text)
            units_.push_back(c.unicode());
        return at;
    }
    const std::vector<char16_t> &Units() const { return units_; }

private:
    std::vector<char16_t> units_;
};

// Pads to a multiple of 8 before the section, so that its offset meets the alignment Table::Map
// demands. The padding works on the file offset because out already begins with room for the
// header: if the written section ended at byte 90, the kana would start at 96.
template <typename T> void AppendSection(QByteArray &out, const std::vector<T> &items, std::uint32_t &offset)
{
    while (out.size() % 8)
        out.append('\0');
    offset = std::uint32_t(out.size());
    out.append(reinterpret_cast<const char *>(items.data()), qsizetype(items.size() * sizeof(T)));
}

// Returns the field at index, counted from 0, or an empty string when the line has fewer. The loop
// runs one step past the last character so that the last field, which no comma follows, is closed
// too. Commas alone separate fields; quotes have no meaning here.
QString CsvField(QStringView line, int index)
{
    int field = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == u',') {
            if (field == index)
                return line.sliced(start, i - start).toString();
            ++field;
            start = i + 1;
        }
    }
    return {};
}

// Joins the known tags into one set of bits: "p,s" gives kPlace | kSurname. Other tags add
// nothing, so an entry with none of these gives 0 and ReadEnamdict skips it.
std::uint8_t EnamdictKinds(QStringView tags)
{
    std::uint8_t kinds = 0;
    for (QStringView tag : tags.split(u',')) {
        if (tag == u"s")
            kinds |= kSurname;
        else if (tag == u"g")
            kinds |= kGiven;
        else if (tag == u"f")
            kinds |= kFemale;
        else if (tag == u"m")
            kinds |= kMale;
        else if (tag == u"u")
            kinds |= kUnclassified;
        else if (tag == u"p")
            kinds |= kPlace;
    }
    return kinds;
}

}  // namespace

bool ReadJapaneseText(const QString &path, QString &text, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    if (file.size() > kLargestSource) {
        if (error)
            *error = QStringLiteral("%1: larger than a dictionary").arg(path);
        return false;
    }
    const QByteArray bytes = file.readAll();
    UErrorCode status = U_ZERO_ERROR;
    // Valid UTF-8 is taken as such; anything else as EUC-JP, as Debian ships both dictionaries.
    int32_t length = 0;
    // A dry run without a buffer: ICU only measures and validates. Valid text then reports an
    // overflow, as there is no room for it, and an empty file reports no error; malformed bytes
    // give another error and lead to the EUC-JP path.
    u_strFromUTF8(nullptr, 0, &length, bytes.constData(), int32_t(bytes.size()), &status);
    const bool utf8 =
        status == U_BUFFER_OVERFLOW_ERROR || status == U_ZERO_ERROR || status == U_STRING_NOT_TERMINATED_WARNING;
    if (utf8) {
        text = QString::fromUtf8(bytes);
        return true;
    }
    // The status still holds the failure from the UTF-8 check, and ICU functions do nothing when
    // they are handed a failed status.
    status = U_ZERO_ERROR;
    UConverter *converter = ucnv_open("EUC-JP", &status);
    if (U_FAILURE(status)) {
        if (error)
            *error = QStringLiteral("no EUC-JP converter: %1").arg(QLatin1String(u_errorName(status)));
        return false;
    }
    // One unit a byte is enough, since EUC-JP spends at least one byte on each unit; the extra
    // place is for the terminator.
    std::vector<UChar> units(std::size_t(bytes.size()) + 1);
    const int32_t n = ucnv_toUChars(converter, units.data(), int32_t(units.size()), bytes.constData(),
                                    int32_t(bytes.size()), &status);
    ucnv_close(converter);
    if (U_FAILURE(status)) {
        if (error)
            *error = QStringLiteral("%1: not EUC-JP: %2").arg(path, QLatin1String(u_errorName(status)));
        return false;
    }
    text = QString::fromUtf16(reinterpret_cast<const char16_t *>(units.data()), n);
    return true;
}

bool ReadEnamdict(const QString &path, TableBuilder &builder, int *entries, QString *error)
{
    QString text;
    if (!ReadJapaneseText(path, text, error))
        return false;
    int count = 0;
    // 山田 [やまだ] /(p,s) Yamada/  — or, for a name written in kana alone: さくら /(f) Sakura/
    for (QStringView line : QStringView(text).split(u'\n')) {
        const qsizetype blank = line.indexOf(u' ');
        if (blank <= 0)
            continue;
        const QStringView written = line.first(blank);
        QStringView rest = line.sliced(blank + 1);
        // Without brackets the written form is itself the reading, as with さくら.
        QStringView reading = written;
        if (rest.startsWith(u'[')) {
            const qsizetype close = rest.indexOf(u']');
            if (close < 0)
                continue;
            reading = rest.sliced(1, close - 1);
            rest = rest.sliced(close + 1).trimmed();
        }
        if (!rest.startsWith(u"/("))
            continue;
        const qsizetype close = rest.indexOf(u')');
        if (close < 0)
            continue;
        // Takes what stands between the parentheses: in "/(p,s) Yamada/" the closing one is at 5,
        // so three characters from 2 on give "p,s".
        const std::uint8_t kinds = EnamdictKinds(rest.sliced(2, close - 2));
        // A place alone is no person's name.
        if (!(kinds & (kSurname | kAnyGiven | kUnclassified)))
            continue;
        const std::optional<QString> katakana = StoredReading(reading);
        // The result is checked again because Write narrows each kana to one byte without a test
        // of its own.
        if (!katakana || !IsKatakanaReading(*katakana))
            continue;
        builder.Add({written.toString(), *katakana, kinds, kEnamdict});
        ++count;
    }
    if (entries)
        *entries = count;
    if (count == 0) {
        if (error)
            *error = QStringLiteral("%1: no name entries").arg(path);
        return false;
    }
    return true;
}

bool ReadIpadicNames(const QString &path, TableBuilder &builder, int *entries, QString *error)
{
    QString text;
    if (!ReadJapaneseText(path, text, error))
        return false;
    int count = 0;
    // 山田,1290,1290,3000,名詞,固有名詞,人名,姓,*,*,山田,ヤマダ,ヤマダ
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        // Fields count from 0: the written form is 0, the word cost 3, 人名 is 6, 姓 or 名 is 7 and
        // the reading 11. Person names that are neither 姓 nor 名 are skipped below.
        if (CsvField(line, 6) != u"人名")
            continue;
        const QString part = CsvField(line, 7);
        const bool surname = part == u"姓";
        if (!surname && part != u"名")
            continue;
        bool ok = false;
        const int cost = CsvField(line, 3).toInt(&ok);
        const QString reading = CsvField(line, 11);
        if (!ok || cost < 0 || !IsKatakanaReading(reading))
            continue;
        SourceName name{CsvField(line, 0), reading, std::uint8_t(surname ? kSurname : kGiven), kIpadic};
        (surname ? name.surnameCost : name.givenCost) = std::uint16_t(std::min(cost, 0xFFFE));
        builder.Add(std::move(name));
        ++count;
    }
    if (entries)
        *entries = count;
    if (count == 0) {
        if (error)
            *error = QStringLiteral("%1: no person names").arg(path);
        return false;
    }
    return true;
}

// Works in passes whose order matters: merge, count alignments over all names, number the sounds,
// then make the records that need both. It uses up the collected entries, so the builder is empty
// afterwards even when writing fails.
bool TableBuilder::Write(const QString &path, const QString &source, QString *error)
{
    // One record a written form and reading, the sources' kinds and costs together.
    std::sort(names_.begin(), names_.end(), [](const SourceName &a, const SourceName &b) {
        if (a.written != b.written)
            return a.written < b.written;
        return a.reading < b.reading;
    });
    std::vector<SourceName> merged;
    merged.reserve(names_.size());
    for (SourceName &n : names_) {
        if (n.written.isEmpty() || n.written.size() > 0xFFFF)
            continue;
        // Sorting has put equal pairs side by side, so a look at the last merged entry is enough.
        // Taking the lesser cost also handles a missing one: 0xFFFF against 3000 leaves 3000.
        if (!merged.empty() && merged.back().written == n.written && merged.back().reading == n.reading) {
            SourceName &m = merged.back();
            m.kinds |= n.kinds;
            m.sources |= n.sources;
            m.surnameCost = std::min(m.surnameCost, n.surnameCost);
            m.givenCost = std::min(m.givenCost, n.givenCost);
        } else {
            merged.push_back(std::move(n));
        }
    }
    names_.clear();

    Alignments surnameAlign, givenAlign;
    std::vector<QString> sounds;
    sounds.reserve(merged.size());
    // All names must be counted before the first Support call below, or early records would get
    // lower support than late ones. Counting after the merge makes a name found in both sources
    // count once.
    for (const SourceName &n : merged) {
        if (n.kinds & kSurname)
            surnameAlign.Count(n.written, n.reading);
        if (n.kinds & kAnyGiven)
            givenAlign.Count(n.written, n.reading);
        sounds.push_back(n.reading);
    }
    // Sounds in the order of their kana bytes, which is UTF-16 order within the katakana block.
    std::sort(sounds.begin(), sounds.end());
    sounds.erase(std::unique(sounds.begin(), sounds.end()), sounds.end());
    // The search needs no test for a miss, as every reading in merged was put into sounds.
    auto soundIndex = [&sounds](const QString &kana) {
        return std::uint32_t(std::lower_bound(sounds.begin(), sounds.end(), kana) - sounds.begin());
    };
    std::vector<std::size_t> surnameSpellings(sounds.size()), givenSpellings(sounds.size());
    std::vector<std::uint16_t> surnameCosts(sounds.size(), kNoCost), givenCosts(sounds.size(), kNoCost);

    Pool16 written;
    const std::uint32_t sourceId = written.Add(source);
    std::vector<NameRecord> nameRecords;
    std::vector<ReadingRecord> readingRecords;
    readingRecords.reserve(merged.size());
    const QString *lastWritten = nullptr;
    for (const SourceName &n : merged) {
        // Merged entries with the same written form are neighbours, so a change of form starts a
        // new name. If the first name has two readings, the second name's firstReading is 2.
        if (!lastWritten || *lastWritten != n.written)
            nameRecords.push_back({written.Add(n.written), std::uint32_t(readingRecords.size())});
        lastWritten = &n.written;
        const std::uint32_t sound = soundIndex(n.reading);
        if (n.kinds & kSurname)
            ++surnameSpellings[sound];
        if (n.kinds & kAnyGiven)
            ++givenSpellings[sound];
        surnameCosts[sound] = std::min(surnameCosts[sound], n.surnameCost);
        givenCosts[sound] = std::min(givenCosts[sound], n.givenCost);
        ReadingRecord r{};
        r.sound = sound;
        r.kinds = n.kinds;
        r.sources = n.sources;
        r.surnameCost = n.surnameCost;
        r.givenCost = n.givenCost;
        r.surnameSupport = Saturated(surnameAlign.Support(n.written, n.reading));
        r.givenSupport = Saturated(givenAlign.Support(n.written, n.reading));
        readingRecords.push_back(r);
    }
    // The closing record gives the last name's range its end. Its written offset is a filler;
    // Table::Written refuses this index.
    nameRecords.push_back({0, std::uint32_t(readingRecords.size())});

    std::vector<std::uint8_t> kana;
    std::vector<SoundRecord> soundRecords;
    soundRecords.reserve(sounds.size());
    for (std::size_t i = 0; i < sounds.size(); ++i) {
        // The offset is taken before the length byte is added, so it points at that byte, where
        // Table::KanaBytes looks first.
        soundRecords.push_back({std::uint32_t(kana.size()), Saturated(surnameSpellings[i]),
                                Saturated(givenSpellings[i]), surnameCosts[i], givenCosts[i]});
        kana.push_back(std::uint8_t(sounds[i].size()));
        for (const QChar c : sounds[i])
            kana.push_back(std::uint8_t(c.unicode() - kKanaBase));
    }

    Header header{};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.formatVersion = kFormatVersion;
    // The closing record is not a name and is left out of the count; Table::Map adds it back when
    // it checks the section.
    header.nameCount = std::uint32_t(nameRecords.size() - 1);
    header.readingCount = std::uint32_t(readingRecords.size());
    header.soundCount = std::uint32_t(soundRecords.size());
    header.writtenUnits = std::uint32_t(written.Units().size());
    header.kanaBytes = std::uint32_t(kana.size());
    header.source = sourceId;
    // Room for the header comes first because the section offsets are counted from the file's
    // start; the header is copied in once AppendSection has filled those offsets.
    QByteArray out(sizeof header, '\0');
    AppendSection(out, nameRecords, header.namesOffset);
    AppendSection(out, readingRecords, header.readingsOffset);
    AppendSection(out, soundRecords, header.soundsOffset);
    AppendSection(out, written.Units(), header.writtenOffset);
    AppendSection(out, kana, header.kanaOffset);
    std::memcpy(out.data(), &header, sizeof header);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

}  // namespace names
