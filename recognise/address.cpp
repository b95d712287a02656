/*
 * Turns the address text of a mail into the postal code, prefecture and address line of a
 * customer. Unlabelled lines pass through ReadBlock, which sorts them into one record per person
 * and returns candidates; labelled values reach Complete, which checks them and makes the final
 * record. Both hand comma-separated pieces to AddAddressPiece, which collects them in an
 * AddressParts, and then call AssembledAddress for the text. Candidates hold views, so the strings
 * ReadBlock makes are kept in the caller's texts, which must outlive them. The line tests let the
 * line reader decide whether a value runs on over further lines.
 */
#include "recognise/address.h"

#include "recognise/characters.h"
#include "recognise/person_names.h"
#include "recognise/values.h"
#include "recognise/verification.h"

#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace recognise {

// Peels one known thing off the piece per call, a code or a country at either end, and calls
// itself with the shorter rest, so it ends. What is left after the prefecture becomes one part.
// Pieces must come in the mail's order, since the first postal code, prefecture and municipality
// found are kept.
void AddAddressPiece(QStringView piece, AddressParts &into)
{
    piece = Trim(piece);
    if (piece.isEmpty() || IsCountry(piece) || IsPrefectureCode(piece))
        return;
    // Postal code in front or at the end: "980-0811 仙台市青葉区", "神奈川県 250-0011".
    if (const auto lead = LeadingPostalCode(piece)) {
        // A later code is still cut off the text but not stored, so it can't end up inside the
        // address.
        if (into.postalCode.isEmpty())
            into.postalCode = lead->first;
        AddAddressPiece(lead->second, into);
        return;
    }
    // Either kind of blank may come last; a missing one gives -1, so max picks the one that
    // exists, and two missing ones fail the test below.
    const qsizetype blank = std::max(piece.lastIndexOf(u' '), piece.lastIndexOf(u'\u3000'));
    if (blank > 0) {
        const QStringView tail = piece.sliced(blank + 1);
        // The tail must be a code and nothing more. Text behind the code means it isn't the end of
        // the piece, and cutting there would lose that text.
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
        // The index is taken before the push at the end, so it names the part about to be added. A
        // piece that was only a prefecture has returned by now and leaves the municipality open
        // for a later piece.
        if (into.municipality < 0)
            into.municipality = qsizetype(into.parts.size());  // after the prefecture comes the municipality
    } else if (into.municipality < 0 && LooksLikeMunicipality(piece)) {
        into.municipality = qsizetype(into.parts.size());
    }
    into.parts.push_back(piece.toString());
}

// Moves the municipality to the front and keeps the other parts in order: {"一番町1-1", "仙台市青葉区"}
// with municipality 1 gives "仙台市青葉区 一番町1-1". At 0 it already stands first and at -1 there is none,
// so both leave the order alone.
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

bool MayBeStreetLine(QStringView value)
{
    // Two cases end here: a value under three units is refused, even a bare prefecture-like one,
    // and a longer one that begins with a prefecture is accepted without looking further.
    if (value.size() < 3 || !LeadingPrefecture(value).isEmpty())
        return value.size() >= 3;
    const char16_t first = value[0].unicode();
    // The range runs from the first hiragana through katakana to the kanji. Latin letters and
    // ASCII digits lie below it and full-width digits above it, so a value starting with a block
    // number is refused.
    if (first < 0x3041 || first > 0x9FFF)
        return false;
    // Only the first 12 units count, so a 町 or 区 late in a long sentence does not make it a
    // street. The min keeps first() within a shorter value.
    for (QChar c : value.first(std::min<qsizetype>(value.size(), 12))) {
        if (c == u'市' || c == u'区' || c == u'町' || c == u'村' || c == u'郡')
            return true;
    }
    return false;
}

namespace {

// Words of a remark or a condition beside an address, never part of it.
constexpr std::u16string_view kRemarkWords[] = {u"あり",   u"なし",   u"無し",   u"有り", u"希望",  u"詳細",
                                                u"指定",   u"備考",   u"確認",   u"お願い", u"ください", u"下さい",
                                                u"です",   u"ます",   u"。",     u"円",   u"￥",    u"¥",
                                                u"合計",   u"数量",   u"不在",   u"置き配"};

bool RemarkLike(QStringView line)
{
    const std::u16string_view units = View(line);
    for (std::u16string_view word : kRemarkWords) {
        if (units.find(word) != std::u16string_view::npos)
            return true;
    }
    return false;
}

// Neither a number to call nor a mail, nor a label with its value.
bool PlainAddressText(QStringView line)
{
    // A line that merely may be a telephone is refused only when TelephoneAt really finds one, so
    // block numbers pass. FindSeparator giving the line's length means that no label separator was
    // found.
    return !line.isEmpty() && line.size() <= 60 && !LooksLikeMailOrWeb(line) &&
           (!MayBeTelephone(line) || TelephoneAt(line).size == 0) &&
           FindSeparator(line) == line.size() && !RemarkLike(line);
}

}  // namespace

// Accepts a building word anywhere, or else the shape: optional kana name, or optional "#" or
// letter, then digits, then at most a short floor or room ending. "A-201" skips "A-", reads 201
// and ends; "1-1" reads 1, leaves "-1" and is refused.
bool BuildingLine(QStringView line)
{
    line = Trim(line);
    if (!PlainAddressText(line) || line.size() > 40 || LeadingPostalCode(line))
        return false;
    const std::u16string_view units = View(line);
    for (std::u16string_view word : kBuildingWords) {
        if (units.find(word) != std::u16string_view::npos)
            return true;
    }
    // "201", "3F", "#301", "201号", "A-201": a room or floor; "グランシャリオ305": a katakana name and its room.
    qsizetype i = 0;
    // Set once a kana name is read. The digits must then follow directly, because the "#" and
    // letter prefixes are tried only when no name came before.
    bool katakana = false;
    while (i < line.size() && (IsKana(line[i]) || line[i] == u'ー' || line[i] == u'・')) {
        katakana = true;
        ++i;
    }
    if (i < line.size() && !katakana && Narrow(line[i].unicode()) == u'#')
        ++i;
    if (i < line.size() && !katakana) {
        const char16_t u = Narrow(line[i].unicode());
        // A letter counts as a prefix only with a dash or digit behind it: "A-201" skips two
        // units, "A201" one. Any other letter stays in place and the digit test below refuses the
        // line.
        if (((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z')) && i + 1 < line.size() &&
            (IsDash(line[i + 1]) || DigitValue(line[i + 1]) >= 0))
            i += IsDash(line[i + 1]) ? 2 : 1;
    }
    const qsizetype digitsFrom = i;
    while (i < line.size() && DigitValue(line[i]) >= 0)
        ++i;
    if (i == digitsFrom)
        return false;
    const QStringView rest = Trim(line.sliced(i));
    if (rest.isEmpty())
        return true;
    const char16_t u = Narrow(rest[0].unicode());
    // Two units leave room for "号室" after "201"; only the first of them is checked. Longer text
    // means the number starts something other than a room.
    return rest.size() <= 2 && (u == u'F' || u == u'f' || u == u'号' || u == u'室' || u == u'階');
}

bool StreetLine(QStringView line)
{
    line = Trim(line);
    return PlainAddressText(line) && (!LeadingPrefecture(line).isEmpty() || MayBeStreetLine(line) || HasDigit(line));
}

// A quick test that lets the reader skip ReadBlock for lines under no heading. It may say true for
// lines without an address, since one digit is enough, but false must be certain: ReadBlock passes
// over records with neither postal code nor prefecture.
bool MayHoldAddress(std::span<const QStringView> lines)
{
    // Must accept the same units as the eight-wide test below; otherwise the answer would depend
    // on where in the line a character stands.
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
            // SSE2 has no unsigned 16-bit compare, so the saturating subtraction stands in: '5' -
            // '0' is 5, less 9 stops at 0, a hit. '/' - '0' wraps to 0xFFFF, less 9 is 0xFFF6, no
            // hit.
            return _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(u, _mm_set1_epi16(std::int16_t(a))), nine), zero);
        };
        const auto is = [](__m128i u, char16_t c) { return _mm_cmpeq_epi16(u, _mm_set1_epi16(std::int16_t(c))); };
        // Runs only while eight whole units remain, so it never reads past the line; the load is
        // the unaligned one because a view may start anywhere.
        for (; end - p >= 8; p += 8) {
            const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const __m128i hit = _mm_or_si128(
                _mm_or_si128(inDigits(u, u'0'), inDigits(u, u'０')),
                _mm_or_si128(_mm_or_si128(is(u, u'都'), is(u, u'道')), _mm_or_si128(is(u, u'府'), is(u, u'県'))));
            if (_mm_movemask_epi8(hit))
                return true;
        }
#endif
        // Takes the units left over, or the whole line without SSE2. Of 19 units, two rounds above
        // take 16 and this loop takes 3.
        for (; p < end; ++p) {
            if (mark(*p))
                return true;
        }
    }
    return false;
}

namespace {

QStringView PhonePrefixed(QStringView line, bool *prefixed)
{
    QStringView rest = StripLeadMarks(line);
    *prefixed = false;
    // The first match wins, so "電話番号" must stand before "電話"; the other way round "番号" would be
    // left in front of the number.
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

}  // namespace

// Reads line by line into the last record, and the order of the tests matters: telephone, mail and
// fax, country, address, kana, name, rest. Each line goes to the first test that takes it. Strings
// made here go into texts, and the candidates view them; they stay valid when the vector grows,
// since moving a QString leaves its characters where they are.
std::vector<Candidate> ReadBlock(std::span<const QStringView> lines, std::vector<QString> &texts, bool hasName,
                                 const ReadingContext &context)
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
            // "Japan 健二 山田" marks the country as passed and leaves "健二 山田", which, after an
            // address, then starts the next person's record.
            records.back().country = true;
            line = Trim(line.sliced(line.indexOf(u' ') + 1));
        }
        if (line.isEmpty())
            continue;
        Record *r = &records.back();
        bool prefixed = false;
        const QStringView rest = PhonePrefixed(line, &prefixed);
        bool whole = false;
        const QString number = LeadingTelephone(rest, context, &whole);
        // A line that also reads as a postal code is taken as a telephone only behind a telephone
        // label; without one it goes on to the address tests.
        if (!number.isEmpty() && whole && (prefixed || LeadingPostalCode(line) == std::nullopt)) {
            if (r->phone.isEmpty() && !IsShopTelephone(number, context))
                r->phone = number;
            continue;
        }
        // Must come before the address test: a fax line has digits and would otherwise be added to
        // the address.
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
        // A name starts a new person only where the block's layout shows the last one is finished:
        // its country line was passed, or its name came after the address and its telephone is
        // known.
        if (started && ((postal && !r->address.postalCode.isEmpty()) ||
                        (!addressLine && NameLike(line) && (r->country || (!r->phone.isEmpty() && r->nameAfter))))) {
            records.emplace_back();
            // emplace_back may move the records, so r has to be taken anew.
            r = &records.back();
        }
        if (addressLine) {
            for (QStringView piece : line.tokenize(u',', Qt::SkipEmptyParts))
                AddAddressPiece(piece, r->address);
            continue;
        }
        // Tested before the name, so that a kana line becomes the reading even where it would pass
        // as a name. It still serves as the name below when no other was found.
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
        // A record without parts or code may still carry a telephone, which goes to the candidate
        // before it. Set keeps a number that is already there at the same rank.
        if (r.address.parts.empty() && r.address.postalCode.isEmpty()) {
            if (!out.empty() && !r.phone.isEmpty())  // a telephone below the block's address
                out.back().Set(Role::Telephone, texts.emplace_back(r.phone), kByContent, context);
            continue;
        }
        if (r.address.postalCode.isEmpty() && r.address.prefecture.isEmpty())
            continue;  // no address here: not an address block
        Candidate c;
        c.Set(Role::Name, r.name.isNull() ? r.reading : r.name, kByContent, context);
        if (!r.name.isNull())
            c.Set(Role::Reading, r.reading, kByContent, context);
        c.Set(Role::PostalCode, texts.emplace_back(r.address.postalCode), kByContent, context);
        c.Set(Role::Prefecture, texts.emplace_back(r.address.prefecture), kByContent, context);
        c.Set(Role::Address, texts.emplace_back(AssembledAddress(r.address)), kByContent, context);
        c.Set(Role::Telephone, texts.emplace_back(r.phone), kByContent, context);
        if (c.Has(Role::PostalCode) || !r.address.postalCode.isEmpty())
            out.push_back(c);
    }
    return out;
}

namespace {

// What is missing of a customer, for the refusal's sentence.
QString MissingText(bool name, bool postal, bool address, bool telephone)
{
    // With the name and telephone missing this gives "名前と電話番号が見つかりません。".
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

// The street line among the values of unknown labels, for a customer whose
// labels name none: the first that begins with a prefecture, or with the
// municipality of the customer's postal code. Empty when none does, so that
// a building line is never the address by itself.
QStringView StreetByContent(const Candidate &c, const ReadingContext &context)
{
    const QString postal = NormalisePostalCode(c.Value(Role::PostalCode));
    const QStringView prefecture = Trim(c.Value(Role::Prefecture));
    const bool data = context.lookup || context.checkAddress;
    for (QStringView line : c.unlabelled) {
        // AddUnlabelled fills the slots from the front, so the first empty one ends the list.
        if (line.isEmpty())
            break;
        if (!LeadingPrefecture(line).isEmpty())
            return line;
        if (!postal.isEmpty() && data && CheckInContext(postal, prefecture, line, context) == postal::Match::Agrees)
            return line;
    }
    return {};
}

}  // namespace

namespace {

// The reading without 様 and the blanks at its ends.
QString ReadingText(QStringView value)
{
    return NameIn(value).toString();
}

// The name's reading: its own field, else the kana in brackets behind the
// name; the parts apart when the mail gives them apart. Turned round with
// the name when that was put family name first.
NameReading ReadingOf(const Candidate &c, bool swapped)
{
    NameReading r;
    r.whole = ReadingText(c.Value(Role::Reading));
    r.family = ReadingText(c.Value(Role::FamilyReading));
    r.given = ReadingText(c.Value(Role::GivenReading));
    if (r.whole.isEmpty())
        r.whole = BracketedReading(c.Value(Role::Name)).toString();
    if (r.whole.isEmpty())
        r.whole = Joined({r.family, r.given});
    QStringView first, second, blank;
    // Turns "ケンジ ヤマダ" into "ヤマダ ケンジ" to match a swapped name. Readings labelled as family and
    // given name are left alone, since their order is already known.
    if (swapped && r.family.isEmpty() && r.given.isEmpty() && SplitName(r.whole, first, second, blank))
        r.whole = second.toString() + blank.toString() + first.toString();
    return r;
}

}  // namespace

// Works in steps that each may refuse: the name, telephone and street first, then the postal code,
// address and prefecture. Labelled values win over those found inside the address text.
Completed Complete(const Candidate &c, const ReadingContext &context)
{
    const auto v = [&c](Role r) { return c.Value(r); };
    const bool lookup = context.lookup || context.checkAddress;
    // A building line alone is no address: the street it belongs to is missing.
    const bool street = c.Has(Role::Address) || c.Has(Role::City) || c.Has(Role::Street);
    if (!street && !c.unlabelled[0].isEmpty()) {
        if (const QStringView line = StreetByContent(c, context); !line.isEmpty()) {
            // The copy has an address and no unlabelled values left, so the second call can't come
            // back here.
            Candidate withStreet = c;
            withStreet.values[std::size_t(Role::Address)] = line;
            withStreet.ranks[std::size_t(Role::Address)] = kByContent;
            withStreet.unlabelled = {};
            return Complete(withStreet, context);
        }
    }
    QString telephone = LeadingTelephone(v(Role::Telephone), context);
    if (telephone.isEmpty())
        telephone = LeadingTelephone(v(Role::Mobile), context);
    QString name = PersonName(v(Role::Name));
    const bool byParts = name.isEmpty();
    if (byParts)
        name = Joined({PersonName(v(Role::LastName)), PersonName(v(Role::FirstName))});
    // The postal code has not been read yet, so it is passed as present and this sentence doesn't
    // mention it.
    if (name.isEmpty() || telephone.isEmpty() || !street)
        return {std::nullopt, MissingText(!name.isEmpty(), true, street, !telephone.isEmpty())};
    // Labels of the family and given name settle the order; a whole name
    // is put family name first by the dictionary.
    Completed done;
    if (byParts) {
        const QString family = PersonName(v(Role::LastName));
        done.familyKnown = context.isFamilyName && !family.isEmpty() && context.isFamilyName(family);
    } else {
        const OrderedName ordered = FamilyNameFirst(name, context);
        // exchange puts the ordered name in name and the mail's own spelling in reorderedFrom.
        // That field being non-empty is what tells ReadingOf below to turn the reading round too.
        if (ordered.swapped)
            done.reorderedFrom = std::exchange(name, ordered.name);
        done.familyKnown = ordered.familyKnown;
    }
    done.reading = ReadingOf(c, !done.reorderedFrom.isEmpty());

    // Views until the end, so that only the five values are made.
    QString joined;
    // May point into joined or townJoined, so both are declared at this level and must live as
    // long as whole is used.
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
    // "Post code and town: 890-0053 鹿児島市": the town behind the code begins the address.
    QString postal;
    QString townJoined;
    if (const auto lead = LeadingPostalCode(v(Role::PostalCode))) {
        postal = lead->first;
        const QStringView town = lead->second;
        // With a city label the town would be doubled, and other text behind the code is no town;
        // in both cases only the code is used.
        if (!town.isEmpty() && !c.Has(Role::City) && (LooksLikeMunicipality(town) || !LeadingPrefecture(town).isEmpty())) {
            townJoined = Joined({town, whole});
            whole = townJoined;
        }
    }
    QStringView prefecture = Trim(v(Role::Prefecture));
    QString address;
    QString prefectureText;
    // ", " or "，" anywhere, in one pass.
    const auto commas = [](QStringView t) {
        for (qsizetype i = 0; i < t.size(); ++i) {
            // An ASCII comma counts only with a blank behind it, so "1,2" does not send the
            // address down the Western path.
            if ((t[i] == u',' && i + 1 < t.size() && t[i + 1] == u' ') || t[i] == u'，')
                return true;
        }
        return false;
    };
    if (commas(whole)) {
        // "1-1-1 宮町, 水戸市, 茨城県, 310-0015, Japan"
        AddressParts a;
        // For the line above, 310-0015 and 茨城県 go to their own fields and Japan is dropped. With
        // 水戸市 as the municipality, the address becomes "水戸市 1-1-1 宮町".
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
                // The code is cut off even when a label already gave one. This must come before
                // the prefecture is looked for, which stands behind it.
                rest = lead->second;
            }
        }
        if (prefecture.isEmpty())
            prefecture = LeadingPrefecture(rest);
        // Removes the prefecture from the address so that it isn't written twice in the record; a
        // labelled prefecture that differs from the text's start leaves the text as it is.
        if (!prefecture.isEmpty() && rest.startsWith(prefecture))
            rest = Trim(rest.sliced(prefecture.size()));
        address = rest.toString();
    }
    // A labelled value is cut down to the prefecture it begins with. One that begins with none
    // counts as missing, which is accepted only with postal data.
    if (prefectureText.isEmpty())
        prefectureText = LeadingPrefecture(prefecture).toString();
    // Without the postal data a prefecture must be written; with it the code gives it.
    if (postal.isEmpty() || address.isEmpty() || (prefectureText.isEmpty() && !lookup))
        return {std::nullopt, MissingText(true, !postal.isEmpty(), !address.isEmpty(), true)};
    // The record owns its five strings, so it doesn't depend on the candidate's views. Its
    // prefecture may be empty when postal data is at hand.
    CustomerRecord record;
    record[CustomerRecord::Name] = std::move(name);
    record[CustomerRecord::PostalCode] = std::move(postal);
    record[CustomerRecord::Prefecture] = std::move(prefectureText);
    record[CustomerRecord::Address] = std::move(address);
    record[CustomerRecord::Telephone] = std::move(telephone);
    done.record = std::move(record);
    return done;
}

}  // namespace recognise
