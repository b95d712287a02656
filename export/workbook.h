#pragma once

// The customer list as an Excel workbook: one sheet, a bold header row, and
// every value a text cell, so that a spreadsheet keeps leading zeros and
// never reads a value as a number, a date or a formula.

#include "store/customer_record.h"

#include <QString>

#include <span>
#include <vector>

namespace exporting {

inline const QString kWorkbookSheetName = QStringLiteral("顧客名簿");

// Writes the layout's header (Format::ExcelWorkbook) and the five values of
// each customer of `rows` (indexes into customers, in order) to path: into a
// temporary file beside it, renamed onto path once whole and on disk, so path
// holds either the whole workbook or what it held before. The error text on
// failure, empty on success.
QString WriteWorkbook(const QString &path, const std::vector<CustomerRecord> &customers,
                      std::span<const qsizetype> rows);

// The widths WriteWorkbook gives the five columns, in Excel's unit (about one
// digit; a full-width character takes two): wide enough for the longest
// value, within bounds.
std::vector<double> WorkbookColumnWidths(const std::vector<CustomerRecord> &customers, std::span<const qsizetype> rows);

// Excel's limit for the text of one cell, in UTF-16 units.
inline constexpr qsizetype kWorkbookCellLimit = 32767;

}  // namespace exporting
