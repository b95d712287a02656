#include "recognise/values.h"

#include "recognise/characters.h"
#include "recognise/person_names.h"

#include <algorithm>
#include <cstdint>

namespace recognise {

std::optional<QStringView> PostalCodeAt(QStringView s, std::array<char16_t, 8> &code)
{
    s = Trim(s);
    if (!s.isEmpty() && s[0] == u'〒')
        s = Trim(s.sliced(1));
    std::size_t size = 0;
    qsizetype i = 0;
    for (int wanted : {3, 4}) {
        if (wanted == 4 && i < s.size() && IsDash(s[i]))
            ++i;
        for (int k = 0; k < wanted; ++k, ++i) {
            if (i >= s.size() || DigitValue(s[i]) < 0)
                return std::nullopt;
            code[size++] = char16_t(u'0' + DigitValue(s[i]));
        }
        if (wanted == 3)
            code[size++] = u'-';
    }
    if (i < s.size() && (DigitValue(s[i]) >= 0 || IsDash(s[i])))
        return std::nullopt;
    return Trim(s.sliced(i));
}

std::optional<std::pair<QString, QStringView>> LeadingPostalCode(QStringView s)
{
    std::array<char16_t, 8> code;
    const std::optional<QStringView> rest = PostalCodeAt(s, code);
    if (!rest)
        return std::nullopt;
    return std::pair{QString::fromUtf16(code.data(), qsizetype(code.size())), *rest};
}

namespace {

QString Hyphenate(const QString &digits, const ReadingContext &context)
{
    // Every area code's grouping is known to the telephone library, when there is one.
    if (context.formatTelephone) {
        if (const auto formatted = context.formatTelephone(digits))
            return *formatted;
    }
    const std::u16string_view d = View(digits);
    for (const NumberPlan &plan : kNumberPlans) {
        if (int(d.size()) != plan.length || !d.starts_with(plan.prefix))
            continue;
        return digits.first(plan.groups[0]) + u'-' + digits.sliced(plan.groups[0], plan.groups[1]) + u'-' +
               digits.sliced(plan.groups[0] + plan.groups[1]);
    }
    return digits;
}

}  // namespace

NumberUnits TelephoneAt(QStringView s)
{
    NumberUnits n;
    s = Trim(s);
    std::size_t size = 0;
    int digits = 0;
    if (s.size() > 3 && s[0] == u'+' && s[1] == u'8' && s[2] == u'1') {  // written for callers from abroad
        s = s.sliced(3);
        while (!s.isEmpty() && (IsBlank(s[0]) || IsDash(s[0]) || s[0] == u'(' || s[0] == u')'))
            s = s.sliced(1);
        n.units[size++] = u'0';
        ++digits;
    }
    bool gap = false;  // a separator since the last digit
    qsizetype i = 0;
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        if (const int d = DigitValue(c); d >= 0) {
            if (size + 2 > n.units.size())
                return {};
            if (gap && size > 0) {
                n.units[size++] = u'-';
                n.grouped = true;
            }
            gap = false;
            n.units[size++] = char16_t(u'0' + d);
            ++digits;
            continue;
        }
        const char16_t u = Narrow(c.unicode());
        if (!(IsDash(c) || IsBlank(c) || u == u'(' || u == u')'))
            break;
        gap = true;
    }
    // What follows the number may only be a note set apart from it.
    if (i < s.size() && (i == 0 || !(IsBlank(s[i - 1]) || Narrow(s[i - 1].unicode()) == u'(')))
        return {};
    if (digits < 10 || digits > 11 || n.units[0] != u'0')
        return {};
    n.size = size;
    n.whole = i == s.size();
    return n;
}

QString LeadingTelephone(QStringView s, const ReadingContext &context, bool *whole)
{
    const NumberUnits n = TelephoneAt(s);
    if (whole)
        *whole = n.size > 0 && n.whole;
    if (n.size == 0)
        return {};
    const QString number = n.View().toString();
    return n.grouped ? number : Hyphenate(number, context);
}

namespace {

// The prefectures by their first unit: most values and lines begin with
// none, and are passed at one load; the others compare one or two names.
struct PrefectureIndex {
    std::array<std::uint64_t, 0x10000 / 64> starts{};  // a prefecture begins with the unit
    std::array<std::uint8_t, std::size(kPrefectures)> order{};  // the prefectures sorted by their first unit
};

constexpr PrefectureIndex kPrefectureIndex = [] {
    PrefectureIndex index;
    for (std::size_t i = 0; i < std::size(kPrefectures); ++i) {
        const char16_t u = kPrefectures[i][0];
        index.starts[u / 64] |= std::uint64_t(1) << (u % 64);
        index.order[i] = std::uint8_t(i);
    }
    for (std::size_t i = 1; i < index.order.size(); ++i)  // insertion sort: constexpr and small
        for (std::size_t j = i; j > 0 && kPrefectures[index.order[j]][0] < kPrefectures[index.order[j - 1]][0]; --j)
            std::swap(index.order[j], index.order[j - 1]);
    return index;
}();

}  // namespace

QStringView LeadingPrefecture(QStringView address)
{
    if (address.isEmpty())
        return {};
    const char16_t first = address[0].unicode();
    if (!(kPrefectureIndex.starts[first / 64] >> (first % 64) & 1))
        return {};
    const auto &order = kPrefectureIndex.order;
    auto at = std::lower_bound(order.begin(), order.end(), first,
                               [](std::uint8_t i, char16_t u) { return kPrefectures[i][0] < u; });
    for (; at != order.end() && kPrefectures[*at][0] == first; ++at) {
        if (StartsWith(address, kPrefectures[*at]))
            return address.first(qsizetype(kPrefectures[*at].size()));
    }
    return {};
}

bool IsCountry(QStringView s)
{
    s = Trim(s);
    if (s.size() < 2 || s.size() > 5)
        return false;
    const char16_t first = s[0].unicode();
    if (first == u'日')
        return s == u"日本" || s == u"日本国";
    if (first != u'J' && first != u'j')
        return false;
    return s == u"JP" || s == u"JPN" || s.compare(u"Japan", Qt::CaseInsensitive) == 0;
}

bool IsPrefectureCode(QStringView s)
{
    s = Trim(s);
    if (!s.startsWith(u"JP"))
        return false;
    s = s.sliced(2);
    if (s.startsWith(u'-'))
        s = s.sliced(1);
    return s.size() == 2 && DigitValue(s[0]) >= 0 && DigitValue(s[1]) >= 0;
}

bool LooksLikeMunicipality(QStringView s)
{
    s = Trim(s);
    if (s.size() < 2 || s.size() > 16 || DigitCount(s) > 0)
        return false;
    const QChar last = s.back();
    return last == u'市' || last == u'区' || last == u'町' || last == u'村' || last == u'郡';
}

bool LooksLikeMailOrWeb(QStringView s)
{
    // One pass for "@", "://" and "www.".
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t u = s[i].unicode();
        if (u == u'@' || (u == u':' && s.sliced(i).startsWith(u"://")) ||
            (u == u'w' && s.sliced(i).startsWith(u"www.")))
            return true;
    }
    return false;
}

bool SameDigits(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    for (;;) {
        while (i < a.size() && DigitValue(a[i]) < 0)
            ++i;
        while (j < b.size() && DigitValue(b[j]) < 0)
            ++j;
        if (i == a.size() || j == b.size())
            return i == a.size() && j == b.size();
        if (DigitValue(a[i++]) != DigitValue(b[j++]))
            return false;
    }
}

bool IsShopTelephone(QStringView number, const ReadingContext &context)
{
    return !context.shopTelephone.isEmpty() && SameDigits(number, context.shopTelephone);
}

bool IsShopPostalCode(QStringView code, const ReadingContext &context)
{
    return !context.shopPostalCode.isEmpty() && code == context.shopPostalCode;
}

bool Fits(Role r, QStringView value, const ReadingContext &context)
{
    switch (r) {
    case Role::Telephone:
    case Role::Mobile: {
        const NumberUnits number = TelephoneAt(value);
        return number.size > 0 && !IsShopTelephone(number.View(), context);
    }
    case Role::PostalCode: {
        std::array<char16_t, 8> code;
        return PostalCodeAt(value, code) &&
               !IsShopPostalCode(QStringView(code.data(), qsizetype(code.size())), context);
    }
    case Role::Prefecture:
        return !LeadingPrefecture(Trim(value)).isEmpty();
    case Role::Name:
    case Role::LastName:
    case Role::FirstName: {
        const qsizetype lt = value.indexOf(u'<');
        if (LooksLikeMailOrWeb(value.first(lt < 0 ? value.size() : lt)) || DigitCount(value) >= 4)
            return false;
        const QStringView name = NameIn(value);
        return MayHaveSubLabels(name) ? LooksLikeName(WithoutSubLabels(name)) : LooksLikeName(name);
    }
    case Role::Reading:
    case Role::FamilyReading:
    case Role::GivenReading:
        return IsKanaOnly(NameIn(value));
    case Role::OrderNumber:
        return HasOrderNumber(value);
    default:
        return !LooksLikeMailOrWeb(value) && (!MayBeTelephone(value) || TelephoneAt(value).size == 0);
    }
}

namespace {

// The order's number at the start of value, into number (half-width); its size, 0 when none.
std::size_t OrderNumberUnits(QStringView value, std::array<char16_t, 41> &number)
{
    QStringView s = Trim(value);
    while (!s.isEmpty() && (Narrow(s[0].unicode()) == u'#' || IsBlank(s[0])))
        s = s.sliced(1);
    if (s.size() > 3 && (s[0] == u'N' || s[0] == u'n') && (s[1] == u'o' || s[1] == u'O') && s[2] == u'.')
        s = Trim(s.sliced(3));
    std::size_t size = 0;
    bool digit = false;
    for (QChar c : s) {
        const char16_t u = Narrow(c.unicode());
        const bool word = (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') ||
                          u == u'-' || u == u'_' || u == u'/' || u == u'.';
        if (!word)
            break;
        if (size == number.size())
            return 0;  // longer than an order's number is written
        digit = digit || (u >= u'0' && u <= u'9');
        number[size++] = u;
    }
    while (size > 0 && (number[size - 1] == u'.' || number[size - 1] == u'-'))
        --size;
    return digit ? size : 0;
}

}  // namespace

QString OrderNumberIn(QStringView value)
{
    std::array<char16_t, 41> number;
    const std::size_t size = OrderNumberUnits(value, number);
    return QString::fromUtf16(number.data(), qsizetype(size));
}

bool HasOrderNumber(QStringView value)
{
    std::array<char16_t, 41> number;
    return OrderNumberUnits(value, number) > 0;
}

QStringView OrderNumberInLine(QStringView line)
{
    // Only a line with a number sign is looked into: most have none.
    qsizetype hash = -1;
    const char16_t *const units = line.utf16();
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (units[i] == u'#' || units[i] == u'＃') {
            hash = i;
            break;
        }
    }
    if (hash < 0)
        return {};
    const QStringView before = Trim(line.first(hash));
    const std::u16string_view words = View(before);
    bool named = false;
    for (std::u16string_view word : {u"注文", u"注文番号", u"オーダー", u"受付", u"Order", u"order", u"ORDER"}) {
        if (words.ends_with(word))
            named = true;
    }
    if (!named)
        return {};
    QStringView rest = line.sliced(hash + 1);
    qsizetype e = 0;
    while (e < rest.size() && !IsBlank(rest[e]) && rest[e] != u']' && rest[e] != u'］' && rest[e] != u')' &&
           rest[e] != u'）')
        ++e;
    rest = rest.first(e);
    return HasOrderNumber(rest) ? rest : QStringView();
}

QString Joined(std::initializer_list<QStringView> parts)
{
    QString s;
    for (QStringView p : parts) {
        p = Trim(p);
        if (p.isEmpty())
            continue;
        if (!s.isEmpty())
            s += u' ';
        s += p;
    }
    return s;
}

}  // namespace recognise
