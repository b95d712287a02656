// The sheet table: every row printable, slots where the maker puts them, and
// customers placed from the first free label of a partly used sheet.

#include "labels/label_page.h"
#include "labels/label_sheets.h"

#include <gtest/gtest.h>

#include <QSet>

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

}  // namespace
