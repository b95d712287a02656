#include "names/kana.h"

#include <array>
#include <cstdint>

namespace names {
namespace {

constexpr char16_t kIdeographicSpace = u'\u3000';
constexpr char16_t kLongVowel = u'ー';

// The 48 kana of the あいうえお order, without marks; a kana's place here is
// its first sort level.
constexpr std::u16string_view kGojuon =
    u"アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワヰヱヲン";
// The same positions: each written with ゛, with ゜, or small.
constexpr std::u16string_view kClear = u"カキクケコサシスセソタチツテトハヒフヘホウワヰヱヲ";
constexpr std::u16string_view kVoiced = u"ガギグゲゴザジズゼゾダヂヅデドバビブベボヴヷヸヹヺ";
constexpr std::u16string_view kSemiClear = u"ハヒフヘホ";
constexpr std::u16string_view kSemiVoiced = u"パピプペポ";
constexpr std::u16string_view kLarge = u"アイウエオツヤユヨワカケ";
constexpr std::u16string_view kSmall = u"ァィゥェォッャュョヮヵヶ";

enum Mark : std::uint8_t { kNoMark, kDakuten, kHandakuten };

// What one full-width katakana (U+30A1..U+30FA) is made of.
struct KanaInfo {
    char16_t base = 0;  // the kana of kGojuon, 0 for none
    Mark mark = kNoMark;
    bool small = false;
    char vowel = 0;          // a i u e o of the base, 0 for ン
    std::uint8_t place = 0;  // the base's place in kGojuon
};

constexpr char16_t kFirstKana = u'ァ';
constexpr char16_t kLastKana = u'ヺ';

char VowelOf(char16_t base)
{
    const std::size_t i = kGojuon.find(base);
    if (i == std::u16string_view::npos)
        return 0;
    static constexpr char kVowels[] = "aiueo";
    if (i < 35)
        return kVowels[i % 5];
    static constexpr char kRest[] = "auoaiueaieo";  // ヤユヨ ラリルレロ ワヰヱヲ
    return i < 47 ? kRest[i - 35] : 0;
}

const std::array<KanaInfo, kLastKana - kFirstKana + 1> &KanaTable()
{
    static const auto table = [] {
        std::array<KanaInfo, kLastKana - kFirstKana + 1> t{};
        auto at = [&t](char16_t c) -> KanaInfo & { return t[std::size_t(c - kFirstKana)]; };
        for (char16_t c : kGojuon)
            at(c).base = c;
        for (std::size_t i = 0; i < kVoiced.size(); ++i)
            at(kVoiced[i]) = {kClear[i], kDakuten, false, 0};
        for (std::size_t i = 0; i < kSemiVoiced.size(); ++i)
            at(kSemiVoiced[i]) = {kSemiClear[i], kHandakuten, false, 0};
        for (std::size_t i = 0; i < kSmall.size(); ++i)
            at(kSmall[i]) = {kLarge[i], kNoMark, true, 0};
        for (KanaInfo &info : t) {
            info.vowel = VowelOf(info.base);
            info.place = std::uint8_t(kGojuon.find(info.base));
        }
        at(u'ッ').vowel = 0;  // a pause, no vowel to lengthen
        return t;
    }();
    return table;
}

const KanaInfo *InfoOf(char16_t c)
{
    if (c < kFirstKana || c > kLastKana)
        return nullptr;
    const KanaInfo &info = KanaTable()[std::size_t(c - kFirstKana)];
    return info.base ? &info : nullptr;
}

// Half-width katakana U+FF66..U+FF9D in full width (ｦ ｧ…ｯ ｰ ｱ…ﾝ).
constexpr std::u16string_view kHalfWidthInFull =
    u"ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン";
constexpr char16_t kFirstHalfWidth = u'\uFF66';

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == kIdeographicSpace;
}

bool IsDashLike(char16_t c)
{
    switch (c) {
    case u'-':
    case u'‐':
    case u'―':
    case u'−':
    case u'－':
    case u'～':
    case u'〜':
        return true;
    default:
        return false;
    }
}

// The kana with a mark added (カ + ゛ → ガ, ウ + ゛ → ヴ), or 0 when it takes none.
char16_t WithMark(char16_t c, Mark mark)
{
    const std::u16string_view from = mark == kDakuten ? kClear : kSemiClear;
    const std::u16string_view to = mark == kDakuten ? kVoiced : kSemiVoiced;
    const std::size_t i = from.find(c);
    return i == std::u16string_view::npos ? 0 : to[i];
}

// What a kana repeated by ヽ or ヾ is: the kana before, clear or voiced.
char16_t Repeated(char16_t previous, bool voiced)
{
    const KanaInfo *info = InfoOf(previous);
    if (!info || info->small)
        return 0;
    const char16_t clear = info->mark == kNoMark ? previous : info->base;
    if (!voiced)
        return clear;
    return WithMark(clear, kDakuten);
}

// One character of a reading folded into full-width katakana; the marks
// combine with the kana before. False when it is no kana.
bool AppendKatakana(char16_t c, QString &out)
{
    const char16_t previous = out.isEmpty() ? 0 : char16_t(out.back().unicode());
    if (c >= u'ぁ' && c <= u'ゖ') {
        out += QChar(char16_t(c + 0x60));
        return true;
    }
    if (c >= u'ァ' && c <= u'ヺ') {
        out += QChar(c);
        return true;
    }
    if (c >= kFirstHalfWidth && c <= u'\uFF9D') {
        out += QChar(kHalfWidthInFull[std::size_t(c - kFirstHalfWidth)]);
        return true;
    }
    if (c == u'ｰ' || c == kLongVowel || (IsDashLike(c) && InfoOf(previous))) {
        if (!InfoOf(previous) && previous != kLongVowel)
            return false;
        out += QChar(kLongVowel);
        return true;
    }
    if (c == u'・' || c == u'･') {
        out += QChar(u'・');
        return true;
    }
    // ゛ ゜ spacing, combining, or half-width: onto the kana before.
    const Mark mark = (c == u'゛' || c == u'\u3099' || c == u'ﾞ')   ? kDakuten
                      : (c == u'゜' || c == u'\u309A' || c == u'ﾟ') ? kHandakuten
                                                                    : kNoMark;
    if (mark != kNoMark) {
        const char16_t marked = previous ? WithMark(previous, mark) : 0;
        if (!marked)
            return false;
        out.back() = QChar(marked);
        return true;
    }
    if (c == u'ゝ' || c == u'ヽ' || c == u'ゞ' || c == u'ヾ') {
        const char16_t repeated = Repeated(previous, c == u'ゞ' || c == u'ヾ');
        if (!repeated)
            return false;
        out += QChar(repeated);
        return true;
    }
    return false;
}

struct Syllable {
    std::u16string_view romaji;
    std::u16string_view kana;
};

// Romaji syllables, longest first where one begins another's spelling; the
// parser tries each length from four letters down.
constexpr Syllable kSyllables[] = {
    {u"a", u"ア"},     {u"i", u"イ"},     {u"u", u"ウ"},     {u"e", u"エ"},     {u"o", u"オ"},     {u"ka", u"カ"},
    {u"ki", u"キ"},    {u"ku", u"ク"},    {u"ke", u"ケ"},    {u"ko", u"コ"},    {u"kya", u"キャ"}, {u"kyu", u"キュ"},
    {u"kyo", u"キョ"}, {u"ga", u"ガ"},    {u"gi", u"ギ"},    {u"gu", u"グ"},    {u"ge", u"ゲ"},    {u"go", u"ゴ"},
    {u"gya", u"ギャ"}, {u"gyu", u"ギュ"}, {u"gyo", u"ギョ"}, {u"sa", u"サ"},    {u"si", u"シ"},    {u"shi", u"シ"},
    {u"su", u"ス"},    {u"se", u"セ"},    {u"so", u"ソ"},    {u"sha", u"シャ"}, {u"shu", u"シュ"}, {u"sho", u"ショ"},
    {u"she", u"シェ"}, {u"sya", u"シャ"}, {u"syu", u"シュ"}, {u"syo", u"ショ"}, {u"za", u"ザ"},    {u"zi", u"ジ"},
    {u"ji", u"ジ"},    {u"zu", u"ズ"},    {u"ze", u"ゼ"},    {u"zo", u"ゾ"},    {u"ja", u"ジャ"},  {u"ju", u"ジュ"},
    {u"jo", u"ジョ"},  {u"je", u"ジェ"},  {u"jya", u"ジャ"}, {u"jyu", u"ジュ"}, {u"jyo", u"ジョ"}, {u"zya", u"ジャ"},
    {u"zyu", u"ジュ"}, {u"zyo", u"ジョ"}, {u"ta", u"タ"},    {u"ti", u"チ"},    {u"chi", u"チ"},   {u"tu", u"ツ"},
    {u"tsu", u"ツ"},   {u"te", u"テ"},    {u"to", u"ト"},    {u"cha", u"チャ"}, {u"chu", u"チュ"}, {u"cho", u"チョ"},
    {u"che", u"チェ"}, {u"tya", u"チャ"}, {u"tyu", u"チュ"}, {u"tyo", u"チョ"}, {u"cya", u"チャ"}, {u"cyu", u"チュ"},
    {u"cyo", u"チョ"}, {u"da", u"ダ"},    {u"di", u"ヂ"},    {u"du", u"ヅ"},    {u"de", u"デ"},    {u"do", u"ド"},
    {u"dya", u"ヂャ"}, {u"dyu", u"ヂュ"}, {u"dyo", u"ヂョ"}, {u"na", u"ナ"},    {u"ni", u"ニ"},    {u"nu", u"ヌ"},
    {u"ne", u"ネ"},    {u"no", u"ノ"},    {u"nya", u"ニャ"}, {u"nyu", u"ニュ"}, {u"nyo", u"ニョ"}, {u"ha", u"ハ"},
    {u"hi", u"ヒ"},    {u"hu", u"フ"},    {u"fu", u"フ"},    {u"he", u"ヘ"},    {u"ho", u"ホ"},    {u"hya", u"ヒャ"},
    {u"hyu", u"ヒュ"}, {u"hyo", u"ヒョ"}, {u"fa", u"ファ"},  {u"fi", u"フィ"},  {u"fe", u"フェ"},  {u"fo", u"フォ"},
    {u"ba", u"バ"},    {u"bi", u"ビ"},    {u"bu", u"ブ"},    {u"be", u"ベ"},    {u"bo", u"ボ"},    {u"bya", u"ビャ"},
    {u"byu", u"ビュ"}, {u"byo", u"ビョ"}, {u"pa", u"パ"},    {u"pi", u"ピ"},    {u"pu", u"プ"},    {u"pe", u"ペ"},
    {u"po", u"ポ"},    {u"pya", u"ピャ"}, {u"pyu", u"ピュ"}, {u"pyo", u"ピョ"}, {u"ma", u"マ"},    {u"mi", u"ミ"},
    {u"mu", u"ム"},    {u"me", u"メ"},    {u"mo", u"モ"},    {u"mya", u"ミャ"}, {u"myu", u"ミュ"}, {u"myo", u"ミョ"},
    {u"ya", u"ヤ"},    {u"yu", u"ユ"},    {u"yo", u"ヨ"},    {u"ra", u"ラ"},    {u"ri", u"リ"},    {u"ru", u"ル"},
    {u"re", u"レ"},    {u"ro", u"ロ"},    {u"rya", u"リャ"}, {u"ryu", u"リュ"}, {u"ryo", u"リョ"}, {u"la", u"ラ"},
    {u"li", u"リ"},    {u"lu", u"ル"},    {u"le", u"レ"},    {u"lo", u"ロ"},    {u"wa", u"ワ"},    {u"wi", u"ウィ"},
    {u"we", u"ウェ"},  {u"wo", u"ヲ"},    {u"va", u"ヴァ"},  {u"vi", u"ヴィ"},  {u"vu", u"ヴ"},    {u"ve", u"ヴェ"},
    {u"vo", u"ヴォ"},  {u"xa", u"ァ"},    {u"xi", u"ィ"},    {u"xu", u"ゥ"},    {u"xe", u"ェ"},    {u"xo", u"ォ"},
    {u"xya", u"ャ"},   {u"xyu", u"ュ"},   {u"xyo", u"ョ"},   {u"xtu", u"ッ"},   {u"xtsu", u"ッ"},  {u"ltu", u"ッ"},
    {u"ltsu", u"ッ"},  {u"lya", u"ャ"},   {u"lyu", u"ュ"},   {u"lyo", u"ョ"},   {u"xwa", u"ヮ"},   {u"dhi", u"ディ"},
    {u"thi", u"ティ"},
};

const Syllable *FindSyllable(std::u16string_view letters)
{
    for (const Syllable &s : kSyllables)
        if (s.romaji == letters)
            return &s;
    return nullptr;
}

bool IsVowel(char16_t c)
{
    return c == u'a' || c == u'i' || c == u'u' || c == u'e' || c == u'o';
}

// A macron or circumflex vowel (ō, ô) as its vowel, and the kana its length is written with.
struct LongVowel {
    char16_t letter;
    char16_t vowel;
    char16_t length;
};
constexpr LongVowel kLongVowels[] = {
    {u'ā', u'a', u'ア'}, {u'â', u'a', u'ア'}, {u'ī', u'i', u'イ'}, {u'î', u'i', u'イ'}, {u'ū', u'u', u'ウ'},
    {u'û', u'u', u'ウ'}, {u'ē', u'e', u'エ'}, {u'ê', u'e', u'エ'}, {u'ō', u'o', u'ウ'}, {u'ô', u'o', u'ウ'},
};

const LongVowel *FindLongVowel(char16_t c)
{
    for (const LongVowel &v : kLongVowels)
        if (v.letter == c)
            return &v;
    return nullptr;
}

// ヰ ヱ ヲ ヂ ヅ ヴ as the kana they are told by ear.
char16_t SpokenAlike(char16_t c)
{
    switch (c) {
    case u'ヂ':
        return u'ジ';
    case u'ヅ':
        return u'ズ';
    case u'ヲ':
        return u'オ';
    case u'ヰ':
        return u'イ';
    case u'ヱ':
        return u'エ';
    case u'ヴ':
        return u'ブ';
    default:
        return c;
    }
}

bool IsLatinLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'ａ' && c <= u'ｚ') ||
           (c >= u'Ａ' && c <= u'Ｚ') || FindLongVowel(char16_t(QChar(c).toLower().unicode()));
}

}  // namespace

bool IsKanaText(QStringView text)
{
    return StoredReading(text).has_value();
}

std::optional<QString> StoredReading(QStringView text)
{
    QString out;
    out.reserve(text.size());
    bool pendingBlank = false;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (IsBlank(c)) {
            pendingBlank = !out.isEmpty();
            continue;
        }
        if (pendingBlank) {
            out += QChar(kIdeographicSpace);
            pendingBlank = false;
        }
        // A mark or a repeat sign after a blank has no kana to go with: no reading.
        if (!AppendKatakana(c, out))
            return std::nullopt;
    }
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

std::optional<QString> HalfWidthKana(QStringView reading)
{
    const std::optional<QString> full = StoredReading(reading);
    if (!full)
        return std::nullopt;
    QString out;
    out.reserve(full->size() * 2);
    for (const QChar ch : *full) {
        char16_t c = ch.unicode();
        if (c == kIdeographicSpace) {
            out += QChar(u' ');
            continue;
        }
        if (c == u'・') {
            out += QChar(u'･');
            continue;
        }
        Mark mark = kNoMark;
        if (const KanaInfo *info = InfoOf(c); info && info->mark != kNoMark) {
            mark = info->mark;
            c = info->base;
        }
        // The kana half width lacks, as their nearest.
        switch (c) {
        case u'ヮ':
            c = u'ワ';
            break;
        case u'ヰ':
            c = u'イ';
            break;
        case u'ヱ':
            c = u'エ';
            break;
        case u'ヵ':
            c = u'カ';
            break;
        case u'ヶ':
            c = u'ケ';
            break;
        default:
            break;
        }
        const std::size_t at = kHalfWidthInFull.find(c);
        if (at == std::u16string_view::npos)
            return std::nullopt;
        out += QChar(char16_t(kFirstHalfWidth + at));
        if (mark == kDakuten)
            out += QChar(u'ﾞ');
        else if (mark == kHandakuten)
            out += QChar(u'ﾟ');
    }
    return out;
}

std::optional<QString> RomajiToKana(QStringView romaji)
{
    // Lower case, half width, long vowels spelt out; blanks kept as word breaks.
    std::u16string letters;
    letters.reserve(std::size_t(romaji.size()) + 4);
    bool any = false;
    for (const QChar ch : romaji) {
        char16_t c = ch.unicode();
        if (c >= u'ａ' && c <= u'ｚ')
            c = char16_t(c - u'ａ' + u'a');
        else if (c >= u'Ａ' && c <= u'Ｚ')
            c = char16_t(c - u'Ａ' + u'a');
        else
            c = char16_t(QChar(c).toLower().unicode());
        if (IsBlank(c)) {
            if (any && !letters.empty() && letters.back() != u' ')
                letters += u' ';
            continue;
        }
        if (c == u'-' || c == u'\'' || c == u'’') {
            letters += c == u'-' ? u'-' : u'\'';
            continue;
        }
        if (const LongVowel *v = FindLongVowel(c)) {
            letters += v->vowel;
            letters += u'^';  // the length, written below as its kana
            any = true;
            continue;
        }
        if (c < u'a' || c > u'z')
            return std::nullopt;
        letters += c;
        any = true;
    }
    if (!any)
        return std::nullopt;

    QString out;
    char previousVowel = 0;
    for (std::size_t i = 0; i < letters.size();) {
        const char16_t c = letters[i];
        if (c == u' ') {
            if (!out.isEmpty() && out.back() != QChar(kIdeographicSpace))
                out += QChar(kIdeographicSpace);
            previousVowel = 0;
            ++i;
            continue;
        }
        if (c == u'-' || c == u'\'') {
            ++i;
            continue;
        }
        if (c == u'^') {
            for (const LongVowel &v : kLongVowels)
                if (v.vowel == char16_t(previousVowel)) {
                    out += QChar(v.length);
                    break;
                }
            ++i;
            continue;
        }
        const char16_t next = i + 1 < letters.size() ? letters[i + 1] : 0;
        // n before a consonant or at the end: ン. Typed nn is one ン, unless a
        // vowel follows (anna: ア ン ナ); n' is ン before a vowel (shin'ichi).
        if (c == u'n' && !IsVowel(next) && next != u'y') {
            out += QChar(u'ン');
            previousVowel = 0;
            const char16_t after = i + 2 < letters.size() ? letters[i + 2] : 0;
            const bool typedTwice = next == u'n' && !IsVowel(after) && after != u'y';
            i += (next == u'\'' || typedTwice) ? 2 : 1;
            continue;
        }
        // m before b, p, m: ン, as Hepburn writes 新橋 shimbashi.
        if (c == u'm' && (next == u'b' || next == u'p' || next == u'm')) {
            out += QChar(u'ン');
            previousVowel = 0;
            ++i;
            continue;
        }
        // A doubled consonant (and tch): ッ.
        if (!IsVowel(c) && c != u'n' && (next == c || (c == u't' && next == u'c'))) {
            out += QChar(u'ッ');
            previousVowel = 0;
            ++i;
            continue;
        }
        // oh before a consonant or at the end: the long o of passports (Satoh).
        if (c == u'h' && previousVowel == 'o' && (next == 0 || (!IsVowel(next) && next != u'y'))) {
            out += QChar(u'ウ');
            previousVowel = 0;
            ++i;
            continue;
        }
        const Syllable *found = nullptr;
        std::size_t length = 0;
        for (std::size_t n = std::min<std::size_t>(4, letters.size() - i); n > 0 && !found; --n) {
            found = FindSyllable(std::u16string_view(letters).substr(i, n));
            length = n;
        }
        if (!found)
            return std::nullopt;
        out += QString::fromUtf16(found->kana.data(), qsizetype(found->kana.size()));
        previousVowel = char(found->romaji.back());
        i += length;
    }
    if (out.isEmpty() || out == QString(kIdeographicSpace))
        return std::nullopt;
    while (out.endsWith(kIdeographicSpace))
        out.chop(1);
    return out;
}

QString KanaToRomaji(QStringView reading)
{
    const std::optional<QString> kana = StoredReading(reading);
    if (!kana)
        return {};
    QString out;
    bool doubleNext = false;
    for (qsizetype i = 0; i < kana->size(); ++i) {
        const char16_t c = kana->at(i).unicode();
        if (c == kIdeographicSpace) {
            out += u' ';
            continue;
        }
        if (c == u'・') {
            out += u' ';
            continue;
        }
        if (c == u'ッ') {
            doubleNext = true;
            continue;
        }
        if (c == kLongVowel) {
            if (!out.isEmpty() && IsVowel(out.back().unicode()))
                out += out.back();
            continue;
        }
        if (c == u'ン') {
            out += u'n';
            continue;
        }
        // The longest syllable in the table written with these kana: キャ before キ.
        const Syllable *best = nullptr;
        for (const Syllable &s : kSyllables) {
            const auto size = qsizetype(s.kana.size());
            if (i + size > kana->size() || (best && s.kana.size() <= best->kana.size()))
                continue;
            if (QStringView(*kana).sliced(i, size) != QStringView(s.kana.data(), size))
                continue;
            // One spelling each: Hepburn's.
            const std::u16string_view r = s.romaji;
            if (r == u"si" || r == u"ti" || r == u"tu" || r == u"hu" || r == u"zi" || r.starts_with(u"sy") ||
                r.starts_with(u"ty") || r.starts_with(u"cy") || r.starts_with(u"zy") || r.starts_with(u"jy") ||
                r.starts_with(u'l') || r.starts_with(u'x'))
                continue;
            best = &s;
        }
        if (!best) {
            const KanaInfo *info = InfoOf(c);
            if (info && info->small && info->vowel)
                out += QChar(info->vowel);
            continue;
        }
        const QString syllable = QString::fromUtf16(best->romaji.data(), qsizetype(best->romaji.size()));
        if (doubleNext)
            out += syllable.startsWith(u"ch") ? QChar(u't') : syllable.front();
        doubleNext = false;
        out += syllable;
        i += qsizetype(best->kana.size()) - 1;
    }
    return out;
}

QString SearchForm(QStringView text)
{
    std::optional<QString> kana = StoredReading(text);
    if (!kana) {
        bool latin = false;
        for (const QChar c : text)
            latin = latin || IsLatinLetter(c.unicode());
        if (latin)
            kana = RomajiToKana(text);
    }
    if (!kana)
        return {};
    QString out;
    out.reserve(kana->size());
    char vowel = 0;
    for (const QChar ch : *kana) {
        const char16_t c = SpokenAlike(ch.unicode());
        if (c == kIdeographicSpace || c == u'・')
            continue;
        if (c == kLongVowel) {
            continue;
        }
        const KanaInfo *info = InfoOf(c);
        // A long vowel written out: オウ, オオ, ウウ, アア, イイ, エエ (not エイ: ケイ is no ケ).
        const bool lengthOnly =
            info && info->base == c && !info->small &&
            ((vowel == 'o' && (c == u'ウ' || c == u'オ')) || (vowel == 'u' && c == u'ウ') ||
             (vowel == 'a' && c == u'ア') || (vowel == 'i' && c == u'イ') || (vowel == 'e' && c == u'エ'));
        if (lengthOnly) {
            vowel = 0;  // a third vowel is a kana of its own again
            continue;
        }
        out += QChar(c);
        vowel = info ? info->vowel : 0;  // after キョ, o: ャ ュ ョ give the syllable their vowel
    }
    return out;
}

void AppendReadingSortKey(QStringView reading, QByteArray &out)
{
    // Three levels, each ended by a zero byte: the kana's place, its mark, its size.
    char vowel = 0;
    for (const QChar ch : reading) {
        const char16_t c = ch.unicode();
        if (c == kIdeographicSpace || c == u' ') {
            out += char(1);  // between family and given name: before every kana
            vowel = 0;
            continue;
        }
        const KanaInfo *info = InfoOf(c);
        if (c == kLongVowel && vowel) {
            // ア イ ウ エ オ are the first five places.
            static constexpr char kVowels[] = "aiueo";
            out += char(2 + (std::char_traits<char>::find(kVowels, 5, vowel) - kVowels));
            continue;
        }
        if (info) {
            out += char(2 + info->place);
            vowel = info->vowel;
            continue;
        }
        // Not kana: after all of them, by code point, no zero byte.
        const auto u = std::uint32_t(c);
        out += char(0xFE);
        out += char(((u >> 14) & 0x7F) + 1);
        out += char(((u >> 7) & 0x7F) + 1);
        out += char((u & 0x7F) + 1);
        vowel = 0;
    }
    out += char(0);
    for (const QChar ch : reading) {
        const KanaInfo *info = InfoOf(ch.unicode());
        out += char(1 + (info ? int(info->mark) : 0));
    }
    out += char(0);
    for (const QChar ch : reading) {
        const char16_t c = ch.unicode();
        const KanaInfo *info = InfoOf(c);
        // The length mark before the vowel written out, small before large.
        out += char(c == kLongVowel ? 1 : (info && info->small) ? 2 : 3);
    }
}

QByteArray ReadingSortKey(QStringView reading)
{
    QByteArray key;
    key.reserve(reading.size() * 3 + 2);
    AppendReadingSortKey(reading, key);
    return key;
}

}  // namespace names
