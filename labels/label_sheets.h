#pragma once

// The A4 label sheets Velmiro prints on: one table, one row a sheet, every
// length in millimetres as its maker publishes it.

#include <QRectF>
#include <QString>
#include <QStringView>

#include <optional>
#include <span>

namespace labels {

inline constexpr double kA4WidthMm = 210.0;
inline constexpr double kA4HeightMm = 297.0;

struct Sheet {
    QString id;     // what the settings keep
    QString title;  // what the dialog shows
    int columns = 0;
    int rows = 0;
    double widthMm = 0;  // one label
    double heightMm = 0;
    double leftMm = 0;    // from the sheet's left edge to the first column
    double topMm = 0;     // from the sheet's top edge to the first row
    double pitchXMm = 0;  // from one label's left edge to the next one's
    double pitchYMm = 0;  // from one label's top edge to the one below

    int Slots() const { return columns * rows; }
    // Label number `slot` (from 0: left to right, then top to bottom) on the sheet.
    QRectF SlotMm(int slot) const;
};

inline const QString kCustomSheetId = QStringLiteral("custom");

// The common sheets, by number of labels.
std::span<const Sheet> Sheets();
std::optional<Sheet> SheetById(QStringView id);

// Why a sheet cannot be printed on (no label, a label off the A4 page, labels
// overlapping), as a sentence for the user; empty when it can.
QString SheetProblem(const Sheet &sheet);

}  // namespace labels
