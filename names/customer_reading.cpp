#include "names/customer_reading.h"

#include "names/kana.h"
#include "names/names.h"
#include "names/reading_guess.h"

#include <QRegularExpression>

#include <algorithm>

namespace names {
namespace {

constexpr QChar kBetweenWords = u'\u3000';

// The name's family and given name when it is a person's written in two
// words or splits into two known halves; nothing otherwise (a shop's name).
std::optional<NameSplit> NameParts(QStringView name)
{
    const QStringList words =
        name.toString().split(QRegularExpression(QStringLiteral("[\\s\u3000]+")), Qt::SkipEmptyParts);
    if (words.size() == 2)
        return NameSplit{words[0], words[1], 0};
    if (words.size() == 1) {
        const std::vector<NameSplit> splits = SplitName(words[0]);
        if (!splits.empty())
            return splits.front();
    }
    return std::nullopt;
}

bool IsReadingOf(QStringView reading, QStringView written, Part part)
{
    if (const std::optional<QString> own = StoredReading(written))
        return *own == reading;
    for (const NameReading &r : Readings(written, part))
        if (r.katakana == reading)
            return true;
    return false;
}

// The family and given parts of a whole reading, when the name tells them.
void TakeParts(QStringView name, CustomerReading &r)
{
    const std::optional<NameSplit> parts = NameParts(name);
    if (!parts)
        return;
    const QStringList words = r.whole.split(kBetweenWords);
    if (words.size() == 2) {
        // Which word is the family name: the one the name's family name is
        // read so. Neither or both: not known apart (株式会社 山田 is no
        // family and given name).
        const bool firstIsFamily = IsReadingOf(words[0], parts->family, Part::Family);
        const bool secondIsFamily = IsReadingOf(words[1], parts->family, Part::Family);
        if (firstIsFamily == secondIsFamily)
            return;
        r.family = firstIsFamily ? words[0] : words[1];
        r.given = firstIsFamily ? words[1] : words[0];
        r.whole = r.family + kBetweenWords + r.given;
        return;
    }
    if (words.size() != 1)
        return;
    // Written as one word: apart only where a reading of the family name
    // starts it and the rest is a reading of the given name.
    for (const NameReading &family : Readings(parts->family, Part::Family)) {
        if (family.katakana.size() >= r.whole.size() || !r.whole.startsWith(family.katakana))
            continue;
        const QString rest = r.whole.mid(family.katakana.size());
        if (IsReadingOf(rest, parts->given, Part::Given)) {
            r.family = family.katakana;
            r.given = rest;
            return;
        }
    }
}

}  // namespace

int StoredSource(ReadingSource source)
{
    return int(source);
}

ReadingSource SourceFromStored(int stored)
{
    switch (stored) {
    case int(ReadingSource::Mail):
    case int(ReadingSource::Import):
    case int(ReadingSource::Typed):
    case int(ReadingSource::Guessed):
        return ReadingSource(stored);
    default:
        return ReadingSource::None;
    }
}

bool GivenReading::empty() const
{
    const auto blank = [](const QString &s) { return s.trimmed().remove(kBetweenWords).isEmpty(); };
    return blank(whole) && blank(family) && blank(given);
}

std::optional<CustomerReading> ReadingFrom(QStringView name, const GivenReading &given, ReadingSource source)
{
    if (given.empty())
        return CustomerReading{};
    const auto stored = [](const QString &text) -> std::optional<QString> {
        if (text.trimmed().remove(kBetweenWords).isEmpty())
            return QString();
        return StoredReading(text);
    };
    const std::optional<QString> whole = stored(given.whole), family = stored(given.family),
                                 givenName = stored(given.given);
    if (!whole || !family || !givenName)
        return std::nullopt;
    CustomerReading r;
    r.source = source;
    // A part of several words is no name's part.
    const bool partsKnown = !family->isEmpty() && !givenName->isEmpty() && !family->contains(kBetweenWords) &&
                            !givenName->contains(kBetweenWords);
    if (partsKnown) {
        r.family = *family;
        r.given = *givenName;
    }
    if (!whole->isEmpty())
        r.whole = *whole;
    else if (partsKnown)
        r.whole = r.family + kBetweenWords + r.given;
    else
        r.whole = !family->isEmpty() ? *family : *givenName;
    if (!partsKnown)
        TakeParts(name, r);
    return r;
}

ReadingCandidates GuessCustomerReading(QStringView name)
{
    ReadingCandidates c;
    const std::optional<ReadingGuess> guess = GuessReading(name, Others::Wanted);
    if (!guess)
        return c;
    c.reading = {guess->reading, guess->family, guess->given, ReadingSource::Guessed};
    c.others = guess->others;
    return c;
}

CustomerReading ReadingOrGuess(QStringView name, const GivenReading &given, ReadingSource source)
{
    if (const std::optional<CustomerReading> r = ReadingFrom(name, given, source); r && !r->empty())
        return *r;
    const std::optional<ReadingGuess> guess = GuessReading(name, Others::NotWanted);
    if (!guess)
        return {};
    return {guess->reading, guess->family, guess->given, ReadingSource::Guessed};
}

std::optional<QString> CarrierKana(QStringView reading, int byteLimit)
{
    std::optional<QString> half = HalfWidthKana(reading);
    if (!half || half->isEmpty() || byteLimit <= 0)
        return std::nullopt;
    // Every character of half-width kana is one byte in Shift_JIS.
    if (half->size() > byteLimit) {
        qsizetype cut = byteLimit;
        while (cut > 0 && (half->at(cut) == u'ﾞ' || half->at(cut) == u'ﾟ'))
            --cut;
        half->truncate(cut);
    }
    while (half->endsWith(u' '))
        half->chop(1);
    if (half->isEmpty())
        return std::nullopt;
    return half;
}

}  // namespace names
