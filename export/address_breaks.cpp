#include "export/address_breaks.h"

#include <QChar>

#include <algorithm>
#include <map>
#include <string_view>

namespace exporting {
namespace {

bool IsBlank(char32_t c)
{
    return c == U' ' || c == U'\u3000' || c == U'\t';
}

bool IsDigit(char32_t c)
{
    return (c >= U'0' && c <= U'9') || (c >= U'\uFF10' && c <= U'\uFF19');
}

// Numbers of 丁目 and 番地 are often written in kanji (二丁目, 十番); inside a
// word (四日市, 三田) the same characters are no number, so they count only
// in front of a marker.
bool IsKanjiNumeral(char32_t c)
{
    return std::u32string_view(U"〇一二三四五六七八九十百千壱弐参").find(c) != std::u32string_view::npos;
}

bool IsKana(char32_t c)
{
    return (c >= U'\u3041' && c <= U'\u309F') || (c >= U'\u30A0' && c <= U'\u30FF') ||
           (c >= U'\uFF66' && c <= U'\uFF9F');
}

bool IsKanji(char32_t c)
{
    return (c >= U'\u4E00' && c <= U'\u9FFF') || (c >= U'\u3400' && c <= U'\u4DBF') ||
           (c >= U'\uF900' && c <= U'\uFAFF') || (c >= 0x20000 && c <= 0x3FFFF) || c == U'々' || c == U'〆' ||
           c == U'ヶ';
}

bool IsDash(char32_t c)
{
    return std::u32string_view(U"-－‐‑‒–—―−").find(c) != std::u32string_view::npos;
}

// ー and ｰ lengthen a kana word, but between numbers they stand for a hyphen.
bool IsProlongedMark(char32_t c)
{
    return c == U'ー' || c == U'ｰ';
}

bool IsOpening(char32_t c)
{
    return std::u32string_view(U"（(「『【〔［[〈《｛{").find(c) != std::u32string_view::npos;
}

// Never the first character of a line.
bool IsClosing(char32_t c)
{
    return std::u32string_view(U"）)」』】〕］]〉》｝}、。，,．.・：:；;！!？?ゝゞヽヾ").find(c) !=
           std::u32string_view::npos;
}

// What stays with the number before it: 3階, 12号室, 5F, 1の2, 北3条.
bool BindsToNumber(char32_t c)
{
    return std::u32string_view(U"階丁番号条線地室棟館区街画組班軒戸のノ之目FfＦｆ").find(c) !=
           std::u32string_view::npos;
}

// What continues a word after 番, 号 or 条: 一番町, 3号室, 123番地の4, 三条通, 三条上る.
bool ContinuesMarker(char32_t c)
{
    return std::u32string_view(U"のノ之室棟館町街線地外先内丁目区通上下").find(c) != std::u32string_view::npos;
}

// 北3条西4丁目: a direction and its number are one name.
bool IsDirection(char32_t c)
{
    return c == U'北' || c == U'南' || c == U'東' || c == U'西';
}

struct Text {
    QStringView s;
    // The code point that ends just before position i, and where it starts.
    char32_t Before(qsizetype i, qsizetype *at = nullptr) const
    {
        if (i <= 0)
            return 0;
        qsizetype p = i - 1;
        if (p > 0 && s[p].isLowSurrogate() && s[p - 1].isHighSurrogate())
            --p;
        if (at)
            *at = p;
        return At(p);
    }
    char32_t At(qsizetype i) const
    {
        if (i >= s.size())
            return 0;
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            return QChar::surrogateToUcs4(s[i], s[i + 1]);
        return s[i].unicode();
    }
    bool EndsWith(qsizetype i, QStringView what) const
    {
        return i >= what.size() && s.sliced(i - what.size(), what.size()) == what;
    }
};

bool IsNumberBefore(const Text &t, qsizetype i)
{
    const char32_t c = t.Before(i);
    return IsDigit(c) || IsKanjiNumeral(c);
}

// A prolonged mark counts as a dash when a digit stands before it.
bool IsDashAt(const Text &t, qsizetype i)
{
    const char32_t c = t.At(i);
    if (IsDash(c))
        return true;
    return IsProlongedMark(c) && IsDigit(t.Before(i));
}

// Whether the digits that end before i follow 第.
bool IsOrdinal(const Text &t, qsizetype i)
{
    qsizetype at = i;
    while (at > 0 && IsDigit(t.Before(at)))
        t.Before(at, &at);
    return t.Before(at) == U'第';
}

// The prefectures, for the break after the one an address starts with.
constexpr QStringView kPrefectures[] = {
    u"北海道", u"青森県", u"岩手県", u"宮城県",   u"秋田県", u"山形県",   u"福島県", u"茨城県", u"栃木県", u"群馬県",
    u"埼玉県", u"千葉県", u"東京都", u"神奈川県", u"新潟県", u"富山県",   u"石川県", u"福井県", u"山梨県", u"長野県",
    u"岐阜県", u"静岡県", u"愛知県", u"三重県",   u"滋賀県", u"京都府",   u"大阪府", u"兵庫県", u"奈良県", u"和歌山県",
    u"鳥取県", u"島根県", u"岡山県", u"広島県",   u"山口県", u"徳島県",   u"香川県", u"愛媛県", u"高知県", u"福岡県",
    u"佐賀県", u"長崎県", u"熊本県", u"大分県",   u"宮崎県", u"鹿児島県", u"沖縄県",
};

bool AfterPrefecture(const Text &t, qsizetype i, qsizetype textStart)
{
    const QStringView head = t.s.sliced(textStart, i - textStart);
    return std::find(std::begin(kPrefectures), std::end(kPrefectures), head) != std::end(kPrefectures);
}

// The wards of the large cities and of Tokyo end their name with 区 (中京区,
// 千代田区); 区画, 区域 and 区内 go on.
bool AfterWard(const Text &t, qsizetype i)
{
    return t.Before(i) == U'区' && std::u32string_view(U"画域内役").find(t.At(i)) == std::u32string_view::npos &&
           !IsDigit(t.At(i));
}

bool AfterMarker(const Text &t, qsizetype i)
{
    for (QStringView marker : {u"丁目", u"番地", u"番", u"号", u"条"}) {
        if (!t.EndsWith(i, marker) || !IsNumberBefore(t, i - marker.size()))
            continue;
        const char32_t next = t.At(i);
        // 15番33号 is one house number, as 15-33 is.
        if (marker == u"番" && (IsDigit(next) || IsKanjiNumeral(next)))
            return false;
        // の, ノ and 之 join a number (1番地の3); before a word they start it
        // (1番地ノースタワー).
        if (next == U'の' || next == U'ノ' || next == U'之') {
            const qsizetype after = i + 1;
            return !(IsDigit(t.At(after)) || IsKanjiNumeral(t.At(after)));
        }
        return !ContinuesMarker(next);
    }
    return false;
}

// A room or a floor numbered in kanji: 二三〇一号室, 四十五階 (not 一番町 or 四日市).
bool KanjiRoomOrFloorAt(const Text &t, qsizetype i)
{
    qsizetype at = i;
    while (IsKanjiNumeral(t.At(at)))
        ++at;
    if (at == i)
        return false;
    const char32_t unit = t.At(at);
    if (unit == U'階' || unit == U'室' || unit == U'F' || unit == U'Ｆ')
        return true;
    return unit == U'号' && (t.At(at + 1) == U'室' || !ContinuesMarker(t.At(at + 1)));
}

// A break at i would part a number from its own digits, from the counter or
// unit after it (3丁目, 4F, 二三〇一号室), or a counter of two characters
// (号室, 丁目, 番地) in the middle.
bool InsideNumber(const Text &t, qsizetype i)
{
    qsizetype prevAt = 0;
    const char32_t prev = t.Before(i, &prevAt);
    const char32_t next = t.At(i);
    const bool prevIsNumber = IsDigit(prev) || IsKanjiNumeral(prev);
    if (prevIsNumber && (IsDigit(next) || IsKanjiNumeral(next) || BindsToNumber(next) || IsDashAt(t, i)))
        return true;
    if (IsDigit(next) && (IsDash(prev) || (IsProlongedMark(prev) && IsDigit(t.Before(prevAt)))))
        return true;
    // A building's letter and its 棟: Ｂ棟.
    const bool letter = (prev >= U'A' && prev <= U'Z') || (prev >= U'Ａ' && prev <= U'Ｚ');
    if (letter && next == U'棟')
        return true;
    const bool counterStart = prev == U'号' || prev == U'丁' || prev == U'番';
    return counterStart && IsNumberBefore(t, prevAt) && (next == U'室' || next == U'目' || next == U'地');
}

bool IsBreak(const Text &t, qsizetype i, qsizetype textStart)
{
    qsizetype prevAt = 0;
    const char32_t prev = t.Before(i, &prevAt);
    const char32_t next = t.At(i);
    if (t.s[i].isLowSurrogate() || IsBlank(next) || IsClosing(next) || IsDashAt(t, i) || IsOpening(prev))
        return false;
    if (IsBlank(prev))
        return true;
    if (IsOpening(next))
        return true;
    if (AfterMarker(t, i) || AfterPrefecture(t, i, textStart) || AfterWard(t, i))
        return true;
    const bool prevIsDash = IsDash(prev) || (IsProlongedMark(prev) && IsDigit(t.Before(prevAt)));
    // Before a building name after a block number: 1-2-3パークタワー; but 第2ビル is one name.
    if (IsDigit(prev) && (IsKana(next) || IsKanji(next)) && !BindsToNumber(next) && !IsProlongedMark(next) &&
        !IsOrdinal(t, i))
        return true;
    // Before a block number after a town or building name: 千代田1-2-3, タワー1203号室.
    // (番 after a number is no name: 15番33号 is one house number.)
    const bool afterName = (IsKana(prev) || IsKanji(prev)) && !IsDirection(prev) && prev != U'第' && prev != U'の' &&
                           prev != U'ノ' && prev != U'之' && !(prev == U'番' && IsNumberBefore(t, prevAt));
    if (IsDigit(next) && !prevIsDash && afterName)
        return true;
    // The same before a room or floor in kanji: レジデンスＢ棟|二三〇一号室.
    return afterName && !IsKanjiNumeral(prev) && KanjiRoomOrFloorAt(t, i);
}

bool IsBlankAt(QStringView s, qsizetype i)
{
    return IsBlank(s[i].unicode());
}

QStringView Trimmed(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && IsBlankAt(s, b))
        ++b;
    while (e > b && IsBlankAt(s, e - 1))
        --e;
    return s.sliced(b, e - b);
}

}  // namespace

std::vector<qsizetype> AddressBreaks(QStringView text)
{
    const Text t{text};
    std::vector<qsizetype> breaks;
    qsizetype start = 0;
    while (start < text.size() && IsBlankAt(text, start))
        ++start;
    for (qsizetype i = start + 1; i < text.size(); ++i) {
        if (IsBreak(t, i, start))
            breaks.push_back(i);
    }
    return breaks;
}

std::optional<AddressLines> BreakAddress(QStringView text, qsizetype maxLines, const LineFits &fits)
{
    const Text t{text};
    std::vector<qsizetype> breaks = AddressBreaks(text);
    breaks.push_back(text.size());
    AddressLines result;
    qsizetype start = 0;
    auto skipBlanks = [&] {
        while (start < text.size() && IsBlankAt(text, start))
            ++start;
    };
    skipBlanks();
    while (start < text.size()) {
        const qsizetype index = result.lines.size();
        if (index >= maxLines)
            return std::nullopt;
        QStringView best;
        qsizetype bestEnd = -1;
        for (auto it = std::upper_bound(breaks.begin(), breaks.end(), start); it != breaks.end(); ++it) {
            const QStringView line = Trimmed(text.sliced(start, *it - start));
            if (!fits(line, index))
                break;
            best = line;
            bestEnd = *it;
        }
        if (bestEnd < 0) {
            qsizetype end = start;
            while (end < text.size()) {
                const qsizetype step = text[end].isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
                if (!fits(text.sliced(start, end + step - start), index))
                    break;
                end += step;
            }
            if (end == start)
                return std::nullopt;
            // A cut inside a word, but never inside a number and its counter,
            // unless the number alone is longer than the line.
            qsizetype outside = end;
            while (outside > start && InsideNumber(t, outside))
                outside = text[outside - 1].isLowSurrogate() && outside - 1 > start ? outside - 2 : outside - 1;
            if (outside > start)
                end = outside;
            best = Trimmed(text.sliced(start, end - start));
            bestEnd = end;
            result.cutInsideWord = true;
        }
        result.lines.append(best);
        start = bestEnd;
        skipBlanks();
    }
    return result;
}

BreakStrength StrengthOfBreak(QStringView text, qsizetype at)
{
    const Text t{text};
    qsizetype start = 0;
    while (start < text.size() && IsBlankAt(text, start))
        ++start;
    if (IsBlank(t.Before(at)))
        return BreakStrength::Blank;
    // 1丁目|2番3号 and 3号|ビル part units.
    if (AfterMarker(t, at) || AfterPrefecture(t, at, start) || AfterWard(t, at) || IsOpening(t.At(at)))
        return BreakStrength::Unit;
    return BreakStrength::Weak;
}

std::optional<AddressLines> BreakAddressIntoColumns(QStringView text, qsizetype columns, const LineFits &fits)
{
    std::vector<qsizetype> ends = AddressBreaks(text);
    std::vector<int> penalty;
    for (qsizetype at : ends)
        penalty.push_back(2 - int(StrengthOfBreak(text, at)));
    ends.push_back(text.size());
    penalty.push_back(0);
    const auto skipBlanks = [&](qsizetype at) {
        while (at < text.size() && IsBlankAt(text, at))
            ++at;
        return at;
    };

    // The best split of the text from `start` into the columns from `column`
    // on: its cost and where its first line ends (an index into ends).
    struct Best {
        int cost = -1;  // -1: none fits
        std::size_t end = 0;
    };
    std::map<std::pair<qsizetype, qsizetype>, Best> memo;
    std::function<Best(qsizetype, qsizetype)> best = [&](qsizetype column, qsizetype start) -> Best {
        if (start >= text.size())
            return {0, 0};
        if (column >= columns)
            return {};
        const auto key = std::make_pair(column, start);
        if (const auto known = memo.find(key); known != memo.end())
            return known->second;
        Best found;
        for (std::size_t e = std::size_t(std::upper_bound(ends.begin(), ends.end(), start) - ends.begin());
             e < ends.size(); ++e) {
            if (!fits(Trimmed(text.sliced(start, ends[e] - start)), column))
                break;
            const Best rest = best(column + 1, skipBlanks(ends[e]));
            if (rest.cost < 0)
                continue;
            const int cost = rest.cost + penalty[e];
            if (found.cost < 0 || cost <= found.cost)  // equal: the later end fills this column more
                found = {cost, e};
        }
        memo[key] = found;
        return found;
    };

    qsizetype start = skipBlanks(0);
    if (best(0, start).cost < 0)
        return std::nullopt;
    AddressLines result;
    for (qsizetype column = 0; start < text.size(); ++column) {
        const Best step = best(column, start);
        result.lines.append(Trimmed(text.sliced(start, ends[step.end] - start)));
        start = skipBlanks(ends[step.end]);
    }
    return result;
}

}  // namespace exporting
