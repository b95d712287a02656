#pragma once

// Where a Japanese address may go on to a new line or a new column: after
// the prefecture and a city's ward (…区), after 丁目/番地/番/号 (and 条) with
// their numbers, at a blank, before a building name or a block number; never
// inside a word or a number. Address labels and the
// carriers' address columns break at the same places.

#include <QList>
#include <QStringView>

#include <functional>
#include <optional>
#include <vector>

namespace exporting {

// The positions p (0 < p < text.size()) before which a new line may start,
// in increasing order. A break after blanks lies after the whole run.
std::vector<qsizetype> AddressBreaks(QStringView text);

struct AddressLines {
    // Views into the text, in order; blanks at a break or at either end of
    // the text are in no line.
    QList<QStringView> lines;
    // Some line had to be cut at a character because no boundary fitted.
    bool cutInsideWord = false;
};

// Whether `line` fits as line number `index` (from 0).
using LineFits = std::function<bool(QStringView line, qsizetype index)>;

// Fills at most maxLines lines, each with as much of the text as fits up to a
// boundary. Where not even the first piece fits, the line is cut after the
// last whole character that fits and cutInsideWord is set. nullopt when the
// text does not fit into maxLines lines, or a line cannot take even one
// character.
std::optional<AddressLines> BreakAddress(QStringView text, qsizetype maxLines, const LineFits &fits);

// How natural a break is, for a caller choosing among those that fit: at a
// blank, where a unit ends (the prefecture, a ward, 丁目/番地/号 with its
// number, before an opening bracket), or elsewhere (before a building name or
// a block number).
enum class BreakStrength { Weak, Unit, Blank };
BreakStrength StrengthOfBreak(QStringView text, qsizetype at);

// Splits the text over at most `columns` columns (a carrier's address
// fields), each line fitting its column, at boundaries only: the fewest weak
// breaks first (a blank before the end of a unit before the rest), then the
// fullest first columns. nullopt when no split at boundaries fits; the lines
// never cut inside a word.
std::optional<AddressLines> BreakAddressIntoColumns(QStringView text, qsizetype columns, const LineFits &fits);

}  // namespace exporting
