/*
 * Builds the table that gives each UTF-16 unit its kind bits and holds the scans that run over
 * whole lines or pastes. The table is computed at compile time from the character sets and the
 * label tables, so a label added there sets its own start bits. Label matching tests those bits
 * before it looks anything up, and line splitting rests on SkipToControl. The scans keep no state
 * and read only the view or range they are given.
 */
#include "recognise/characters.h"

#include "recognise/tables.h"

#include <QString>

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace recognise {

constexpr std::array<std::uint8_t, 0x10000> kClasses = [] {
    std::array<std::uint8_t, 0x10000> t{};
    // Bits are or-ed in because a unit can be of several kinds: a tab is both a separator and a
    // blank.
    for (char16_t u : kSeparators)
        t[u] |= kSeparator;
    for (char16_t u : kRuleChars)
        t[u] |= kRule;
    for (char16_t u : kLeadMarks)
        t[u] |= kLeadMark;
    for (char16_t u : kOpenBrackets)
        t[u] |= kOpenBracket;
    for (char16_t u : kBlanks)
        t[u] |= kBlank;
    // Only a line that starts like a known label is looked up.
    const auto starts = [&t](std::u16string_view label) {
        const char16_t u = label.front();
        t[u] |= kLabelStart;
        // The start bit is tested on the text as written, before case and width are folded, so a
        // label in "n" (U+006E) also marks "N" (U+004E), "ｎ" (U+FF4E) and "Ｎ" (U+FF2E).
        if (u >= u'a' && u <= u'z') {
            for (char16_t form : {char16_t(u - u'a' + u'A'), char16_t(u + 0xFEE0), char16_t(u - u'a' + u'A' + 0xFEE0)})
                t[form] |= kLabelStart;
        }
    };
    for (const FieldLabel &f : kFieldLabels)
        starts(f.label);
    for (const PartLabel &h : kHeadings) {
        starts(h.label);
        t[h.label.front()] |= kWordStart;  // found inside a longer heading too
    }
    for (const PartLabel &p : kLabelPrefixes) {
        starts(p.label);
        t[p.label.front()] |= kPrefixStart;
    }
    // Words are searched for only at units that carry this bit, so a word whose first unit lacked
    // it would never be found. Labels are folded by then, so the lower-case form is enough.
    for (std::u16string_view w : kExcludedWords)
        t[w.front()] |= kWordStart;
    for (const FieldLabel &w : kFieldWords)
        t[w.label.front()] |= kWordStart;
    for (const PartLabel &w : kPartWords)
        t[w.label.front()] |= kWordStart;
    return t;
}();

bool IsRule(QStringView t)
{
    if (t.size() < 2)
        return false;
    // Most rules repeat one character: compared at once.
    if (std::memcmp(t.utf16(), t.utf16() + 1, std::size_t(t.size() - 1) * sizeof(char16_t)) == 0)
        return true;
    for (QChar c : t) {
        if (!(ClassOf(c) & kRule) && !IsBlank(c))
            return false;
    }
    return true;
}

bool IsKanaOnly(QStringView s)
{
    // Stays false for empty or blank text, which is therefore no reading.
    bool kana = false;
    for (QChar c : s) {
        if (IsKana(c))
            kana = true;
        else if (!IsBlank(c) && c != u'・')
            return false;
    }
    return kana;
}

bool HasDigit(QStringView s)
{
    for (QChar c : s) {
        if (DigitValue(c) >= 0)
            return true;
    }
    return false;
}

qsizetype DigitCount(QStringView s)
{
    qsizetype n = 0;
    for (QChar c : s)
        n += DigitValue(c) >= 0;
    return n;
}

QString WithoutBlanks(QStringView s)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        if (!IsBlank(c))
            out += c;
    }
    return out;
}

bool SameButBlanks(QStringView a, QStringView b)
{
    qsizetype i = 0, j = 0;
    for (;;) {
        while (i < a.size() && IsBlank(a[i]))
            ++i;
        while (j < b.size() && IsBlank(b[j]))
            ++j;
        // Blanks are already skipped on both sides, so trailing ones do not count. If only one
        // text has ended, the other still has a unit and they differ.
        if (i == a.size() || j == b.size())
            return i == a.size() && j == b.size();
        if (a[i++] != b[j++])
            return false;
    }
}

const char16_t *SkipToControl(const char16_t *p, const char16_t *end)
{
#if defined(__SSE2__)
    // Sixteen units a turn: most lines are longer than eight, and a turn
    // costs mostly its branch.
    const __m128i below = _mm_set1_epi16(0x000D);
    // The saturating subtraction turns units up to U+000D into zero and leaves the others above
    // it: LF gives 0, "A" (0x41) gives 0x34.
    const __m128i zero = _mm_setzero_si128();
    for (; end - p >= 16; p += 16) {
        const __m128i a = _mm_cmpeq_epi16(
            _mm_subs_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), below), zero);
        const __m128i b = _mm_cmpeq_epi16(
            _mm_subs_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 8)), below), zero);
        // Packing leaves one mask bit a unit, so the bit's index is the unit's; the loop of eight
        // below has two bits a unit and halves it.
        if (const int mask = _mm_movemask_epi8(_mm_packs_epi16(a, b)))
            return p + std::countr_zero(unsigned(mask));
    }
    for (; end - p >= 8; p += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_subs_epu16(units, below), zero));
        if (mask)
            return p + std::countr_zero(unsigned(mask)) / 2;
    }
#else
    // Four units at a time, as one number.
    for (; end - p >= 4; p += 4) {
        std::uint64_t four;
        std::memcpy(&four, p, sizeof four);
        // A unit below U+000E borrows and sets its top bit (0x000A becomes 0xFFFC), while ~four
        // rules out units that had it already. A borrow can also mark the next unit up, so a hit
        // says only that one of the four matches.
        if ((four - 0x000E000E000E000Eull) & ~four & 0x8000800080008000ull)
            break;
    }
#endif
    // Finds the exact unit after such a hit, and covers the tail too short for a whole step.
    while (p < end && *p > 0x000D)
        ++p;
    return p;
}

}  // namespace recognise
