#pragma once

// Reading a customer list from any file Velmiro takes: the kind is told by
// the file's first bytes, not by its name.

#include "import/source_table.h"

#include <QString>

namespace importing {

// A text file (CSV/TSV), an Excel workbook or an Access file. Throws
// ReadError with the reason for the user.
SourceFile ReadCustomerSource(const QString &path);

}  // namespace importing
