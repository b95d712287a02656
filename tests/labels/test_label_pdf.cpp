// Labels as a reader of the PDF finds them: poppler's word boxes in their
// sheet's slots, addresses broken at boundaries, every character printed.

#include "export/address_breaks.h"
#include "labels/label_page.h"
#include "support/customers.h"
#include "support/pdf_text.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QTemporaryDir>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

class LabelPdf : public ::testing::Test {
protected:
    QString Write(const std::vector<labels::LabelText> &texts, const labels::PrintOptions &options,
                  const QString &name = u"labels.pdf"_s)
    {
        const QString path = dir_.filePath(name);
        EXPECT_EQ(labels::WritePdf(path, texts, options), QString());
        return path;
    }
    QTemporaryDir dir_;
};

std::vector<labels::LabelText> Numbered(int count)
{
    std::vector<labels::LabelText> texts;
    for (int i = 0; i < count; ++i)
        texts.push_back(labels::LabelOf(support::NumberedCustomer(u"試験"_s, i)));
    return texts;
}

const support::PdfWord *Find(const std::vector<support::PdfWord> &words, const QString &text)
{
    auto it = std::find_if(words.begin(), words.end(), [&](const support::PdfWord &w) { return w.text == text; });
    return it == words.end() ? nullptr : &*it;
}

// Label `index` stands in the slot its place gives: 〒 at the slot's top left,
// the name inside it, on the right page.
void ExpectInSlot(const std::vector<support::PdfWord> &words, const labels::LabelText &text, const labels::Sheet &sheet,
                  const labels::Place &place)
{
    const QRectF slot = sheet.SlotMm(place.slot);
    const support::PdfWord *postal = Find(words, u"〒"_s + text.postalCode);
    ASSERT_TRUE(postal) << text.postalCode.toStdString();
    EXPECT_EQ(postal->page, place.page);
    EXPECT_GE(postal->mm.left(), slot.left() + 1.5);
    EXPECT_LE(postal->mm.left(), slot.left() + 5.0);
    EXPECT_GE(postal->mm.top(), slot.top() + 1.0);
    EXPECT_LE(postal->mm.top(), slot.top() + 5.0);
    const support::PdfWord *name = nullptr;
    for (const support::PdfWord &w : words) {
        if (w.text.startsWith(text.name))
            name = &w;
    }
    ASSERT_TRUE(name) << text.name.toStdString();
    EXPECT_EQ(name->page, place.page);
    EXPECT_TRUE(slot.contains(name->mm)) << text.name.toStdString();
}

TEST_F(LabelPdf, FirstAndLastLabelsOfEverySheetInTheirSlots)
{
    for (const labels::Sheet &sheet : labels::Sheets()) {
        SCOPED_TRACE(sheet.id.toStdString());
        const auto texts = Numbered(sheet.Slots() + 1);
        const auto words = support::PdfWords(Write(texts, {sheet, 1, {}, {}}, sheet.id + u".pdf"_s));
        ASSERT_FALSE(words.empty());
        EXPECT_EQ(words.back().page, 1) << "one more label than a sheet holds starts a second page";
        for (int index : {0, sheet.Slots() - 1, sheet.Slots()})
            ExpectInSlot(words, texts[index], sheet, labels::PlaceOf(index, sheet, 1));
    }
}

TEST_F(LabelPdf, APartlyUsedSheetStartsAtTheChosenLabel)
{
    const labels::Sheet sheet = *labels::SheetById(u"a4-12"_s);
    const auto texts = Numbered(9);
    const auto words = support::PdfWords(Write(texts, {sheet, 5, {}, {}}));
    // Label 5 of 2 × 6 is the third row's left one: 18.6 mm, 21.2 + 2 × 42.3 mm.
    ExpectInSlot(words, texts[0], sheet, {0, 4});
    EXPECT_EQ(sheet.SlotMm(4).topLeft(), QPointF(18.6, 105.8));
    ExpectInSlot(words, texts[7], sheet, {0, 11});
    ExpectInSlot(words, texts[8], sheet, {1, 0});
    for (const support::PdfWord &w : words) {
        if (w.page == 0) {
            EXPECT_GE(w.mm.top(), sheet.SlotMm(4).top()) << "nothing on the used labels: " << w.text.toStdString();
        }
    }
}

// The address runs of a label: after the postal code, before the name.
QStringList AddressLines(const std::vector<labels::TextRun> &runs)
{
    QStringList lines;
    for (const labels::TextRun &run : runs) {
        if (run.text.endsWith(u"様"_s))
            break;
        if (!run.text.startsWith(u"〒"_s))
            lines << run.text;
    }
    return lines;
}

TEST_F(LabelPdf, LongAddressesBreakOnlyAtBoundaries)
{
    const QString addresses[] = {
        u"東京都千代田区千代田1丁目2番3号パークタワー1203号室"_s,
        u"大阪府大阪市北区梅田二丁目十二番地　梅田スカイビルディング十二階"_s,
        u"北海道札幌市中央区北3条西4丁目1-1 日本生命札幌ビル5F"_s,
        u"京都府京都市中京区河原町通三条上る下丸屋町123-4 ハイツ河原町101号"_s,
        u"神奈川県横浜市西区みなとみらい２－３－１　ランドマークタワー12ー34"_s,
    };
    QPdfWriter device(dir_.filePath(u"measure.pdf"_s));
    device.setResolution(1200);
    for (const labels::Sheet &sheet : labels::Sheets()) {
        for (const QString &address : addresses) {
            SCOPED_TRACE(sheet.id.toStdString() + " " + address.toStdString());
            const auto runs = labels::LayOutLabel({u"100-0001"_s, address, u"山田 太郎"_s}, {},
                                                  QSizeF(sheet.widthMm, sheet.heightMm), device);
            const QStringList lines = AddressLines(runs);
            ASSERT_GE(lines.size(), 2) << "every address here is longer than a label line";
            // The lines are the address in order, each ending at a boundary;
            // only the blanks at a break are gone.
            const auto breaks = exporting::AddressBreaks(address);
            qsizetype at = 0;
            for (qsizetype i = 0; i < lines.size(); ++i) {
                while (address[at] == u' ' || address[at] == u'\u3000')
                    ++at;
                ASSERT_EQ(QStringView(address).sliced(at, lines[i].size()), lines[i]);
                at += lines[i].size();
                if (i + 1 < lines.size()) {
                    EXPECT_TRUE(std::count(breaks.begin(), breaks.end(), at) ||
                                std::count(breaks.begin(), breaks.end(), at + 1))
                        << "line " << i << " ends inside a word: " << lines[i].toStdString();
                }
            }
            EXPECT_EQ(at, address.size());
            for (const labels::TextRun &run : runs) {
                EXPECT_GT(run.baselineMm.y(), 0);
                EXPECT_LT(run.baselineMm.y(), sheet.heightMm) << run.text.toStdString();
            }
        }
    }
    // What is laid out is what the PDF holds.
    const labels::Sheet sheet = *labels::SheetById(u"a4-12"_s);
    const auto words = support::PdfWords(Write({{u"100-0001"_s, addresses[0], u"山田 太郎"_s}}, {sheet, 1, {}, {}}));
    EXPECT_TRUE(Find(words, u"東京都千代田区千代田1丁目2番3号"_s));
    EXPECT_TRUE(Find(words, u"パークタワー1203号室"_s));
}

// Every character of a name or an address has a glyph in one of the label fonts.
bool SomeLabelFontHas(char32_t c)
{
    for (const QString &family : labels::LabelFont(10).families()) {
        if (QRawFont::fromFont(QFont(family)).supportsCharacter(c))
            return true;
    }
    return false;
}

TEST_F(LabelPdf, EveryCharacterPrintsWithAnEmbeddedFont)
{
    // 𠮷 and 𩸽 lie beyond the BMP; 髙, 﨑, 俱, 剝, 伕 and ① are outside JIS
    // X 0208; IPA Gothic has neither 𠮷 (no JIS X 0213 character) nor 伕.
    const labels::LabelText fixture{u"100-0001"_s, u"神奈川県川崎市中原区剝町1丁目2-3 山﨑伕ハイツ①101"_s,
                                    u"𠮷野 髙俱𩸽子"_s};
    const QString sender =
        labels::SenderLine(u"㈱ベルミロ商店"_s, u"150-0001"_s, u"東京都渋谷区神宮前1-2-3"_s, u"03-1234-5678"_s);
    const QString all = fixture.postalCode + fixture.address + fixture.name + sender;
    for (char32_t c : all.toUcs4())
        EXPECT_TRUE(SomeLabelFontHas(c)) << std::hex << unsigned(c);

    const QString path = Write({fixture}, {*labels::SheetById(u"a4-12"_s), 1, sender, {}});
    const auto fonts = support::PdfFonts(path);
    ASSERT_FALSE(fonts.empty());
    for (const support::PdfFont &font : fonts)
        EXPECT_TRUE(font.embedded) << font.name.toStdString();
    // The PDF's text holds every character of the BMP; Qt's PDF writer maps
    // no glyph beyond it back to its character, so for those the font that
    // drew them is checked below.
    QString text;
    for (const support::PdfWord &w : support::PdfWords(path))
        text += w.text;
    for (char32_t c : all.toUcs4()) {
        if (c < 0x10000 && !QChar(c).isSpace()) {
            EXPECT_TRUE(text.contains(QChar(c))) << std::hex << unsigned(c);
        }
    }

    // A character IPA Gothic lacks is drawn from the fallback, embedded; were
    // it missing everywhere, IPA Gothic's empty box would stand there alone.
    const QRawFont ipaGothic = QRawFont::fromFont(QFont(u"IPAGothic"_s));
    ASSERT_TRUE(ipaGothic.isValid());
    for (char32_t c : {U'𠮷', U'伕'}) {
        ASSERT_FALSE(ipaGothic.supportsCharacter(c));
        const QString one = QString::fromUcs4(&c, 1);
        const auto drawn = support::PdfFonts(
            Write({{u"100-0001"_s, u"東京都"_s, one}}, {*labels::SheetById(u"a4-12"_s), 1, {}, {}}, u"one.pdf"_s));
        EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [](const support::PdfFont &f) {
            return f.name.startsWith(u"NotoSansCJK"_s) && f.embedded;
        })) << one.toStdString();
    }
}

// A printer's adjustment moves and scales every label on every page, and
// nothing else changes.
TEST_F(LabelPdf, APrintersAdjustmentMovesAndScalesEveryLabel)
{
    const labels::Sheet sheet = *labels::SheetById(u"a4-12"_s);
    const auto texts = Numbered(sheet.Slots() + 1);
    const auto plain = support::PdfWords(Write(texts, {sheet, 1, {}, {}}, u"plain.pdf"_s));
    const labels::Adjustment adjustment{2.0, -1.5, 98.0, 101.0};
    const auto moved = support::PdfWords(Write(texts, {sheet, 1, {}, adjustment}, u"moved.pdf"_s));
    ASSERT_EQ(moved.size(), plain.size());
    for (int index : {0, sheet.Slots() - 1, sheet.Slots()}) {
        const QString postal = u"〒"_s + texts[std::size_t(index)].postalCode;
        const support::PdfWord *before = Find(plain, postal);
        const support::PdfWord *after = Find(moved, postal);
        ASSERT_TRUE(before && after) << index;
        EXPECT_EQ(after->page, before->page);
        EXPECT_NEAR(after->mm.left(), before->mm.left() * 0.98 + 2.0, 0.3) << index;
        EXPECT_NEAR(after->mm.top(), before->mm.top() * 1.01 - 1.5, 0.3) << index;
    }
}

// The calibration sheet: one page, its crosses' rulers numbered where they
// stand when the printer is right, and what it was printed with.
TEST_F(LabelPdf, TheCalibrationSheetShowsWhereToMeasure)
{
    const QString path = dir_.filePath(u"calibration.pdf"_s);
    {
        QPdfWriter writer(path);
        writer.setResolution(1200);
        labels::SetUpPage(writer);
        QPainter painter(&writer);
        labels::PaintCalibrationSheet(writer, painter, u"ラベル用プリンター"_s, {1.5, -0.5, 99.0, 100.0});
    }
    const auto words = support::PdfWords(path);
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words.back().page, 0) << "one page";
    QString text;
    for (const support::PdfWord &w : words)
        text += w.text;
    EXPECT_TRUE(text.contains(u"プリンター：ラベル用プリンター"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"横1.5mm、縦-0.5mm、倍率横99.0%、縦100.0%"_s)) << text.toStdString();
    // "100" on the horizontal ruler stands at 100 mm, drawn at 100 × 0.99 + 1.5.
    const support::PdfWord *hundred = nullptr;
    for (const support::PdfWord &w : words) {
        if (w.text == u"100"_s && w.mm.top() < 40)
            hundred = &w;
    }
    ASSERT_TRUE(hundred);
    EXPECT_NEAR(hundred->mm.center().x(), 100 * 0.99 + 1.5, 1.0);
}

}  // namespace
