#pragma once

// Kana as readings are kept, typed and printed: katakana in full width for
// storing, half-width kana for carriers' kana columns, Hepburn romaji typed in
// a search box, the form two readings are compared in, and the key of the
// あいうえお order. Qt Core only.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace names {

// True for the kana of a reading: hiragana, katakana in full or half width,
// the marks ー, ゛ ゜, ・ and the blanks between family and given name. Other
// characters (kanji, Latin letters, digits) make it false; so does a text of
// blanks alone.
bool IsKanaText(QStringView text);

// A reading as it is stored: hiragana and half-width kana made full-width
// katakana (ﾀﾞ, た, だ and タ゛ all become ダ), ゝゞヽヾ spelt out, blanks
// folded to one ideographic space between words and none at the ends.
// Nothing when the text holds anything but kana (IsKanaText).
std::optional<QString> StoredReading(QStringView text);

// A stored reading in half-width kana, as carriers' kana columns take it
// (ダ → ﾀﾞ, the blank between words one ASCII blank). Kana without a
// half-width form take their nearest one (ヮ → ﾜ, ヰ → ｲ, ヱ → ｴ, ヵ → ｶ,
// ヶ → ｹ, ヴ → ｳﾞ). Nothing when the text holds anything but kana.
std::optional<QString> HalfWidthKana(QStringView reading);

// Romaji as people type a name: Hepburn (shi, tsu, chi, fu, ji, sha, ō,
// mb/mp), Nihon- and Kunrei-shiki (si, tu, ti, hu, zi, sya), typed kana
// (nn, xtu, ltu, wo) and passport spellings (oh, oo, ou), in any case, with
// blanks, hyphens and apostrophes. As full-width katakana; nothing when the
// text is not romaji (a letter sequence that spells no kana).
std::optional<QString> RomajiToKana(QStringView romaji);

// A reading in Hepburn romaji, lower case (サトウ → satou, シンバシ → shinbashi).
QString KanaToRomaji(QStringView reading);

// The form a typed search and a stored reading are compared in: katakana,
// the long vowel written with ー or a repeated vowel made one (サトウ, サトー,
// サト and satoh all give サト), ヂ ヅ as ジ ズ, ヲ as オ, no blanks. Hiragana,
// half-width kana and romaji are taken too; an empty text for any other text.
QString SearchForm(QStringView text);

// The key of the あいうえお order of readings, compared as bytes: first by the
// kana without their marks (ハ, バ and パ alike; small as large; ー as the vowel
// before it), then by the marks (clear before ゛ before ゜), then small before
// large, then katakana's length mark before the vowel written out. Characters
// other than kana sort after every kana, by their code points.
QByteArray ReadingSortKey(QStringView reading);
// The same, appended to out (for sorting many without a key each).
void AppendReadingSortKey(QStringView reading, QByteArray &out);

}  // namespace names
