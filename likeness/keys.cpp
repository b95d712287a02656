/*
 * Turns names, readings, telephones and addresses into strings that can be compared with ==.
 * Names, telephones and addresses are first folded to one width and case, so the later patterns
 * need to know one form of each character; names and addresses then get their variant kanji
 * replaced by common ones. AddressKey also turns kanji numerals into digits before it walks the
 * address character by character. An empty key means there is nothing to compare. NameSpellings
 * works the other way: from one name it spreads out into spellings a stored row may have.
 */
#include "likeness/keys.h"

#include "dao/name_match.h"
#include "names/kana.h"
#include "names/names.h"

#include <QRegularExpression>

#include <algorithm>

namespace likeness {
namespace {

// NFKC brings ＡＢＣ１２ to ABC12, ㈱ to (株) and the ideographic blank to an ASCII one; case folding
// then gives abc12.
QString Folded(QStringView text)
{
    return text.toString().normalized(QString::NormalizationForm_KC).toCaseFolded();
}

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\u3000';
}

// Takes an i outside the text, so a caller may ask for the neighbours of the first and last
// character. Half a surrogate pair counts as kanji, since 𠮷 lies outside the ranges below.
bool IsKanji(QStringView s, qsizetype i)
{
    if (i < 0 || i >= s.size())
        return false;
    const char16_t c = s[i].unicode();
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) || c == u'々' ||
           s[i].isSurrogate();
}

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool IsKatakanaOrLatin(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'ァ' && u <= u'ヺ') || u == u'ー' || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

// A digit's value is its place in kDigits, so the order of that string matters: 三 is found at 3.
// No digit is -1, because 0 is the value of 〇.
int KanjiDigit(QChar c)
{
    static constexpr std::u16string_view kDigits = u"〇一二三四五六七八九";
    const std::size_t at = kDigits.find(c.unicode());
    if (at != std::u16string_view::npos)
        return int(at);
    switch (c.unicode()) {
    case u'壱':
        return 1;
    case u'弐':
        return 2;
    case u'参':
        return 3;
    default:
        return -1;
    }
}

int KanjiUnit(QChar c)
{
    switch (c.unicode()) {
    case u'十':
        return 10;
    case u'百':
        return 100;
    case u'千':
        return 1000;
    default:
        return 0;
    }
}

// Words that stand between the numbers of a block: each one hyphen.
constexpr QStringView kSeparators[] = {u"丁目", u"番地", u"番", u"号", u"の", u"ノ", u"之"};

// The separator's length at i in UTF-16 units, 0 for none; i must lie inside s. 番地 has to stand
// before 番 in kSeparators: otherwise 番 would match first and leave 地, a kanji that makes
// AddressKey end the block.
qsizetype SeparatorAt(QStringView s, qsizetype i)
{
    switch (s[i].unicode()) {
    case u'-':
    case u'‐':
    case u'‑':
    case u'–':
    case u'—':
    case u'―':
    case u'−':
    case u'ー':
    case u'－':
        return 1;
    default:
        break;
    }
    for (QStringView word : kSeparators)
        if (s.sliced(i).startsWith(word))
            return word.size();
    return 0;
}

}  // namespace

QString KanjiNumeralsAsDigits(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (KanjiDigit(text[i]) < 0 && KanjiUnit(text[i]) == 0) {
            out += text[i++];
            continue;
        }
        // One run of numerals: positional (二〇二三) when it has no 十 百 千, else by units.
        qsizetype end = i;
        bool units = false;
        while (end < text.size() && (KanjiDigit(text[end]) >= 0 || KanjiUnit(text[end]) > 0)) {
            units = units || KanjiUnit(text[end]) > 0;
            ++end;
        }
        if (!units) {
            for (qsizetype k = i; k < end; ++k)
                out += QChar(u'0' + KanjiDigit(text[k]));
        } else {
            // current gathers the digits before a unit, total the finished parts. 二百十三 gives 2 ×
            // 100, then 1 × 10 as nothing stands before 十, then 3 left in current: 213. 万 is no
            // unit here and ends the run, so 二万三千 becomes 2万3000.
            long total = 0, current = 0;
            for (qsizetype k = i; k < end; ++k) {
                if (const int unit = KanjiUnit(text[k])) {
                    total += (current == 0 ? 1 : current) * unit;
                    current = 0;
                } else {
                    current = current * 10 + KanjiDigit(text[k]);
                }
            }
            out += QString::number(total + current);
        }
        i = end;
    }
    return out;
}

QString NameKey(QStringView name)
{
    QString s = Folded(name.trimmed());
    static const QRegularExpression honorific(QStringLiteral("[ \\x{3000}]*(様|殿|さま|御中)$"));
    s.remove(honorific);
    // The long words become what NFKC makes of ㈱ and ㈲, ASCII parentheses included.
    s.replace(QStringLiteral("株式会社"), QStringLiteral("(株)"));
    s.replace(QStringLiteral("有限会社"), QStringLiteral("(有)"));
    QString out = dao::CommonForms(s);
    out.removeIf([](QChar c) { return IsBlank(c); });
    return out;
}

namespace {

// NameSpellings of one way of writing the name.
void AddSpellings(QStringView name, QStringList &spellings)
{
    auto add = [&spellings](const QString &s) {
        if (spellings.size() < kMostSpellings && !spellings.contains(s))
            spellings << s;
    };
    add(name.toString());
    // The name without blanks and its family name's length, where known.
    QString bare = name.trimmed().toString();
    // The pattern takes the blanks before 様 along; one left behind would be read below as the end
    // of the family name.
    static const QRegularExpression honorific(QStringLiteral("[ \\x{3000}]*(様|殿)$"));
    bare.remove(honorific);
    qsizetype familyLength = -1;
    static const QRegularExpression blank(QStringLiteral("[ \\x{3000}]"));
    if (const qsizetype at = bare.indexOf(blank); at > 0)
        familyLength = at;
    bare.removeIf([](QChar c) { return IsBlank(c); });
    if (bare.isEmpty())
        return;
    if (familyLength < 0) {
        const std::vector<names::NameSplit> splits = names::SplitName(bare);
        if (!splits.empty())
            familyLength = splits.front().family.size();
    }
    // Each kanji as written, in its common form and in each variant of that form.
    const auto variants = dao::KanjiVariants();
    // One list of forms for each character, the written form first, so that the first combination
    // is the name as written. A surrogate pair is kept together as one character.
    std::vector<QStringList> choices;
    for (qsizetype i = 0; i < bare.size(); ++i) {
        const qsizetype units = bare[i].isHighSurrogate() && i + 1 < bare.size() ? 2 : 1;
        const QString written = bare.sliced(i, units);
        QStringList forms{written};
        const QString common = dao::CommonForms(written);
        if (!forms.contains(common))
            forms << common;
        for (const dao::KanjiVariant &v : variants) {
            const QString variant = QString::fromUcs4(&v.variant, 1);
            if (QString::fromUcs4(&v.common, 1) == common && !forms.contains(variant))
                forms << variant;
        }
        choices.push_back(forms);
        i += units - 1;
    }
    // Combines the forms character by character: two forms of one kanji and three of the next give
    // six bodies. The cap drops combinations, not characters, so each body is still a whole name.
    QStringList bodies{QString()};
    for (const QStringList &forms : choices) {
        QStringList next;
        for (const QString &body : bodies)
            for (const QString &form : forms)
                if (next.size() < kMostSpellings)
                    next << body + form;
        bodies = next;
    }
    // Where the family name ends, in characters: 𠮷 takes two units, 吉 one.
    const auto characters = [](QStringView s) {
        return s.size() - std::count_if(s.begin(), s.end(), [](QChar c) { return c.isLowSurrogate(); });
    };
    // Counted in characters because forms differ in units: in 𠮷田 and 吉田 the family name ends after
    // two characters, but after three units in one and two in the other.
    const qsizetype familyCharacters = familyLength > 0 ? characters(QStringView(bare).first(familyLength)) : -1;
    for (const QString &body : bodies) {
        add(body);
        qsizetype at = 0;
        for (qsizetype n = 0; at < body.size() && n < familyCharacters; ++n)
            at += body[at].isHighSurrogate() && at + 1 < body.size() ? 2 : 1;
        // No blank is put in when the family name is unknown or nothing follows it.
        if (familyCharacters > 0 && at < body.size()) {
            add(body.first(at) + u'\u3000' + body.sliced(at));
            add(body.first(at) + u' ' + body.sliced(at));
        }
        add(body + u'様');
    }
}

}  // namespace

QStringList NameSpellings(QStringView name)
{
    QStringList spellings;
    if (name.trimmed().isEmpty())
        return spellings;
    AddSpellings(name, spellings);
    // The second pass adds to the same list, so the cap and the check for duplicates hold over
    // both, and the spellings as written come first.
    const QString widths = name.toString().normalized(QString::NormalizationForm_KC);
    if (widths != name)
        AddSpellings(widths, spellings);
    return spellings;
}

QString ReadingKey(QStringView reading, QStringView name)
{
    // The folded reading decides, not the raw one: a reading that folds to nothing counts as
    // missing.
    const QString key = names::SearchForm(reading);
    return key.isEmpty() ? names::SearchForm(name.trimmed()) : key;
}

QString TelephoneKey(QStringView telephone)
{
    const QString folded = Folded(telephone);
    QString digits;
    // Without a plus, a leading 81 is left as it is.
    const qsizetype plus = folded.indexOf(u'+');
    for (const QChar c : folded)
        if (IsDigit(c))
            digits += c;
    // +81 3-1234-5678 is 03-1234-5678.
    if (plus >= 0 && digits.startsWith(QStringLiteral("81")))
        digits = QLatin1Char('0') + digits.mid(2);
    // A number without its area code, such as 1234-5678 with eight digits, gives no key.
    return digits.size() >= 9 ? digits : QString();
}

QString AddressKey(QStringView postalCode, QStringView prefecture, QStringView address)
{
    QString code;
    for (const QChar c : Folded(postalCode))
        if (IsDigit(c))
            code += c;
    // A partial postal code is dropped whole; the address is still compared.
    if (code.size() != 7)
        code.clear();

    QString s = Folded(address.trimmed());
    const QString pref = Folded(prefecture.trimmed());
    // Must come before the numerals are turned into digits: 三重県 would become 3重県 and no longer
    // match the prefecture given.
    if (!pref.isEmpty() && s.startsWith(pref)) {
        s.remove(0, pref.size());
    } else if (pref.isEmpty()) {
        static const QRegularExpression leading(QStringLiteral("^(北海道|東京都|京都府|大阪府|.{2,3}?県)"));
        s.remove(leading);
    }
    s = KanjiNumeralsAsDigits(dao::CommonForms(s));
    if (s.trimmed().isEmpty())
        return {};

    QString out;
    out.reserve(s.size());
    bool afterDigit = false;     // the last kept character was a digit
    bool inBlock = false;        // a number has been read
    bool pendingHyphen = false;  // a separator since the last number
    int numbers = 0, allowed = 3;
    // Walks the address once. 港区芝1丁目2番3号 and 港区芝1-2-3-405 both end as 港区芝1-2-3: a separator only
    // sets pendingHyphen, and the hyphen is written when the next number starts, so a closing 号
    // leaves none behind.
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (IsDigit(c)) {
            if (!afterDigit) {
                if (++numbers > allowed)
                    break;  // a fourth number: the room
                if (pendingHyphen)
                    out += u'-';
            }
            pendingHyphen = false;
            out += c;
            afterDigit = inBlock = true;
            continue;
        }
        afterDigit = false;
        if (IsBlank(c)) {
            if (inBlock)
                break;  // the building's name or the room follows
            continue;
        }
        if (inBlock) {
            if (const qsizetype length = SeparatorAt(s, i)) {
                pendingHyphen = true;
                i += length - 1;
                continue;
            }
            // Has to follow the separator test, as ノ and ー are katakana too.
            if (IsKatakanaOrLatin(c))
                break;  // a building: メゾン…, ＡＢＣハイツ
            // A kanji word after numbers: the numbers were part of a town's
            // name (一番町, 三軒茶屋) unless it is 条 or 線 of a Hokkaido block.
            if (c == u'条' || c == u'線') {
                // 5条1丁目2番3号 has four numbers before any room; with three allowed the last would be
                // lost. The result is 5条1-2-3.
                allowed = 4;
            } else {
                numbers = 0;
                inBlock = false;
            }
            // A waiting hyphen is forgotten here. 一ノ関 arrives as 1ノ関, its ノ is taken for a
            // separator, and 関 then makes it 1関, the same as 一関. Likewise 一番町5-6 gives 1町5-6.
            pendingHyphen = false;
            out += c;
            continue;
        }
        // 霞ヶ関, 霞ケ関, 霞が関 alike; 一ノ関 as 一関.
        const bool betweenKanji = IsKanji(s, i - 1) && IsKanji(s, i + 1);
        if (betweenKanji && (c == u'ヶ' || c == u'ヵ' || c == u'ケ' || c == u'が' || c == u'ガ')) {
            out += u'ケ';
            continue;
        }
        // Dropped outside a block, so 丸の内 and 丸ノ内 both give 丸内.
        if (betweenKanji && (c == u'ノ' || c == u'の' || c == u'之'))
            continue;
        out += c;
    }
    // The bar stays even without a postal code, so a key with a code never equals one without.
    return code + u'|' + out;
}

}  // namespace likeness
