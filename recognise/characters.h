#pragma once

// The characters a mail is read by: blanks, separators, marks, digits, kana,
// each one load of a table away, and the few scans that look at every unit
// of a paste.

#include <QChar>
#include <QStringView>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace recognise {

// The kinds of a character, one bit each.
enum CharClass : std::uint8_t {
    kSeparator = 1,     // ends a label: ":：=＝" and tab
    kRule = 2,          // a line made only of these is a rule between parts
    kLeadMark = 4,      // stands in front of a label or heading: ■◆・…
    kOpenBracket = 8,   // opens a bracketed label: [【〔…
    kLabelStart = 16,   // a label of the tables may begin with it
    kBlank = 32,        // blanks as a value ends with them and labels are compared without them
    kPrefixStart = 64,  // a label prefix of the tables begins with it
    kWordStart = 128,   // a word of the words tables begins with it
};

// Every UTF-16 unit's kinds (characters.cpp).
extern const std::array<std::uint8_t, 0x10000> kClasses;

inline constexpr std::u16string_view kOpenBrackets = u"[［【〔<＜《〈";
inline constexpr std::u16string_view kCloseBrackets = u"]］】〕>＞》〉";
inline constexpr std::u16string_view kSeparators = u":：=＝\t";
inline constexpr std::u16string_view kLeadMarks = u"■□◆◇●○◎・★☆▼▽▲△▶▷►※＊*>＞";
inline constexpr std::u16string_view kRuleChars = u"-=*_~#+─━═＝＊－ー〜～・.◆◇■□●○☆★";
inline constexpr std::u16string_view kBlanks = u" \t\u3000\u00A0";

inline std::uint8_t ClassOf(QChar c)
{
    return kClasses[c.unicode()];
}

inline bool IsSeparator(QChar c)
{
    return ClassOf(c) & kSeparator;
}

inline bool IsBlank(QChar c)
{
    return ClassOf(c) & kBlank;
}

inline bool Contains(std::u16string_view set, QChar c)
{
    return set.find(c.unicode()) != std::u16string_view::npos;
}

// Full-width ASCII as half-width, and the middle dots as one.
inline char16_t Narrow(char16_t c)
{
    if (c >= 0xFF01 && c <= 0xFF5E)
        return char16_t(c - 0xFEE0);
    if (c == 0xFF65 || c == 0x00B7)
        return u'・';
    return c;
}

// Half-width and full-width digits, with two compares; -1 for anything else.
inline int DigitValue(QChar c)
{
    const unsigned half = unsigned(c.unicode()) - u'0';
    if (half <= 9)
        return int(half);
    const unsigned full = unsigned(c.unicode()) - u'０';
    return full <= 9 ? int(full) : -1;
}

inline bool IsDash(QChar c)
{
    switch (c.unicode()) {
    case u'-':
    case u'\u2010':
    case u'\u2011':
    case u'\u2012':
    case u'\u2013':
    case u'\u2014':
    case u'\u2015':
    case u'\u2212':
    case u'\uFF0D':
    case u'\u30FC':
    case u'\uFF70':
        return true;
    default:
        return false;
    }
}

inline bool IsKana(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x3041 && u <= 0x309F) || (u >= 0x30A0 && u <= 0x30FF) || (u >= 0xFF66 && u <= 0xFF9F);
}

// Inline: every line and value is trimmed, most of them of nothing.
[[gnu::always_inline]] inline QStringView Trim(QStringView s)
{
    const char16_t *b = s.utf16();
    const char16_t *e = b + s.size();
    while (b < e && (kClasses[*b] & kBlank))
        ++b;
    while (e > b && (kClasses[e[-1]] & kBlank))
        --e;
    return QStringView(b, e);
}

inline bool StartsWith(QStringView s, std::u16string_view prefix)
{
    return s.size() >= qsizetype(prefix.size()) &&
           std::u16string_view(reinterpret_cast<const char16_t *>(s.utf16()), prefix.size()) == prefix;
}

inline std::u16string_view View(QStringView s)
{
    return {reinterpret_cast<const char16_t *>(s.utf16()), std::size_t(s.size())};
}

// A line made only of rule characters and blanks, at least two units long.
bool IsRule(QStringView t);
// Only kana, blanks and the marks between them: a reading.
bool IsKanaOnly(QStringView s);
bool HasDigit(QStringView s);
qsizetype DigitCount(QStringView s);
// s without its blanks.
QString WithoutBlanks(QStringView s);
// a and b the same but for their blanks, without making either.
bool SameButBlanks(QStringView a, QStringView b);

// Where the first separator stands in s, or s.size(): eight units at a time,
// for every line of a paste is looked at so.
inline qsizetype FindSeparator(QStringView s)
{
    const char16_t *const begin = s.utf16();
    const char16_t *const end = begin + s.size();
    const char16_t *p = begin;
#if defined(__SSE2__)
    const __m128i colon = _mm_set1_epi16(std::int16_t(u':'));
    const __m128i wideColon = _mm_set1_epi16(std::int16_t(u'：'));
    const __m128i equals = _mm_set1_epi16(std::int16_t(u'='));
    const __m128i wideEquals = _mm_set1_epi16(std::int16_t(u'＝'));
    const __m128i tab = _mm_set1_epi16(std::int16_t(u'\t'));
    for (; end - p >= 8; p += 8) {
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(u, colon), _mm_cmpeq_epi16(u, wideColon)),
                         _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(u, equals), _mm_cmpeq_epi16(u, wideEquals)),
                                      _mm_cmpeq_epi16(u, tab)));
        if (const int mask = _mm_movemask_epi8(hit))
            return (p - begin) + std::countr_zero(unsigned(mask)) / 2;
    }
#endif
    for (; p < end; ++p) {
        if (kClasses[*p] & kSeparator)
            break;
    }
    return p - begin;
}
// The first unit at or after p below U+000E (where CR and LF are), or end.
const char16_t *SkipToControl(const char16_t *p, const char16_t *end);

// Each line of text, CR LF, LF and CR alike, handed to line in order; one pass.
template <typename Line> void ForEachLine(QStringView text, Line &&line)
{
    const char16_t *const begin = reinterpret_cast<const char16_t *>(text.utf16());
    const char16_t *const end = begin + text.size();
    const char16_t *start = begin;
    for (const char16_t *p = begin; p < end;) {
        p = SkipToControl(p, end);
        if (p == end)
            break;
        if (*p != u'\n' && *p != u'\r') {
            ++p;
            continue;
        }
        line(QStringView(start, p));
        if (*p == u'\r' && p + 1 < end && p[1] == u'\n')
            ++p;
        start = ++p;
    }
    if (start < end)
        line(QStringView(start, end));
}

}  // namespace recognise
