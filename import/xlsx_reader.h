#pragma once

// Excel workbooks (.xlsx, Office Open XML): every worksheet as a table. The
// archive is read with libzip, the sheets' XML with QXmlStreamReader.

#include "import/source_table.h"

#include <QString>

namespace importing {

// Throws ReadError when the file is no workbook or a part of it is damaged.
SourceFile ReadWorkbook(const QString &path);

// A number as a cell shows it under its number format: "000-0000" pads a
// postal code typed as a number, a general format drops ".0". Formats other
// than plain digit patterns give the number in its shortest form.
QString FormatNumber(const QString &stored, const QString &formatCode);

}  // namespace importing
