#pragma once

// The reading a customer is kept with: the whole reading, the family and
// given names' readings apart when they are known, and where it came from, so
// that a guess is never taken for what the customer wrote. From what a mail,
// an imported list or the user gave, or guessed from the name. No window.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace names {

// Where a reading came from, as the list keeps it (its numbers are stored).
enum class ReadingSource : int {
    None = 0,
    Mail = 1,
    Import = 2,
    Typed = 3,    // typed or confirmed by the user
    Guessed = 4,  // unconfirmed
};

// The source as stored, and back; a number the list does not know reads as None.
int StoredSource(ReadingSource source);
ReadingSource SourceFromStored(int stored);

struct CustomerReading {
    QString whole;   // full-width katakana; words apart by one ideographic space
    QString family;  // empty when not known apart
    QString given;
    ReadingSource source = ReadingSource::None;

    bool empty() const { return whole.isEmpty(); }
    bool guessed() const { return source == ReadingSource::Guessed; }
    bool operator==(const CustomerReading &) const = default;
};

// What a door was given, as written (any kana, any width): the whole reading,
// its parts, or both.
struct GivenReading {
    QString whole;
    QString family;
    QString given;
    bool empty() const;
};

// The reading to keep for a customer named name from what was given: kana
// made full-width katakana; the whole made of its parts when only they were
// given; the parts taken from a whole of two words (in the order the name
// tables tell) or from a whole whose start is a reading of the name's family
// name. Empty (source None) when nothing was given; nothing when what was
// given is no kana (a kanji in a フリガナ column).
std::optional<CustomerReading> ReadingFrom(QStringView name, const GivenReading &given, ReadingSource source);

// A guess at the reading (source Guessed), with the other whole readings
// worth offering; empty when the name cannot be read.
struct ReadingCandidates {
    CustomerReading reading;
    QStringList others;
};
ReadingCandidates GuessCustomerReading(QStringView name);

// The reading given, or a guess when none was given or what was given is no
// kana: what a customer is stored with.
CustomerReading ReadingOrGuess(QStringView name, const GivenReading &given, ReadingSource source);

// A reading in half-width kana for a carrier's kana column of at most
// byteLimit bytes (one a half-width kana in Shift_JIS), cut where it must at
// a whole kana, never between a kana and its ﾞ or ﾟ, without a blank at the
// end. Nothing for an empty reading or one of other characters.
std::optional<QString> CarrierKana(QStringView reading, int byteLimit);

}  // namespace names
