#pragma once

// How the name filter compares a stored name with the text typed. It finds
// what the plain filter finds (the folded name contains the folded text) and
// also a name written with blanks the text leaves out (佐藤 花子 for 佐藤花子)
// or with a variant of a kanji the text writes in its common form (髙橋 for
// 高橋, and the reverse). One rule for every engine: SQLite runs it as the SQL
// function contains_name(name, text); another engine can call NameContains,
// or map in its own SQL with the same table.

#include <QString>
#include <QStringView>

#include <span>
#include <string>
#include <string_view>

namespace dao {

struct KanjiVariant {
    char32_t variant;
    char32_t common;
};
// Variant kanji of names and the form they count as; every character is
// already as fold() leaves it.
std::span<const KanjiVariant> KanjiVariants();

// A folded text (UTF-8, as fold() gives it) as the loose comparison sees it:
// without blanks, variants in their common form. Appends to out.
void AppendLoose(std::string_view folded, std::string &out);

// text with each variant kanji in its common form (髙橋 → 高橋), nothing else
// changed: for comparing names and addresses written with either.
QString CommonForms(QStringView text);

// True when the text is its own loose form already, fold() and AppendLoose
// leaving it as it is, told without folding: ASCII without capitals or
// blanks, kana and kanji that no folding changes (no variant, no
// ideographic space, no half-width or compatibility form). False also for
// some texts that are, which a caller then folds in full.
bool IsLooseAlready(std::string_view utf8);

// The rule itself, for a caller with the texts at hand: true when the name
// passes the name filter for text. The empty text is in every name; a text
// of blanks alone is compared as it stands.
bool NameContains(QStringView name, QStringView text);

}  // namespace dao
