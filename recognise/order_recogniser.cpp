#include "recognise/order_recogniser.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <list>
#include <new>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace std::literals;

namespace recognise {

// The name in a value, as NormaliseName gives it, as a view of the value.
QStringView NameIn(QStringView value);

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

// --- labels by the words they contain ------------------------------------------------

// A label the tables do not hold is read by its words, so that "お電話",
// "注文者住所" or "Phone number" still name their field. Ranked below an
// exact label. Words that make a label something else are looked at first.
struct WordRule {
    std::u16string_view word;
    std::optional<Role> role;  // nullopt: not a customer's field at all
};
// The tables keep their columns.
// clang-format off
constexpr WordRule kLabelWords[] = {
    // never a customer's field
    {u"カナ", std::nullopt},      {u"かな", std::nullopt},     {u"フリガナ", std::nullopt}, {u"ふりがな", std::nullopt},
    {u"ヨミ", std::nullopt},      {u"よみ", std::nullopt},     {u"読み", std::nullopt},     {u"kana", std::nullopt},
    {u"furigana", std::nullopt},  {u"ruby", std::nullopt},     {u"メール", std::nullopt},   {u"mail", std::nullopt},
    {u"fax", std::nullopt},       {u"ファックス", std::nullopt}, {u"ファクス", std::nullopt}, {u"会社", std::nullopt},
    {u"法人", std::nullopt},      {u"company", std::nullopt},  {u"勤務先", std::nullopt},   {u"部署", std::nullopt},
    {u"店名", std::nullopt},      {u"ショップ", std::nullopt}, {u"shop", std::nullopt},     {u"store", std::nullopt},
    {u"商品", std::nullopt},      {u"品名", std::nullopt},     {u"番号確認", std::nullopt}, {u"注文番号", std::nullopt},
    {u"受注", std::nullopt},      {u"order", std::nullopt},    {u"日時", std::nullopt},     {u"日付", std::nullopt},
    {u"date", std::nullopt},      {u"生年月日", std::nullopt}, {u"性別", std::nullopt},     {u"年齢", std::nullopt},
    {u"url", std::nullopt},       {u"ipアドレス", std::nullopt}, {u"ipaddress", std::nullopt}, {u"ホスト", std::nullopt},   {u"agent", std::nullopt},
    {u"内容", std::nullopt},      {u"件名", std::nullopt},     {u"題名", std::nullopt},     {u"subject", std::nullopt},
    {u"message", std::nullopt},   {u"備考", std::nullopt},     {u"希望", std::nullopt},     {u"方法", std::nullopt},
    {u"method", std::nullopt},    {u"金額", std::nullopt},     {u"amount", std::nullopt},   {u"total", std::nullopt},
    {u"country", std::nullopt},
    // the fields
    {u"携帯", Role::Mobile},      {u"mobile", Role::Mobile},   {u"cell", Role::Mobile},
    {u"電話", Role::Telephone},   {u"tel", Role::Telephone},   {u"phone", Role::Telephone}, {u"連絡先", Role::Telephone},
    {u"denwa", Role::Telephone},
    {u"郵便", Role::PostalCode},  {u"〒", Role::PostalCode},   {u"zip", Role::PostalCode},  {u"postal", Role::PostalCode},
    {u"postcode", Role::PostalCode}, {u"yubin", Role::PostalCode}, {u"yuubin", Role::PostalCode},
    {u"建物", Role::Building},    {u"ビル", Role::Building},   {u"マンション", Role::Building}, {u"アパート", Role::Building},
    {u"部屋", Role::Building},    {u"号室", Role::Building},   {u"building", Role::Building}, {u"apartment", Role::Building},
    {u"住所", Role::Address},     {u"所在地", Role::Address},  {u"address", Role::Address}, {u"addr", Role::Address},
    {u"jusho", Role::Address},    {u"juusho", Role::Address},  {u"juusyo", Role::Address},
    {u"都道府県", Role::Prefecture}, {u"prefecture", Role::Prefecture}, {u"province", Role::Prefecture},
    {u"state", Role::Prefecture},
    {u"市区町村", Role::City},    {u"市区郡町村", Role::City}, {u"市町村", Role::City},    {u"city", Role::City},
    {u"番地", Role::Street},      {u"丁目", Role::Street},     {u"町名", Role::Street},    {u"street", Role::Street},
    {u"姓", Role::LastName},      {u"lastname", Role::LastName}, {u"familyname", Role::LastName}, {u"surname", Role::LastName},
    {u"firstname", Role::FirstName}, {u"givenname", Role::FirstName},
    {u"名前", Role::Name},        {u"氏名", Role::Name},       {u"name", Role::Name},       {u"namae", Role::Name},
    {u"shimei", Role::Name},      {u"注文者", Role::Name},     {u"購入者", Role::Name},     {u"申込者", Role::Name},
    {u"お客様", Role::Name},      {u"依頼主", Role::Name},     {u"差出人", Role::Name},     {u"送り主", Role::Name},
    {u"purchasedby", Role::Name}, {u"customer", Role::Name},   {u"buyer", Role::Name},
};

// Words that name the part of a mail a label or heading belongs to.
constexpr HeadingLabel kPartWords[] = {
    {u"お届け", Section::Delivery}, {u"届け先", Section::Delivery}, {u"配送", Section::Delivery},
    {u"発送先", Section::Delivery}, {u"送付", Section::Delivery},   {u"送り先", Section::Delivery},
    {u"shipping", Section::Delivery}, {u"shipto", Section::Delivery}, {u"delivery", Section::Delivery},
    {u"recipient", Section::Delivery},
    {u"注文者", Section::Orderer},  {u"購入者", Section::Orderer},   {u"請求", Section::Orderer},
    {u"依頼主", Section::Orderer},  {u"申込者", Section::Orderer},   {u"お客様", Section::Orderer},
    {u"billing", Section::Orderer}, {u"billto", Section::Orderer},   {u"payment", Section::Orderer},
    {u"invoice", Section::Orderer}, {u"customer", Section::Orderer}, {u"buyer", Section::Orderer},
    {u"購入者情報", Section::Orderer},
};
// clang-format on

// Characters that open and close a bracketed label ("[ お名前 ] 値").
constexpr std::u16string_view kOpenBrackets = u"[［【〔<＜《〈";
constexpr std::u16string_view kCloseBrackets = u"]］】〕>＞》〉";
// Characters that end a label.
constexpr std::u16string_view kSeparators = u":：=＝\t";
// Marks in front of a label or heading.
constexpr std::u16string_view kLeadMarks = u"■□◆◇●○◎・★☆▼▽▲△▶▷►※＊*>＞";
// A line made only of these is a rule between parts.
constexpr std::u16string_view kRuleChars = u"-=*_~#+─━═＝＊－ー〜～・.◆◇■□●○☆★";

constexpr qsizetype kLongestLabel = 40;    // code units looked at for a label
constexpr qsizetype kSeparatorReach = 32;  // how far into a line a separator may stand
constexpr int kValueLines = 4;             // lines a value under its label may run over

// --- characters -----------------------------------------------------------------

bool Contains(std::u16string_view set, QChar c)
{
    return set.find(c.unicode()) != std::u16string_view::npos;
}

// The sets above as one lookup: every line is looked at, so a character's
// kind costs one load.
enum CharClass : std::uint8_t {
    kSeparator = 1,
    kRule = 2,
    kLeadMark = 4,
    kOpenBracket = 8,
    kLabelStart = 16,
    kBlank = 32,
    kPrefixStart = 64,
    kWordStart = 128,
};

// Blanks as a value ends with them and as labels are compared without them.
constexpr std::u16string_view kBlanks = u" \t\u3000\u00A0";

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
    for (char16_t u : kBlanks)
        t[u] |= kBlank;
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
    for (const HeadingLabel &p : kLabelPrefixes) {
        starts(p.label);
        t[p.label.front()] |= kPrefixStart;
    }
    for (const WordRule &w : kLabelWords)
        t[w.word.front()] |= kWordStart;
    for (const HeadingLabel &w : kPartWords)
        t[w.label.front()] |= kWordStart;
    return t;
}();

std::uint8_t ClassOf(QChar c)
{
    return kClasses[c.unicode()];
}

bool IsSeparator(QChar c)
{
    return ClassOf(c) & kSeparator;
}

// Where the first separator stands in s, or s.size(): eight units at a time,
// for every line of a paste is looked at so.
qsizetype FindSeparator(QStringView s)
{
    static_assert(kSeparators == std::u16string_view(u":：=＝\t"));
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
        if (IsSeparator(QChar(*p)))
            break;
    }
    return p - begin;
}

bool IsBlank(QChar c)
{
    return ClassOf(c) & kBlank;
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
    // Half-width and full-width digits, with two compares.
    const unsigned half = unsigned(c.unicode()) - u'0';
    if (half <= 9)
        return int(half);
    const unsigned full = unsigned(c.unicode()) - u'０';
    return full <= 9 ? int(full) : -1;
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

QStringView TrimBlanks(QStringView s);

// Inline for the common case: every line and value is trimmed.
[[gnu::always_inline]] inline QStringView Trim(QStringView s)
{
    if (s.isEmpty() || (!IsBlank(s.front()) && !IsBlank(s.back())))  // most values
        return s;
    return TrimBlanks(s);
}

QStringView TrimBlanks(QStringView s)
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

struct Label {
    std::array<char16_t, kLongestLabel> units;  // the first size are set
    std::size_t size = 0;
    // Made with the units, for every unknown label is looked up and read by its words.
    std::uint64_t wordStarts = 0;     // where a word of the words tables may begin, one bit a unit
    std::uint32_t hash = kHashStart;  // LabelHash of the units
    std::u16string_view View() const { return {units.data(), size}; }
};

// The label as it is compared; false when it is empty or too long to be one.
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
        static_assert(std::all_of(std::begin(kLabelMarks), std::end(kLabelMarks), [](std::u16string_view m) {
            return m.back() == u')' || m.back() == u'*' || m.back() == u'※';
        }));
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
    static std::size_t Hash(std::u16string_view label) { return LabelHash(label) & (kSlots - 1); }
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
    if (label.size() < 3 || !(ClassOf(QChar(label[0])) & kPrefixStart))
        return std::nullopt;
    const std::uint32_t head = Head(label);
    // The prefixes whose first two units the label shares, one bit each, compared at once.
    std::uint32_t same = 0;
#if defined(__SSE2__)
    static_assert(std::size(kLabelPrefixes) == 12);
    const __m128i wanted = _mm_set1_epi32(std::int32_t(head));
    for (std::size_t i = 0; i < 12; i += 4) {
        const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i *>(kPrefixHeads.data() + i));
        same |= std::uint32_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(heads, wanted)))) << i;
    }
#else
    for (std::size_t i = 0; i < std::size(kLabelPrefixes); ++i)
        same |= std::uint32_t(kPrefixHeads[i] == head) << i;
#endif
    for (; same != 0; same &= same - 1) {
        const std::size_t i = std::size_t(std::countr_zero(same));
        const HeadingLabel &p = kLabelPrefixes[i];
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

// --- one line -----------------------------------------------------------------------

struct LineInfo {
    enum Kind { Blank, Rule, Heading, Field, OtherLabel, Plain } kind = Plain;
    Section section = Section::None;  // a heading's part, or the part a field label names
    Role role = Role::Name;
    QStringView text;    // the line without blanks at its ends
    QStringView label;   // as written
    QStringView value;   // after the separator, trimmed; empty: on the lines below
    bool fuzzy = false;  // the label was known by the words it contains, not as a whole
    bool alone = false;  // a label of no customer's field, alone on its line
    // A label the tables do not hold and no word of it excludes ("ご自宅"):
    // its value may still be the street line of an address, by its content.
    bool unnamed = false;
};

QStringView StripLeadMarks(QStringView s)
{
    qsizetype b = 0;
    while (b < s.size() && ((ClassOf(s[b]) & kLeadMark) || IsBlank(s[b])))
        ++b;
    return s.sliced(b);
}

// The words of a table by their first unit, so that finding the words a
// label contains looks at each of its units once rather than searching for
// every word: unknown labels are classified on every line that has one.
template <typename Entry, std::size_t N> class WordIndex {
public:
    constexpr WordIndex(const Entry (&entries)[N], std::u16string_view Entry::*word) : entries_(entries), word_(word)
    {
        static_assert(N < 255);
        for (std::size_t i = 0; i < N; ++i)
            ++start_[Bucket((entries[i].*word)[0]) + 1];
        for (std::size_t b = 0; b < kBuckets; ++b)
            start_[b + 1] += start_[b];
        std::array<std::uint8_t, kBuckets> fill{};
        for (std::size_t i = 0; i < N; ++i) {
            const std::u16string_view w = entries[i].*word;
            const std::size_t b = Bucket(w[0]);
            const std::size_t k = start_[b] + fill[b]++;
            order_[k] = std::uint8_t(i);
            heads_[k] = Pair(w[0], w.size() > 1 ? w[1] : 0);
        }
    }
    // The first entry in table order whose word the label contains; N when
    // none. starts: where a word may begin in label, one bit a unit.
    std::size_t FirstContained(std::u16string_view label, std::uint64_t starts) const
    {
        std::size_t best = N;
        for (; starts != 0; starts &= starts - 1)
            best = FirstAt(label, std::size_t(std::countr_zero(starts)), best);
        return best;
    }
    // The entry whose word stands first in the label, the first in table
    // order among words at one place; N when none.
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
            const std::u16string_view word = entries_[i].*word_;
            if (i < best && word.size() <= left && std::u16string_view(rest, word.size()) == word)
                best = i;
        }
        return best;
    }
    const Entry (&entries_)[N];
    std::u16string_view Entry::*word_;
    std::array<std::uint8_t, kBuckets + 1> start_{};  // where a bucket's entries begin in order_
    std::array<std::uint8_t, N> order_{};
    std::array<std::uint32_t, N> heads_{};  // the first two units of order_'s words
};

const auto kLabelWordIndex = WordIndex(kLabelWords, &WordRule::word);
const auto kPartWordIndex = WordIndex(kPartWords, &HeadingLabel::label);

// The words of no customer's field come first, so the first word a label
// contains tells both whether it is excluded and which field it names.
constexpr std::size_t kExclusionWords = [] {
    std::size_t n = 0;
    while (n < std::size(kLabelWords) && !kLabelWords[n].role)
        ++n;
    return n;
}();
static_assert(std::none_of(std::begin(kLabelWords) + kExclusionWords, std::end(kLabelWords),
                           [](const WordRule &w) { return !w.role; }));

std::optional<Section> PartOf(const Label &label)
{
    // The first word decides: "Payment Address Shipping Address".
    const std::size_t i = kPartWordIndex.Earliest(label.View(), label.wordStarts);
    return i < std::size(kPartWords) ? std::optional(kPartWords[i].section) : std::nullopt;
}

// The first word of the words table a label contains (its size when none):
// the words of no customer's field come first, so this tells both whether it
// is excluded ("ご請求金額", "配送方法") and which field it names.
std::size_t FirstWord(const Label &label)
{
    return kLabelWordIndex.FirstContained(label.View(), label.wordStarts);
}

std::optional<FieldMatch> ClassifyLabel(const Label &words, std::size_t first)
{
    const std::u16string_view label = words.View();
    if (first >= std::size(kLabelWords) || !kLabelWords[first].role)
        return std::nullopt;
    Role role = *kLabelWords[first].role;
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

// A label alone on its line that names a part: "Bill to", "お客様", "Shipping address".
std::optional<Section> ClassifyHeading(const Label &label, std::size_t first)
{
    if (label.size > 32 || first < kExclusionWords)
        return std::nullopt;
    return PartOf(label);
}

// "Date Added: 20/12/2026 Telephone: 0921234567": a telephone label in the
// value of another field's label on the same line.
QStringView TelephoneInLine(QStringView value)
{
    // A separator follows the word: most values have none, and are passed at once.
    if (FindSeparator(value) == value.size())
        return {};
    // One pass: a word is looked for only where a blank stands before it.
    for (qsizetype at = 0; at < value.size(); ++at) {
        const char16_t u = value[at].unicode();
        if ((u != u'T' && u != u't' && u != u'P' && u != u'p' && u != u'電') || (at > 0 && !IsBlank(value[at - 1])))
            continue;
        const QStringView from = value.sliced(at);
        for (std::u16string_view word :
             {u"Telephone"sv, u"telephone"sv, u"Phone"sv, u"phone"sv, u"TEL"sv, u"Tel"sv, u"電話番号"sv, u"電話"sv}) {
            if (word[0] != u || !StartsWith(from, word))
                continue;
            QStringView rest = Trim(from.sliced(qsizetype(word.size())));
            if (rest.isEmpty() || !IsSeparator(rest[0]))
                continue;
            return Trim(rest.sliced(1));
        }
    }
    return {};
}

// exact: whether an unknown "label: value" must be told from a plain line;
// without it a line that cannot start a known label and has no separator
// near its start is plain at once.
// What a label's text says, whatever line it stands on.
struct LabelSense {
    bool label = false;                 // a label at all (not too long)
    bool entry = false;                 // the tables hold it as a whole
    std::optional<FieldMatch> field;    // a field by the tables, also after a part's name
    std::optional<Section> heading;     // a heading by the tables
    std::optional<FieldMatch> byWords;  // without field or entry: a field by its words
    Label units;                        // as compared (the first units.size are set)
    std::size_t firstWord = 0;          // FirstWord of units, with byWords
};

void Understand(QStringView text, LabelSense &sense)
{
    // Everything but the units, which MakeLabel sets as far as they count.
    sense.label = sense.entry = false;
    sense.field.reset();
    sense.heading.reset();
    sense.byWords.reset();
    sense.firstWord = 0;
    Label &label = sense.units;
    if (!MakeLabel(text, label))
        return;
    sense.label = true;
    const LabelEntry *entry = (ClassOf(text[0]) & kLabelStart) ? Labels().Find(label.View(), label.hash) : nullptr;
    sense.entry = entry != nullptr;
    sense.field = MatchField(label.View(), entry);
    sense.heading = MatchHeading(label.View(), entry);
    if (!sense.field && !entry) {
        sense.firstWord = FirstWord(label);
        sense.byWords = ClassifyLabel(label, sense.firstWord);
    }
}

// The labels met already in this mail: shop systems repeat theirs (the
// orderer's and the delivery's, every item's), and a repeated one costs a
// hash and a compare instead of its reading.
class LabelMemo {
public:
    const LabelSense &Get(QStringView text)
    {
        // The length and three units are enough to tell a mail's labels
        // apart; two that share them only cost a reading more.
        const std::size_t n = std::size_t(text.size());
        const char16_t *const u = text.utf16();
        std::uint32_t h = std::uint32_t(n) * 0x9E3779B1u;
        h = (h ^ u[0]) * 0x85EBCA77u;
        h = (h ^ u[n - 1]) * 0xC2B2AE3Du;
        h = (h ^ u[n / 2]) * 0x27D4EB2Fu;
        const std::size_t i = (h >> 16) & (kSlots - 1);
        Slot &slot = slots_[i];
        const std::uint64_t bit = std::uint64_t(1) << i;
        if (!(used_ & bit)) {
            used_ |= bit;
            new (&slot.sense) LabelSense;
        } else if (slot.size == text.size() &&
                   std::memcmp(slot.text, u, std::size_t(text.size()) * sizeof(char16_t)) == 0) {
            return slot.sense;
        }
        slot.text = u;
        slot.size = text.size();
        Understand(text, slot.sense);
        return slot.sense;
    }

private:
    // Left unmade until used: a mail reads a few of them, and every paste makes a memo.
    struct Slot {
        Slot() {}
        const char16_t *text;  // a view of the mail being read
        qsizetype size;
        union {
            LabelSense sense;
        };
    };
    static_assert(std::is_trivially_destructible_v<LabelSense>);
    static constexpr std::size_t kSlots = 64;
    std::uint64_t used_ = 0;
    std::array<Slot, kSlots> slots_;  // only those in used_ are set
};

LineInfo Analyse(QStringView line, bool exact, LabelMemo &labels)
{
    LineInfo info;
    info.text = Trim(line);
    if (info.text.isEmpty()) {
        info.kind = LineInfo::Blank;
        return info;
    }
    // A rule first: its characters are lead marks too, all of them.
    const bool ruleStart = ClassOf(info.text[0]) & kRule;
    if (ruleStart && IsRule(info.text)) {
        info.kind = LineInfo::Rule;
        return info;
    }
    QStringView body = StripLeadMarks(info.text);
    bool dashed = false;  // "--- Name ---"
    if (ruleStart) {
        if (body.size() > 6 && body.startsWith(u"--") && body.endsWith(u"--")) {
            qsizetype b = 0;
            qsizetype e = body.size();
            while (b < e && (body[b] == u'-' || IsBlank(body[b])))
                ++b;
            while (e > b && (body[e - 1] == u'-' || IsBlank(body[e - 1])))
                --e;
            if (e > b) {
                body = body.sliced(b, e - b);
                dashed = true;
            }
        }
    }
    if (body.isEmpty())
        return info;
    const bool known = (ClassOf(body[0]) & (kLabelStart | kOpenBracket)) != 0;
    // The first separator near the start, looked for once a line.
    const qsizetype reach = std::min(body.size(), kSeparatorReach);
    const qsizetype separator = FindSeparator(body.first(reach));
    if (!exact && !known && !dashed && body.size() == info.text.size()) {
        // Only a separator near the start, after its first unit, can make it a label of another name.
        if (separator == reach ||
            (separator == 0 && (reach < 2 || FindSeparator(body.sliced(1, reach - 1)) == reach - 1)))
            return info;
    }

    bool separated = false;
    const std::size_t open =
        ClassOf(body[0]) & kOpenBracket ? kOpenBrackets.find(body[0].unicode()) : std::u16string_view::npos;
    if (!dashed && open != std::u16string_view::npos) {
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
    if (!separated && !dashed && separator < reach) {
        info.label = Trim(body.first(separator));
        info.value = Trim(body.sliced(separator + 1));
        separated = true;
    }
    if (!separated) {
        if (body.size() > kSeparatorReach)
            return info;  // too long to be a label alone: a line of text
        // "〒700-0826 岡山県…", "電話番号 06-6123-4567": a value, not a label alone.
        for (QChar c : body) {
            if (DigitValue(c) >= 0)
                return info;
        }
        info.label = body;
    }

    if (info.label.isEmpty() || DigitValue(info.label[0]) >= 0)
        return info;
    const LabelSense &sense = labels.Get(info.label);
    if (!sense.label)
        return info;
    // "◇◆ 性別" or "--- Email ---" alone: another field's label, its value below.
    const bool marked = dashed || body.size() != info.text.size();
    // Alone on its line "お届け先住所" heads the lines below; with a value it is
    // the delivery's address field. A heading may carry a value ("ご注文者 :
    // taro@example.jp"); the value then opens the lines under it.
    std::optional<FieldMatch> field = sense.field;
    if (!(field && !info.value.isEmpty()) && sense.heading) {
        info.kind = LineInfo::Heading;
        info.section = *sense.heading;
        return info;
    }
    if (!field && !sense.entry) {
        field = sense.byWords;
        info.fuzzy = field.has_value();
        // "Bill to:", "■ お客様情報", "--- Shipping ---" alone on their line head a part.
        if ((!field || (field->role != Role::Name && field->section != Section::None) || !separated) &&
            info.value.isEmpty()) {
            if (const auto section = ClassifyHeading(sense.units, sense.firstWord)) {
                info.kind = LineInfo::Heading;
                info.section = *section;
                info.fuzzy = true;
                return info;
            }
        }
    }
    if (field) {
        info.kind = LineInfo::Field;
        info.role = field->role;
        info.section = field->section;
        return info;
    }
    // An unknown "label: value" still ends a value that runs over lines.
    if (!separated && marked) {
        info.kind = LineInfo::OtherLabel;
        info.alone = true;
    }
    info.unnamed = !sense.entry && sense.firstWord >= kExclusionWords;
    if (separated) {
        info.kind = LineInfo::OtherLabel;
        // Only in the value: a label the words exclude ("Company Tel") stays excluded.
        if (const QStringView number = TelephoneInLine(info.value); !number.isEmpty()) {
            info.kind = LineInfo::Field;
            info.role = Role::Telephone;
            info.value = number;
            info.fuzzy = true;
        }
    }
    return info;
}

// --- values -----------------------------------------------------------------------

// A postal code at the start of s ("〒100-0001", "1000001") as NNN-NNNN into
// code; the rest after it. Nothing is made, for every candidate is tried.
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

// The same with the code made.
std::optional<std::pair<QString, QStringView>> LeadingPostalCode(QStringView s)
{
    std::array<char16_t, 8> code;
    const std::optional<QStringView> rest = PostalCodeAt(s, code);
    if (!rest)
        return std::nullopt;
    return std::pair{QString::fromUtf16(code.data(), qsizetype(code.size())), *rest};
}

thread_local const ReadingContext *tContext = nullptr;  // the context of the recognition running

QString Hyphenate(const QString &digits)
{
    // Every area code's grouping is known to the telephone library, when there is one.
    if (tContext && tContext->formatTelephone) {
        if (const auto formatted = tContext->formatTelephone(digits))
            return *formatted;
    }
    const std::u16string_view d(reinterpret_cast<const char16_t *>(digits.utf16()), std::size_t(digits.size()));
    for (const NumberPlan &plan : kNumberPlans) {
        if (int(d.size()) != plan.length || !d.starts_with(plan.prefix))
            continue;
        return digits.first(plan.groups[0]) + u'-' + digits.sliced(plan.groups[0], plan.groups[1]) + u'-' +
               digits.sliced(plan.groups[0] + plan.groups[1]);
    }
    return digits;
}

// The telephone number at the start of s as digits and hyphens, as written.
struct NumberUnits {
    std::array<char16_t, 24> units;  // a longer number is none
    std::size_t size = 0;            // 0: no number
    bool grouped = false;            // written with its own separators
    bool whole = false;              // s holds nothing else
    QStringView View() const { return {units.data(), qsizetype(size)}; }
};

NumberUnits TelephoneAt(QStringView s)
{
    NumberUnits n;
    s = Trim(s);
    std::size_t size = 0;
    int digits = 0;
    if (s.startsWith(u"+81")) {  // written for callers from abroad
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

// The telephone number at the start of s, and whether s holds nothing else.
QString LeadingTelephone(QStringView s, bool *whole = nullptr)
{
    const NumberUnits n = TelephoneAt(s);
    if (whole)
        *whole = n.size > 0 && n.whole;
    if (n.size == 0)
        return {};
    const QString number = n.View().toString();
    return n.grouped ? number : Hyphenate(number);
}

// --- what one part of the mail gives -------------------------------------------------------

// How sure a value is: an exact label beats a label known by its words,
// which beats a line known by its content.
enum Rank : std::uint8_t { kByContent = 1, kByWords = 2, kExact = 3 };

QStringView LeadingPrefecture(QStringView address);

qsizetype DigitCount(QStringView s)
{
    qsizetype n = 0;
    for (QChar c : s)
        n += DigitValue(c) >= 0;
    return n;
}

// The same digits in the same order, whatever stands between them.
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

bool IsShopTelephone(QStringView number)
{
    return tContext && !tContext->shopTelephone.isEmpty() && SameDigits(number, tContext->shopTelephone);
}

bool IsShopPostalCode(QStringView code)
{
    return tContext && !tContext->shopPostalCode.isEmpty() && code == tContext->shopPostalCode;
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

// Whether value can be the role's at all: an e-mail address under a label
// that may also mean telephone is no telephone, and the next candidate is taken.
bool Fits(Role r, QStringView value)
{
    switch (r) {
    case Role::Telephone:
    case Role::Mobile: {
        const NumberUnits number = TelephoneAt(value);
        return number.size > 0 && !IsShopTelephone(number.View());
    }
    case Role::PostalCode: {
        std::array<char16_t, 8> code;
        return PostalCodeAt(value, code) && !IsShopPostalCode(QStringView(code.data(), qsizetype(code.size())));
    }
    case Role::Prefecture:
        return !LeadingPrefecture(Trim(value)).isEmpty();
    case Role::Name:
    case Role::LastName:
    case Role::FirstName:
        return !LooksLikeMailOrWeb(
                   value.first(std::min(value.size(), value.indexOf(u'<') < 0 ? value.size() : value.indexOf(u'<')))) &&
               DigitCount(value) < 4;
    default:
        return !LooksLikeMailOrWeb(value) && TelephoneAt(value).size == 0;
    }
}

// Values are views of the pasted text, or of a joined text the reader keeps.
struct Candidate {
    std::array<QStringView, kRoleCount> values;
    std::array<std::uint8_t, kRoleCount> ranks{};
    // Values of unknown labels that may be the street line of the address
    // ("ご自宅：千代田区千代田1-1"), in the mail's order; one is taken only
    // when no label names the street, and only when it begins with the
    // prefecture or with the postal code's municipality.
    std::array<QStringView, 2> unlabelled;
    bool any = false;
    bool fromBlock = false;
    QStringView heading;

    bool Has(Role r) const { return !values[std::size_t(r)].isEmpty(); }
    bool HasName() const { return Has(Role::Name) || Has(Role::LastName) || Has(Role::FirstName); }
    bool HasAddress() const
    {
        return Has(Role::Address) || Has(Role::City) || Has(Role::Street) || Has(Role::Building);
    }
    // The first fitting value of each kind counts, unless a surer one comes.
    void Set(Role r, QStringView value, std::uint8_t rank = kExact)
    {
        value = Trim(value);
        if (value.isEmpty() || (Has(r) && ranks[std::size_t(r)] >= rank) || !Fits(r, value))
            return;
        values[std::size_t(r)] = value;
        ranks[std::size_t(r)] = rank;
        any = true;
    }
    void Fill(const Candidate &other)
    {
        for (std::size_t r = 0; r < kRoleCount; ++r)
            Set(Role(r), other.values[r], other.ranks[r]);
        for (QStringView u : other.unlabelled)
            AddUnlabelled(u);
    }
    void AddUnlabelled(QStringView value)
    {
        for (QStringView &u : unlabelled) {
            if (u.isEmpty()) {
                u = value;
                return;
            }
        }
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

// The prefectures' first units, one bit each: most values and lines begin
// with none, and are passed at one load.
constexpr auto kPrefectureStarts = [] {
    std::array<std::uint64_t, 0x10000 / 64> bits{};
    for (std::u16string_view p : kPrefectures)
        bits[p[0] / 64] |= std::uint64_t(1) << (p[0] % 64);
    return bits;
}();

// The prefecture at the start of address, as a view of it.
QStringView LeadingPrefecture(QStringView address)
{
    if (address.isEmpty())
        return {};
    const char16_t first = address[0].unicode();
    if (!(kPrefectureStarts[first / 64] >> (first % 64) & 1))
        return {};
    for (std::u16string_view prefecture : kPrefectures) {
        if (prefecture[0] == first && StartsWith(address, prefecture))
            return address.first(qsizetype(prefecture.size()));
    }
    return {};
}

bool IsCountry(QStringView s)
{
    s = Trim(s);
    return s == u"日本" || s == u"日本国" || s.compare(u"Japan", Qt::CaseInsensitive) == 0 || s == u"JP" || s == u"JPN";
}

// "JP13", "JP-13": a prefecture given by its code, which the postal code settles anyway.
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

// Ends like a municipality and has no number: "仙台市青葉区", "余市郡余市町".
bool LooksLikeMunicipality(QStringView s)
{
    s = Trim(s);
    if (s.size() < 2 || s.size() > 16 || DigitCount(s) > 0)
        return false;
    const QChar last = s.back();
    return last == u'市' || last == u'区' || last == u'町' || last == u'村' || last == u'郡';
}

// An address written in Western order, by the commas of one line or over
// several lines ("一番町1-1", "980-0811 仙台市青葉区", "宮城県", "Japan"):
// the postal code, the prefecture and the country taken out, the
// municipality put in front of the street.
struct AddressParts {
    QString postalCode;
    QString prefecture;
    std::vector<QString> parts;   // in the mail's order
    qsizetype municipality = -1;  // the part that names it, when one does
};

void AddAddressPiece(QStringView piece, AddressParts &into)
{
    piece = Trim(piece);
    if (piece.isEmpty() || IsCountry(piece) || IsPrefectureCode(piece))
        return;
    // Postal code in front or at the end: "980-0811 仙台市青葉区", "神奈川県 250-0011".
    if (const auto lead = LeadingPostalCode(piece)) {
        if (into.postalCode.isEmpty())
            into.postalCode = lead->first;
        AddAddressPiece(lead->second, into);
        return;
    }
    const qsizetype blank = std::max(piece.lastIndexOf(u' '), piece.lastIndexOf(u'\u3000'));
    if (blank > 0) {
        const QStringView tail = piece.sliced(blank + 1);
        if (const auto code = LeadingPostalCode(tail); code && code->second.isEmpty()) {
            if (into.postalCode.isEmpty())
                into.postalCode = code->first;
            AddAddressPiece(piece.first(blank), into);
            return;
        }
        if (IsCountry(tail) || IsPrefectureCode(tail)) {
            AddAddressPiece(piece.first(blank), into);
            return;
        }
    }
    const QStringView prefecture = LeadingPrefecture(piece);
    if (!prefecture.isEmpty()) {
        if (into.prefecture.isEmpty())
            into.prefecture = prefecture.toString();
        piece = Trim(piece.sliced(prefecture.size()));
        if (piece.isEmpty())
            return;
        if (into.municipality < 0)
            into.municipality = qsizetype(into.parts.size());  // after the prefecture comes the municipality
    } else if (into.municipality < 0 && LooksLikeMunicipality(piece)) {
        into.municipality = qsizetype(into.parts.size());
    }
    into.parts.push_back(piece.toString());
}

QString AssembledAddress(const AddressParts &a)
{
    QString s;
    const auto add = [&s](const QString &p) {
        if (!s.isEmpty())
            s += u' ';
        s += p;
    };
    if (a.municipality > 0)
        add(a.parts[std::size_t(a.municipality)]);
    for (qsizetype i = 0; i < qsizetype(a.parts.size()); ++i) {
        if (i != a.municipality || a.municipality <= 0)
            add(a.parts[std::size_t(i)]);
    }
    return s;
}

// What is missing of a customer, for the refusal's sentence.
QString MissingText(bool name, bool postal, bool address, bool telephone)
{
    QStringList missing;
    if (!name)
        missing << QStringLiteral("名前");
    if (!postal)
        missing << QStringLiteral("郵便番号");
    if (!address)
        missing << QStringLiteral("住所");
    if (!telephone)
        missing << QStringLiteral("電話番号");
    return missing.join(u'と') + QStringLiteral("が見つかりません。");
}

struct Completed {
    std::optional<CustomerRecord> record;
    QString missing;  // when no record: what is missing
};

// The address against the postal data, by the context's check when it has
// one, else by the places its lookup gives; agreeingPrefecture, when given,
// is set to the agreeing place's prefecture.
postal::Match CheckInContext(QStringView code, QStringView prefecture, QStringView address,
                             QString *agreeingPrefecture = nullptr)
{
    if (tContext->checkAddress)
        return tContext->checkAddress(code, prefecture, address, agreeingPrefecture);
    const std::vector<postal::Place> places = tContext->lookup(code);
    const postal::Place *agreeing = nullptr;
    const postal::Match match = postal::CheckAddress(places, prefecture, address, &agreeing);
    if (agreeingPrefecture)
        *agreeingPrefecture = agreeing ? agreeing->prefecture : QString();
    return match;
}

// Whether an unknown label's value may be an address's street line: it
// begins with a prefecture, or with kana or kanji and names a municipality
// near its start (…市, …区, …町, …村, …郡). Checked against the postal code
// only when it comes to be needed.
bool MayBeStreetLine(QStringView value)
{
    if (value.size() < 3 || !LeadingPrefecture(value).isEmpty())
        return value.size() >= 3;
    const char16_t first = value[0].unicode();
    if (first < 0x3041 || first > 0x9FFF)
        return false;
    for (QChar c : value.first(std::min<qsizetype>(value.size(), 12))) {
        if (c == u'市' || c == u'区' || c == u'町' || c == u'村' || c == u'郡')
            return true;
    }
    return false;
}

// The street line among the values of unknown labels, for a customer whose
// labels name none: the first that begins with a prefecture, or with the
// municipality of the customer's postal code. Empty when none does, so that
// a building line is never the address by itself.
QStringView StreetByContent(const Candidate &c)
{
    const QString postal = NormalisePostalCode(c.values[std::size_t(Role::PostalCode)]);
    const QStringView prefecture = Trim(c.values[std::size_t(Role::Prefecture)]);
    const bool data = tContext && (tContext->lookup || tContext->checkAddress);
    for (QStringView line : c.unlabelled) {
        if (line.isEmpty())
            break;
        if (!LeadingPrefecture(line).isEmpty())
            return line;
        if (!postal.isEmpty() && data && CheckInContext(postal, prefecture, line) == postal::Match::Agrees)
            return line;
    }
    return {};
}

Completed Complete(const Candidate &c)
{
    const auto v = [&c](Role r) { return c.values[std::size_t(r)]; };
    const bool lookup = tContext && (tContext->lookup || tContext->checkAddress);
    // A building line alone is no address: the street it belongs to is missing.
    const bool street = c.Has(Role::Address) || c.Has(Role::City) || c.Has(Role::Street);
    if (!street && !c.unlabelled[0].isEmpty()) {
        if (const QStringView line = StreetByContent(c); !line.isEmpty()) {
            Candidate withStreet = c;
            withStreet.values[std::size_t(Role::Address)] = line;
            withStreet.ranks[std::size_t(Role::Address)] = kByContent;
            withStreet.unlabelled = {};
            return Complete(withStreet);
        }
    }
    QString telephone = NormaliseTelephone(v(Role::Telephone));
    if (telephone.isEmpty())
        telephone = NormaliseTelephone(v(Role::Mobile));
    QString name = NormaliseName(v(Role::Name));
    if (name.isEmpty())
        name = Joined({NormaliseName(v(Role::LastName)), NormaliseName(v(Role::FirstName))});
    if (name.isEmpty() || telephone.isEmpty() || !street)
        return {std::nullopt, MissingText(!name.isEmpty(), true, street, !telephone.isEmpty())};

    // Views until the end, so that only the five values are made.
    QString joined;
    QStringView whole;
    int parts = 0;
    for (Role r : {Role::Address, Role::City, Role::Street, Role::Building})
        parts += c.Has(r);
    if (parts > 1) {
        joined = Joined({v(Role::Address), v(Role::City), v(Role::Street), v(Role::Building)});
        whole = joined;
    } else {
        for (Role r : {Role::Address, Role::City, Role::Street, Role::Building})
            whole = c.Has(r) ? v(r) : whole;
    }
    QString postal = NormalisePostalCode(v(Role::PostalCode));
    QStringView prefecture = Trim(v(Role::Prefecture));
    QString address;
    QString prefectureText;
    // ", " or "，" anywhere, in one pass.
    const auto commas = [](QStringView t) {
        for (qsizetype i = 0; i < t.size(); ++i) {
            if ((t[i] == u',' && i + 1 < t.size() && t[i + 1] == u' ') || t[i] == u'，')
                return true;
        }
        return false;
    };
    if (commas(whole)) {
        // "1-1-1 宮町, 水戸市, 茨城県, 310-0015, Japan"
        AddressParts a;
        for (QStringView piece : whole.tokenize(u',', Qt::SkipEmptyParts))
            AddAddressPiece(piece.endsWith(u'，') ? piece.chopped(1) : piece, a);
        if (postal.isEmpty())
            postal = a.postalCode;
        if (prefecture.isEmpty())
            prefectureText = a.prefecture;
        address = AssembledAddress(a);
    } else {
        QStringView rest = whole;
        if (!rest.isEmpty() && (rest[0] == u'〒' || DigitValue(rest[0]) >= 0)) {
            if (const auto lead = LeadingPostalCode(rest)) {  // "〒100-0001 東京都..." in the address
                if (postal.isEmpty())
                    postal = lead->first;
                rest = lead->second;
            }
        }
        if (prefecture.isEmpty())
            prefecture = LeadingPrefecture(rest);
        if (!prefecture.isEmpty() && rest.startsWith(prefecture))
            rest = Trim(rest.sliced(prefecture.size()));
        address = rest.toString();
    }
    if (prefectureText.isEmpty())
        prefectureText = LeadingPrefecture(prefecture).toString();
    // Without the postal data a prefecture must be written; with it the code gives it.
    if (postal.isEmpty() || address.isEmpty() || (prefectureText.isEmpty() && !lookup))
        return {std::nullopt, MissingText(true, !postal.isEmpty(), !address.isEmpty(), true)};
    CustomerRecord record;
    record[CustomerRecord::Name] = std::move(name);
    record[CustomerRecord::PostalCode] = std::move(postal);
    record[CustomerRecord::Prefecture] = std::move(prefectureText);
    record[CustomerRecord::Address] = std::move(address);
    record[CustomerRecord::Telephone] = std::move(telephone);
    return {std::move(record), {}};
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

// The record against Japan Post's data, by postal's own rule (postal::CheckAddress).
// Gives the refusal's sentence, or nothing when the record may be stored;
// fills a prefecture the mail left out.
QString Verify(CustomerRecord &record)
{
    if (!tContext || (!tContext->lookup && !tContext->checkAddress))
        return {};
    QString &prefecture = record[CustomerRecord::Prefecture];
    QString &address = record[CustomerRecord::Address];
    const QString &code = record[CustomerRecord::PostalCode];
    // Most records agree at once.
    QString agreeingPrefecture;
    const postal::Match match =
        CheckInContext(code, prefecture, address, prefecture.isEmpty() ? &agreeingPrefecture : nullptr);
    if (match == postal::Match::Agrees) {
        if (prefecture.isEmpty())
            prefecture = agreeingPrefecture;
        return {};
    }
    if (match == postal::Match::UnknownCode) {
        // A code newer than the table: it passes when a code of the same
        // area (its first three digits) lies in the prefecture and
        // municipality the address names itself.
        if (prefecture.isEmpty())
            return QString::fromUtf16(kUnknownPostalCode);
        const QString area = code.first(3) + u'-';
        for (int n = 0; n < 10000; ++n) {
            if (CheckInContext(area + QString::number(n).rightJustified(4, u'0'), prefecture, address) ==
                postal::Match::Agrees)
                return {};
        }
        return QString::fromUtf16(kUnknownPostalCode);
    }
    if (!tContext->lookup)
        return QString::fromUtf16(kPostalMismatch);
    // Western order left the municipality behind the street: put it in front.
    const std::vector<postal::Place> places = tContext->lookup(code);
    for (const postal::Place &p : places) {
        const qsizetype at = address.indexOf(u' ' + p.municipality);
        if (at < 0)
            continue;
        const qsizetype end = at + 1 + p.municipality.size();
        const QString moved = Joined({QStringView(address).sliced(at + 1, end - at - 1), QStringView(address).first(at),
                                      QStringView(address).sliced(end)});
        if (postal::CheckAddress({p}, prefecture, moved) == postal::Match::Agrees) {
            address = moved;
            if (prefecture.isEmpty())
                prefecture = p.prefecture;
            return {};
        }
    }
    return QString::fromUtf16(kPostalMismatch);
}

// Unlabelled lines as the shop systems print an address: postal code,
// address lines in Japanese or Western order, name before or after them,
// telephone; one such block may hold several people one after the other.
bool HasDigit(QStringView s)
{
    for (QChar c : s) {
        if (DigitValue(c) >= 0)
            return true;
    }
    return false;
}

// A line that may be a person's name: short, no number, no address.
bool NameLike(QStringView s)
{
    return s.size() <= 30 && !HasDigit(s) && !LooksLikeMailOrWeb(s) && LeadingPrefecture(s).isEmpty() &&
           !LooksLikeMunicipality(s) && !IsCountry(s) && !IsKanaOnly(s) && !s.contains(u',') && !s.contains(u'：') &&
           !s.contains(u':');
}

QStringView PhonePrefixed(QStringView line, bool *prefixed)
{
    QStringView rest = StripLeadMarks(line);
    *prefixed = false;
    for (std::u16string_view p :
         {u"(TEL)", u"（TEL）", u"TEL", u"Tel", u"tel", u"T:", u"Phone", u"電話番号", u"電話", u"☎", u"℡"}) {
        if (StartsWith(rest, p)) {
            rest = Trim(rest.sliced(qsizetype(p.size())));
            if (!rest.isEmpty() && (Contains(kSeparators, rest[0]) || rest[0] == u'.'))
                rest = Trim(rest.sliced(1));
            *prefixed = true;
            break;
        }
    }
    return rest;
}

// Whether ReadBlock can find an address in lines at all: only a postal code
// (digits) or a prefecture (…都, 北海道, …府, …県) makes one. Lines of prose are
// most of a long paste, and reading them as an address costs far more.
bool MayHoldAddress(const std::vector<QStringView> &lines)
{
    const auto mark = [](char16_t u) {
        return DigitValue(QChar(u)) >= 0 || u == u'都' || u == u'道' || u == u'府' || u == u'県';
    };
    for (QStringView line : lines) {
        const char16_t *p = line.utf16();
        const char16_t *const end = p + line.size();
#if defined(__SSE2__)
        // Eight units at a time: x in [a, a + 9] when x - a, wrapped, is at most 9.
        const __m128i nine = _mm_set1_epi16(9);
        const __m128i zero = _mm_setzero_si128();
        const auto inDigits = [&](__m128i u, char16_t a) {
            return _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(u, _mm_set1_epi16(std::int16_t(a))), nine), zero);
        };
        const auto is = [](__m128i u, char16_t c) { return _mm_cmpeq_epi16(u, _mm_set1_epi16(std::int16_t(c))); };
        for (; end - p >= 8; p += 8) {
            const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const __m128i hit = _mm_or_si128(
                _mm_or_si128(inDigits(u, u'0'), inDigits(u, u'０')),
                _mm_or_si128(_mm_or_si128(is(u, u'都'), is(u, u'道')), _mm_or_si128(is(u, u'府'), is(u, u'県'))));
            if (_mm_movemask_epi8(hit))
                return true;
        }
#endif
        for (; p < end; ++p) {
            if (mark(*p))
                return true;
        }
    }
    return false;
}

std::vector<Candidate> ReadBlock(const std::vector<QStringView> &lines, std::list<QString> &texts, bool hasName)
{
    struct Record {
        AddressParts address;
        QStringView name;
        QStringView reading;  // a kana line, the name when no other is given
        QString phone;
        bool country = false;  // the block's country line was passed
        bool nameAfter = false;
    };
    std::vector<Record> records(1);
    for (QStringView raw : lines) {
        QStringView line = Trim(raw);
        // "Japan 健二 山田": a table cell run on after the country of the one before.
        if (line.startsWith(u"Japan ") || line.startsWith(u"日本 ")) {
            records.back().country = true;
            line = Trim(line.sliced(line.indexOf(u' ') + 1));
        }
        if (line.isEmpty())
            continue;
        Record *r = &records.back();
        bool prefixed = false;
        const QStringView rest = PhonePrefixed(line, &prefixed);
        bool whole = false;
        const QString number = LeadingTelephone(rest, &whole);
        if (!number.isEmpty() && whole && (prefixed || LeadingPostalCode(line) == std::nullopt)) {
            if (r->phone.isEmpty() && !IsShopTelephone(number))
                r->phone = number;
            continue;
        }
        if (LooksLikeMailOrWeb(line) || StartsWith(line, u"FAX") || StartsWith(line, u"Fax") || StartsWith(line, u"F:"))
            continue;
        if (IsCountry(line)) {
            r->country = true;
            continue;
        }
        const auto postal = LeadingPostalCode(line);
        const bool addressLine = postal || !LeadingPrefecture(line).isEmpty() || HasDigit(line) ||
                                 LooksLikeMunicipality(line) || line.contains(u',');
        // A second person: a new postal code, or a name after a finished address.
        const bool started = !r->address.parts.empty() || !r->address.postalCode.isEmpty();
        if (started && ((postal && !r->address.postalCode.isEmpty()) ||
                        (!addressLine && NameLike(line) && (r->country || (!r->phone.isEmpty() && r->nameAfter))))) {
            records.emplace_back();
            r = &records.back();
        }
        if (addressLine) {
            for (QStringView piece : line.tokenize(u',', Qt::SkipEmptyParts))
                AddAddressPiece(piece, r->address);
            continue;
        }
        if (IsKanaOnly(line)) {
            if (r->reading.isNull())
                r->reading = line;
            continue;
        }
        if (!hasName && NameLike(line) && r->name.isNull()) {
            r->name = line;
            r->nameAfter = !r->address.parts.empty();
            continue;
        }
        if (!r->address.parts.empty() && !NameLike(line))
            AddAddressPiece(line, r->address);  // a building line without a number
    }
    std::vector<Candidate> out;
    for (Record &r : records) {
        if (r.address.parts.empty() && r.address.postalCode.isEmpty()) {
            if (!out.empty() && !r.phone.isEmpty())  // a telephone below the block's address
                out.back().Set(Role::Telephone, texts.emplace_back(r.phone), kByContent);
            continue;
        }
        if (r.address.postalCode.isEmpty() && r.address.prefecture.isEmpty())
            continue;  // no address here: not an address block
        Candidate c;
        c.Set(Role::Name, r.name.isNull() ? r.reading : r.name, kByContent);
        c.Set(Role::PostalCode, texts.emplace_back(r.address.postalCode), kByContent);
        c.Set(Role::Prefecture, texts.emplace_back(r.address.prefecture), kByContent);
        c.Set(Role::Address, texts.emplace_back(AssembledAddress(r.address)), kByContent);
        c.Set(Role::Telephone, texts.emplace_back(r.phone), kByContent);
        if (c.Has(Role::PostalCode) || !r.address.postalCode.isEmpty())
            out.push_back(c);
    }
    return out;
}

// "Hi 花子 佐藤,", "Dear X", "佐藤 花子 様": the person the mail is written to.
QString GreetingName(QStringView line)
{
    QStringView s = Trim(line);
    for (QStringView lead : {u"Hi ", u"Hello, ", u"Hello ", u"Dear ", u"親愛なる "}) {
        if (!s.isEmpty() && s[0] == lead[0] && s.startsWith(lead)) {
            s = Trim(s.sliced(lead.size()));
            while (!s.isEmpty() && (s.back() == u',' || s.back() == u'、' || s.back() == u'!'))
                s.chop(1);
            break;
        }
    }
    if (s.size() > 24 || HasDigit(s) || LooksLikeMailOrWeb(s))
        return {};
    return WithoutBlanks(NameIn(s));
}

// Reads the lines in order and keeps what each part of the mail gives.
class Reader {
public:
    void Line(QStringView raw)
    {
        // The kind of an unknown label matters only to a value running over
        // lines and to the lines under a heading.
        const LineInfo info = Analyse(raw, collecting_ || section_ != Section::None, labels_);
        if (collecting_) {
            // "◇◆ お名前 / ------ / 値": a rule between a label and its value;
            // "--- Name --- / (blank) / 値": a blank line.
            if ((info.kind == LineInfo::Rule || (info.kind == LineInfo::Blank && !blankSeen_)) && collected_.empty()) {
                blankSeen_ = info.kind == LineInfo::Blank;
                return;
            }
            if (info.kind == LineInfo::Plain) {
                if (collected_.size() < kValueLines)
                    collected_.push_back(info.text);
                lastKind_ = LineInfo::Plain;
                return;
            }
            EndValue();
        }
        if (continuing_) {
            // "住所: 下連雀3-3-3" then "三鷹市, 東京都 181-0013" and "Japan" below it.
            if (info.kind == LineInfo::Plain && ContinuesAddress(info.text) && continued_.size() < kValueLines) {
                continued_.push_back(info.text);
                return;
            }
            EndContinuation();
        }
        if (greeting_.isEmpty() && lines_ < 8 && info.kind == LineInfo::Plain)
            greeting_ = GreetingName(info.text);
        ++lines_;
        // The value of another field's label standing alone is read past, with the rule under the label.
        if (otherValue_) {
            // "■ご自宅" alone, its value below: the first line may be the street line.
            if (info.kind == LineInfo::Plain && otherUnnamed_) {
                otherUnnamed_ = false;
                if (MayBeStreetLine(info.text))
                    Target(section_).AddUnlabelled(info.text);
            }
            if (info.kind == LineInfo::Plain || (info.kind == LineInfo::Rule && lastKind_ == LineInfo::OtherLabel)) {
                lastKind_ = info.kind == LineInfo::Rule ? LineInfo::OtherLabel : LineInfo::Plain;
                return;
            }
            if (info.kind != LineInfo::Blank || lastKind_ != LineInfo::OtherLabel)
                otherValue_ = false;
        }
        switch (info.kind) {
        case LineInfo::Blank:
            EndBlock();
            return;  // a blank line does not count as the line before a rule
        case LineInfo::Rule:
            // "---" inside an address block separates its lines only.
            if (!block_.empty() && info.text.size() <= 4)
                return;
            EndBlock();
            // A rule under a heading frames it; any other starts a part of its own.
            if (lastKind_ != LineInfo::Heading)
                StartPart(Section::None, {});
            break;
        case LineInfo::Heading:
            EndBlock();
            StartPart(info.section, info.label);
            headingByWords_ = info.fuzzy;
            if (!info.value.isEmpty()) {
                // "購入者：森田 彩", "[注文者] 松本 さくら 様": the part's person.
                if (NameLike(NormaliseName(info.value)))
                    Target(section_).Set(Role::Name, info.value, kByWords);
                else
                    block_.push_back(info.value);
            }
            break;
        case LineInfo::Field: {
            EndBlock();
            const Section section = info.section != Section::None ? info.section : section_;
            const std::uint8_t rank = info.fuzzy ? kByWords : kExact;
            if (section == Section::None && !loosePhone_ && (info.role == Role::Telephone) && !info.value.isEmpty())
                loosePhone_ = true, loosePhoneValue_ = info.value, loosePhonePart_ = parts_;
            if (info.value.isEmpty()) {
                collecting_ = true;
                blankSeen_ = false;
                collectRole_ = info.role;
                collectSection_ = section;
                collectRank_ = rank;
                collected_.clear();
            } else if (IsAddressRole(info.role)) {
                continuing_ = true;
                continued_.assign(1, info.value);
                collectRole_ = info.role;
                collectSection_ = section;
                collectRank_ = rank;
            } else {
                Target(section).Set(info.role, info.value, rank);
            }
            break;
        }
        case LineInfo::OtherLabel:
            otherValue_ = info.alone;
            otherUnnamed_ = info.alone && info.unnamed;
            if (info.unnamed && MayBeStreetLine(info.value))
                Target(section_).AddUnlabelled(info.value);
            // "T: 045-123-4567" in an address block.
            if (section_ != Section::None && info.label.size() <= 2 && !info.value.isEmpty())
                block_.push_back(info.text);
            [[fallthrough]];
        case LineInfo::Plain:
            if (section_ == Section::None) {
                if (partLines_.capacity() == 0)
                    partLines_.reserve(32);
                partLines_.push_back(info.text);
            }
            if (info.kind == LineInfo::Plain)
                block_.push_back(info.text);
            break;
        }
        lastKind_ = info.kind;
    }

    Recognition Finish()
    {
        EndValue();
        EndContinuation();
        EndBlock();
        EndPart();
        // The orderer wins; labelled lines under no heading fill what its part
        // lacks, and so does the delivery when it names the same person.
        Candidate first = orderer_;
        first.Fill(loose_);
        const bool ordererNamed = first.HasName();
        if (ordererNamed && SamePerson(first, delivery_))
            first.Fill(delivery_);
        if (ordererNamed) {
            for (const Candidate &b : blocks_) {
                if (SamePerson(first, b))
                    first.Fill(b);
            }
            // A telephone in the order's details belongs to the orderer's address block.
            if (!first.Has(Role::Telephone) && orderer_.fromBlock && loosePhone_)
                first.Set(Role::Telephone, loosePhoneValue_, kByContent);
            return Make(first, orderer_.HasName() ? orderer_ : Candidate());
        }
        // Unlabelled address blocks: the one of the person the mail greets, else the first.
        if (!blocks_.empty()) {
            const Candidate *chosen = &blocks_.front();
            for (const Candidate &b : blocks_) {
                if (!greeting_.isEmpty() &&
                    WithoutBlanks(NormaliseName(b.values[std::size_t(Role::Name)])) == greeting_) {
                    chosen = &b;
                    break;
                }
            }
            Candidate c = *chosen;
            if (!c.Has(Role::Telephone) && loosePhone_)
                c.Set(Role::Telephone, loosePhoneValue_, kByContent);
            return Make(c, Candidate());
        }
        // A delivery address alone, when the mail names no other person.
        if (!ordererSeen_ && delivery_.HasName())
            return Make(delivery_, delivery_);
        // Something of a customer but no name: say what is missing only when
        // an address or telephone was seen at all.
        if (first.HasAddress() && (first.Has(Role::Telephone) || first.Has(Role::PostalCode)))
            return Make(first, Candidate());
        return {};
    }

private:
    static bool IsAddressRole(Role r)
    {
        return r == Role::Address || r == Role::City || r == Role::Street || r == Role::Building;
    }

    static bool ContinuesAddress(QStringView t)
    {
        return IsCountry(t) || LeadingPostalCode(t) || t.contains(u", ") ||
               (t.size() <= 40 && !Trim(t.sliced(std::max<qsizetype>(0, t.lastIndexOf(u' ')))).isEmpty() &&
                LeadingPostalCode(t.sliced(std::max<qsizetype>(0, t.lastIndexOf(u' ') + 1))));
    }

    static bool SamePerson(const Candidate &a, const Candidate &b)
    {
        // The names without blanks, compared where they stand: this runs for every part of the mail.
        const auto key = [](const Candidate &c) {
            const QStringView name = NameIn(c.values[std::size_t(Role::Name)]);
            return !name.isEmpty() ? std::pair{name, QStringView()}
                                   : std::pair{NameIn(c.values[std::size_t(Role::LastName)]),
                                               NameIn(c.values[std::size_t(Role::FirstName)])};
        };
        const auto [a1, a2] = key(a);
        const auto [b1, b2] = key(b);
        QStringView x[] = {a1, a2};
        QStringView y[] = {b1, b2};
        std::size_t xi = 0, yi = 0;
        qsizetype xp = 0, yp = 0;
        bool any = false;
        for (;;) {
            // The next unit that is no blank, of each.
            while (xi < 2 && (xp == x[xi].size() || IsBlank(x[xi][xp]))) {
                if (xp == x[xi].size())
                    ++xi, xp = 0;
                else
                    ++xp;
            }
            while (yi < 2 && (yp == y[yi].size() || IsBlank(y[yi][yp]))) {
                if (yp == y[yi].size())
                    ++yi, yp = 0;
                else
                    ++yp;
            }
            if (xi == 2 || yi == 2)
                return any && xi == 2 && yi == 2;
            if (x[xi][xp++] != y[yi][yp++])
                return false;
            any = true;
        }
    }

    Recognition Make(const Candidate &c, const Candidate &described)
    {
        Completed done = Complete(c);
        if (!done.record) {
            // A name or a number alone is no customer found, and nothing more is said.
            const int kinds = int(c.HasName()) + int(c.Has(Role::PostalCode)) + int(c.HasAddress()) +
                              int(c.Has(Role::Telephone) || c.Has(Role::Mobile));
            return {std::nullopt, kinds >= 2 ? done.missing : QString()};
        }
        if (QString refusal = Verify(*done.record); !refusal.isEmpty())
            return {std::nullopt, refusal};
        return {RecognisedOrder{std::move(*done.record), described.heading.toString(), described.fromBlock}, {}};
    }

    // A shop's signature line: its 〒, TEL or FAX, a web or mail address.
    static bool LooksLikeFooter(QStringView t)
    {
        return t[0] == u'〒' || StartsWith(t, u"TEL") || StartsWith(t, u"FAX") || LooksLikeMailOrWeb(t);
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
        headingByWords_ = false;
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
        // The shop's signature: its 〒 line beside the TEL.
        if (loosePhone_ && loosePhonePart_ == parts_ &&
            std::any_of(partLines_.begin(), partLines_.end(), [](QStringView t) { return t[0] == u'〒'; }))
            loosePhone_ = false;
        ++parts_;
        partLines_.clear();
        if (part_.any || !part_.unlabelled[0].isEmpty())
            part_ = Candidate();
    }

    void EndValue()
    {
        if (!collecting_)
            return;
        collecting_ = false;
        if (collected_.empty())
            return;
        QString &value = texts_.emplace_back();
        for (std::size_t i = 0; i < (IsAddressRole(collectRole_) ? collected_.size() : 1); ++i)
            value = Joined({value, collected_[i]});
        Target(collectSection_).Set(collectRole_, value, collectRank_);
    }

    void EndContinuation()
    {
        if (!continuing_)
            return;
        continuing_ = false;
        if (continued_.size() == 1) {
            Target(collectSection_).Set(collectRole_, continued_.front(), collectRank_);
            return;
        }
        QString &value = texts_.emplace_back();
        for (QStringView part : continued_)
            value += (value.isEmpty() ? QString() : QStringLiteral(", ")) + part.toString();
        Target(collectSection_).Set(collectRole_, value, collectRank_);
    }

    void EndBlock()
    {
        if (block_.empty())
            return;
        // Blocks under no heading count only when they hold a whole address
        // and are not the shop's signature.
        const bool loose = section_ == Section::None;
        Candidate &target = Target(section_);
        if (!loose || (block_.size() >= 3 && MayHoldAddress(block_) &&
                       std::none_of(block_.begin(), block_.end(), LooksLikeMailOrWeb))) {
            std::vector<Candidate> found = ReadBlock(block_, texts_, !loose && target.HasName());
            // A heading known only by its words ("SHIPPING" above a price)
            // heads nothing when no address follows it.
            if (!loose && found.empty() && !target.HasName()) {
                // "購入者情報 / 木村 蓮 / ren@example.jp": the part's person without an address.
                for (QStringView line : block_) {
                    if (NameLike(line) && !LooksLikeMailOrWeb(line)) {
                        target.Set(Role::Name, line, kByContent);
                        break;
                    }
                }
            }
            if (!loose && headingByWords_ && found.empty() && !target.any) {
                block_.clear();
                StartPart(Section::None, {});
                return;
            }
            headingByWords_ = false;
            for (std::size_t i = 0; i < found.size(); ++i) {
                if (!loose && i == 0) {
                    const bool hadName = target.HasName();
                    target.Fill(found[i]);
                    if (!hadName && target.HasName())
                        target.fromBlock = true;
                } else if (found[i].HasName() && found[i].Has(Role::Telephone)) {
                    found[i].fromBlock = true;
                    blocks_.push_back(found[i]);
                }
            }
        }
        block_.clear();
    }

    LabelMemo labels_;
    Candidate orderer_, delivery_;
    std::list<QString> texts_;            // values joined from several lines, viewed by the candidates
    Candidate loose_;                     // labelled lines under no heading
    Candidate part_;                      // the same, since the last rule or heading
    std::vector<Candidate> blocks_;       // unlabelled address blocks under no heading, in order
    std::vector<QStringView> partLines_;  // its lines that are no field
    bool ordererSeen_ = false;
    Section section_ = Section::None;
    LineInfo::Kind lastKind_ = LineInfo::Blank;
    std::vector<QStringView> block_;
    bool collecting_ = false;
    bool continuing_ = false;
    Role collectRole_ = Role::Name;
    Section collectSection_ = Section::None;
    std::uint8_t collectRank_ = kExact;
    std::vector<QStringView> collected_;
    std::vector<QStringView> continued_;
    QString greeting_;
    int lines_ = 0;
    bool headingByWords_ = false;
    bool blankSeen_ = false;
    bool otherValue_ = false;
    bool otherUnnamed_ = false;  // the label read past is an unknown one, its value not yet seen
    bool loosePhone_ = false;
    int parts_ = 0;
    int loosePhonePart_ = -1;
    QStringView loosePhoneValue_;  // a telephone in the order's details, outside any address
};

}  // namespace

QString LabelProblem(QStringView label)
{
    if (label.isEmpty())
        return QStringLiteral("empty");
    Label compared;
    if (!MakeLabel(label, compared))
        return QStringLiteral("longer than a label is read (%1 units)").arg(kLongestLabel);
    if (compared.View() !=
        std::u16string_view(reinterpret_cast<const char16_t *>(label.utf16()), std::size_t(label.size())))
        return QStringLiteral("not as labels are compared (no blanks or marks, ASCII half-width in lower case): %1")
            .arg(QString::fromUtf16(compared.units.data(), qsizetype(compared.size)));
    return {};
}

QStringList TableProblems()
{
    QStringList problems;
    const auto check = [&problems](const char *table, std::u16string_view label, bool known) {
        const QString text = QString::fromUtf16(label.data(), qsizetype(label.size()));
        if (const QString problem = LabelProblem(text); !problem.isEmpty())
            problems << QStringLiteral("%1 「%2」: %3").arg(QLatin1String(table), text, problem);
        if (!known)
            problems << QStringLiteral("%1 「%2」: no role or part").arg(QLatin1String(table), text);
    };
    // A label twice in one table would leave only one of its rows in effect.
    const auto twice = [&problems](const char *table, auto begin, auto end) {
        for (auto a = begin; a != end; ++a)
            for (auto b = a + 1; b != end; ++b)
                if (a->label == b->label)
                    problems << QStringLiteral("%1 「%2」: listed twice")
                                    .arg(QLatin1String(table),
                                         QString::fromUtf16(a->label.data(), qsizetype(a->label.size())));
    };
    for (const FieldLabel &f : kFieldLabels)
        check("field label", f.label, f.role < Role::Count);
    twice("field label", std::begin(kFieldLabels), std::end(kFieldLabels));
    for (const HeadingLabel &h : kHeadings)
        check("heading", h.label, h.section != Section::None);
    twice("heading", std::begin(kHeadings), std::end(kHeadings));
    for (const HeadingLabel &p : kLabelPrefixes)
        check("label prefix", p.label, p.section != Section::None);
    twice("label prefix", std::begin(kLabelPrefixes), std::end(kLabelPrefixes));
    return problems;
}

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

Recognition Recognise(QStringView text, const ReadingContext &context)
{
    // The context reaches the value checks deep inside; one recognition a thread at a time.
    struct Scope {
        explicit Scope(const ReadingContext *c) : before(tContext) { tContext = c; }
        ~Scope() { tContext = before; }
        const ReadingContext *before;
    } scope(&context);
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

std::optional<RecognisedOrder> RecogniseOrder(QStringView text)
{
    return Recognise(text, ReadingContext()).order;
}

ReadOrder ReadOrderFields(const QString &text, const OrderKeys &keys, const ReadingContext &context)
{
    if (SearchFrom(1, text, keys[0]) != 0)
        return {CutOrderFields(text, keys), QString()};
    Recognition recognised = Recognise(text, context);
    if (!recognised.order) {
        if (!recognised.refusal.isEmpty())
            throw RecognitionRefused(recognised.refusal);
        throw ExtractionError("no customer recognised in the mail");
    }
    return {recognised.order->record, recognised.order->Description()};
}

QString NormaliseName(QStringView value)
{
    return NameIn(value).toString();
}

QStringView NameIn(QStringView value)
{
    QStringView s = Trim(value);
    // "伊藤 光 <hikaru@example.jp>" as mail headers write a person
    if (!s.isEmpty() && s.back() == u'>') {
        if (const qsizetype lt = s.indexOf(u'<'); lt > 0 && s.sliced(lt).contains(u'@'))
            s = Trim(s.first(lt));
    }
    // "山田 太郎 様（ヤマダ タロウ）" and the other orders of the two.
    for (int round = 0; round < 2; ++round) {
        for (char16_t honorific : {u'様', u'殿'}) {
            if (!s.isEmpty() && s.back() == honorific)
                s = Trim(s.chopped(1));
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
    return s;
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
