#pragma once

// A person's name in a value or a line: what is the name of it, and whether
// a line may be one at all.

#include <QString>
#include <QStringView>

namespace recognise {

// The name in a value, as NormaliseName gives it, as a view of the value:
// no honorific, no bracketed reading, no mail address behind it.
QStringView NameIn(QStringView value);

// A line that may be a person's name: short, no number, no address.
bool NameLike(QStringView s);

// "Hi 花子 佐藤,", "Dear X", "佐藤 花子 様": the person the mail is written
// to, without blanks; empty when the line names nobody.
QString GreetingName(QStringView line);

}  // namespace recognise
