#pragma once

// What one file brought in may make, far beyond a shop's list of a million
// customers, so that a hostile or broken file (a workbook that names the
// last column in every row, a zip that unpacks to gigabytes, millions of
// empty records) is refused with its reason before it fills the memory.

#include "import/source_table.h"

#include <QLocale>

namespace importing {

inline constexpr qsizetype kMaxRows = 2'000'000;           // rows of all the file's tables
inline constexpr qsizetype kMaxColumns = 256;              // cells of one row, the empty ones before the last included
inline constexpr qsizetype kMaxCells = 8'000'000;          // cells of all the file's rows, counted so too
inline constexpr qint64 kMaxPartBytes = 512ll << 20;       // one part of a workbook, unpacked
inline constexpr qint64 kMaxWorkbookBytes = 1024ll << 20;  // all the parts read of a workbook, unpacked

namespace testing {
// kMaxRows and kMaxCells, for tests.
inline qsizetype maxRows = kMaxRows;
inline qsizetype maxCells = kMaxCells;
}  // namespace testing

// Counts what a file has made so far; throws ReadError past a bound.
class ReadBudget {
public:
    // A row of that many cells is kept.
    void AddRow(qsizetype cells)
    {
        Column(cells - 1);
        if (++rows_ > testing::maxRows)
            throw ReadError(QStringLiteral("行が多すぎます（%1行まで）。").arg(Number(testing::maxRows)));
        cells_ += cells;
        if (cells_ > testing::maxCells)
            throw ReadError(QStringLiteral("セルが多すぎます（%1個まで）。").arg(Number(testing::maxCells)));
    }
    // A cell is about to be kept at column (from 0).
    static void Column(qsizetype column)
    {
        if (column >= kMaxColumns)
            throw ReadError(QStringLiteral("列が多すぎます（%1列まで）。").arg(kMaxColumns));
    }
    // One more shared string of a workbook: each is some cell's, so no more of them than cells.
    static void SharedString(qsizetype count)
    {
        if (count > testing::maxCells)
            throw ReadError(QStringLiteral("セルが多すぎます（%1個まで）。").arg(Number(testing::maxCells)));
    }

private:
    static QString Number(qsizetype n) { return QLocale(QLocale::Japanese).toString(qlonglong(n)); }
    qsizetype rows_ = 0;
    qsizetype cells_ = 0;
};

}  // namespace importing
