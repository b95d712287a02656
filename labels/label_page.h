#pragma once

// Address labels laid out on a label sheet and drawn onto any paged device:
// a printer, the print preview, or a PDF file. No window needed.

#include "labels/label_sheets.h"
#include "labels/printer_adjustment.h"
#include "store/customer_record.h"

#include <QFont>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <vector>

class QPagedPaintDevice;
class QPainter;
class QPaintDevice;

namespace labels {

// What one label says.
struct LabelText {
    QString postalCode;
    QString address;  // prefecture and address as one text
    QString name;
};
LabelText LabelOf(const CustomerRecord &customer);

// The shop's own line in small type, from its sender settings; empty when a
// label carries none.
QString SenderLine(const QString &name, const QString &postalCode, const QString &address, const QString &telephone);

struct PrintOptions {
    Sheet sheet;
    int start = 1;       // the first free label of a partly used sheet, from 1
    QString senderLine;  // empty: no sender on the labels
    Adjustment adjustment;  // the printer's own: none for a PDF
};

// Where the customer number `index` (from 0) goes.
struct Place {
    int page = 0;
    int slot = 0;
};
Place PlaceOf(int index, const Sheet &sheet, int start);
int PageCount(int labels, const Sheet &sheet, int start);

// One piece of text: its font and the left end of its baseline, in
// millimetres from the label's top-left corner.
struct TextRun {
    QString text;
    QFont font;
    QPointF baselineMm;
};

// The fonts of the labels: IPA Gothic as in the windows, then one that has
// every character of JIS X 0213 and beyond (𠮷) for what IPA Gothic lacks.
QFont LabelFont(double pointSize);

// The texts of one label of that size as drawn on `device` (whose resolution
// the text is measured at): 〒 and postal code, the address broken at its
// natural boundaries, the name larger with 様, the sender line small at the
// bottom. Sizes shrink until everything fits.
std::vector<TextRun> LayOutLabel(const LabelText &label, const QString &senderLine, QSizeF sizeMm,
                                 const QPaintDevice &device);

// Draws text runs of a label whose top-left corner is at `originMm`.
void DrawRuns(QPainter &painter, const std::vector<TextRun> &runs, QPointF originMm);

// Draws every label onto the device, starting a new page when a sheet is
// full. The device's page must be A4 with (0, 0) at the sheet's corner.
void PaintLabels(QPagedPaintDevice &device, QPainter &painter, const std::vector<LabelText> &labels,
                 const PrintOptions &options);

// Sets a device up for label sheets: A4 portrait, no margins, so the sheet's
// corner is the origin.
void SetUpPage(QPagedPaintDevice &device);

// Writes the labels as a PDF file, whole or not at all. Empty on success,
// else why not.
QString WritePdf(const QString &path, const std::vector<LabelText> &labels, const PrintOptions &options);

}  // namespace labels
