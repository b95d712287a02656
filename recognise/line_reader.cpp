#include "recognise/line_reader.h"

#include "recognise/characters.h"

#include <QStringList>

#include <algorithm>

using namespace std::literals;

namespace recognise {

QStringView StripLeadMarks(QStringView s)
{
    qsizetype b = 0;
    while (b < s.size() && ((ClassOf(s[b]) & kLeadMark) || IsBlank(s[b])))
        ++b;
    return s.sliced(b);
}

namespace {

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

// A list's mark in front of a label: "- お名前", "1. お名前", "(2) ご住所", "③ 電話番号".
QStringView WithoutListMark(QStringView body)
{
    qsizetype i = 0;
    const char16_t first = Narrow(body[0].unicode());
    if (first == u'-' || first == u'•' || first == u'‐' || first == u'–') {
        i = 1;
    } else if (first >= 0x2460 && first <= 0x2473) {  // ① to ⑳
        i = 1;
    } else if (first == u'(' || DigitValue(body[0]) >= 0) {
        i = first == u'(' ? 1 : 0;
        const qsizetype digits = i;
        while (i < body.size() && i - digits < 2 && DigitValue(body[i]) >= 0)
            ++i;
        if (i == digits || i >= body.size())
            return body;
        const char16_t close = Narrow(body[i].unicode());
        if (!(close == u')' || (first != u'(' && (close == u'.' || close == u'．'))))
            return body;
        ++i;
        // "1.5kg", "2)3" are no marks.
        if (i < body.size() && DigitValue(body[i]) >= 0)
            return body;
    } else {
        return body;
    }
    if (i >= body.size() || (first != u'(' && DigitValue(body[0]) < 0 && !IsBlank(body[i]) && first < 0x2460))
        return body;  // "-お名前" is no list, "--" a rule's start
    while (i < body.size() && IsBlank(body[i]))
        ++i;
    return body.sliced(i);
}

// The label and value of a line that parts them by blanks: two or more, an
// ideographic blank, or one blank behind a label of the tables when what
// follows is no number (which lines of an address block begin with).
bool BlankParted(QStringView body, LineInfo &info)
{
    qsizetype b = 0;
    const qsizetype reach = std::min(body.size(), kLongestLabel);
    while (b < reach && !IsBlank(body[b]))
        ++b;
    if (b == 0 || b == reach)
        return false;
    qsizetype e = b;
    while (e < body.size() && IsBlank(body[e]))
        ++e;
    if (e == body.size())
        return false;
    const bool wide = e - b >= 2 || body[b] == u'\u3000';
    const LabelSense &sense = SenseOf(body.first(b));
    // A heading with a note behind it ("配送先住所 - 確認済み") is no field.
    if (!sense.label || sense.heading || !(sense.field || (wide && sense.byWords)) ||
        (ClassOf(body[e]) & (kRule | kLeadMark)))
        return false;
    if (!wide && (!sense.entry || DigitValue(body[e]) >= 0 || body[e] == u'〒'))
        return false;
    info.label = body.first(b);
    info.value = Trim(body.sliced(e));
    return true;
}

}  // namespace

LineInfo Analyse(QStringView line, bool exact)
{
    LineInfo info;
    // Pointers, one look at each unit: every line of a paste comes here.
    const char16_t *p = line.utf16();
    const char16_t *e = p + line.size();
    while (p < e && (kClasses[*p] & kBlank))
        ++p;
    if (p == e) {
        info.kind = LineInfo::Blank;
        return info;
    }
    while (kClasses[e[-1]] & kBlank)
        --e;
    info.text = QStringView(p, e);
    const std::uint8_t first = kClasses[*p];
    // A rule first: its characters are lead marks too, all of them.
    const bool ruleStart = first & kRule;
    if (ruleStart && IsRule(info.text)) {
        info.kind = LineInfo::Rule;
        return info;
    }
    const char16_t *b = p;
    if (first & kLeadMark) {
        while (b < e && (kClasses[*b] & (kLeadMark | kBlank)))
            ++b;
    }
    QStringView body(b, e);
    bool dashed = false;  // "--- Name ---"
    if (ruleStart && body.size() > 6 && body[0] == u'-' && body[1] == u'-' && e[-1] == u'-' && e[-2] == u'-') {
        const char16_t *db = b;
        const char16_t *de = e;
        while (db < de && (*db == u'-' || (kClasses[*db] & kBlank)))
            ++db;
        while (de > db && (de[-1] == u'-' || (kClasses[de[-1]] & kBlank)))
            --de;
        if (de > db) {
            body = QStringView(db, de);
            dashed = true;
        }
    }
    // Only a few characters begin a list's mark.
    if (!dashed && !body.isEmpty()) {
        const char16_t u = body[0].unicode();
        if (u == u'-' || u == u'(' || u == u'（' || (u >= u'0' && u <= u'9') || (u >= u'０' && u <= u'９') ||
            (u >= 0x2460 && u <= 0x2473) || u == u'•' || u == u'‐' || u == u'–' || u == u'－')
            body = WithoutListMark(body);
    }
    if (body.isEmpty())
        return info;
    const std::uint8_t bodyFirst = kClasses[body[0].unicode()];
    const bool known = (bodyFirst & (kLabelStart | kOpenBracket)) != 0;
    const bool whole = body.size() == info.text.size();
    // The first separator near the start, looked for once a line.
    const qsizetype reach = std::min(body.size(), kSeparatorReach);
    const qsizetype separator = FindSeparator(body.first(reach));
    if (!exact && !known && !dashed && whole) {
        // Only a separator near the start, after its first unit, can make it a label of another name.
        if (separator == reach ||
            (separator == 0 && (reach < 2 || FindSeparator(body.sliced(1, reach - 1)) == reach - 1)))
            return info;
    }

    bool separated = false;
    if (!dashed && (bodyFirst & kOpenBracket)) {
        const char16_t close = kCloseBrackets[kOpenBrackets.find(body[0].unicode())];
        for (qsizetype i = 1; i < reach; ++i) {
            if (body[i].unicode() == close) {
                info.label = Trim(body.sliced(1, i - 1));
                QStringView rest = Trim(body.sliced(i + 1));
                if (!rest.isEmpty() && IsSeparator(rest[0]))
                    rest = Trim(rest.sliced(1));
                // "【注文番号:PB123】": the label and its value inside the brackets.
                if (const qsizetype inside = FindSeparator(info.label); rest.isEmpty() && inside < info.label.size()) {
                    rest = Trim(info.label.sliced(inside + 1));
                    info.label = Trim(info.label.first(inside));
                }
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
    // "お名前　　山田 太郎", "申込者名 山田太郎": a label its value follows after blanks.
    if (!separated && !dashed && known && BlankParted(body, info))
        separated = true;
    if (!separated) {
        if (body.size() > kSeparatorReach)
            return info;  // too long to be a label alone: a line of text
        // "〒700-0826 岡山県…", "電話番号 06-6123-4567": a value, not a label alone.
        if (HasDigit(body))
            return info;
        info.label = body;
    }

    if (info.label.isEmpty() || DigitValue(info.label[0]) >= 0)
        return info;
    const LabelSense &sense = SenseOf(info.label);
    if (!sense.label)
        return info;
    // "◇◆ 性別" or "--- Email ---" alone: another field's label, its value below.
    const bool marked = dashed || !whole;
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
            if (const auto section = sense.headingByWords) {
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
    info.unnamed = !sense.entry && !sense.excluded;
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

}  // namespace recognise
