/*
 * Answers what is known of Japanese names from one read-only table, found and opened on the first
 * question and then shared by every caller. Questions about a written name go through FindName()
 * to its range of readings; questions about a sound go through SoundOf(), which takes kana or
 * romaji. Costs and counts from either side are put on one scale by Scale(), and that common scale
 * is what lets SplitName() and FamilyNameFirst() add and compare scores of different words.
 * Without a table the functions give empty, zero or false answers, and romaji is still turned into
 * plain kana.
 */
#include "dao/name_match.h"
#include "names/kana.h"
#include "names/names.h"
#include "names/table.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <algorithm>
#include <mutex>

namespace names {
namespace {

const QString kTableName = QStringLiteral("names.bin");

// The places to look, in order of preference. A path forced by the environment replaces the whole
// list, so a wrong one leaves no table instead of falling back to an installed one.
QStringList InstalledTablePaths()
{
    const QString forced = qEnvironmentVariable("VELMIRO_NAMES_TABLE");
    if (!forced.isEmpty())
        return {forced};
    QStringList paths;
    // The program's own directory is known only once an application object exists; before that
    // only the standard data directories are searched.
    if (QCoreApplication::instance()) {
        paths.append(QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/velmiro/") +
                                     kTableName));
    }
    for (const QString &dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        paths.append(dir + QStringLiteral("/velmiro/") + kTableName);
    paths.removeDuplicates();
    return paths;
}

// Loaded on the first lookup, so that starting the program reads nothing of it.
const Table *CurrentTable()
{
    static std::once_flag once;
    static std::unique_ptr<Table> table;
    // The search runs once per process, also when it finds nothing: a table installed later is not
    // seen until the program starts again. Concurrent first callers wait here until the search is
    // over.
    std::call_once(once, [] {
        for (const QString &path : InstalledTablePaths()) {
            table = Table::Open(path);
            if (table)
                break;
        }
    });
    return table.get();
}

// Index of the name in the table, or a negative number. *found is set only on success, so Lookup()
// leaves info.written empty for an unknown name.
std::int64_t FindName(const Table &table, QStringView written, QString *found)
{
    const QStringView trimmed = written.trimmed();
    std::int64_t at = table.FindName(trimmed);
    if (at >= 0) {
        *found = trimmed.toString();
        return at;
    }
    // The spelling as typed has been tried first, so a variant with its own entry keeps its own
    // readings. When the common form is the same text, a second search could find nothing new.
    const QString common = dao::CommonForms(trimmed);
    if (common == trimmed)
        return -1;
    at = table.FindName(common);
    if (at >= 0)
        *found = common;
    return at;
}

// A reading's figures; its kana only when asked (a name may have dozens of readings).
NameReading MakeReading(const Table &table, const ReadingRecord &r, bool kana = true)
{
    NameReading reading;
    if (kana)
        reading.katakana = table.Kana(r.sound);
    reading.kinds = r.kinds;
    reading.sources = r.sources;
    // The table's mark for a missing cost becomes -1, since Likelier() and Scale() tell a present
    // cost by its being 0 or more.
    reading.surnameCost = r.surnameCost == kNoCost ? -1 : r.surnameCost;
    reading.givenCost = r.givenCost == kNoCost ? -1 : r.givenCost;
    reading.surnameSupport = r.surnameSupport;
    reading.givenSupport = r.givenSupport;
    if (const SoundRecord *sound = table.Sound(r.sound)) {
        reading.surnameSpellings = sound->surnameSpellings;
        reading.givenSpellings = sound->givenSpellings;
    }
    return reading;
}

// Any of the three given-name bits makes a given name. Names tagged only as unclassified or as
// places are of neither part: kinds 16 fails both tests, kinds 17 passes for the family name
// alone.
bool IsPart(std::uint8_t kinds, Part part)
{
    return part == Part::Family ? (kinds & kSurname) != 0 : (kinds & kAnyGiven) != 0;
}

int Cost(const NameReading &r, Part part)
{
    return part == Part::Family ? r.surnameCost : r.givenCost;
}

// Ordered as Readings() promises: of the part first; MeCab's by cost; support; spellings.
bool Likelier(const NameReading &a, const NameReading &b, Part part)
{
    const bool aPart = IsPart(a.kinds, part), bPart = IsPart(b.kinds, part);
    if (aPart != bPart)
        return aPart;
    const int aCost = Cost(a, part), bCost = Cost(b, part);
    // Must come before the costs are compared: -1 means no cost, and as a plain number it would
    // rank as the cheapest.
    if ((aCost >= 0) != (bCost >= 0))
        return aCost >= 0;
    if (aCost >= 0 && aCost != bCost)
        return aCost < bCost;
    const int aSupport = part == Part::Family ? a.surnameSupport : a.givenSupport;
    const int bSupport = part == Part::Family ? b.surnameSupport : b.givenSupport;
    if (aSupport != bSupport)
        return aSupport > bSupport;
    const int aSpell = part == Part::Family ? a.surnameSpellings : a.givenSpellings;
    const int bSpell = part == Part::Family ? b.surnameSpellings : b.givenSpellings;
    // Equal readings compare false both ways, as std::stable_sort requires, and so stay in the
    // table's order.
    return aSpell > bSpell;
}

// A word written in kana or romaji, as a reading; nothing for a word in kanji.
std::optional<QString> AsReading(QStringView word)
{
    if (std::optional<QString> kana = StoredReading(word))
        return kana;
    return RomajiToKana(word);
}

// The scale Commonness() promises: MeCab's cost above 1000, ENAMDICT's counts below.
int Scale(int cost, int count)
{
    // Costs are capped at 16000 and turned round: cost 0 gives 2000, 8000 gives 1500, 16000 or
    // more gives 1000. Without a cost, a count of 5 gives 6 and counts from 998 up give 999, so a
    // name with a cost outranks any without one.
    if (cost >= 0)
        return 1000 + (16000 - std::min(cost, 16000)) / 16;
    return count > 0 ? 1 + std::min(998, count) : 0;
}

// One reading's score as that part, 0 when it is not tagged so. A count of at least 1 is passed
// on, so a tagged reading with no support or spellings still scores 2 and is not taken for
// unknown.
int CommonnessOf(const NameReading &r, Part part)
{
    if (!IsPart(r.kinds, part))
        return 0;
    const int support = part == Part::Family ? r.surnameSupport : r.givenSupport;
    const int spellings = part == Part::Family ? r.surnameSpellings : r.givenSpellings;
    return Scale(Cost(r, part), std::max(1, support + spellings));
}

const SoundRecord *SoundOf(QStringView reading)
{
    const Table *table = CurrentTable();
    const std::optional<QString> kana = table ? AsReading(reading) : std::nullopt;
    if (!kana)
        return nullptr;
    // A reading of several words holds ideographic spaces; they are taken out so that the words
    // are searched as one sound.
    const std::int64_t at = table->FindSound(QString(*kana).remove(QChar(u'\u3000')));
    return at >= 0 ? table->Sound(std::uint32_t(at)) : nullptr;
}

// How common the commonest name of that part read so is.
int CommonnessOfSound(QStringView reading, Part part)
{
    const SoundRecord *sound = SoundOf(reading);
    if (!sound)
        return 0;
    const std::uint16_t cost = part == Part::Family ? sound->surnameCost : sound->givenCost;
    return Scale(cost == kNoCost ? -1 : cost, part == Part::Family ? sound->surnameSpellings : sound->givenSpellings);
}

// A romaji word's reading with its long vowels as names are commonly read
// (Sato: サトウ, Yuki: ユウキ or ユキ): of the spellings with and without ウ
// after each o and u, the one most names of that part are read.
QString LongVowelsAsNamed(const QString &kana, Part part)
{
    std::vector<qsizetype> places;
    for (qsizetype i = 0; i < kana.size(); ++i) {
        const QString romaji = KanaToRomaji(kana.sliced(i, 1));
        // Notes each kana ending in o or u that has no ウ after it yet. サト gives one place, after
        // ト; ユキ gives one, after ユ.
        if (!romaji.isEmpty() && (romaji.endsWith(u'o') || romaji.endsWith(u'u')) &&
            (i + 1 >= kana.size() || kana[i + 1] != u'ウ'))
            places.push_back(i);
    }
    // The trials double with each place: four places make 15 variants besides the plain one, each
    // a table search. Longer words are returned as they came.
    if (places.size() > 4)
        return kana;
    QString best = kana;
    int bestCount = CommonnessOfSound(kana, part);
    // Each bit of mask stands for one place: set, a ウ goes in there. Mask 0 is the plain kana,
    // already counted above.
    for (unsigned mask = 1; mask < (1u << places.size()); ++mask) {
        QString variant = kana;
        // Inserted from the last place to the first, because an insertion shifts everything after
        // it and would make the later indices wrong.
        for (std::size_t k = places.size(); k-- > 0;)
            if (mask & (1u << k))
                variant.insert(places[k] + 1, u'ウ');
        const int count = CommonnessOfSound(variant, part);
        // Only a strictly higher count replaces the best, so the plain kana wins ties and is
        // returned when no variant is known.
        if (count > bestCount) {
            best = variant;
            bestCount = count;
        }
    }
    return best;
}

// Score of a word in any script for FamilyNameFirst(). Kana and romaji are scored by their sound,
// romaji after its long vowels are settled for that part; other words are scored by their spelling
// alone.
int CommonnessOfWord(QStringView word, Part part)
{
    std::optional<QString> reading = StoredReading(word);
    if (!reading)
        reading = RomajiNameReading(word, part);
    if (reading) {
        const int written = Commonness(word, part);  // さくら is also a name written so
        return std::max(written, CommonnessOfSound(*reading, part));
    }
    return Commonness(word, part);
}

}  // namespace

bool Available()
{
    return CurrentTable() != nullptr;
}

QString DataSource()
{
    const Table *table = CurrentTable();
    return table ? table->Source() : QString();
}

NameInfo Lookup(QStringView written)
{
    NameInfo info;
    const Table *table = CurrentTable();
    if (!table)
        return info;
    const std::int64_t at = FindName(*table, written, &info.written);
    if (at < 0)
        return info;
    const auto [begin, end] = table->ReadingRange(std::uint32_t(at));
    for (std::uint32_t r = begin; r < end; ++r) {
        info.readings.push_back(MakeReading(*table, table->Reading(r)));
        // The union over all readings, which IsSurname() and IsGivenName() test: one reading
        // tagged as a surname is enough.
        info.kinds |= info.readings.back().kinds;
    }
    return info;
}

// Readings that are not of the asked part are ranked last, not removed, so a caller who needs the
// part must check kinds on what it gets.
std::vector<NameReading> Readings(QStringView written, Part part, std::size_t most)
{
    const Table *table = CurrentTable();
    QString found;
    const std::int64_t at = table ? FindName(*table, written, &found) : -1;
    if (at < 0)
        return {};
    const auto [begin, end] = table->ReadingRange(std::uint32_t(at));
    // Ranked by their figures first; the kana made only for those kept.
    std::vector<std::pair<NameReading, std::uint32_t>> ranked;
    ranked.reserve(end - begin);
    // The sound's number is kept beside the figures, so the kana can be fetched after the ranking
    // and the cut.
    for (std::uint32_t r = begin; r < end; ++r)
        ranked.emplace_back(MakeReading(*table, table->Reading(r), false), table->Reading(r).sound);
    std::stable_sort(ranked.begin(), ranked.end(),
                     [part](const auto &a, const auto &b) { return Likelier(a.first, b.first, part); });
    if (ranked.size() > most)
        ranked.resize(most);
    std::vector<NameReading> readings;
    readings.reserve(ranked.size());
    for (auto &[reading, sound] : ranked) {
        reading.katakana = table->Kana(sound);
        readings.push_back(std::move(reading));
    }
    return readings;
}

bool IsSurname(QStringView written)
{
    return (Lookup(written).kinds & kSurname) != 0;
}

bool IsGivenName(QStringView written)
{
    return (Lookup(written).kinds & kAnyGiven) != 0;
}

// The score of its commonest reading as that part, not a sum, so a name with many rare readings
// gains nothing from their number.
int Commonness(QStringView written, Part part)
{
    int best = 0;
    for (const NameReading &r : Lookup(written).readings)
        best = std::max(best, CommonnessOf(r, part));
    return best;
}

// Built from the two spelling counts, so only kSurname and kGiven can appear: 3 for a sound used
// as both. The given name's sex is not told here.
std::uint8_t KindsOfReading(QStringView reading)
{
    const SoundRecord *sound = SoundOf(reading);
    if (!sound)
        return 0;
    return std::uint8_t((sound->surnameSpellings ? kSurname : 0) | (sound->givenSpellings ? kGiven : 0));
}

int SpellingsOfReading(QStringView reading, Part part)
{
    const SoundRecord *sound = SoundOf(reading);
    if (!sound)
        return 0;
    return part == Part::Family ? sound->surnameSpellings : sound->givenSpellings;
}

std::optional<QString> RomajiNameReading(QStringView romaji, Part part)
{
    const std::optional<QString> kana = RomajiToKana(romaji);
    // Without a table there are no counts to choose long vowels by, so the plain kana is the
    // answer.
    if (!kana || !CurrentTable())
        return kana;
    return LongVowelsAsNamed(*kana, part);
}

// Tries every cut that leaves both halves non-empty and scores it by adding the halves. A family
// name of cost 4000 (1750) and a given name without a cost but with a count of 30 (31) make 1781.
std::vector<NameSplit> SplitName(QStringView fullName)
{
    std::vector<NameSplit> splits;
    const QString name = fullName.trimmed().toString();
    for (qsizetype i = 1; i < name.size(); ++i) {
        // A kanji outside the basic plane takes two UTF-16 units; a cut before the second would
        // leave half a character on each side.
        if (name[i].isLowSurrogate())
            continue;
        const QStringView family = QStringView(name).first(i);
        const QStringView given = QStringView(name).sliced(i);
        const int f = Commonness(family, Part::Family);
        if (f == 0)
            continue;
        int g = Commonness(given, Part::Given);
        // A given name in kana (山田さくら) is a name whatever the dictionaries hold.
        if (g == 0 && StoredReading(given))
            g = 1;
        if (g == 0)
            continue;
        splits.push_back({family.toString(), given.toString(), f + g});
    }
    // Equal scores keep the order of the cuts, the shorter family name first.
    std::stable_sort(splits.begin(), splits.end(),
                     [](const NameSplit &a, const NameSplit &b) { return a.score > b.score; });
    return splits;
}

// Scores both orders and takes the higher sum. If the first word has 1500 as a family name, the
// second 1200 as a given name and the swapped roles 0, it is 2700 against 0: true. Two unknown
// words give 0 and 0, hence no answer.
std::optional<bool> FamilyNameFirst(QStringView first, QStringView second)
{
    const int asWritten = CommonnessOfWord(first, Part::Family) + CommonnessOfWord(second, Part::Given);
    const int reversed = CommonnessOfWord(second, Part::Family) + CommonnessOfWord(first, Part::Given);
    if (asWritten == reversed)
        return std::nullopt;
    return asWritten > reversed;
}

}  // namespace names
