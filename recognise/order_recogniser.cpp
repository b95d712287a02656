#include "recognise/order_recogniser.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <list>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace recognise {
namespace {

// --- the tables a maintainer extends ------------------------------------------

enum class Role : std::uint8_t {
    Name,
    LastName,
    FirstName,
    PostalCode,
    Prefecture,
    Address,
    City,
    Street,
    Building,
    Telephone,
    Mobile,  // taken only when no other telephone is given
    Count
};
constexpr std::size_t kRoleCount = std::size_t(Role::Count);

enum class Section : std::uint8_t { None, Orderer, Delivery };

struct FieldLabel {
    std::u16string_view label;
    Role role;
};

struct HeadingLabel {
    std::u16string_view label;
    Section section;
};

// Field labels as they are compared: blanks removed, ASCII half-width and in
// lower case, "･" as "・". A label matches only whole, so "お名前(カナ)" is
// not "お名前"; labels not listed here are read past.
constexpr FieldLabel kFieldLabels[] = {
    {u"申込者名", Role::Name},
    {u"お申込者名", Role::Name},
    {u"申込者", Role::Name},
    {u"お名前", Role::Name},
    {u"名前", Role::Name},
    {u"氏名", Role::Name},
    {u"ご氏名", Role::Name},
    {u"お名前(漢字)", Role::Name},
    {u"氏名(漢字)", Role::Name},
    {u"注文者名", Role::Name},
    {u"ご注文者名", Role::Name},
    {u"購入者名", Role::Name},
    {u"ご購入者名", Role::Name},
    {u"お客様名", Role::Name},
    {u"依頼主名", Role::Name},
    {u"ご依頼主名", Role::Name},
    {u"ログイン名", Role::Name},  // the customer line of a shop's office copy
    {u"name", Role::Name},
    {u"fullname", Role::Name},
    {u"姓", Role::LastName},
    {u"お名前(姓)", Role::LastName},
    {u"氏名(姓)", Role::LastName},
    {u"lastname", Role::LastName},
    {u"名", Role::FirstName},
    {u"お名前(名)", Role::FirstName},
    {u"氏名(名)", Role::FirstName},
    {u"firstname", Role::FirstName},
    {u"郵便番号", Role::PostalCode},
    {u"〒", Role::PostalCode},
    {u"zip", Role::PostalCode},
    {u"zipcode", Role::PostalCode},
    {u"postcode", Role::PostalCode},
    {u"postalcode", Role::PostalCode},
    {u"都道府県", Role::Prefecture},
    {u"都道府県名", Role::Prefecture},
    {u"県名", Role::Prefecture},
    {u"pref", Role::Prefecture},
    {u"prefecture", Role::Prefecture},
    {u"住所", Role::Address},
    {u"ご住所", Role::Address},
    {u"所在地", Role::Address},
    {u"住所1", Role::Address},
    {u"ご住所1", Role::Address},
    {u"address", Role::Address},
    {u"address1", Role::Address},
    {u"addr", Role::Address},
    {u"addr1", Role::Address},
    {u"市区町村", Role::City},
    {u"市区郡町村", Role::City},
    {u"市区町村名", Role::City},
    {u"市町村", Role::City},
    {u"city", Role::City},
    {u"番地", Role::Street},
    {u"丁目番地", Role::Street},
    {u"町名番地", Role::Street},
    {u"町名・番地", Role::Street},
    {u"丁目・番地", Role::Street},
    {u"住所2", Role::Street},
    {u"ご住所2", Role::Street},
    {u"address2", Role::Street},
    {u"addr2", Role::Street},
    {u"建物名", Role::Building},
    {u"ビル名", Role::Building},
    {u"マンション名", Role::Building},
    {u"マンション等", Role::Building},
    {u"マンション・ビル名", Role::Building},
    {u"マンション・建物名", Role::Building},
    {u"アパート・マンション名", Role::Building},
    {u"建物名・部屋番号", Role::Building},
    {u"建物名・号室", Role::Building},
    {u"住所3", Role::Building},
    {u"ご住所3", Role::Building},
    {u"address3", Role::Building},
    {u"電話番号", Role::Telephone},
    {u"電話", Role::Telephone},
    {u"お電話番号", Role::Telephone},
    {u"連絡先", Role::Telephone},
    {u"ご連絡先", Role::Telephone},
    {u"連絡先電話番号", Role::Telephone},
    {u"ご連絡先電話番号", Role::Telephone},
    {u"tel", Role::Telephone},
    {u"phone", Role::Telephone},
    {u"telephone", Role::Telephone},
    {u"携帯電話", Role::Mobile},
    {u"携帯電話番号", Role::Mobile},
    {u"携帯番号", Role::Mobile},
    {u"携帯", Role::Mobile},
    {u"mobile", Role::Mobile},
};

// Marks that forms put behind a label and that are not part of it (each
// ends in ")", "*" or "※", which MakeLabel looks for first).
constexpr std::u16string_view kLabelMarks[] = {u"(必須)", u"(任意)", u"(半角)", u"(半角数字)", u"(全角)", u"*", u"※"};

// Headings of the parts of a mail that carry a person. Compared like the
// labels, and also without trailing digits ("お届け先2").
constexpr HeadingLabel kHeadings[] = {
    {u"ご注文者", Section::Orderer},         {u"ご注文者情報", Section::Orderer},
    {u"ご注文者様情報", Section::Orderer},   {u"注文者", Section::Orderer},
    {u"注文者情報", Section::Orderer},       {u"ご購入者", Section::Orderer},
    {u"ご購入者情報", Section::Orderer},     {u"購入者", Section::Orderer},
    {u"購入者情報", Section::Orderer},       {u"請求先", Section::Orderer},
    {u"請求先住所", Section::Orderer},       {u"請求先情報", Section::Orderer},
    {u"ご請求先", Section::Orderer},         {u"ご請求先住所", Section::Orderer},
    {u"ご請求先情報", Section::Orderer},     {u"お客様情報", Section::Orderer},
    {u"ご依頼主", Section::Orderer},         {u"ご依頼主情報", Section::Orderer},
    {u"依頼主", Section::Orderer},           {u"申込者情報", Section::Orderer},
    {u"お申込者情報", Section::Orderer},     {u"billingaddress", Section::Orderer},
    {u"お届け先", Section::Delivery},        {u"お届け先住所", Section::Delivery},
    {u"お届け先情報", Section::Delivery},    {u"届け先", Section::Delivery},
    {u"配送先", Section::Delivery},          {u"配送先住所", Section::Delivery},
    {u"配送先情報", Section::Delivery},      {u"配送情報", Section::Delivery},
    {u"発送先", Section::Delivery},          {u"発送先住所", Section::Delivery},
    {u"発送先情報", Section::Delivery},      {u"送付先", Section::Delivery},
    {u"送付先住所", Section::Delivery},      {u"送り先", Section::Delivery},
    {u"shippingaddress", Section::Delivery}, {u"deliveryaddress", Section::Delivery},
};

// A field label may name its part in front: "お届け先住所", "ご注文者電話番号".
constexpr HeadingLabel kLabelPrefixes[] = {
    {u"お届け先", Section::Delivery}, {u"配送先", Section::Delivery},  {u"発送先", Section::Delivery},
    {u"送付先", Section::Delivery},   {u"ご注文者", Section::Orderer}, {u"注文者", Section::Orderer},
    {u"ご購入者", Section::Orderer},  {u"購入者", Section::Orderer},   {u"ご請求先", Section::Orderer},
    {u"請求先", Section::Orderer},    {u"ご依頼主", Section::Orderer}, {u"依頼主", Section::Orderer},
};

constexpr std::u16string_view kPrefectures[] = {
    u"北海道", u"青森県", u"岩手県", u"宮城県",   u"秋田県", u"山形県",   u"福島県", u"茨城県", u"栃木県", u"群馬県",
    u"埼玉県", u"千葉県", u"東京都", u"神奈川県", u"新潟県", u"富山県",   u"石川県", u"福井県", u"山梨県", u"長野県",
    u"岐阜県", u"静岡県", u"愛知県", u"三重県",   u"滋賀県", u"京都府",   u"大阪府", u"兵庫県", u"奈良県", u"和歌山県",
    u"鳥取県", u"島根県", u"岡山県", u"広島県",   u"山口県", u"徳島県",   u"香川県", u"愛媛県", u"高知県", u"福岡県",
    u"佐賀県", u"長崎県", u"熊本県", u"大分県",   u"宮崎県", u"鹿児島県", u"沖縄県",
};

// How a number given as digits alone is hyphenated: the prefixes whose
// grouping does not depend on the digits after them (longest first).
struct NumberPlan {
    std::u16string_view prefix;
    int length;
    std::array<int, 3> groups;
};
constexpr NumberPlan kNumberPlans[] = {
    {u"0120", 10, {4, 3, 3}}, {u"0570", 10, {4, 3, 3}}, {u"0990", 10, {4, 3, 3}}, {u"0800", 11, {4, 3, 4}},
    {u"090", 11, {3, 4, 4}},  {u"080", 11, {3, 4, 4}},  {u"070", 11, {3, 4, 4}},  {u"050", 11, {3, 4, 4}},
    {u"020", 11, {3, 4, 4}},  {u"03", 10, {2, 4, 4}},   {u"06", 10, {2, 4, 4}},
};

// Characters that open and close a bracketed label ("[ お名前 ] 値").
constexpr std::u16string_view kOpenBrackets = u"[［【〔<＜《〈";
constexpr std::u16string_view kCloseBrackets = u"]］】〕>＞》〉";
// Characters that end a label.
constexpr std::u16string_view kSeparators = u":：=＝\t";
// Marks in front of a label or heading.
constexpr std::u16string_view kLeadMarks = u"■□◆◇●○◎・★☆▼▽▲△▶▷►※＊*>＞";
// A line made only of these is a rule between parts.
constexpr std::u16string_view kRuleChars = u"-=*_~#+─━═＝＊－ー〜～・.◆◇■□●○☆★";

constexpr qsizetype kLongestLabel = 24;    // code units looked at for a label
constexpr qsizetype kSeparatorReach = 32;  // how far into a line a separator may stand
constexpr int kValueLines = 4;             // lines a value under its label may run over

// --- characters -----------------------------------------------------------------

bool Contains(std::u16string_view set, QChar c)
{
    return set.find(c.unicode()) != std::u16string_view::npos;
}

// The sets above as one lookup: every line is looked at, so a character's
// kind costs one load.
enum CharClass : std::uint8_t { kSeparator = 1, kRule = 2, kLeadMark = 4, kOpenBracket = 8, kLabelStart = 16 };

constexpr std::array<std::uint8_t, 0x10000> kClasses = [] {
    std::array<std::uint8_t, 0x10000> t{};
    for (char16_t u : kSeparators)
        t[u] |= kSeparator;
    for (char16_t u : kRuleChars)
        t[u] |= kRule;
    for (char16_t u : kLeadMarks)
        t[u] |= kLeadMark;
    for (char16_t u : kOpenBrackets)
        t[u] |= kOpenBracket;
    // Only a line that starts like a known label is looked up.
    const auto starts = [&t](std::u16string_view label) {
        const char16_t u = label.front();
        t[u] |= kLabelStart;
        if (u >= u'a' && u <= u'z') {
            for (char16_t form : {char16_t(u - u'a' + u'A'), char16_t(u + 0xFEE0), char16_t(u - u'a' + u'A' + 0xFEE0)})
                t[form] |= kLabelStart;
        }
    };
    for (const FieldLabel &f : kFieldLabels)
        starts(f.label);
    for (const HeadingLabel &h : kHeadings)
        starts(h.label);
    for (const HeadingLabel &p : kLabelPrefixes)
        starts(p.label);
    return t;
}();

std::uint8_t ClassOf(QChar c)
{
    return kClasses[c.unicode()];
}

// The separators lie in ASCII and in the full-width forms; what lies between
// (kana, kanji) is turned away at once, for the scan runs over every line.
constexpr std::pair<char16_t, char16_t> kSeparatorGap = [] {
    char16_t low = 0;
    char16_t high = 0xFFFF;
    for (char16_t s : kSeparators) {
        if (s < 0x80)
            low = std::max(low, s);
        else
            high = std::min(high, s);
    }
    return std::pair{low, high};
}();

bool IsSeparator(QChar c)
{
    if (c.unicode() > kSeparatorGap.first && c.unicode() < kSeparatorGap.second)
        return false;
    for (char16_t s : kSeparators) {
        if (c.unicode() == s)
            return true;
    }
    return false;
}

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\u3000' || c == u'\u00A0';
}

// Full-width ASCII as half-width, and the middle dots as one.
char16_t Narrow(char16_t c)
{
    if (c >= 0xFF01 && c <= 0xFF5E)
        return char16_t(c - 0xFEE0);
    if (c == 0xFF65 || c == 0x00B7)
        return u'・';
    return c;
}

int DigitValue(QChar c)
{
    const char16_t n = Narrow(c.unicode());
    return n >= u'0' && n <= u'9' ? n - u'0' : -1;
}

bool IsDash(QChar c)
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

bool IsKana(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x3041 && u <= 0x309F) || (u >= 0x30A0 && u <= 0x30FF) || (u >= 0xFF66 && u <= 0xFF9F);
}

QStringView Trim(QStringView s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.sliced(b, e - b);
}

bool StartsWith(QStringView s, std::u16string_view prefix)
{
    return s.size() >= qsizetype(prefix.size()) &&
           std::u16string_view(reinterpret_cast<const char16_t *>(s.utf16()), prefix.size()) == prefix;
}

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

// Only kana, blanks and the marks between them: a reading.
bool IsKanaOnly(QStringView s)
{
    bool kana = false;
    for (QChar c : s) {
        if (IsKana(c))
            kana = true;
        else if (!IsBlank(c) && c != u'・')
            return false;
    }
    return kana;
}

// --- labels -----------------------------------------------------------------------

struct Label {
    std::array<char16_t, kLongestLabel> units{};
    std::size_t size = 0;
    std::u16string_view View() const { return {units.data(), size}; }
};

// The label as it is compared; false when it is empty or too long to be one.
bool MakeLabel(QStringView text, Label &label)
{
    label.size = 0;
    for (QChar c : text) {
        if (IsBlank(c))
            continue;
        char16_t u = Narrow(c.unicode());
        if (u >= u'A' && u <= u'Z')
            u = char16_t(u - u'A' + u'a');
        if (label.size == label.units.size())
            return false;
        label.units[label.size++] = u;
    }
    for (bool stripped = true; stripped && label.size > 0;) {
        stripped = false;
        const char16_t last = label.units[label.size - 1];
        if (last != u')' && last != u'*' && last != u'※')  // how the marks end; most labels end otherwise
            break;
        static_assert(std::all_of(std::begin(kLabelMarks), std::end(kLabelMarks), [](std::u16string_view m) {
            return m.back() == u')' || m.back() == u'*' || m.back() == u'※';
        }));
        for (std::u16string_view mark : kLabelMarks) {
            if (mark.back() == last && label.View().ends_with(mark) && label.size > mark.size()) {
                label.size -= mark.size();
                stripped = true;
                break;
            }
        }
    }
    return label.size > 0;
}

// The tables above as one lookup by label: an open-addressed table.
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
        for (const HeadingLabel &h : kHeadings)
            Slot(h.label).heading = h.section;
    }
    const LabelEntry *Find(std::u16string_view label) const
    {
        for (std::size_t i = Hash(label);; i = (i + 1) & (kSlots - 1)) {
            const LabelEntry &e = slots_[i];
            if (e.label.empty())
                return nullptr;
            if (e.label == label)
                return &e;
        }
    }

private:
    static std::size_t Hash(std::u16string_view label)
    {
        std::uint32_t h = 2166136261u;  // FNV-1a over the units: labels are short
        for (char16_t u : label)
            h = (h ^ u) * 16777619u;
        return h & (kSlots - 1);
    }
    LabelEntry &Slot(std::u16string_view label)
    {
        for (std::size_t i = Hash(label);; i = (i + 1) & (kSlots - 1)) {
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

std::optional<Role> FieldRole(std::u16string_view label)
{
    const LabelEntry *e = label.empty() ? nullptr : Labels().Find(label);
    return e ? e->role : std::nullopt;
}

struct FieldMatch {
    Role role;
    Section section;
};

// The first two units of a label as one number, to compare the prefixes at
// one instruction each.
constexpr std::uint32_t Head(std::u16string_view label)
{
    return std::uint32_t(label[0]) << 16 | label[1];
}

constexpr auto kPrefixHeads = [] {
    std::array<std::uint32_t, std::size(kLabelPrefixes)> heads{};
    for (std::size_t i = 0; i < heads.size(); ++i)
        heads[i] = Head(kLabelPrefixes[i].label);
    return heads;
}();

// The label's own entry, when the table holds it.
const LabelEntry *FindLabel(std::u16string_view label)
{
    return label.empty() ? nullptr : Labels().Find(label);
}

std::optional<FieldMatch> MatchField(std::u16string_view label, const LabelEntry *entry)
{
    if (entry && entry->role)
        return FieldMatch{*entry->role, Section::None};
    if (label.size() < 3)
        return std::nullopt;
    const std::uint32_t head = Head(label);
    for (std::size_t i = 0; i < std::size(kLabelPrefixes); ++i) {
        const HeadingLabel &p = kLabelPrefixes[i];
        if (kPrefixHeads[i] != head || label.size() <= p.label.size() || !label.starts_with(p.label))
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

// --- one line -----------------------------------------------------------------------

struct LineInfo {
    enum Kind { Blank, Rule, Heading, Field, OtherLabel, Plain } kind = Plain;
    Section section = Section::None;  // a heading's part, or the part a field label names
    Role role = Role::Name;
    QStringView text;   // the line without blanks at its ends
    QStringView label;  // as written
    QStringView value;  // after the separator, trimmed; empty: on the lines below
};

QStringView StripLeadMarks(QStringView s)
{
    qsizetype b = 0;
    while (b < s.size() && ((ClassOf(s[b]) & kLeadMark) || IsBlank(s[b])))
        ++b;
    return s.sliced(b);
}

// exact: whether an unknown "label: value" must be told from a plain line;
// without it a line that cannot start a known label is plain at once.
LineInfo Analyse(QStringView line, bool exact)
{
    LineInfo info;
    info.text = Trim(line);
    if (info.text.isEmpty()) {
        info.kind = LineInfo::Blank;
        return info;
    }
    if ((ClassOf(info.text[0]) & kRule) && IsRule(info.text)) {
        info.kind = LineInfo::Rule;
        return info;
    }
    const QStringView body = StripLeadMarks(info.text);
    if (body.isEmpty() || (!exact && !(ClassOf(body[0]) & (kLabelStart | kOpenBracket))))
        return info;

    bool separated = false;
    const std::size_t open =
        ClassOf(body[0]) & kOpenBracket ? kOpenBrackets.find(body[0].unicode()) : std::u16string_view::npos;
    if (open != std::u16string_view::npos) {
        const qsizetype reach = std::min(body.size(), kSeparatorReach);
        for (qsizetype i = 1; i < reach; ++i) {
            if (body[i] == QChar(kCloseBrackets[open])) {
                info.label = Trim(body.sliced(1, i - 1));
                QStringView rest = Trim(body.sliced(i + 1));
                if (!rest.isEmpty() && IsSeparator(rest[0]))
                    rest = Trim(rest.sliced(1));
                info.value = rest;
                separated = true;
                break;
            }
        }
    }
    if (!separated) {
        const qsizetype reach = std::min(body.size(), kSeparatorReach);
        for (qsizetype i = 0; i < reach; ++i) {
            if (IsSeparator(body[i])) {
                info.label = Trim(body.first(i));
                info.value = Trim(body.sliced(i + 1));
                separated = true;
                break;
            }
        }
    }
    if (!separated) {
        if (body.size() > kSeparatorReach)
            return info;  // too long to be a label alone: a line of text
        info.label = body;
    }

    Label label;
    if (info.label.isEmpty() || !(ClassOf(info.label[0]) & kLabelStart) || !MakeLabel(info.label, label)) {
        // An unknown "label: value" still ends a value that runs over lines.
        if (separated && !info.label.isEmpty() && DigitValue(info.label[0]) < 0)
            info.kind = LineInfo::OtherLabel;
        return info;
    }
    // A heading may carry a value ("ご注文者 : taro@example.jp"); the value
    // then opens the lines under it.
    const LabelEntry *entry = FindLabel(label.View());
    // Alone on its line "お届け先住所" heads the lines below; with a value it is
    // the delivery's address field.
    const auto field = MatchField(label.View(), entry);
    if (!(field && !info.value.isEmpty())) {
        if (const auto section = MatchHeading(label.View(), entry)) {
            info.kind = LineInfo::Heading;
            info.section = *section;
            return info;
        }
    }
    if (field) {
        info.kind = LineInfo::Field;
        info.role = field->role;
        info.section = field->section;
        return info;
    }
    // An unknown "label: value" still ends a value that runs over lines.
    if (separated && DigitValue(QChar(label.units[0])) < 0)
        info.kind = LineInfo::OtherLabel;
    return info;
}

// --- values -----------------------------------------------------------------------

// A postal code at the start of s ("〒100-0001", "1000001"); the rest after it.
std::optional<std::pair<QString, QStringView>> LeadingPostalCode(QStringView s)
{
    s = Trim(s);
    if (!s.isEmpty() && s[0] == u'〒')
        s = Trim(s.sliced(1));
    std::array<char16_t, 8> code{};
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
    return std::pair{QString::fromUtf16(code.data(), qsizetype(size)), Trim(s.sliced(i))};
}

QString Hyphenate(const QString &digits)
{
    const std::u16string_view d(reinterpret_cast<const char16_t *>(digits.utf16()), std::size_t(digits.size()));
    for (const NumberPlan &plan : kNumberPlans) {
        if (int(d.size()) != plan.length || !d.starts_with(plan.prefix))
            continue;
        return digits.first(plan.groups[0]) + u'-' + digits.sliced(plan.groups[0], plan.groups[1]) + u'-' +
               digits.sliced(plan.groups[0] + plan.groups[1]);
    }
    return digits;
}

// The telephone number at the start of s, and whether s holds nothing else.
QString LeadingTelephone(QStringView s, bool *whole = nullptr)
{
    s = Trim(s);
    std::array<char16_t, 24> out{};  // digits and hyphens; a longer number is none
    std::size_t size = 0;
    int digits = 0;
    bool grouped = false;
    if (s.startsWith(u"+81")) {  // written for callers from abroad
        s = s.sliced(3);
        while (!s.isEmpty() && (IsBlank(s[0]) || IsDash(s[0]) || s[0] == u'(' || s[0] == u')'))
            s = s.sliced(1);
        out[size++] = u'0';
        ++digits;
    }
    bool gap = false;  // a separator since the last digit
    qsizetype i = 0;
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        if (const int d = DigitValue(c); d >= 0) {
            if (size + 2 > out.size())
                return {};
            if (gap && size > 0) {
                out[size++] = u'-';
                grouped = true;
            }
            gap = false;
            out[size++] = char16_t(u'0' + d);
            ++digits;
            continue;
        }
        const char16_t n = Narrow(c.unicode());
        if (!(IsDash(c) || IsBlank(c) || n == u'(' || n == u')'))
            break;
        gap = true;
    }
    // What follows the number may only be a note set apart from it.
    if (i < s.size() && (i == 0 || !(IsBlank(s[i - 1]) || Narrow(s[i - 1].unicode()) == u'(')))
        return {};
    if (whole)
        *whole = i == s.size();
    if (digits < 10 || digits > 11 || out[0] != u'0')
        return {};
    const QString number = QString::fromUtf16(out.data(), qsizetype(size));
    return grouped ? number : Hyphenate(number);
}

// --- what one part of the mail gives -------------------------------------------------------

// Values are views of the pasted text, or of a joined text the reader keeps.
struct Candidate {
    std::array<QStringView, kRoleCount> values;
    bool any = false;
    bool fromBlock = false;
    QStringView heading;

    bool Has(Role r) const { return !values[std::size_t(r)].isEmpty(); }
    bool HasName() const { return Has(Role::Name) || Has(Role::LastName) || Has(Role::FirstName); }
    // The first value of each kind counts.
    void Set(Role r, QStringView value)
    {
        value = Trim(value);
        if (value.isEmpty() || Has(r))
            return;
        values[std::size_t(r)] = value;
        any = true;
    }
    void Fill(const Candidate &other)
    {
        for (std::size_t r = 0; r < kRoleCount; ++r)
            Set(Role(r), other.values[r]);
    }
};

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

// The prefecture at the start of address, as a view of it.
QStringView LeadingPrefecture(QStringView address)
{
    for (std::u16string_view prefecture : kPrefectures) {
        if (StartsWith(address, prefecture))
            return address.first(qsizetype(prefecture.size()));
    }
    return {};
}

std::optional<CustomerRecord> Complete(const Candidate &c)
{
    const auto v = [&c](Role r) { return c.values[std::size_t(r)]; };
    if (!c.HasName() || !(c.Has(Role::Telephone) || c.Has(Role::Mobile)) ||
        !(c.Has(Role::Address) || c.Has(Role::City) || c.Has(Role::Street) || c.Has(Role::Building)))
        return std::nullopt;
    // Views until the end, so that only the five values are made.
    QString joined;
    QStringView address;
    int parts = 0;
    for (Role r : {Role::Address, Role::City, Role::Street, Role::Building})
        parts += c.Has(r);
    if (parts > 1) {
        joined = Joined({v(Role::Address), v(Role::City), v(Role::Street), v(Role::Building)});
        address = joined;
    } else {
        for (Role r : {Role::Address, Role::City, Role::Street, Role::Building})
            address = c.Has(r) ? v(r) : address;
    }
    QString postal = NormalisePostalCode(v(Role::PostalCode));
    if (!address.isEmpty() && (address[0] == u'〒' || DigitValue(address[0]) >= 0)) {
        if (const auto lead = LeadingPostalCode(address)) {  // "〒100-0001 東京都..." in the address
            if (postal.isEmpty())
                postal = lead->first;
            address = lead->second;
        }
    }
    QStringView prefecture = Trim(v(Role::Prefecture));
    if (prefecture.isEmpty())
        prefecture = LeadingPrefecture(address);
    if (!prefecture.isEmpty() && address.startsWith(prefecture))
        address = Trim(address.sliced(prefecture.size()));
    QString telephone = NormaliseTelephone(v(Role::Telephone));
    if (telephone.isEmpty())
        telephone = NormaliseTelephone(v(Role::Mobile));
    QString name = NormaliseName(v(Role::Name));
    if (name.isEmpty())
        name = Joined({NormaliseName(v(Role::LastName)), NormaliseName(v(Role::FirstName))});
    if (name.isEmpty() || postal.isEmpty() || prefecture.isEmpty() || address.isEmpty() || telephone.isEmpty())
        return std::nullopt;
    CustomerRecord record;
    record[CustomerRecord::Name] = name;
    record[CustomerRecord::PostalCode] = postal;
    record[CustomerRecord::Prefecture] = prefecture.toString();
    record[CustomerRecord::Address] = address.toString();
    record[CustomerRecord::Telephone] = telephone;
    return record;
}

// Unlabelled lines under a heading, as the shop systems print an address:
// postal code, address lines, name, telephone, with the name either before
// the address or after it.
void ReadAddressBlock(const std::vector<QStringView> &lines, Candidate &into, std::list<QString> &texts)
{
    enum Kind { Skip, Postal, Phone, AddressStart, Reading, Other };
    struct Item {
        Kind kind;
        QStringView text;
    };
    std::vector<Item> items;
    QString postal;
    QString phone;
    for (QStringView line : lines) {
        if (const auto lead = LeadingPostalCode(line)) {
            if (postal.isEmpty())
                postal = lead->first;
            if (lead->second.isEmpty())
                continue;
            line = lead->second;  // the address may follow on the same line
        }
        QStringView rest = StripLeadMarks(line);
        for (std::u16string_view p : {u"TEL", u"Tel", u"tel", u"電話番号", u"電話", u"☎", u"℡"}) {
            if (StartsWith(rest, p)) {
                rest = Trim(rest.sliced(qsizetype(p.size())));
                if (!rest.isEmpty() && (Contains(kSeparators, rest[0]) || rest[0] == u'.'))
                    rest = rest.sliced(1);
                break;
            }
        }
        bool whole = false;
        const QString number = LeadingTelephone(rest, &whole);
        if (!number.isEmpty() && whole) {
            if (phone.isEmpty())
                phone = number;
            continue;
        }
        Kind kind = Other;
        if (line.contains(u'@') || StartsWith(line, u"FAX") || StartsWith(line, u"Fax") || line == u"日本" ||
            line.compare(u"Japan", Qt::CaseInsensitive) == 0)
            kind = Skip;
        else if (!SplitPrefecture(line).first.isEmpty())
            kind = AddressStart;
        else if (IsKanaOnly(line))
            kind = Reading;
        items.push_back({kind, line});
    }

    qsizetype start = -1;
    for (qsizetype i = 0; i < qsizetype(items.size()); ++i) {
        if (items[std::size_t(i)].kind == AddressStart) {
            start = i;
            break;
        }
    }
    if (start < 0)
        return;  // no address here: not an address block
    QStringView name;
    for (qsizetype i = 0; i < start && name.isNull(); ++i) {
        if (items[std::size_t(i)].kind == Other)
            name = items[std::size_t(i)].text;
    }
    std::vector<QStringView> address{items[std::size_t(start)].text};
    if (name.isNull()) {
        // The name is the last line after the address; a reading counts when no other is left.
        qsizetype at = -1;
        for (qsizetype i = start + 1; i < qsizetype(items.size()); ++i) {
            if (items[std::size_t(i)].kind == Other || items[std::size_t(i)].kind == AddressStart)
                at = i;
        }
        for (qsizetype i = qsizetype(items.size()) - 1; at < 0 && i > start; --i) {
            if (items[std::size_t(i)].kind == Reading)
                at = i;
        }
        if (at >= 0)
            name = items[std::size_t(at)].text;
        for (qsizetype i = start + 1; i < at; ++i) {
            if (items[std::size_t(i)].kind == Other || items[std::size_t(i)].kind == AddressStart)
                address.push_back(items[std::size_t(i)].text);
        }
    } else {
        for (qsizetype i = start + 1; i < qsizetype(items.size()); ++i) {
            if (items[std::size_t(i)].kind == Other || items[std::size_t(i)].kind == AddressStart)
                address.push_back(items[std::size_t(i)].text);
        }
    }
    QString &joined = texts.emplace_back();
    for (QStringView a : address)
        joined = Joined({joined, a});
    const bool hadName = into.HasName();
    into.Set(Role::Name, name);
    into.Set(Role::PostalCode, texts.emplace_back(postal));
    into.Set(Role::Address, joined);
    into.Set(Role::Telephone, texts.emplace_back(phone));
    if (!hadName && into.Has(Role::Name))
        into.fromBlock = true;
}

// Reads the lines in order and keeps what each part of the mail gives.
class Reader {
public:
    void Line(QStringView raw)
    {
        // The kind of an unknown label matters only to a value running over
        // lines and to the lines under a heading.
        const LineInfo info = Analyse(raw, collecting_ || section_ != Section::None);
        if (collecting_) {
            if (info.kind == LineInfo::Plain) {
                if (collected_.size() < kValueLines)
                    collected_.push_back(info.text);
                lastKind_ = LineInfo::Plain;
                return;
            }
            EndValue();
        }
        switch (info.kind) {
        case LineInfo::Blank:
            EndBlock();
            return;  // a blank line does not count as the line before a rule
        case LineInfo::Rule:
            EndBlock();
            // A rule under a heading frames it; any other starts a part of its own.
            if (lastKind_ != LineInfo::Heading)
                StartPart(Section::None, {});
            break;
        case LineInfo::Heading:
            EndBlock();
            StartPart(info.section, info.label);
            if (!info.value.isEmpty())
                block_.push_back(info.value);
            break;
        case LineInfo::Field: {
            const Section section = info.section != Section::None ? info.section : section_;
            if (info.value.isEmpty()) {
                collecting_ = true;
                collectRole_ = info.role;
                collectSection_ = section;
                collected_.clear();
            } else {
                Target(section).Set(info.role, info.value);
            }
            break;
        }
        case LineInfo::OtherLabel:
        case LineInfo::Plain:
            if (section_ == Section::None) {
                if (partLines_.capacity() == 0)
                    partLines_.reserve(32);
                partLines_.push_back(info.text);
            } else if (info.kind == LineInfo::Plain) {
                block_.push_back(info.text);
            }
            break;
        }
        lastKind_ = info.kind;
    }

    std::optional<RecognisedOrder> Finish()
    {
        EndValue();
        EndBlock();
        EndPart();
        // The orderer wins; labelled lines under no heading fill what its part lacks.
        Candidate first = orderer_;
        first.Fill(loose_);
        if (auto record = Complete(first)) {
            const bool fromOrderer = orderer_.HasName();
            return RecognisedOrder{*record, fromOrderer ? orderer_.heading.toString() : QString(),
                                   fromOrderer && orderer_.fromBlock};
        }
        // A delivery address alone, when the mail names no other person.
        if (!ordererSeen_ && !loose_.HasName()) {
            if (auto record = Complete(delivery_))
                return RecognisedOrder{*record, delivery_.heading.toString(), delivery_.fromBlock};
        }
        return std::nullopt;
    }

private:
    // A shop's signature line: its 〒, TEL or FAX, a web or mail address.
    static bool LooksLikeFooter(QStringView t)
    {
        return t[0] == u'〒' || StartsWith(t, u"TEL") || StartsWith(t, u"FAX") || t.contains(u'@') ||
               t.contains(u"://") || t.contains(u"www.");
    }

    Candidate &Target(Section s)
    {
        switch (s) {
        case Section::Orderer:
            return orderer_;
        case Section::Delivery:
            return delivery_;
        case Section::None:
            break;
        }
        return part_;
    }

    void StartPart(Section section, QStringView heading)
    {
        EndPart();
        section_ = section;
        if (section == Section::Orderer)
            ordererSeen_ = true;
        Candidate &target = Target(section);
        if (section != Section::None && target.heading.isEmpty())
            target.heading = heading;
    }

    // Lines under no heading between two rules are taken when they name a
    // person, or add to one already named without looking like the shop's
    // own signature (its 〒, TEL and web lines).
    void EndPart()
    {
        // Looked at only when it matters: a paste may be one part of megabytes.
        const auto footer = [this] { return std::any_of(partLines_.begin(), partLines_.end(), LooksLikeFooter); };
        if (part_.any && (part_.HasName() || (loose_.HasName() && !footer())))
            loose_.Fill(part_);
        partLines_.clear();
        if (part_.any)
            part_ = Candidate();
    }

    void EndValue()
    {
        if (!collecting_)
            return;
        collecting_ = false;
        if (collected_.empty())
            return;
        const bool address = collectRole_ == Role::Address || collectRole_ == Role::City ||
                             collectRole_ == Role::Street || collectRole_ == Role::Building;
        QString &value = texts_.emplace_back();
        for (std::size_t i = 0; i < (address ? collected_.size() : 1); ++i)
            value = Joined({value, collected_[i]});
        Target(collectSection_).Set(collectRole_, value);
    }

    void EndBlock()
    {
        if (block_.empty())
            return;
        ReadAddressBlock(block_, Target(section_), texts_);
        block_.clear();
    }

    Candidate orderer_, delivery_;
    std::list<QString> texts_;            // values joined from several lines, viewed by the candidates
    Candidate loose_;                     // labelled lines under no heading
    Candidate part_;                      // the same, since the last rule or heading
    std::vector<QStringView> partLines_;  // its lines that are no field
    bool ordererSeen_ = false;
    Section section_ = Section::None;
    LineInfo::Kind lastKind_ = LineInfo::Blank;
    std::vector<QStringView> block_;
    bool collecting_ = false;
    Role collectRole_ = Role::Name;
    Section collectSection_ = Section::None;
    std::vector<QStringView> collected_;
};

}  // namespace

QString RecognisedOrder::Description() const
{
    if (heading.isEmpty())
        return QStringLiteral("項目名のついた行から読み取りました。");
    if (addressBlock)
        return QStringLiteral("「%1」の住所欄から読み取りました。").arg(heading);
    return QStringLiteral("「%1」の項目から読み取りました。").arg(heading);
}

// The first unit at or after p below U+000E (where CR and LF are), or end.
const char16_t *SkipToControl(const char16_t *p, const char16_t *end)
{
#if defined(__SSE2__)
    const __m128i below = _mm_set1_epi16(0x000D);
    const __m128i zero = _mm_setzero_si128();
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
        if ((four - 0x000E000E000E000Eull) & ~four & 0x8000800080008000ull)
            break;
    }
#endif
    while (p<end && * p> 0x000D)
        ++p;
    return p;
}

std::optional<RecognisedOrder> RecogniseOrder(QStringView text)
{
    // CR LF, LF and CR alike, in one pass.
    Reader reader;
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
        reader.Line(QStringView(start, p));
        if (*p == u'\r' && p + 1 < end && p[1] == u'\n')
            ++p;
        start = ++p;
    }
    if (start < end)
        reader.Line(QStringView(start, end));
    return reader.Finish();
}

ReadOrder ReadOrderFields(const QString &text, const OrderKeys &keys)
{
    if (SearchFrom(1, text, keys[0]) != 0)
        return {CutOrderFields(text, keys), QString()};
    auto recognised = RecogniseOrder(text);
    if (!recognised)
        throw ExtractionError("no customer recognised in the mail");
    return {recognised->record, recognised->Description()};
}

QString NormaliseName(QStringView value)
{
    QStringView s = Trim(value);
    // "山田 太郎 様（ヤマダ タロウ）" and the other orders of the two.
    for (int round = 0; round < 2; ++round) {
        for (std::u16string_view honorific : {u"様", u"殿"}) {
            if (s.endsWith(QStringView(honorific)))
                s = Trim(s.chopped(qsizetype(honorific.size())));
        }
        if (s.isEmpty())
            break;
        const char16_t close = Narrow(s.back().unicode());
        const char16_t open = close == u')' ? u'(' : close == u']' ? u'[' : close == u'】' ? u'【' : 0;
        if (!open)
            continue;
        for (qsizetype i = s.size() - 2; i >= 0; --i) {
            if (Narrow(s[i].unicode()) == open) {
                if (IsKanaOnly(s.sliced(i + 1, s.size() - i - 2)) && i > 0)
                    s = Trim(s.first(i));
                break;
            }
        }
    }
    return s.toString();
}

QString NormalisePostalCode(QStringView value)
{
    const auto lead = LeadingPostalCode(value);
    return lead && lead->second.isEmpty() ? lead->first : QString();
}

QString NormaliseTelephone(QStringView value)
{
    return LeadingTelephone(value);
}

std::pair<QString, QString> SplitPrefecture(QStringView address)
{
    address = Trim(address);
    const QStringView prefecture = LeadingPrefecture(address);
    return {prefecture.toString(), Trim(address.sliced(prefecture.size())).toString()};
}

}  // namespace recognise
