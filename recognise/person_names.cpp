#include "recognise/person_names.h"

#include "recognise/characters.h"
#include "recognise/labels.h"
#include "recognise/tables.h"
#include "recognise/values.h"

#include <string_view>

using namespace std::literals;

namespace recognise {

namespace {

// What closes a bracket opened by open, or 0.
char16_t Closing(char16_t open)
{
    switch (Narrow(open)) {
    case u'(':
        return u')';
    case u'[':
        return u']';
    case u'【':
        return u'】';
    case u'<':
        return u'>';
    case u'〔':
        return u'〕';
    case u'《':
        return u'》';
    default:
        return 0;
    }
}

// The brackets "山田 太郎（ヤマダ タロウ）" ends with, when they hold only kana:
// where they open, or -1.
qsizetype ReadingAt(QStringView s)
{
    if (s.size() < 3)
        return -1;
    const char16_t close = Narrow(s.back().unicode());
    const char16_t open = close == u')' ? u'(' : close == u']' ? u'[' : close == u'】' ? u'【' : 0;
    if (!open)
        return -1;
    for (qsizetype i = s.size() - 2; i >= 0; --i) {
        if (Narrow(s[i].unicode()) == open)
            return i > 0 && IsKanaOnly(s.sliced(i + 1, s.size() - i - 2)) ? i : -1;
    }
    return -1;
}

QStringView WithoutHonorific(QStringView s)
{
    for (char16_t honorific : {u'様', u'殿'}) {
        if (!s.isEmpty() && s.back() == honorific)
            s = Trim(s.chopped(1));
    }
    return s;
}

QStringView WithoutMailAddress(QStringView s)
{
    // "伊藤 光 <hikaru@example.jp>" as mail headers write a person
    if (!s.isEmpty() && s.back() == u'>') {
        if (const qsizetype lt = s.indexOf(u'<'); lt > 0 && s.sliced(lt).contains(u'@'))
            return Trim(s.first(lt));
    }
    return s;
}

// The labels of a name's parts that forms write inside its value, as compared (no case).
constexpr std::u16string_view kSubLabels[] = {u"姓",   u"名",        u"氏",    u"苗字",  u"名字",   u"セイ",
                                             u"メイ", u"せい",      u"めい",  u"last",  u"first",  u"lastname",
                                             u"firstname", u"family", u"given", u"sei", u"mei"};

bool IsSubLabel(QStringView s)
{
    Label label;
    if (s.isEmpty() || s.size() > 12 || !MakeLabel(s, label))
        return false;
    for (std::u16string_view sub : kSubLabels) {
        if (label.View() == sub)
            return true;
    }
    return false;
}

// Words that make a text a sentence or a greeting, never a name.
constexpr std::u16string_view kSentenceWords[] = {
    u"です", u"ます", u"ください", u"下さい", u"ありがとう", u"お世話", u"いたし", u"致し", u"ございま",
    u"でしょう", u"ません", u"こんにちは", u"こんばんは", u"はじめまして", u"初めまして", u"拝啓", u"前略",
    u"よろしく", u"宜しく", u"お願い", u"について", u"のご", u"させて"};

}  // namespace

QStringView NameIn(QStringView value)
{
    QStringView s = WithoutMailAddress(Trim(value));
    // "山田 太郎 様（ヤマダ タロウ）" and the other orders of the two.
    for (int round = 0; round < 2; ++round) {
        s = WithoutHonorific(s);
        if (s.isEmpty())
            break;
        if (const qsizetype at = ReadingAt(s); at > 0)
            s = Trim(s.first(at));
    }
    return s;
}

QStringView BracketedReading(QStringView value)
{
    QStringView s = WithoutMailAddress(Trim(value));
    for (int round = 0; round < 2; ++round) {
        s = WithoutHonorific(s);
        if (const qsizetype at = ReadingAt(s); at > 0)
            return WithoutHonorific(Trim(s.sliced(at + 1, s.size() - at - 2)));
    }
    return {};
}

QString WithoutSubLabels(QStringView name)
{
    // Most names have no bracket, colon or sub-label word at all.
    if (!MayHaveSubLabels(name))
        return name.toString();
    QStringList parts;
    bool removed = false;
    qsizetype i = 0;
    while (i < name.size()) {
        while (i < name.size() && IsBlank(name[i]))
            ++i;
        if (i == name.size())
            break;
        // "[姓]", "（名）": a bracketed sub-label.
        if (const char16_t close = Closing(name[i].unicode())) {
            const qsizetype end = name.indexOf(QChar(close), i + 1);
            const qsizetype wideEnd = name.indexOf(QChar(char16_t(close + 0xFEE0)), i + 1);
            qsizetype e = end < 0 ? wideEnd : wideEnd < 0 ? end : std::min(end, wideEnd);
            if (e > i && IsSubLabel(Trim(name.sliced(i + 1, e - i - 1)))) {
                i = e + 1;
                if (i < name.size() && IsSeparator(name[i]))
                    ++i;
                removed = true;
                continue;
            }
        }
        qsizetype e = i;
        while (e < name.size() && !IsBlank(name[e]))
            ++e;
        QStringView token = name.sliced(i, e - i);
        // "姓：佐々木", "名=奈々": a sub-label and its separator in front.
        if (const qsizetype sep = FindSeparator(token); sep > 0 && sep < token.size() &&
                                                          IsSubLabel(token.first(sep))) {
            token = token.sliced(sep + 1);
            removed = true;
        } else if (IsSubLabel(token) && parts.size() < 2) {
            // "姓 佐々木 名 奈々": the sub-labels alone between the parts.
            removed = true;
            token = {};
        }
        if (!token.isEmpty())
            parts << token.toString();
        i = e;
    }
    return removed ? parts.join(u' ') : name.toString();
}

QString PersonName(QStringView value)
{
    return WithoutSubLabels(NameIn(value));
}

bool MayHaveSubLabels(QStringView name)
{
    for (QChar c : name) {
        const char16_t u = Narrow(c.unicode());
        if (Closing(c.unicode()) || u == u':' || u == u'=' || u == u'姓' || u == u'名' || u == u'セ' || u == u'せ' ||
            u == u'氏')
            return true;
    }
    return false;
}

bool LooksLikeName(QStringView name)
{
    name = Trim(name);
    if (name.isEmpty() || name.size() > 40 || DigitCount(name) > 3 || LooksLikeMailOrWeb(name) ||
        !LeadingPrefecture(name).isEmpty() || IsCountry(name) || (MayBeTelephone(name) && TelephoneAt(name).size > 0))
        return false;
    // Not a sentence: no full stop or question at its end, no words a sentence is made of.
    const char16_t last = Narrow(name.back().unicode());
    if (last == u'。' || last == u'?' || last == u'!' || last == u'、' || last == u'．')
        return false;
    // Only a longer text is looked into ("ますみ" is a name); most names
    // end in a kanji, and no sentence does.
    const std::u16string_view units = View(name);
    if (units.size() > 8 || IsKana(name.back())) {
        for (std::u16string_view word : kSentenceWords) {
            if (units.ends_with(word) || (units.size() > 8 && units.find(word) != std::u16string_view::npos))
                return false;
        }
    }
    Label label;
    if (!MakeLabel(name, label))
        return false;
    for (std::u16string_view word : kNotNames) {
        if (label.View() == word)
            return false;
    }
    // A label or a heading is no value ("お名前", "ご注文者情報").
    return label.size > 16 || !IsTableLabel(label);
}

bool NameLike(QStringView s)
{
    return s.size() <= 30 && !HasDigit(s) && !LooksLikeMailOrWeb(s) && LeadingPrefecture(s).isEmpty() &&
           !LooksLikeMunicipality(s) && !IsCountry(s) && !IsKanaOnly(s) && !s.contains(u',') && !s.contains(u'：') &&
           !s.contains(u':');
}

QString GreetingName(QStringView line)
{
    QStringView s = Trim(line);
    if (s.size() > 40)
        return {};
    for (std::u16string_view lead : {u"Hi ", u"Hello, ", u"Hello ", u"Dear ", u"親愛なる "}) {
        if (!s.isEmpty() && s[0] == QChar(lead[0]) && StartsWith(s, lead)) {
            s = Trim(s.sliced(qsizetype(lead.size())));
            while (!s.isEmpty() && (s.back() == u',' || s.back() == u'、' || s.back() == u'!'))
                s.chop(1);
            break;
        }
    }
    if (s.size() > 24 || HasDigit(s) || LooksLikeMailOrWeb(s))
        return {};
    return WithoutBlanks(NameIn(s));
}

bool SplitName(QStringView name, QStringView &first, QStringView &second, QStringView &blank)
{
    qsizetype b = 0;
    while (b < name.size() && !IsBlank(name[b]))
        ++b;
    qsizetype e = b;
    while (e < name.size() && IsBlank(name[e]))
        ++e;
    if (b == 0 || e == name.size())
        return false;
    for (qsizetype i = e; i < name.size(); ++i) {
        if (IsBlank(name[i]))
            return false;  // three parts or more
    }
    first = name.first(b);
    blank = name.sliced(b, e - b);
    second = name.sliced(e);
    return true;
}

OrderedName FamilyNameFirst(const QString &name, const ReadingContext &context)
{
    OrderedName out{name};
    QStringView first, second, blank;
    if (!SplitName(name, first, second, blank)) {
        out.familyKnown = context.isFamilyName && context.isFamilyName(name);
        return out;
    }
    const std::optional<bool> order = context.familyNameFirst ? context.familyNameFirst(first, second) : std::nullopt;
    if (order == false) {
        out.name = second.toString() + blank.toString() + first.toString();
        out.swapped = true;
    }
    out.familyKnown = order.has_value() || (context.isFamilyName && context.isFamilyName(first));
    return out;
}

}  // namespace recognise
