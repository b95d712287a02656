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

}  // namespace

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
            if (const auto section = HeadingByWords(sense)) {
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
