#pragma once

// One line of a mail as a person reads it at a glance: blank, a rule, a
// heading, a labelled field, another label, or plain text.

#include "recognise/labels.h"
#include "recognise/tables.h"

#include <QStringView>

namespace recognise {

inline constexpr qsizetype kSeparatorReach = 32;  // how far into a line a separator may stand

struct LineInfo {
    enum Kind : std::uint8_t { Blank, Rule, Heading, Field, OtherLabel, Plain } kind = Plain;
    Section section = Section::None;  // a heading's part, or the part a field label names
    Role role = Role::Name;
    bool fuzzy = false;  // the label was known by the words it contains, not as a whole
    bool alone = false;  // a label of no customer's field, alone on its line
    // A label the tables do not hold and no word of it excludes ("ご自宅"):
    // its value may still be the street line of an address, by its content.
    bool unnamed = false;
    QStringView text;   // the line without blanks at its ends
    QStringView label;  // as written
    QStringView value;  // after the separator, trimmed; empty: on the lines below
};

// Marks in front of a label or heading, and blanks, taken off.
QStringView StripLeadMarks(QStringView s);

// exact: whether an unknown "label: value" must be told from a plain line;
// without it a line that cannot start a known label and has no separator
// near its start is plain at once.
LineInfo Analyse(QStringView line, bool exact);

}  // namespace recognise
