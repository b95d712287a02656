#pragma once

// A customer list as read from a file, before any of it is understood:
// named tables of text cells, the first row of each its header.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace importing {

struct SourceRow {
    QStringList cells;
    // Bit i set: cell i was a number in the file (a workbook's numeric cell),
    // so leading zeros the user typed may have been lost.
    std::uint64_t numeric = 0;

    bool IsNumeric(qsizetype column) const { return column < 64 && (numeric >> column & 1u) != 0; }
};

struct SourceTable {
    QString name;  // the sheet or table; empty for a text file
    QStringList header;
    std::vector<SourceRow> rows;  // below the header, rows of blank cells left out
};

struct SourceFile {
    enum class Kind { Text, Workbook, Access };
    Kind kind = Kind::Text;
    QString encoding;  // what a text file was read as ("UTF-8", "Shift_JIS (CP932)", …)
    QChar separator;   // a text file's separator
    std::vector<SourceTable> tables;
};

// A file that cannot be read as a customer list; what() is a Japanese
// sentence for the user.
class ReadError : public std::runtime_error {
public:
    explicit ReadError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

}  // namespace importing
