#include "labels/label_sheets.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace labels {
namespace {

// To add a sheet, add a row: the figures from the maker's dimension drawing
// (label size, the top and left margins to the first label, the pitch from
// one label's edge to the next one's), and where they come from. The test of
// the table checks every row fits A4 without overlapping labels.
//
// Sources. The maker's own product pages could not be read from here; the
// figures are those of the gLabels template file hisago-templates.xml, which
// gives each Hisago sheet with its product page at hisago.co.jp. The 44-label
// row agrees with a public label script's note that A-one 28388 measures
// 8.4 + 4 × 48.3 + 8.4 by 8.8 + 11 × 25.4 + 8.8 mm from the maker's drawing.
const Sheet kSheets[] = {
    // ヒサゴ ELM008 (hisago.co.jp detail ELM008), labels edge to edge.
    {u"a4-12"_s, u"12面（2列×6段）86.4×42.3mm　ヒサゴ ELM008 ほか"_s, 2, 6, 86.4, 42.3, 18.6, 21.2, 86.4, 42.3},
    // ヒサゴ ELM009 (detail ELM009): the columns reach the sheet's sides.
    {u"a4-18"_s, u"18面（3列×6段）70×42.3mm　ヒサゴ ELM009 ほか"_s, 3, 6, 70.0, 42.3, 0.0, 21.2, 70.0, 42.3},
    // ヒサゴ OP3007 (detail OP3007), with top and bottom margins.
    {u"a4-21"_s, u"21面（3列×7段）70×38.1mm　ヒサゴ OP3007 ほか"_s, 3, 7, 70.0, 38.1, 0.0, 14.8, 70.0, 38.1},
    // ヒサゴ ELM012 (detail ELM012).
    {u"a4-24"_s, u"24面（3列×8段）66×33.9mm　ヒサゴ ELM012 ほか"_s, 3, 8, 66.0, 33.9, 6.0, 12.9, 66.0, 33.9},
    // ヒサゴ ELM022 (detail ELM022); the same as エーワン 28388.
    {u"a4-44"_s, u"44面（4列×11段）48.3×25.4mm　ヒサゴ ELM022、エーワン 28388 ほか"_s, 4, 11, 48.3, 25.4, 8.4, 8.8,
     48.3, 25.4},
};

// Printed lengths are given to a tenth of a millimetre; sums of them may
// exceed the page by rounding.
constexpr double kToleranceMm = 0.05;

}  // namespace

QRectF Sheet::SlotMm(int slot) const
{
    const int column = slot % columns;
    const int row = slot / columns;
    return QRectF(leftMm + column * pitchXMm, topMm + row * pitchYMm, widthMm, heightMm);
}

std::span<const Sheet> Sheets()
{
    return kSheets;
}

std::optional<Sheet> SheetById(QStringView id)
{
    for (const Sheet &sheet : kSheets) {
        if (sheet.id == id)
            return sheet;
    }
    return std::nullopt;
}

QString SheetProblem(const Sheet &sheet)
{
    const double values[] = {sheet.widthMm, sheet.heightMm, sheet.leftMm, sheet.topMm, sheet.pitchXMm, sheet.pitchYMm};
    for (double value : values) {
        if (!std::isfinite(value) || value < 0)
            return u"寸法に正しくない値があります。"_s;
    }
    if (sheet.columns < 1 || sheet.rows < 1 || sheet.widthMm <= 0 || sheet.heightMm <= 0)
        return u"列と段は1以上、ラベルの幅と高さは0より大きくしてください。"_s;
    if ((sheet.columns > 1 && sheet.pitchXMm + kToleranceMm < sheet.widthMm) ||
        (sheet.rows > 1 && sheet.pitchYMm + kToleranceMm < sheet.heightMm))
        return u"ラベルが重なります。間隔はラベルの幅と高さ以上にしてください。"_s;
    const QRectF last = sheet.SlotMm(sheet.Slots() - 1);
    if (last.right() > kA4WidthMm + kToleranceMm || last.bottom() > kA4HeightMm + kToleranceMm)
        return u"ラベルが A4 の用紙からはみ出します。"_s;
    return {};
}

}  // namespace labels
