#include "dao/name_match.h"

#include <unicode/normalizer2.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace dao {
namespace {

// Kanji that names are written with in an older or a variant form, with the
// form a person types. A pair belongs here only when both are read as one
// character in names (髙橋 is a 高橋); 斎 and 斉, or 竜 and 龍, are names of
// their own and stay apart. One line per common form; add pairs here.
constexpr KanjiVariant kKanjiVariants[] = {
    {U'髙', U'高'}, {U'﨑', U'崎'}, {U'嵜', U'崎'}, {U'邊', U'辺'}, {U'邉', U'辺'}, {U'澤', U'沢'}, {U'濱', U'浜'},
    {U'濵', U'浜'}, {U'齋', U'斎'}, {U'齊', U'斉'}, {U'櫻', U'桜'}, {U'廣', U'広'}, {U'國', U'国'}, {U'嶋', U'島'},
    {U'嶌', U'島'}, {U'冨', U'富'}, {U'𠮷', U'吉'}, {U'德', U'徳'}, {U'槇', U'槙'}, {U'瀨', U'瀬'}, {U'眞', U'真'},
    {U'惠', U'恵'}, {U'榮', U'栄'}, {U'淵', U'渕'}, {U'曾', U'曽'}, {U'舘', U'館'}, {U'條', U'条'}, {U'黑', U'黒'},
    {U'實', U'実'}, {U'壽', U'寿'}, {U'稻', U'稲'}, {U'圓', U'円'}, {U'峯', U'峰'}, {U'靍', U'鶴'}, {U'靎', U'鶴'},
    {U'桒', U'桑'}, {U'藪', U'薮'}, {U'禮', U'礼'}, {U'莊', U'荘'}, {U'郞', U'郎'},
};

// The table sorted by variant, for a lookup per character of a name.
const std::array<KanjiVariant, std::size(kKanjiVariants)> &ByVariant()
{
    static const auto sorted = [] {
        std::array<KanjiVariant, std::size(kKanjiVariants)> table;
        std::copy(std::begin(kKanjiVariants), std::end(kKanjiVariants), table.begin());
        std::sort(table.begin(), table.end(), [](const auto &a, const auto &b) { return a.variant < b.variant; });
        return table;
    }();
    return sorted;
}

void AppendUtf8(char32_t c, std::string &out)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// NFKC with case folding, as the SQL function fold() does, in UTF-8.
std::string Folded(QStringView text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *folding = icu::Normalizer2::getNFKCCasefoldInstance(status);
    if (U_FAILURE(status))
        return text.toUtf8().toStdString();
    const icu::UnicodeString source(false, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    icu::UnicodeString folded = folding->normalize(source, status);
    std::string out;
    if (U_SUCCESS(status))
        folded.toUTF8String(out);
    return out;
}

// Whether a character of the BMP may be a variant of the table: a bit per
// character, so that most need no lookup.
const std::vector<bool> &MayBeVariant()
{
    static const std::vector<bool> table = [] {
        std::vector<bool> bits(0x10000);
        for (const KanjiVariant &v : kKanjiVariants)
            bits[v.variant & 0xFFFF] = true;
        return bits;
    }();
    return table;
}

// Kana and kanji that NFKC with case folding leaves as they are and that
// compose with nothing: hiragana without the voicing marks (U+3099-309C)
// and ゟ, katakana without ヿ, the unified ideographs, and the punctuation
// of U+3001-3029 (、。「」〒々〇…). The ideographic space is not among them.
bool StableThreeBytes(char32_t c)
{
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3041 && c <= 0x3096) || c == 0x309D || c == 0x309E ||
           (c >= 0x30A0 && c <= 0x30FE) || (c >= 0x3001 && c <= 0x3029);
}

}  // namespace

std::span<const KanjiVariant> KanjiVariants()
{
    return kKanjiVariants;
}

bool IsLooseAlready(std::string_view utf8)
{
    // One bit per character of the BMP: stable and no variant. ASCII has its
    // own rule below; a list's names and addresses are mostly three bytes.
    static const std::vector<std::uint64_t> loose = [] {
        std::vector<std::uint64_t> bits(0x10000 / 64);
        const std::vector<bool> &mayBeVariant = MayBeVariant();
        for (char32_t c = 0x800; c < 0x10000; ++c) {
            if (StableThreeBytes(c) && !mayBeVariant[c])
                bits[c / 64] |= std::uint64_t(1) << (c % 64);
        }
        return bits;
    }();
    const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
    const auto *end = p + utf8.size();
    while (p < end) {
        if (*p < 0x80) {
            if (*p == ' ' || *p == '\t' || (*p >= 'A' && *p <= 'Z'))
                return false;
            ++p;
            continue;
        }
        if ((*p & 0xF0) != 0xE0 || end - p < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80)
            return false;  // other lengths are rare in a Japanese list: folded in full
        const char32_t c = char32_t(*p & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | char32_t(p[2] & 0x3F);
        if (!(loose[c / 64] >> (c % 64) & 1))
            return false;
        p += 3;
    }
    return true;
}

void AppendLoose(std::string_view folded, std::string &out)
{
    // Most characters stay: they go over in runs, and a character is looked
    // up in the table only when the bitmap of its 16 bits says it may be a
    // variant. (A search folds every line of a list with this.)
    const std::vector<bool> &mayBeVariant = MayBeVariant();
    out.reserve(out.size() + folded.size());
    std::size_t run = 0;  // where the characters that stay as they are began
    const auto flush = [&](std::size_t end, std::size_t next) {
        out.append(folded, run, end - run);
        run = next;
    };
    for (std::size_t i = 0; i < folded.size();) {
        const auto lead = static_cast<unsigned char>(folded[i]);
        if (lead < 0x80) {
            // fold() has made every ideographic space a blank already.
            if (lead == ' ' || lead == '\t')
                flush(i, i + 1);
            ++i;
            continue;
        }
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (length == 1 || i + length > folded.size()) {
            ++i;  // not UTF-8: kept as it is, as a search would see it
            continue;
        }
        char32_t c = lead & (0xFF >> (length + 1));
        for (std::size_t k = 1; k < length; ++k)
            c = (c << 6) | (static_cast<unsigned char>(folded[i + k]) & 0x3F);
        if (c == U'\u3000') {
            flush(i, i + length);  // a blank as well, where the text was not folded
        } else if (mayBeVariant[c & 0xFFFF]) {
            const auto &table = ByVariant();
            const auto at = std::lower_bound(table.begin(), table.end(), c,
                                             [](const KanjiVariant &v, char32_t x) { return v.variant < x; });
            if (at != table.end() && at->variant == c) {
                flush(i, i + length);
                AppendUtf8(at->common, out);
            }
        }
        i += length;
    }
    flush(folded.size(), folded.size());
}

QString CommonForms(QStringView text)
{
    QString out;
    out.reserve(text.size());
    const auto &table = ByVariant();
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        qsizetype units = 1;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            units = 2;
        }
        const auto at = std::lower_bound(table.begin(), table.end(), c,
                                         [](const KanjiVariant &v, char32_t x) { return v.variant < x; });
        if (at != table.end() && at->variant == c)
            out += QString::fromUcs4(&at->common, 1);
        else
            out += text.sliced(i, units);
        i += units - 1;
    }
    return out;
}

bool NameContains(QStringView name, QStringView text)
{
    if (text.isEmpty())
        return true;
    const std::string foldedText = Folded(text);
    if (foldedText.empty())
        return false;  // only invisible characters: nothing to look for
    const std::string foldedName = Folded(name);
    if (foldedName.find(foldedText) != std::string::npos)
        return true;
    std::string looseText, looseName;
    AppendLoose(foldedText, looseText);
    if (looseText.empty())
        return false;  // blanks alone are looked for as they stand
    AppendLoose(foldedName, looseName);
    return looseName.find(looseText) != std::string::npos;
}

}  // namespace dao
