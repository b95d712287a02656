#pragma once

// Printers put a page a little off: some a millimetre or two to one side,
// some a little smaller than the paper. Labels are small, so each printer
// gets its own correction, kept by its name, and a page to measure it with.

#include <QPointF>
#include <QString>

#include <optional>

class QPagedPaintDevice;
class QPainter;

namespace labels {

// What the drawing is moved and scaled by before it goes to one printer:
// a point p of the sheet (mm from its top-left corner) is drawn at
// p × scale + shift.
struct Adjustment {
    double rightMm = 0;  // negative: to the left
    double downMm = 0;   // negative: up
    double scaleXPercent = 100;
    double scaleYPercent = 100;

    bool operator==(const Adjustment &) const = default;
};

// What the settings and the dialog accept; beyond this a printer is not off
// but set up wrongly (another paper size, "fit to page").
inline constexpr double kMaxShiftMm = 30;
inline constexpr double kMinScalePercent = 90;
inline constexpr double kMaxScalePercent = 110;

// The printer's adjustment from the settings; none (all 0 and 100 %) for a
// printer never adjusted, or when what is kept is no number of the range.
Adjustment LoadAdjustment(const QString &printerName);
void SaveAdjustment(const QString &printerName, const Adjustment &adjustment);

// Makes painter, which draws in device units from the sheet's corner, draw
// where the adjustment says. Undone by painter.restore() after a save().
void ApplyAdjustment(QPainter &painter, const Adjustment &adjustment);

// The calibration sheet's two crosses, in mm from the sheet's top-left
// corner: measured on paper they give both the shift and the scale.
inline constexpr QPointF kFirstCrossMm{20, 20};
inline constexpr QPointF kSecondCrossMm{190, 277};

// Where the user found the centres of the two crosses, in mm from the
// paper's left and top edges.
struct Measured {
    QPointF firstMm;
    QPointF secondMm;
};

// The adjustment that puts the crosses where they belong, from a sheet
// printed with printedWith. nullopt when the measures cannot come from that
// sheet (the crosses swapped or too near each other) or call for more than
// the limits above.
std::optional<Adjustment> Calibrated(const Adjustment &printedWith, const Measured &measured);

// Draws the one-page calibration sheet (A4, see SetUpPage): the two crosses
// with rulers between them and what to measure, drawn with the adjustment
// it names, so that a sheet printed after calibrating shows what is left.
void PaintCalibrationSheet(QPagedPaintDevice &device, QPainter &painter, const QString &printerName,
                           const Adjustment &adjustment);

}  // namespace labels
