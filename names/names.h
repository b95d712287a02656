#pragma once

// Japanese family and given names and how they are read, from two
// dictionaries compiled at build time: the name entries of ENAMDICT (EDRDG,
// CC BY-SA 3.0; every reading the dictionary knows, family names tagged (s),
// given names (g), (f) and (m), unclassified names (u)) and the person names
// of MeCab's IPA dictionary (姓 and 名, with the word cost MeCab gives them:
// the lower, the commoner in its corpus). The table is loaded on the first
// call; without it every name is unknown. Qt Core only, no window.

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace names {

enum Kind : std::uint8_t {
    kSurname = 1,
    kGiven = 2,          // a given name of either sex
    kFemale = 4,         // a woman's given name
    kMale = 8,           // a man's given name
    kUnclassified = 16,  // a name the dictionary does not say more of
    kPlace = 32,         // also a place's name (kept only beside another kind)
};
inline constexpr std::uint8_t kAnyGiven = kGiven | kFemale | kMale;

enum Source : std::uint8_t { kEnamdict = 1, kIpadic = 2 };

enum class Part { Family, Given };

struct NameReading {
    QString katakana;          // full-width katakana
    std::uint8_t kinds = 0;    // Kind bits: how the dictionaries tag the name with this reading
    std::uint8_t sources = 0;  // Source bits
    int surnameCost = -1;      // MeCab's word cost as a family name; -1: not in its dictionary as one
    int givenCost = -1;        // as a given name
    // How many names of that part begin with the same kanji read the same way
    // and end with the same kanji read the same way (the lesser of the two):
    // a reading made of the kanji's usual name readings scores high.
    int surnameSupport = 0;
    int givenSupport = 0;
    // How many names of that part are read so, in any spelling.
    int surnameSpellings = 0;
    int givenSpellings = 0;
};

struct NameInfo {
    QString written;                    // as the table has it (a variant kanji may be read as its common form)
    std::uint8_t kinds = 0;             // every Kind bit of every reading
    std::vector<NameReading> readings;  // in the table's order
    bool Known() const { return !readings.empty(); }
};

// True when a table of names could be loaded.
bool Available();
// Where the data came from, for the about text: the dictionaries, their
// versions and licences.
QString DataSource();

// The name as written (blanks at its ends ignored), or as written with
// variant kanji in their common form (髙橋 as 高橋) when the table lacks the
// first. Unknown: no readings.
NameInfo Lookup(QStringView written);

// Its readings as that part of a name, likeliest first: those the name has as
// that part before others; among them those in MeCab's dictionary by its
// cost, then by support, then by spellings. At most `most` of them.
std::vector<NameReading> Readings(QStringView written, Part part, std::size_t most = SIZE_MAX);

bool IsSurname(QStringView written);
bool IsGivenName(QStringView written);

// How common the name is as that part, as the dictionaries tell: 0 when they
// do not know it as that part; 1..999 when only ENAMDICT does (the more names
// share its readings, the higher); 1000 and above when MeCab's dictionary has
// it (the lower its cost, the higher). Comparable between names and parts.
int Commonness(QStringView written, Part part);

// How the dictionaries use a reading (hiragana, katakana or romaji) across
// every spelling: Kind bits, 0 when no name is read so.
std::uint8_t KindsOfReading(QStringView reading);
// How many family or given names are read so.
int SpellingsOfReading(QStringView reading, Part part);

// A name written in romaji as it is read: of its spellings with and without
// ウ after each o and u, the one most names of that part are read (Sato as a
// family name: サトウ; Yuki as a given name: ユキ). Nothing when it is no romaji.
std::optional<QString> RomajiNameReading(QStringView romaji, Part part);

// The ways a name written without a blank (山田花子) splits into family and
// given name, likeliest first; only splits where both halves are known as
// their parts (or the given name is kana). Empty when none is.
struct NameSplit {
    QString family;
    QString given;
    int score = 0;  // the two halves' Commonness added
};
std::vector<NameSplit> SplitName(QStringView fullName);

// Which of two words of a name is the family name, for a name whose order is
// not known (花子 山田, Hanako Yamada, ヤマダ ハナコ): true when the first is,
// false when the second is, nothing when the dictionaries cannot tell (both
// unknown, or both as likely).
std::optional<bool> FamilyNameFirst(QStringView first, QStringView second);

}  // namespace names
