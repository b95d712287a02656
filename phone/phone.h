#pragma once

// Japanese telephone numbers as they are usually written, grouped by
// libphonenumber's metadata for every area code.

#include <QString>
#include <QStringView>

#include <optional>

namespace phone {

// A Japanese number as it is usually written (03-1234-5678, 0467-12-3456,
// 090-1234-5678, 0120-123-456), through libphonenumber. Full-width digits and
// dashes, blanks, brackets and +81 are read; digits given with hyphens already
// are kept as written (in half-width) when the number is valid. nullopt when
// it is not a valid Japanese number.
std::optional<QString> FormatJapanese(QStringView number);

}  // namespace phone
