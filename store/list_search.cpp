#include "store/list_search.h"

#include "dao/dao.h"
#include "dao/name_match.h"
#include "dao/text_rules.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace store {
namespace {

std::string_view View(QByteArrayView bytes)
{
    return {bytes.data(), std::size_t(bytes.size())};
}

// ASCII without capitals is its own fold; most postal codes and telephones
// are, and they are told so without asking ICU.
bool FoldedAscii(std::string_view s)
{
    for (const char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80 || (c >= 'A' && c <= 'Z'))
            return false;
    }
    return true;
}

// Dashes an address is written with, after folding (which has made －
// a '-' already): one hyphen for the search.
constexpr char32_t kDashes[] = {U'\u2010', U'\u2012', U'\u2013', U'\u2014', U'\u2015', U'\u2212', U'\u2500'};

char32_t Decode(std::string_view s, std::size_t at, std::size_t *length)
{
    const auto lead = static_cast<unsigned char>(s[at]);
    const std::size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (n == 1 || at + n > s.size()) {
        *length = 1;
        return lead;
    }
    char32_t c = lead & (0xFF >> (n + 1));
    for (std::size_t k = 1; k < n; ++k)
        c = (c << 6) | (static_cast<unsigned char>(s[at + k]) & 0x3F);
    *length = n;
    return c;
}

// A text the user types as a number: digits, and between them only what
// numbers are written with (hyphens, dashes, ー, blanks, brackets, dots, +, 〒).
bool IsNumber(std::string_view folded)
{
    bool digit = false;
    for (std::size_t i = 0; i < folded.size();) {
        std::size_t length = 0;
        const char32_t c = Decode(folded, i, &length);
        i += length;
        if (c >= U'0' && c <= U'9') {
            digit = true;
            continue;
        }
        const bool allowed = c == U'-' || c == U' ' || c == U'(' || c == U')' || c == U'.' || c == U'+' || c == U'〒' ||
                             c == U'ー' || std::find(std::begin(kDashes), std::end(kDashes), c) != std::end(kDashes);
        if (!allowed)
            return false;
    }
    return digit;
}

// ー (E3 83 BC) right after a digit, where it stands for a hyphen.
bool HyphenMark(std::string_view s)
{
    constexpr std::string_view kMark = "\xE3\x83\xBC";
    for (std::size_t at = s.find(kMark); at != std::string_view::npos; at = s.find(kMark, at + kMark.size())) {
        if (at > 0 && s[at - 1] >= '0' && s[at - 1] <= '9')
            return true;
    }
    return false;
}

bool Contains(std::string_view haystack, std::string_view needle)
{
    return haystack.size() >= needle.size() &&
           ::memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr;
}

// The digits of a folded value contain these digits, whatever stands
// between them (03-1234-5678 holds 0312345678 and 45678). In place: a
// telephone is a dozen bytes, and most start no match.
bool DigitsContain(std::string_view folded, std::string_view digits)
{
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    for (std::size_t i = 0; i < folded.size(); ++i) {
        if (folded[i] != digits[0])
            continue;
        std::size_t matched = 1;
        for (std::size_t k = i + 1; matched < digits.size() && k < folded.size(); ++k) {
            if (!isDigit(folded[k]))
                continue;
            if (folded[k] != digits[matched])
                break;
            ++matched;
        }
        if (matched == digits.size())
            return true;
    }
    return false;
}

QByteArrayView PlaceOf(const CustomerView &c)
{
    const QByteArrayView prefecture = c[CustomerRecord::Prefecture];
    return QByteArrayView(prefecture.data(), prefecture.size() + c[CustomerRecord::Address].size());
}

// Which lines a search found, by their index in the lines.
class Marks {
public:
    explicit Marks(std::size_t lines) : bits_((lines + 63) / 64) {}
    void Set(std::size_t line) { bits_[line / 64] |= std::uint64_t(1) << (line % 64); }
    bool operator[](std::size_t line) const { return bits_[line / 64] >> (line % 64) & 1; }

private:
    std::vector<std::uint64_t> bits_;
};

}  // namespace

std::string_view CustomerSearch::Folder::Folded(std::string_view utf8)
{
    return FoldedAscii(utf8) ? utf8 : dao::FoldUtf8(utf8, folded_);
}

std::string_view CustomerSearch::Folder::Name(std::string_view utf8)
{
    if (dao::IsLooseAlready(utf8))
        return utf8;  // most names without a blank
    name_.clear();
    dao::AppendLoose(Folded(utf8), name_);
    return name_;
}

std::string_view CustomerSearch::Folder::Place(std::string_view utf8)
{
    // No dash passes IsLooseAlready; ー after a digit stands for one.
    if (dao::IsLooseAlready(utf8) && !HyphenMark(utf8))
        return utf8;
    loose_.clear();
    dao::AppendLoose(Folded(utf8), loose_);
    // Every dash here is three bytes after E2, or ー (E3 83 BC): a place
    // without those bytes is its loose form already.
    const auto maybeDash = [&](std::size_t i) {
        const auto b = static_cast<unsigned char>(loose_[i]);
        return b == 0xE2 || (b == 0xE3 && i + 2 < loose_.size() && loose_[i + 1] == '\x83' && loose_[i + 2] == '\xBC');
    };
    std::size_t first = 0;
    while (first < loose_.size() && !maybeDash(first))
        ++first;
    if (first == loose_.size())
        return loose_;
    place_.assign(loose_, 0, first);
    char32_t before = first > 0 ? char32_t(static_cast<unsigned char>(loose_[first - 1])) : 0;
    for (std::size_t i = first; i < loose_.size();) {
        std::size_t length = 0;
        const char32_t c = Decode(loose_, i, &length);
        // ー stands for a hyphen after a digit (12ー34); elsewhere it lengthens a kana.
        const bool dash = std::find(std::begin(kDashes), std::end(kDashes), c) != std::end(kDashes) ||
                          (c == U'ー' && before >= U'0' && before <= U'9');
        if (dash)
            place_ += '-';
        else
            place_.append(loose_, i, length);
        before = c;
        i += length;
    }
    return place_;
}

std::string_view CustomerSearch::Folder::Digits(std::string_view utf8)
{
    digits_.clear();
    for (const char c : Folded(utf8)) {
        if (c >= '0' && c <= '9')
            digits_ += c;
    }
    return digits_;
}

CustomerSearch::Needles CustomerSearch::NeedlesOf(QStringView text)
{
    const QByteArray utf8 = dao::StoredUtf8(text.toString());
    const std::string_view stored = View(utf8);
    Folder folder;
    Needles needles{std::string(folder.Name(stored)), std::string(folder.Place(stored)), {}};
    if (IsNumber(folder.Folded(stored)))
        needles.digits = folder.Digits(stored);
    return needles;
}

CustomerSearch::CustomerSearch(const ListLines &lines, std::vector<std::uint32_t> order)
    : lines_(lines), order_(std::move(order))
{
}

CustomerSearch::~CustomerSearch() = default;

bool CustomerSearch::Holds(std::uint32_t line, const Needles &needles)
{
    const CustomerView c = lines_.View(line);
    if (Contains(folder_.Name(View(c[CustomerRecord::Name])), needles.name) ||
        Contains(folder_.Place(View(PlaceOf(c))), needles.place))
        return true;
    return !needles.digits.empty() &&
           (DigitsContain(folder_.Folded(View(c[CustomerRecord::PostalCode])), needles.digits) ||
            DigitsContain(folder_.Folded(View(c[CustomerRecord::Telephone])), needles.digits));
}

std::vector<std::uint32_t> CustomerSearch::Find(QStringView text)
{
    Needles needles = NeedlesOf(text);
    if (needles.name.empty() || needles.place.empty()) {
        hasLast_ = false;
        return order_;
    }
    // A text that only adds to the last one finds some of what it found.
    const bool narrows =
        hasLast_ && Contains(needles.name, lastNeedles_.name) && Contains(needles.place, lastNeedles_.place) &&
        (needles.digits.empty() || (!lastNeedles_.digits.empty() && Contains(needles.digits, lastNeedles_.digits)));
    const std::vector<std::uint32_t> &among = narrows ? lastFound_ : order_;
    std::vector<std::uint32_t> found;
    if (among.size() < lines_.size() / 16) {
        // A few lines: each looked at where it lies.
        for (const std::uint32_t line : among) {
            if (Holds(line, needles))
                found.push_back(line);
        }
    } else {
        // Many: every line in the order it lies in memory, which the list's
        // order is not (there each line would be a cache miss, a million of
        // them), then the marks in the list's order.
        Marks marks(lines_.size());
        for (std::uint32_t line = 0; line < lines_.size(); ++line) {
            if (Holds(line, needles))
                marks.Set(line);
        }
        for (const std::uint32_t line : among) {
            if (marks[line])
                found.push_back(line);
        }
    }
    lastNeedles_ = std::move(needles);
    lastFound_ = found;
    hasLast_ = true;
    return found;
}

}  // namespace store
