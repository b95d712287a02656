#pragma once

// What the label of a line says: a field of the tables, a heading, a field
// known by the words it contains, or nothing of a customer. Labels are
// compared without blanks, ASCII half-width in lower case.

#include "recognise/tables.h"

#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace recognise {

inline constexpr qsizetype kLongestLabel = 40;  // code units looked at for a label

struct Label {
    std::array<char16_t, kLongestLabel> units;  // the first size are set
    std::size_t size = 0;
    // Made with the units, for every unknown label is looked up and read by its words.
    std::uint64_t wordStarts = 0;  // where a word of the words tables may begin, one bit a unit
    std::uint32_t hash = 0;        // of the units, as the label table hashes
    std::u16string_view View() const { return {units.data(), size}; }
};

// The label as it is compared; false when it is empty or too long to be one.
bool MakeLabel(QStringView text, Label &label);

struct FieldMatch {
    Role role;
    Section section;  // the part the label names in front of the field, if any
};

// What a label's text says, whatever line it stands on.
struct LabelSense {
    bool label = false;                 // a label at all (not too long)
    bool entry = false;                 // the tables hold it as a whole
    std::optional<FieldMatch> field;    // a field by the tables, also after a part's name
    std::optional<Section> heading;     // a heading by the tables
    std::optional<FieldMatch> byWords;  // without field or entry: a field by its words
    bool excluded = false;              // without field or entry: a word makes it no customer's field
    // Without an entry: alone on its line, the part it heads by its words
    // ("Bill to", "お客様", "Shipping address", "配送方法・お届け先").
    std::optional<Section> headingByWords;
    Label units;  // as compared (the first units.size are set)
};

void Understand(QStringView text, LabelSense &sense);

// Whether a label, as MakeLabel made it, is a field label or heading of the tables.
bool IsTableLabel(const Label &label);

// What a label's text says, from a cache of the labels met before on this
// thread: shop systems repeat theirs within a mail (the orderer's and the
// delivery's, every item's) and from one mail to the next, and a label met
// before costs a hash and a compare instead of its reading. The sense stays
// valid until the next call.
const LabelSense &SenseOf(QStringView text);

}  // namespace recognise
