#pragma once

// Comma-, tab- or semicolon-separated customer lists, quoted as RFC 4180
// describes (a field in double quotes may hold separators, line breaks and
// doubled quotes).

#include "import/source_table.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <vector>

namespace importing {

class ReadBudget;

// The records of text, each a list of fields; CR LF, LF and CR end a record
// alike. Throws ReadError when a quoted field is not closed, and when the
// records are more than budget, if given, allows.
std::vector<QStringList> ParseSeparated(QStringView text, QChar separator, ReadBudget *budget = nullptr);

// The separator the text's first records are written with: the one of
// comma, tab and semicolon that splits them into the most fields, alike in
// every record; a comma when none does.
QChar GuessSeparator(QStringView text);

// A text file's one table: decoded, separator guessed, the first record the
// header. The bytes go once decoded. Throws ReadError.
SourceFile ReadSeparatedFile(QByteArray bytes);

}  // namespace importing
