#pragma once

// What two customer rows are compared by when they may be one customer
// written twice: keys that agree however the same name, address or
// telephone was written (widths, blanks, variant kanji, kanji numerals,
// 丁目・番地・号 or hyphens, ヶ or ケ, with or without the building's name).

#include <QString>
#include <QStringList>
#include <QStringView>

namespace likeness {

// The name as compared: widths and case folded (NFKC), no blanks, variant
// kanji in their common form (髙橋 as 高橋), 様 or 殿 at its end left out,
// 株式会社 and ㈱ alike.
QString NameKey(QStringView name);

// A reading as compared: as names::SearchForm gives it (katakana, long vowels
// and blanks folded). A name written in kana is its own reading. Empty when
// there is none.
QString ReadingKey(QStringView reading, QStringView name);

// The telephone's digits (widths folded, +81 as 0); empty when fewer than nine.
QString TelephoneKey(QStringView telephone);

// The postal code's seven digits and the address folded: the prefecture left
// out, widths, blanks and variant kanji folded, kanji numerals as digits,
// 丁目, 番地, 番, 号, の and every dash between numbers as one hyphen, ヶ ヵ ケ
// が between kanji as ケ, and what follows the block's numbers (a building,
// a room: after a blank, after a word, or a fourth number) left out. Empty
// when the address is.
QString AddressKey(QStringView postalCode, QStringView prefecture, QStringView address);

// Spellings a stored name may have when its NameKey is name's: as given,
// folded, without blanks and with one blank (ASCII or ideographic) where the
// family name ends, with 様, and with each variant kanji of its common ones
// (高橋 also as 髙橋). For finding a customer's near namesakes through the
// name's index; at most kMostSpellings, the likeliest first.
inline constexpr int kMostSpellings = 96;
QStringList NameSpellings(QStringView name);

// Kanji numerals as Arabic digits: 二十三 → 23, 百五 → 105, 〇一 → 01; other text unchanged.
QString KanjiNumeralsAsDigits(QStringView text);

}  // namespace likeness
