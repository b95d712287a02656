#pragma once

// A person's name in a value or a line: what of it is the name, whether it
// looks like a name at all, and which of its parts is the family name.

#include "recognise/order_recogniser.h"

#include <QString>
#include <QStringView>

namespace recognise {

// The name in a value, as NormaliseName gives it, as a view of the value:
// no honorific, no bracketed reading, no mail address behind it.
QStringView NameIn(QStringView value);
// The reading in brackets behind a name ("山田 太郎（ヤマダ タロウ）様"); empty when none.
QStringView BracketedReading(QStringView value);

// The name without the sub-labels some forms write into it ("[姓] 佐々木
// [名] 奈々", "姓：佐々木 名：奈々"); the name itself when it has none.
QString WithoutSubLabels(QStringView name);

// Whether a name has a bracket, separator or sub-label's first character at all.
bool MayHaveSubLabels(QStringView name);

// The person's name in a labelled value: NameIn, then WithoutSubLabels.
QString PersonName(QStringView value);

// Whether a name read from a mail looks like one: not a sentence, a
// greeting, a closing word (以上), a label or heading, an address or a number.
bool LooksLikeName(QStringView name);

// A line that may be a person's name: short, no number, no address.
bool NameLike(QStringView s);

// "Hi 花子 佐藤,", "Dear X", "佐藤 花子 様": the person the mail is written
// to, without blanks; empty when the line names nobody.
QString GreetingName(QStringView line);

// A name of two parts put family name first when the dictionary says its
// first part is a given name and its second a family name.
struct OrderedName {
    QString name;
    bool swapped = false;     // the parts were turned round
    bool familyKnown = false;  // the dictionary knows which part is the family name
};
OrderedName FamilyNameFirst(const QString &name, const ReadingContext &context);

// The two parts of a name, when a blank parts it into exactly two.
bool SplitName(QStringView name, QStringView &first, QStringView &second, QStringView &blank);

}  // namespace recognise
