#include "recognise/labels.h"

#include "recognise/characters.h"
#include "recognise/order_recogniser.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace recognise {

namespace {

// The hash the label table is built on: FNV-1a over the units, labels are short.
constexpr std::uint32_t kHashStart = 2166136261u;
constexpr std::uint32_t HashStep(std::uint32_t h, char16_t u)
{
    return (h ^ u) * 16777619u;
}
std::uint32_t LabelHash(std::u16string_view label)
{
    std::uint32_t h = kHashStart;
    for (char16_t u : label)
        h = HashStep(h, u);
    return h;
}

}  // namespace

bool MakeLabel(QStringView text, Label &label)
{
    static_assert(kLongestLabel <= 64);
    std::size_t size = 0;
    std::uint64_t starts = 0;
    std::uint32_t h = kHashStart;
    for (QChar c : text) {
        char16_t u = c.unicode();
        // Kana and kanji (most of a label) are compared as they are; blanks
        // lie below them, full-width ASCII above.
        if (u <= 0x3000 || u >= 0xFF01) {
            if (IsBlank(c))
                continue;
            u = Narrow(u);
            if (u >= u'A' && u <= u'Z')
                u = char16_t(u - u'A' + u'a');
        }
        if (size == label.units.size())
            return false;
        starts |= std::uint64_t((kClasses[u] & kWordStart) != 0) << size;
        h = HashStep(h, u);
        label.units[size++] = u;
    }
    label.size = size;
    bool anyStripped = false;
    for (bool stripped = true; stripped && label.size > 0;) {
        stripped = false;
        const char16_t last = label.units[label.size - 1];
        if (last != u')' && last != u'*' && last != u'※')  // how the marks end; most labels end otherwise
            break;
        for (std::u16string_view mark : kLabelMarks) {
            if (mark.back() == last && label.View().ends_with(mark) && label.size > mark.size()) {
                label.size -= mark.size();
                stripped = anyStripped = true;
                break;
            }
        }
    }
    label.wordStarts = label.size == 64 ? starts : starts & ((std::uint64_t(1) << label.size) - 1);
    label.hash = anyStripped ? LabelHash(label.View()) : h;
    return label.size > 0;
}

namespace {

static_assert(std::all_of(std::begin(kLabelMarks), std::end(kLabelMarks), [](std::u16string_view m) {
    return !m.empty() && (m.back() == u')' || m.back() == u'*' || m.back() == u'※');
}));

// The field labels and headings as one lookup by label: an open-addressed table.
struct LabelEntry {
    std::u16string_view label;
    std::optional<Role> role;
    std::optional<Section> heading;
};

class LabelTable {
public:
    LabelTable()
    {
        for (const FieldLabel &f : kFieldLabels)
            Slot(f.label).role = f.role;
        for (const PartLabel &h : kHeadings)
            Slot(h.label).heading = h.section;
    }
    const LabelEntry *Find(std::u16string_view label) const { return Find(label, LabelHash(label)); }
    // hash: LabelHash(label), when the caller has it already.
    const LabelEntry *Find(std::u16string_view label, std::uint32_t hash) const
    {
        for (std::size_t i = hash & (kSlots - 1);; i = (i + 1) & (kSlots - 1)) {
            const LabelEntry &e = slots_[i];
            if (e.label.empty())
                return nullptr;
            if (e.label == label)
                return &e;
        }
    }

private:
    LabelEntry &Slot(std::u16string_view label)
    {
        for (std::size_t i = LabelHash(label) & (kSlots - 1);; i = (i + 1) & (kSlots - 1)) {
            if (slots_[i].label.empty() || slots_[i].label == label) {
                slots_[i].label = label;
                return slots_[i];
            }
        }
    }
    static constexpr std::size_t kSlots = 512;  // a power of two; the probes stay short while half is free
    static_assert(std::size(kFieldLabels) + std::size(kHeadings) < kSlots / 2);
    std::array<LabelEntry, kSlots> slots_{};
};

const LabelTable &Labels()
{
    static const LabelTable labels;
    return labels;
}

const LabelEntry *FindLabel(std::u16string_view label)
{
    return label.empty() ? nullptr : Labels().Find(label);
}

std::optional<Role> FieldRole(std::u16string_view label)
{
    const LabelEntry *e = FindLabel(label);
    return e ? e->role : std::nullopt;
}

// The first two units of a label as one number, to compare the prefixes at
// one instruction each.
constexpr std::uint32_t Head(std::u16string_view label)
{
    return std::uint32_t(label[0]) << 16 | label[1];
}

constexpr std::size_t kPrefixCount = std::size(kLabelPrefixes);
static_assert(kPrefixCount <= 32);
constexpr auto kPrefixHeads = [] {
    // Padded to whole groups of four for the compare below.
    std::array<std::uint32_t, (kPrefixCount + 3) / 4 * 4> heads{};
    for (std::size_t i = 0; i < kPrefixCount; ++i)
        heads[i] = Head(kLabelPrefixes[i].label);
    return heads;
}();

std::optional<FieldMatch> MatchField(std::u16string_view label, const LabelEntry *entry)
{
    if (entry && entry->role)
        return FieldMatch{*entry->role, Section::None};
    if (label.size() < 3 || !(ClassOf(QChar(label[0])) & kPrefixStart))
        return std::nullopt;
    const std::uint32_t head = Head(label);
    // The prefixes whose first two units the label shares, one bit each, compared at once.
    std::uint32_t same = 0;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi32(std::int32_t(head));
    for (std::size_t i = 0; i < kPrefixHeads.size(); i += 4) {
        const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i *>(kPrefixHeads.data() + i));
        same |= std::uint32_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(heads, wanted)))) << i;
    }
    same &= kPrefixCount == 32 ? ~0u : (1u << kPrefixCount) - 1;
#else
    for (std::size_t i = 0; i < kPrefixCount; ++i)
        same |= std::uint32_t(kPrefixHeads[i] == head) << i;
#endif
    for (; same != 0; same &= same - 1) {
        const std::size_t i = std::size_t(std::countr_zero(same));
        const PartLabel &p = kLabelPrefixes[i];
        if (label.size() <= p.label.size() || !label.starts_with(p.label))
            continue;
        const std::u16string_view rest = label.substr(p.label.size());
        if (rest == u"名")  // "お届け先名" is a whole name, not a given name
            return FieldMatch{Role::Name, p.section};
        if (const auto role = FieldRole(rest))
            return FieldMatch{*role, p.section};
    }
    return std::nullopt;
}

std::optional<Section> MatchHeading(std::u16string_view label, const LabelEntry *entry)
{
    const std::size_t whole = label.size();
    while (!label.empty()) {
        const char16_t last = label.back();
        if ((last >= u'0' && last <= u'9') || (ClassOf(QChar(last)) & (kRule | kLeadMark)))
            label.remove_suffix(1);
        else
            break;
    }
    if (label.size() != whole)  // "お届け先2": looked up without its number
        entry = FindLabel(label);
    return entry ? entry->heading : std::nullopt;
}

// The words of a table by their first unit, so that finding the words a
// label contains looks at each of its units once rather than searching for
// every word: unknown labels are classified on every line that has one.
template <std::size_t N> class WordIndex {
public:
    constexpr explicit WordIndex(const std::array<std::u16string_view, N> &words) : words_(words)
    {
        static_assert(N < 255);
        for (std::size_t i = 0; i < N; ++i)
            ++start_[Bucket(words[i][0]) + 1];
        for (std::size_t b = 0; b < kBuckets; ++b)
            start_[b + 1] += start_[b];
        std::array<std::uint8_t, kBuckets> fill{};
        for (std::size_t i = 0; i < N; ++i) {
            const std::u16string_view w = words[i];
            const std::size_t b = Bucket(w[0]);
            const std::size_t k = start_[b] + fill[b]++;
            order_[k] = std::uint8_t(i);
            heads_[k] = Pair(w[0], w.size() > 1 ? w[1] : 0);
        }
    }
    // The first word in table order that the label contains; N when none.
    // starts: where a word may begin in label, one bit a unit.
    std::size_t FirstContained(std::u16string_view label, std::uint64_t starts) const
    {
        std::size_t best = N;
        for (; starts != 0; starts &= starts - 1)
            best = FirstAt(label, std::size_t(std::countr_zero(starts)), best);
        return best;
    }
    // The word that stands first in the label, the first in table order
    // among words at one place; N when none.
    std::size_t Earliest(std::u16string_view label, std::uint64_t starts) const
    {
        for (; starts != 0; starts &= starts - 1) {
            if (const std::size_t i = FirstAt(label, std::size_t(std::countr_zero(starts)), N); i < N)
                return i;
        }
        return N;
    }

private:
    // Most units start no word: their bucket is empty, and a unit costs a compare.
    static constexpr std::size_t kBuckets = 1024;
    static constexpr std::size_t Bucket(char16_t u) { return u & (kBuckets - 1); }
    static constexpr std::uint32_t Pair(char16_t a, char16_t b) { return std::uint32_t(a) << 16 | b; }
    std::size_t FirstAt(std::u16string_view label, std::size_t at, std::size_t below) const
    {
        const char16_t *const rest = label.data() + at;
        const std::size_t left = label.size() - at;
        const std::uint32_t head = Pair(rest[0], left > 1 ? rest[1] : 0);
        const std::size_t b = Bucket(*rest);
        std::size_t best = below;
        for (std::size_t k = start_[b]; k < start_[b + 1]; ++k) {
            // The first two units decide most words at one compare.
            if (heads_[k] != head && (heads_[k] & 0xFFFF) != 0)
                continue;
            const std::size_t i = order_[k];
            const std::u16string_view word = words_[i];
            if (i < best && word.size() <= left && std::u16string_view(rest, word.size()) == word)
                best = i;
        }
        return best;
    }
    std::array<std::u16string_view, N> words_;
    std::array<std::uint8_t, kBuckets + 1> start_{};  // where a bucket's entries begin in order_
    std::array<std::uint8_t, N> order_{};
    std::array<std::uint32_t, N> heads_{};  // the first two units of order_'s words
};

template <typename Row, std::size_t N>
constexpr std::array<std::u16string_view, N> WordsOf(const Row (&rows)[N], std::u16string_view Row::*word)
{
    std::array<std::u16string_view, N> words{};
    for (std::size_t i = 0; i < N; ++i)
        words[i] = rows[i].*word;
    return words;
}

template <std::size_t N> constexpr std::array<std::u16string_view, N> WordsOf(const std::u16string_view (&rows)[N])
{
    std::array<std::u16string_view, N> words{};
    for (std::size_t i = 0; i < N; ++i)
        words[i] = rows[i];
    return words;
}

constexpr WordIndex kExcludedWordIndex(WordsOf(kExcludedWords));
constexpr WordIndex kFieldWordIndex(WordsOf(kFieldWords, &FieldLabel::label));
constexpr WordIndex kPartWordIndex(WordsOf(kPartWords, &PartLabel::label));
constexpr WordIndex kHeadingIndex(WordsOf(kHeadings, &PartLabel::label));

std::optional<Section> PartOf(const Label &label)
{
    // The first word decides: "Payment Address Shipping Address".
    const std::size_t i = kPartWordIndex.Earliest(label.View(), label.wordStarts);
    return i < std::size(kPartWords) ? std::optional(kPartWords[i].section) : std::nullopt;
}

// "フリガナ(姓)", "名(カナ)", "Last name (kana)": which part of the name a reading's label names.
Role ReadingPart(std::u16string_view label)
{
    for (std::u16string_view family : {u"姓", u"セイ", u"せい", u"last", u"family", u"sei"}) {
        if (label.find(family) != std::u16string_view::npos)
            return Role::FamilyReading;
    }
    const bool given = label.find(u"(名") != std::u16string_view::npos ||
                       label.find(u"名)") != std::u16string_view::npos ||
                       (label.starts_with(u"名") && !label.starts_with(u"名前"));
    if (given)
        return Role::GivenReading;
    for (std::u16string_view word : {u"メイ", u"めい", u"first", u"given", u"mei"}) {
        if (label.find(word) != std::u16string_view::npos)
            return Role::GivenReading;
    }
    return Role::Reading;
}

std::optional<FieldMatch> ClassifyLabel(const Label &words)
{
    const std::u16string_view label = words.View();
    const std::size_t first = kFieldWordIndex.FirstContained(label, words.wordStarts);
    if (first >= std::size(kFieldWords))
        return std::nullopt;
    Role role = kFieldWords[first].role;
    if (role == Role::Reading || role == Role::FamilyReading || role == Role::GivenReading)
        return FieldMatch{ReadingPart(label), PartOf(words).value_or(Section::None)};
    // "住所2", "address line 2": the rest of an address
    if (role == Role::Address && !label.empty() && (label.back() == u'2' || label.back() == u'3'))
        role = label.back() == u'2' ? Role::Street : Role::Building;
    const std::optional<Section> part = PartOf(words);
    // "購入者" alone is the person; "購入者住所" is the part's address.
    if (role == Role::Name && part && label.size() > 3 &&
        (label.find(u"名") == std::u16string_view::npos && label.find(u"name") == std::u16string_view::npos)) {
        const bool personWord = label.find(u"注文者") == 0 || label.find(u"購入者") == 0 ||
                                label.find(u"申込者") == 0 || label.find(u"依頼主") == 0;
        if (!personWord)
            return std::nullopt;
    }
    return FieldMatch{role, part.value_or(Section::None)};
}

}  // namespace

namespace {

std::optional<Section> HeadingByWords(const LabelSense &sense)
{
    if (sense.units.size > 32)
        return std::nullopt;
    std::optional<Section> part;
    if (!sense.excluded) {
        part = PartOf(sense.units);
    } else {
        // "配送方法・お届け先", "支払方法・請求先": a word that makes a label no
        // field's, beside a whole heading that names whose part it is.
        const std::size_t i = kHeadingIndex.Earliest(sense.units.View(), sense.units.wordStarts);
        if (i < std::size(kHeadings))
            part = kHeadings[i].section;
    }
    // "お支払いを受け取りました" is a sentence, not the heading of a part.
    if (part) {
        char16_t before = 0;
        for (char16_t u : sense.units.View()) {
            if (u == u'を' || u == u'が' || u == u'。' || (u == u'す' && (before == u'ま' || before == u'で')))
                return std::nullopt;
            before = u;
        }
    }
    return part;
}

}  // namespace

void Understand(QStringView text, LabelSense &sense)
{
    // Everything but the units, which MakeLabel sets as far as they count.
    sense.label = sense.entry = sense.excluded = false;
    sense.field.reset();
    sense.heading.reset();
    sense.byWords.reset();
    Label &label = sense.units;
    if (!MakeLabel(text, label))
        return;
    sense.label = true;
    const LabelEntry *entry = (ClassOf(text[0]) & kLabelStart) ? Labels().Find(label.View(), label.hash) : nullptr;
    sense.entry = entry != nullptr;
    sense.field = MatchField(label.View(), entry);
    sense.heading = MatchHeading(label.View(), entry);
    sense.headingByWords.reset();
    if (!sense.field && !entry) {
        sense.excluded = kExcludedWordIndex.FirstContained(label.View(), label.wordStarts) < std::size(kExcludedWords);
        if (!sense.excluded)
            sense.byWords = ClassifyLabel(label);
    }
    if (!entry)
        sense.headingByWords = HeadingByWords(sense);
}

bool IsTableLabel(const Label &label)
{
    return Labels().Find(label.View(), label.hash) != nullptr;
}

namespace {

// Labels longer than this as written are read each time: they are rare.
constexpr qsizetype kCachedLabel = 48;

struct CachedLabel {
    std::array<char16_t, kCachedLabel> text;
    qsizetype size = -1;  // -1: an empty slot
    LabelSense sense;
};

// Short labels compared eight bytes at a time, without a call.
bool SameUnits(const char16_t *a, const char16_t *b, std::size_t bytes)
{
    for (; bytes >= 8; bytes -= 8, a += 4, b += 4) {
        std::uint64_t x, y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y)
            return false;
    }
    for (; bytes > 0; bytes -= 2)
        if (*a++ != *b++)
            return false;
    return true;
}

// Direct-mapped: a label that meets another's slot replaces it.
constexpr std::size_t kCacheSlots = 512;
using LabelCache = std::array<CachedLabel, kCacheSlots>;

}  // namespace

// One a thread, made on its first label and kept until the thread ends; the
// program is no shared library, so the thread's own block is reached by one
// load, and the cache's pointer is a plain one for that.
struct ThreadLabels {
    LabelCache cache;
    LabelSense uncached;
};
[[gnu::tls_model("initial-exec")]] thread_local ThreadLabels *tLabels = nullptr;

ThreadLabels &MakeThreadLabels()
{
    thread_local std::unique_ptr<ThreadLabels> owner;  // frees it when the thread ends
    owner = std::make_unique<ThreadLabels>();
    return *(tLabels = owner.get());
}

const LabelSense &SenseOf(QStringView text)
{
    ThreadLabels &labels = tLabels ? *tLabels : MakeThreadLabels();
    if (text.size() > kCachedLabel || text.isEmpty()) {
        Understand(text, labels.uncached);
        return labels.uncached;
    }
    LabelCache *cache = &labels.cache;
    std::uint32_t h = 2166136261u;
    for (QChar c : text)
        h = (h ^ c.unicode()) * 16777619u;
    CachedLabel &slot = (*cache)[(h ^ (h >> 15)) & (kCacheSlots - 1)];
    const std::size_t bytes = std::size_t(text.size()) * sizeof(char16_t);
    if (slot.size == text.size() && SameUnits(slot.text.data(), text.utf16(), bytes))
        return slot.sense;
    std::memcpy(slot.text.data(), text.utf16(), bytes);
    slot.size = text.size();
    Understand(text, slot.sense);
    return slot.sense;
}

QString LabelProblem(QStringView label)
{
    if (label.isEmpty())
        return QStringLiteral("empty");
    Label compared;
    if (!MakeLabel(label, compared))
        return QStringLiteral("longer than a label is read (%1 units)").arg(kLongestLabel);
    if (compared.View() != View(label))
        return QStringLiteral("not as labels are compared (no blanks or marks, ASCII half-width in lower case): %1")
            .arg(QString::fromUtf16(compared.units.data(), qsizetype(compared.size)));
    return {};
}

QStringList TableProblems()
{
    QStringList problems;
    const auto text = [](std::u16string_view s) { return QString::fromUtf16(s.data(), qsizetype(s.size())); };
    const auto check = [&](const char *table, std::u16string_view label) {
        if (const QString problem = LabelProblem(text(label)); !problem.isEmpty())
            problems << QStringLiteral("%1 「%2」: %3").arg(QLatin1String(table), text(label), problem);
    };
    // A label twice in one table would leave only one of its rows in effect.
    const auto twice = [&](const char *table, const auto &rows, auto word) {
        for (auto a = std::begin(rows); a != std::end(rows); ++a)
            for (auto b = a + 1; b != std::end(rows); ++b)
                if (word(*a) == word(*b))
                    problems << QStringLiteral("%1 「%2」: listed twice").arg(QLatin1String(table), text(word(*a)));
    };
    const auto label = [](const auto &row) { return row.label; };
    const auto self = [](std::u16string_view w) { return w; };
    for (const FieldLabel &f : kFieldLabels)
        check("field label", f.label);
    twice("field label", kFieldLabels, label);
    for (const PartLabel &h : kHeadings)
        check("heading", h.label);
    twice("heading", kHeadings, label);
    for (const PartLabel &p : kLabelPrefixes)
        check("label prefix", p.label);
    twice("label prefix", kLabelPrefixes, label);
    for (std::u16string_view w : kExcludedWords)
        check("excluded word", w);
    twice("excluded word", kExcludedWords, self);
    for (const FieldLabel &w : kFieldWords)
        check("label word", w.label);
    twice("label word", kFieldWords, label);
    for (const PartLabel &w : kPartWords)
        check("part word", w.label);
    twice("part word", kPartWords, label);
    return problems;
}

}  // namespace recognise
