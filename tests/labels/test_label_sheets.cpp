// The sheet table: every row printable, slots where the maker puts them, and
// customers placed from the first free label of a partly used sheet.

#include "labels/label_page.h"
#include "labels/label_sheets.h"
#include "labels/printer_adjustment.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QSettings>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

TEST(LabelSheets, EveryRowFitsA4WithoutOverlap)
{
    QSet<QString> ids;
    for (const labels::Sheet &sheet : labels::Sheets()) {
        SCOPED_TRACE(sheet.id.toStdString());
        EXPECT_EQ(labels::SheetProblem(sheet), QString());
        EXPECT_FALSE(ids.contains(sheet.id)) << "ids are what the settings keep";
        ids.insert(sheet.id);
        EXPECT_NE(sheet.id, labels::kCustomSheetId);
        EXPECT_TRUE(sheet.title.startsWith(QString::number(sheet.Slots()) + u"面"_s))
            << "the title leads with the count";
        // Neighbours touch or leave a gap; the last label ends on the page.
        const QRectF last = sheet.SlotMm(sheet.Slots() - 1);
        EXPECT_LE(last.right(), labels::kA4WidthMm + 0.05);
        EXPECT_LE(last.bottom(), labels::kA4HeightMm + 0.05);
        if (sheet.columns > 1) {
            EXPECT_FALSE(sheet.SlotMm(0).intersects(sheet.SlotMm(1).adjusted(0.01, 0, 0, 0)));
        }
        if (sheet.rows > 1) {
            EXPECT_FALSE(sheet.SlotMm(0).intersects(sheet.SlotMm(sheet.columns).adjusted(0, 0.01, 0, 0)));
        }
    }
    EXPECT_TRUE(labels::SheetById(u"a4-12"_s));
    EXPECT_FALSE(labels::SheetById(u"a4-13"_s));
}

TEST(LabelSheets, BrokenSheetsAreRefusedWithAReason)
{
    const labels::Sheet good = *labels::SheetById(u"a4-12"_s);
    struct Case {
        const char *why;
        labels::Sheet sheet;
    };
    auto with = [&](auto change) {
        labels::Sheet s = good;
        change(s);
        return s;
    };
    const Case cases[] = {
        {"no column", with([](labels::Sheet &s) { s.columns = 0; })},
        {"no height", with([](labels::Sheet &s) { s.heightMm = 0; })},
        {"a negative margin", with([](labels::Sheet &s) { s.leftMm = -1; })},
        {"not a number", with([](labels::Sheet &s) { s.topMm = std::numeric_limits<double>::quiet_NaN(); })},
        {"columns overlap", with([](labels::Sheet &s) { s.pitchXMm = s.widthMm - 1; })},
        {"rows overlap", with([](labels::Sheet &s) { s.pitchYMm = s.heightMm - 1; })},
        {"off the right edge", with([](labels::Sheet &s) { s.leftMm = 40; })},
        {"off the bottom", with([](labels::Sheet &s) { s.rows = 7; })},
    };
    for (const Case &c : cases)
        EXPECT_NE(labels::SheetProblem(c.sheet), QString()) << c.why;
    // One column needs no horizontal pitch.
    EXPECT_EQ(labels::SheetProblem(with([](labels::Sheet &s) {
                  s.columns = 1;
                  s.pitchXMm = 0;
              })),
              QString());
}

TEST(LabelSheets, SlotsAndPlacesFromTheStartPosition)
{
    const labels::Sheet sheet = *labels::SheetById(u"a4-12"_s);  // 2 × 6
    EXPECT_EQ(sheet.SlotMm(0), QRectF(18.6, 21.2, 86.4, 42.3));
    EXPECT_EQ(sheet.SlotMm(3), QRectF(18.6 + 86.4, 21.2 + 42.3, 86.4, 42.3));
    EXPECT_EQ(sheet.SlotMm(11).bottomRight(), QPointF(18.6 + 2 * 86.4, 21.2 + 6 * 42.3));

    struct Case {
        int index, start, page, slot;
    };
    const Case cases[] = {
        {0, 1, 0, 0},   {11, 1, 0, 11}, {12, 1, 1, 0},  // a full sheet, then the next
        {0, 5, 0, 4},   {7, 5, 0, 11},  {8, 5, 1, 0},   // the first four labels used already
        {0, 12, 0, 11}, {1, 12, 1, 0},                  // only the last label left
        {0, 0, 0, 0},   {0, 99, 0, 11},                 // out of range: the nearest label
    };
    for (const Case &c : cases) {
        const labels::Place place = labels::PlaceOf(c.index, sheet, c.start);
        EXPECT_EQ(place.page, c.page) << c.index << " from " << c.start;
        EXPECT_EQ(place.slot, c.slot) << c.index << " from " << c.start;
    }
    EXPECT_EQ(labels::PageCount(0, sheet, 5), 0);
    EXPECT_EQ(labels::PageCount(8, sheet, 5), 1);
    EXPECT_EQ(labels::PageCount(9, sheet, 5), 2);
}

// What the calibration sheet's measures give: a printer that moves and
// shrinks its page gets the adjustment that undoes both, also when the sheet
// was printed with an earlier adjustment.
TEST(PrinterAdjustment, CalibratedFromTheTwoCrosses)
{
    struct Printer {  // puts a drawn point x at x × k + d
        double kx, dx, ky, dy;
    };
    struct Case {
        const char *why;
        Printer printer;
        labels::Adjustment printedWith;
    };
    const Case cases[] = {
        {"a printer that is right", {1, 0, 1, 0}, {}},
        {"moved right and up", {1, 1.5, 1, -2.0}, {}},
        {"a page shrunk to 98 % from its corner", {0.98, 0, 0.98, 0}, {}},
        {"moved and shrunk, measured on a sheet already adjusted", {0.985, 2.5, 1.01, -1.0}, {1.0, 0.5, 101.0, 99.0}},
    };
    for (const Case &c : cases) {
        const auto print = [&](QPointF nominal) {
            const labels::Adjustment &a = c.printedWith;
            const double x = nominal.x() * a.scaleXPercent / 100 + a.rightMm;
            const double y = nominal.y() * a.scaleYPercent / 100 + a.downMm;
            return QPointF(x * c.printer.kx + c.printer.dx, y * c.printer.ky + c.printer.dy);
        };
        const auto adjusted =
            labels::Calibrated(c.printedWith, {print(labels::kFirstCrossMm), print(labels::kSecondCrossMm)});
        ASSERT_TRUE(adjusted) << c.why;
        // Printed with the new adjustment, any point lands where it belongs.
        for (const QPointF nominal : {QPointF(0, 0), labels::kFirstCrossMm, QPointF(105, 148.5), QPointF(210, 297)}) {
            const double x = nominal.x() * adjusted->scaleXPercent / 100 + adjusted->rightMm;
            const double y = nominal.y() * adjusted->scaleYPercent / 100 + adjusted->downMm;
            EXPECT_NEAR(x * c.printer.kx + c.printer.dx, nominal.x(), 0.25) << c.why;
            EXPECT_NEAR(y * c.printer.ky + c.printer.dy, nominal.y(), 0.25) << c.why;
        }
    }
    EXPECT_EQ(labels::Calibrated({}, {labels::kFirstCrossMm, labels::kSecondCrossMm}), labels::Adjustment{});
    // Measures no printed sheet can give: crosses swapped, on one spot, or a
    // page printed at half its size.
    EXPECT_FALSE(labels::Calibrated({}, {labels::kSecondCrossMm, labels::kFirstCrossMm}));
    EXPECT_FALSE(labels::Calibrated({}, {labels::kFirstCrossMm, labels::kFirstCrossMm}));
    EXPECT_FALSE(labels::Calibrated({}, {labels::kFirstCrossMm / 2, labels::kSecondCrossMm / 2}));
}

// Each printer keeps its own, by its name, whatever the name holds.
TEST(PrinterAdjustment, KeptByPrinterName)
{
    QTemporaryDir config;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
    const labels::Adjustment one{1.5, -2.0, 98.5, 100.0};
    const labels::Adjustment two{-0.5, 0.0, 100.0, 101.5};
    labels::SaveAdjustment(u"EPSON PX-105"_s, one);
    labels::SaveAdjustment(u"ipp://printer.local/ipp/print"_s, two);
    labels::SaveAdjustment(u"ラベル 用"_s, two);
    EXPECT_EQ(labels::LoadAdjustment(u"EPSON PX-105"_s), one);
    EXPECT_EQ(labels::LoadAdjustment(u"ipp://printer.local/ipp/print"_s), two);
    EXPECT_EQ(labels::LoadAdjustment(u"ラベル 用"_s), two);
    EXPECT_EQ(labels::LoadAdjustment(u"ipp:"_s), labels::Adjustment{}) << "no printer is a part of another's name";
    EXPECT_EQ(labels::LoadAdjustment(u"EPSON PX-106"_s), labels::Adjustment{});
    labels::SaveAdjustment(u"EPSON PX-105"_s, {});
    EXPECT_EQ(labels::LoadAdjustment(u"EPSON PX-105"_s), labels::Adjustment{});

    // A kept value that is no number, or beyond the limits, counts as none.
    {
        QSettings settings(QSettings::IniFormat, QSettings::UserScope, u"velmiro"_s, u"velmiro"_s);
        settings.setValue(u"labels/printers/P/right"_s, u"2,5"_s);
        settings.setValue(u"labels/printers/P/down"_s, 500);
        settings.setValue(u"labels/printers/P/scaleX"_s, u"nan"_s);
        settings.setValue(u"labels/printers/P/scaleY"_s, 99.5);
    }
    EXPECT_EQ(labels::LoadAdjustment(u"P"_s), (labels::Adjustment{0, 0, 100, 99.5}));
}

}  // namespace
