/*
 * Guesses how a name is read, going from the surest evidence to the weakest: kana is taken as it
 * stands, romaji is transcribed, then the name tables are asked, and MeCab's analysis fills what
 * they lack. GuessReading() chooses the route by the script and the number of words, and records
 * it in the guess's basis. ReadWord() gives ranked readings for one half of a name, and Cross()
 * pairs two such lists into a first guess and its alternatives. The MeCab model is loaded once and
 * shared, while each thread parses with a tagger and lattice of its own.
 */
#include "names/reading_guess.h"

#include "names/kana.h"
#include "names/names.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <mecab.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace names {
namespace {

// The same blank that StoredReading() puts between words, so a stored reading can be split at it
// and a joined one has the stored form.
constexpr QChar kBetweenWords = u'\u3000';
// The most alternatives Cross() leaves in a guess.
constexpr int kOthers = 8;

// MeCab's model, loaded once; a tagger and lattice per thread.
MeCab::Model *Model()
{
    // One attempt per process: if no dictionary loads, the model stays null and everything built
    // on MeCab gives nothing from then on.
    static std::once_flag once;
    static std::unique_ptr<MeCab::Model> model;
    std::call_once(once, [] {
        QStringList dictionaries;
        const QString forced = qEnvironmentVariable("VELMIRO_MECAB_DICTIONARY");
        // A forced dictionary replaces the usual places; if it cannot be loaded, they are not
        // tried.
        if (!forced.isEmpty())
            dictionaries << forced;
        else
            dictionaries << QStringLiteral("/var/lib/mecab/dic/ipadic-utf8")
                         << QStringLiteral("/usr/lib/x86_64-linux-gnu/mecab/dic/ipadic-utf8");
        for (const QString &dir : dictionaries) {
            if (!QFileInfo::exists(dir + QStringLiteral("/sys.dic")))
                continue;
            // No mecabrc: the system's may name another dictionary.
            const QByteArray args = "-r /dev/null -d " + QFile::encodeName(dir);
            model.reset(MeCab::createModel(args.constData()));
            if (model)
                break;
        }
    });
    return model.get();
}

// What one thread parses with. The lattice holds the sentence and the result of the last parse, so
// two threads must not share it.
struct Tagging {
    std::unique_ptr<MeCab::Tagger> tagger;
    std::unique_ptr<MeCab::Lattice> lattice;
};

// The calling thread's pair, made on its first call; null when there is no model or either half
// could not be made. The pointer belongs to this thread and must not be handed to another.
Tagging *ThisThreadsTagger()
{
    MeCab::Model *model = Model();
    if (!model)
        return nullptr;
    thread_local Tagging tagging;
    if (!tagging.tagger) {
        tagging.tagger.reset(model->createTagger());
        tagging.lattice.reset(model->createLattice());
    }
    return tagging.tagger && tagging.lattice ? &tagging : nullptr;
}

// The eighth field of a MeCab feature (名詞,固有名詞,人名,姓,*,*,山田,ヤマダ,ヤマダ): the reading.
QString FeatureReading(const char *feature)
{
    const char *start = feature;
    // Steps over seven commas to the start of the eighth field. A feature with fewer fields, as
    // unknown words can have, gives an empty reading.
    for (int commas = 0; commas < 7; ++commas) {
        start = std::strchr(start, ',');
        if (!start)
            return {};
        ++start;
    }
    // The reading may be the last field, with no comma after it; it then runs to the end of the
    // string.
    const char *end = std::strchr(start, ',');
    const QByteArrayView field(start, end ? end - start : qsizetype(std::strlen(start)));
    return field == "*" ? QString() : QString::fromUtf8(field);
}

// With one half empty the other is returned alone, so no stray blank stands at either end.
QString Joined(const QString &family, const QString &given)
{
    if (family.isEmpty())
        return given;
    if (given.isEmpty())
        return family;
    return family + kBetweenWords + given;
}

// A repeated value keeps its earlier, likelier place; empty ones are dropped.
void AddUnique(QStringList &list, const QString &value)
{
    if (!value.isEmpty() && !list.contains(value))
        list.append(value);
}

bool IsPartOf(const NameReading &r, Part part)
{
    return part == Part::Family ? (r.kinds & kSurname) != 0 : (r.kinds & kAnyGiven) != 0;
}

struct WordReadings {
    QStringList readings;  // likeliest first
    // True when the name tables knew the word, even if MeCab chose which reading comes first.
    // GuessReading() takes its basis from this.
    bool fromTables = false;
};

// A word's readings as that part of a name (at most `most`): kana as it is,
// the name tables' readings (where MeCab's dictionary does not rank them, the
// one MeCab reads first), else MeCab's.
WordReadings ReadWord(QStringView word, Part part, std::size_t most)
{
    WordReadings out;
    if (const std::optional<QString> kana = StoredReading(word)) {
        out.readings << *kana;
        return out;
    }
    // Enough of the table's readings to find MeCab's among those of the part.
    constexpr std::size_t kLookedAt = 24;
    // Asks for 24 even when one reading is wanted: MeCab's choice may stand further down the list,
    // and it must be found there to be moved to the front.
    const std::vector<NameReading> readings = Readings(word, part, std::max(most, kLookedAt));
    if (readings.empty()) {
        if (const std::optional<QString> mecab = MeCabReading(word))
            out.readings << *mecab;
        return out;
    }
    out.fromTables = true;
    const NameReading &first = readings.front();
    // Readings() puts readings of the part that have a cost first, so when the first has none, no
    // reading of that part has one. The order then rests on counts alone, and MeCab's choice is
    // the better guide.
    if ((part == Part::Family ? first.surnameCost : first.givenCost) < 0) {
        if (const std::optional<QString> mecab = MeCabReading(word)) {
            // MeCab's reading is taken only if the tables list it for this part; a reading it
            // gives the word in another use is passed over.
            for (const NameReading &r : readings)
                if (IsPartOf(r, part) && r.katakana == *mecab) {
                    out.readings << r.katakana;
                    break;
                }
        }
    }
    // Fills up in the tables' order; the reading moved to the front is not added twice.
    for (const NameReading &r : readings)
        if (std::size_t(out.readings.size()) < most)
            AddUnique(out.readings, r.katakana);
    return out;
}

// Family and given readings crossed, the likeliest first: both first, then
// one of them second, ...
void Cross(const QStringList &family, const QStringList &given, ReadingGuess &guess)
{
    guess.family = family.value(0);
    guess.given = given.value(0);
    guess.reading = Joined(guess.family, guess.given);
    // The sum of the two ranks is the distance from the best pair: sum 1 gives first family with
    // second given, then second family with first given. The count is checked only between sums,
    // so four readings a side give 2 + 3 + 4 = 9 pairs, and the loop at the end drops the ninth.
    for (int sum = 1; sum < 6 && guess.others.size() < kOthers; ++sum)
        for (int f = 0; f <= sum; ++f) {
            const int g = sum - f;
            if (f < family.size() && g < given.size())
                AddUnique(guess.others, Joined(family[f], given[g]));
        }
    guess.others.removeAll(guess.reading);
    while (guess.others.size() > kOthers)
        guess.others.removeLast();
}

// Turns away words with any character from U+3000 up, which covers kana, kanji and full-width
// letters, before the spelling is tried. Letters with a long mark, such as ō, lie below and pass.
bool IsRomajiWord(QStringView word)
{
    for (const QChar c : word)
        if (c.unicode() >= 0x3000)
            return false;
    return RomajiToKana(word).has_value();
}

}  // namespace

// Asking this loads the model and makes the calling thread's tagger, so the first call can be
// slow.
bool MeCabAvailable()
{
    return ThisThreadsTagger() != nullptr;
}

// Reads the whole text or nothing: the readings of MeCab's words are strung together, and one word
// without a kana reading voids the result, since a reading with a gap would look complete.
std::optional<QString> MeCabReading(QStringView text)
{
    Tagging *t = ThisThreadsTagger();
    if (!t || text.isEmpty())
        return std::nullopt;
    // Held in a local until the nodes have been walked, because their surfaces can point into
    // these bytes.
    const QByteArray utf8 = text.toUtf8();
    t->lattice->set_sentence(utf8.constData(), std::size_t(utf8.size()));
    if (!t->tagger->parse(t->lattice.get()))
        return std::nullopt;
    QString reading;
    for (const MeCab::Node *node = t->lattice->bos_node(); node; node = node->next) {
        // The nodes that mark the sentence's beginning and end carry no word.
        if (node->stat == MECAB_BOS_NODE || node->stat == MECAB_EOS_NODE)
            continue;
        // A surface is not closed by a null byte; its length says where the word ends.
        const QString surface = QString::fromUtf8(node->surface, int(node->length));
        QString word = FeatureReading(node->feature);
        if (word.isEmpty()) {
            // A word MeCab does not know is read only when it is kana already.
            const std::optional<QString> kana = StoredReading(surface);
            if (!kana)
                return std::nullopt;
            word = *kana;
        }
        const std::optional<QString> stored = StoredReading(word);
        if (!stored)
            return std::nullopt;
        reading += *stored;
    }
    // A text in which MeCab finds no word, such as blanks alone, has no reading.
    if (reading.isEmpty())
        return std::nullopt;
    return reading;
}

std::optional<ReadingGuess> GuessReading(QStringView name, Others others)
{
    // Readings asked for each half. With one a side Cross() has no second pair to offer; four a
    // side are more than enough to fill the alternatives.
    const std::size_t most = others == Others::Wanted ? 4 : 1;
    const QString text = name.trimmed().toString();
    if (text.isEmpty())
        return std::nullopt;
    ReadingGuess guess;
    if (const std::optional<QString> kana = StoredReading(text)) {
        guess.reading = *kana;
        // Blanks were already folded to one between words, so the split gives no empty parts. Two
        // words are taken as family and given name in the order written; any other number leaves
        // both empty.
        const QStringList words = kana->split(kBetweenWords);
        if (words.size() == 2) {
            guess.family = words[0];
            guess.given = words[1];
        }
        guess.basis = ReadingGuess::Basis::Kana;
        return guess;
    }
    static const QRegularExpression blanks(QStringLiteral("[ \\t\\x{3000}]+"));
    const QStringList words = text.split(blanks, Qt::SkipEmptyParts);

    bool romaji = !words.isEmpty();
    // Every word must be romaji. One word in kanji sends the whole name to the branches below.
    for (const QString &w : words)
        romaji = romaji && IsRomajiWord(w);
    if (romaji) {
        QStringList kana;
        for (const QString &w : words)
            kana << *RomajiToKana(w);
        guess.basis = ReadingGuess::Basis::Romaji;
        if (kana.size() == 2) {
            // Taro Yamada or Yamada Taro: the reading follows the name as written.
            const bool familyFirst = FamilyNameFirst(words[0], words[1]).value_or(true);
            const QString first =
                RomajiNameReading(words[0], familyFirst ? Part::Family : Part::Given).value_or(kana[0]);
            const QString second =
                RomajiNameReading(words[1], familyFirst ? Part::Given : Part::Family).value_or(kana[1]);
            // The reading keeps the written order while family and given go by role: if the tables
            // find the given name first in Taro Yamada, the reading is タロウ ヤマダ, the family ヤマダ and
            // the given name タロウ.
            guess.reading = Joined(first, second);
            guess.family = familyFirst ? first : second;
            guess.given = familyFirst ? second : first;
            // The plain transcription is offered beside the one with the names' long vowels: サト ユキ
            // beside サトウ ユキ. When both are the same it is taken out again.
            AddUnique(guess.others, Joined(kana[0], kana[1]));
            guess.others.removeAll(guess.reading);
        } else {
            // One word, or three and more, cannot be given parts, so the long vowels stay as
            // typed.
            guess.reading = kana.join(kBetweenWords);
        }
        return guess;
    }

    if (words.size() == 1) {
        const std::vector<NameSplit> splits = SplitName(text);
        if (!splits.empty()) {
            const WordReadings family = ReadWord(splits[0].family, Part::Family, most);
            const WordReadings given = ReadWord(splits[0].given, Part::Given, most);
            if (!family.readings.isEmpty() && !given.readings.isEmpty()) {
                Cross(family.readings, given.readings, guess);
                // Only the likeliest split is crossed in full. Each further one adds a single
                // alternative, its best reading, until the list is full.
                for (std::size_t i = 1; others == Others::Wanted && i < splits.size() && guess.others.size() < kOthers;
                     ++i) {
                    const QStringList f = ReadWord(splits[i].family, Part::Family, 1).readings;
                    const QStringList g = ReadWord(splits[i].given, Part::Given, 1).readings;
                    if (!f.isEmpty() && !g.isEmpty())
                        AddUnique(guess.others, Joined(f[0], g[0]));
                }
                guess.others.removeAll(guess.reading);
                guess.basis = ReadingGuess::Basis::Names;
                return guess;
            }
        }
        // No usable split: MeCab reads the text as a whole, and family and given stay empty
        // because nothing shows where one ends.
        const std::optional<QString> mecab = MeCabReading(text);
        if (!mecab)
            return std::nullopt;
        guess.reading = *mecab;
        guess.basis = ReadingGuess::Basis::MeCab;
        return guess;
    }

    // A blank settles the split, and the first word is taken as the family name without asking
    // FamilyNameFirst(). If either half has no reading, there is no guess.
    if (words.size() == 2) {
        const WordReadings family = ReadWord(words[0], Part::Family, most);
        const WordReadings given = ReadWord(words[1], Part::Given, most);
        if (family.readings.isEmpty() || given.readings.isEmpty())
            return std::nullopt;
        Cross(family.readings, given.readings, guess);
        // One half found in the name tables is enough for the basis to be Names.
        guess.basis = family.fromTables || given.fromTables ? ReadingGuess::Basis::Names : ReadingGuess::Basis::MeCab;
        return guess;
    }

    // Three words or more (株式会社 山田 商店): each as MeCab reads it.
    QStringList readings;
    for (const QString &w : words) {
        const std::optional<QString> r = StoredReading(w) ? StoredReading(w) : MeCabReading(w);
        // One word that cannot be read leaves the whole name without a guess.
        if (!r)
            return std::nullopt;
        readings << *r;
    }
    guess.reading = readings.join(kBetweenWords);
    guess.basis = ReadingGuess::Basis::MeCab;
    return guess;
}

}  // namespace names
