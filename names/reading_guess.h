#pragma once

// A guess at how a customer's name is read, for a customer whose mail, file
// or user gave no reading: the name tables (names.h) for family and given
// names, MeCab with its IPA dictionary for words they do not know (a shop's
// or a company's name). A guess stays a guess until the user confirms it.

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace names {

struct ReadingGuess {
    // The whole reading as stored: full-width katakana, family and given name
    // apart by one ideographic space when the name is a person's.
    QString reading;
    QString family;  // the family name's reading, when the name split into family and given name
    QString given;
    // Other whole readings worth offering, likeliest first (the guess not among them).
    QStringList others;
    enum class Basis {
        Kana,    // the name is written in kana: its own reading
        Romaji,  // the name is written in Latin letters read as romaji
        Names,   // family and given name found in the name tables
        MeCab,   // read word by word by MeCab
    } basis = Basis::Names;
};

// The guess, or nothing when no part of the name can be read (Latin letters
// that are no romaji, characters neither table nor MeCab knows). Without
// others the guess alone is made (for storing many customers).
enum class Others { Wanted, NotWanted };
std::optional<ReadingGuess> GuessReading(QStringView name, Others others = Others::Wanted);

// True when MeCab and its IPA dictionary (mecab-ipadic-utf8) could be loaded;
// without them only the name tables guess.
bool MeCabAvailable();

// MeCab's reading of a text, its words' readings joined, in full-width
// katakana; nothing when MeCab is missing or a word has no reading.
std::optional<QString> MeCabReading(QStringView text);

}  // namespace names
