// Reading customer lists: text files in each encoding and separator, quoting,
// workbooks, and the Access fixtures with their values exact.

#include "export/workbook.h"
#include "import/column_mapping.h"
#include "import/csv_reader.h"
#include "import/import_rows.h"
#include "import/mdb_reader.h"
#include "import/read_limits.h"
#include "import/source_file.h"
#include "import/text_decoding.h"
#include "import/xlsx_reader.h"
#include "import_files.h"
#include "store/old_format.h"
#include "support/files.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <cstdlib>

using namespace importing;
using support::WriteFile;

namespace {

// Invented customers with what strict Shift_JIS lacks (髙 ① ㈱), a value
// mixing ASCII and kanji, and fields that need quoting.
const QStringList kHeader{QStringLiteral("お名前"), QStringLiteral("〒"), QStringLiteral("住所"),
                          QStringLiteral("電話")};
// The third row is there for quoting: its name holds a comma and quotes, its address a line break.
// Its telephone is a null QString, which still equals the empty field read back, as Qt's == does
// not tell null from empty.
const std::vector<QStringList> kRows{
    {QStringLiteral("髙橋　一郎"), QStringLiteral("980-0001"), QStringLiteral("宮城県仙台市青葉区仮町①-1"),
     QStringLiteral("022-000-0004")},
    {QStringLiteral("㈱テスト商事"), QStringLiteral("100-0001"),
     QStringLiteral("東京都千代田区架空町1-2 サンプルビル101"), QStringLiteral("03-0000-0001")},
    {QStringLiteral("山田, \"花子\""), QStringLiteral("060-0001"), QStringLiteral("北海道札幌市\n見本通3-4"),
     QString()},
};

// Builds the text of kHeader and kRows still unencoded, so one string can be turned into each
// encoding under test. The last record gets its line end too.
QString Separated(QChar separator, const QString &lineEnd)
{
    auto line = [&](const QStringList &cells) {
        QStringList quoted;
        for (const QString &cell : cells) {
            // Only what would be misread is quoted, so the set depends on the separator: the comma
            // in the third name needs quotes in a comma file, but in a tab file the name is quoted
            // for its own quotes.
            const bool quote = cell.contains(separator) || cell.contains(u'"') || cell.contains(u'\n');
            // replace() edits in place, hence the copy of the const cell. The name 山田, "花子"
            // becomes "山田, ""花子""".
            quoted.append(quote ? u'"' + QString(cell).replace(u'"', QStringLiteral("\"\"")) + u'"' : cell);
        }
        return quoted.join(separator) + lineEnd;
    };
    QString text = line(kHeader);
    for (const QStringList &row : kRows)
        text += line(row);
    return text;
}

}  // namespace

// One way to write the same text. The mark is held apart from the converter because ICU's UTF-16LE
// and UTF-8 converters write none themselves; shownAs is the label the reader must report.
struct TextCase {
    const char *encoding;  // ICU converter, or a BOM form
    QByteArray bom;
    const char *shownAs;
};

TEST(TextFiles, EveryEncodingAndSeparatorGivesTheSameCells)
{
    // Five encodings, three separators and two line ends make 30 files, whose cells must come out
    // identical.
    const TextCase cases[] = {
        {"UTF-8", {}, "UTF-8"},
        {"UTF-8", "\xEF\xBB\xBF", "UTF-8 (BOM)"},
        {kCp932Converter, {}, "Shift_JIS (CP932)"},
        {kEucJpConverter, {}, "EUC-JP"},
        {"UTF-16LE", "\xFF\xFE", "UTF-16"},
    };
    for (const TextCase &c : cases) {
        for (QChar separator : {QChar(u','), QChar(u'\t'), QChar(u';')}) {
            for (const QString &lineEnd : {QStringLiteral("\r\n"), QStringLiteral("\n")}) {
                // Casting the separator to char loses nothing, as the three tried are ASCII.
                SCOPED_TRACE(std::string(c.shownAs) + " separator " + char(separator.unicode()) +
                             (lineEnd.size() == 2 ? " CR LF" : " LF"));
                // ReadSeparatedFile gets bytes and no hint, so encoding, separator and line end
                // have to be found from the content.
                const QByteArray bytes = c.bom + support::Encode(Separated(separator, lineEnd), c.encoding);
                const SourceFile file = ReadSeparatedFile(bytes);
                EXPECT_EQ(file.encoding, QString::fromLatin1(c.shownAs));
                EXPECT_EQ(file.separator, separator);
                ASSERT_EQ(file.tables.size(), 1u);
                EXPECT_EQ(file.tables[0].header, kHeader);
                // Asserted, not expected: the loop below indexes the read rows by the count of
                // kRows.
                ASSERT_EQ(file.tables[0].rows.size(), kRows.size());
                for (std::size_t i = 0; i < kRows.size(); ++i)
                    EXPECT_EQ(file.tables[0].rows[i].cells, kRows[i]) << "row " << i;
            }
        }
    }
}

TEST(TextFiles, EucJpAndCp932AreToldApartWhereBothDecode)
{
    // Hiragana whose EUC-JP bytes read as CP932 half-width kana too.
    const QString text = QStringLiteral("name,kana\nさとう,たなか\nすずき,あいう\n");
    const QByteArray euc = support::Encode(text, kEucJpConverter);
    // Checks the premise first. さ is A4 B5 in EUC-JP, and both bytes are also single half-width
    // kana in CP932, so strict decoding alone cannot decide. If this stopped holding, the test
    // would pass without a choice being made.
    ASSERT_TRUE(DecodeStrict(kCp932Converter, euc).has_value());
    const auto decoded = DecodeText(euc);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->encoding, QStringLiteral("EUC-JP"));
    EXPECT_EQ(decoded->text, text);
    // The other direction, so that a rule simply preferring EUC-JP whenever it can would not pass.
    const auto sjis = DecodeText(support::Encode(text, kCp932Converter));
    ASSERT_TRUE(sjis);
    EXPECT_EQ(sjis->encoding, QStringLiteral("Shift_JIS (CP932)"));
    EXPECT_EQ(sjis->text, text);
}

TEST(TextFiles, QuotingAndLineRules)
{
    struct Case {
        const char16_t *text;
        std::vector<QStringList> records;
    };
    // A record ends at CR LF, at CR or LF alone, or at the end of the text. A line end after the
    // last record opens no further one, and empty lines give no record, while empty fields between
    // separators do count.
    const Case cases[] = {
        {u"a,b\r\nc,d", {{"a", "b"}, {"c", "d"}}},           // no line end at the end
        {u"a,b\rc,d\r", {{"a", "b"}, {"c", "d"}}},           // CR alone
        {u"a,b\n\n\nc,d\n", {{"a", "b"}, {"c", "d"}}},       // empty lines
        {u"a,,\n", {{"a", "", ""}}},                         // empty fields kept
        {u"\"a\"\"b\",\"c\r\nd\"\n", {{"a\"b", "c\r\nd"}}},  // doubled quote, break inside
        {u"\"\",x\n", {{"", "x"}}},                          // empty quoted field
        {u"ab\"c,d\n", {{"ab\"c", "d"}}},                    // a quote inside is a character
        {u"\"ab\"c,d\n", {{"abc", "d"}}},                    // text after the closing quote kept
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(ParseSeparated(text, u','), c.records);
    }
    try {
        ParseSeparated(u"a,b\nc,\"d\ne,f\n", u',');
        FAIL() << "an open quote must be refused";
    } catch (const ReadError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("2行目の引用符 (\") が閉じていません。"));
    }
}

// UTF-8 fails as well: 0x81 is a continuation byte with no lead before it, and 0xFE does not occur
// in UTF-8. The blank cannot be a second byte in CP932 or EUC-JP, so neither pair can be
// completed.
TEST(TextFiles, BytesValidInNoEncodingAreRefused)
{
    // Lead bytes before a blank: 0x81 is one in CP932, 0xFE in EUC-JP.
    EXPECT_THROW(ReadSeparatedFile(QByteArray("a,b\n\x81 \xFE ,c\n")), ReadError);
}

TEST(SourceFiles, KindIsToldByContentAndOtherFilesAreRefused)
{
    QTemporaryDir dir;
    // CP932 text under a workbook's name: going by the extension would send it to the zip reader.
    const QString csvNamedXlsx =
        WriteFile(dir, "list.xlsx", support::Encode(QStringLiteral("氏名,住所\n山田,東京都\n"), kCp932Converter));
    EXPECT_EQ(ReadCustomerSource(csvNamedXlsx).kind, SourceFile::Kind::Text);
    // And the reverse, an Access database under a text file's name.
    const QString mdbNamedCsv = dir.filePath("old.csv");
    ASSERT_TRUE(QFile::copy(JET_FIXTURES "/jet3-cp932-meibo.mdb", mdbNamedCsv));
    EXPECT_EQ(ReadCustomerSource(mdbNamedCsv).kind, SourceFile::Kind::Access);

    struct Refused {
        const char *name;
        QByteArray bytes;
    };
    // The picture's length is given because its bytes hold NULs, at the first of which
    // QByteArray's constructor would otherwise stop. The last entry begins like a zip but has no
    // archive behind it, so the start of the file alone must not be enough.
    const Refused refused[] = {
        {"empty.csv", {}},
        {"old.xls", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 and more")},
        {"picture.png", QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16)},
        {"broken.xlsx", QByteArray("PK\x03\x04 not really a zip")},
    };
    for (const Refused &r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_THROW(ReadCustomerSource(WriteFile(dir, r.name, r.bytes)), ReadError);
    }
    // A directory exists but cannot be read as a file; it has to end in the same ReadError as bad
    // content.
    EXPECT_THROW(ReadCustomerSource(dir.path()), ReadError);
}

TEST(Workbooks, SharedAndInlineStringsNumbersAsShownAndEverySheet)
{
    QTemporaryDir dir;
    // Shared string 1 carries a phonetic reading, as Japanese Excel stores it.
    const std::string shared = "<si><t>氏名</t></si>"
                               "<si><r><t>髙橋</t></r><r><t xml:space=\"preserve\">　一郎</t></r><rPh sb=\"0\" "
                               "eb=\"2\"><t>タカハシ</t></rPh></si>"
                               "<si><t>郵便番号</t></si><si><t>住所</t></si><si><t>電話番号</t></si>";
    // Style 1: the postal code pattern 000-0000; style 2: seven digits.
    const std::string styles =
        "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"000\\-0000\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"0000000\"/></numFmts>"
        "<cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/></cellXfs>";
    // Row 3 is missing, row 4 has no C4 and row 5 no A5 or D5, so the reader must place cells by
    // their r attribute. Counting the cells in order would move later values one column to the
    // left.
    const std::string sheet1 =
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>2</v></c><c r=\"C1\" t=\"s\"><v>3</v></c>"
        "<c r=\"D1\" t=\"s\"><v>4</v></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c><c r=\"B2\" s=\"1\"><v>600001</v></c>"
        "<c r=\"C2\" t=\"inlineStr\"><is><t>北海道札幌市中央区見本通3-4</t></is></c><c "
        "r=\"D2\"><v>110000003</v></c></row>"
        "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>鈴木　花子</t></is></c><c r=\"B4\" s=\"2\"><v>5300001</v></c>"
        "<c r=\"D4\" t=\"str\"><f>\"06-0000-0002\"</f><v>06-0000-0002</v></c></row>"
        "<row r=\"5\"><c r=\"B5\"><v>600001</v></c><c r=\"C5\"><v>12.5</v></c></row>";
    // Nothing stands in column A, so the header must keep an empty first cell for 名前 to stay over
    // its own values.
    const std::string sheet2 = "<row r=\"1\"><c r=\"B1\" t=\"inlineStr\"><is><t>名前</t></is></c></row>"
                               "<row r=\"2\"><c r=\"B2\" t=\"inlineStr\"><is><t>佐藤</t></is></c></row>";
    const QString path = dir.filePath("list.xlsx");
    support::WriteZip(path, support::WorkbookParts({{"顧客", sheet1}, {"メモ", sheet2}}, shared, styles));

    const SourceFile file = ReadCustomerSource(path);
    EXPECT_EQ(file.kind, SourceFile::Kind::Workbook);
    ASSERT_EQ(file.tables.size(), 2u);
    const SourceTable &customers = file.tables[0];
    EXPECT_EQ(customers.name, QStringLiteral("顧客"));
    EXPECT_EQ(customers.header, (QStringList{"氏名", "郵便番号", "住所", "電話番号"}));
    // Three rows from numbers 2, 4 and 5: row 1 became the header, and the missing row 3 gives no
    // empty row.
    ASSERT_EQ(customers.rows.size(), 3u);
    // A2 points to shared string 1, whose two runs are joined while the reading タカハシ is left out.
    // B2 stores 600001, which its style pads to seven digits and splits as 060-0001.
    EXPECT_EQ(customers.rows[0].cells,
              (QStringList{"髙橋　一郎", "060-0001", "北海道札幌市中央区見本通3-4", "110000003"}));
    // The flag tells how the cell was stored, not how it looks: 060-0001 still counts as a number
    // although its style put a hyphen in.
    EXPECT_TRUE(customers.rows[0].IsNumeric(1));
    EXPECT_TRUE(customers.rows[0].IsNumeric(3));
    EXPECT_FALSE(customers.rows[0].IsNumeric(0));
    // The gap at C4 is an empty cell. D4 is a formula with a text result, so its stored value is
    // taken as text and the next check finds it not numeric.
    EXPECT_EQ(customers.rows[1].cells, (QStringList{"鈴木　花子", "5300001", "", "06-0000-0002"}));
    EXPECT_FALSE(customers.rows[1].IsNumeric(3));
    // A general number shows as typed, its lost zero left to the mapping.
    EXPECT_EQ(customers.rows[2].cells, (QStringList{"", "600001", "12.5"}));
    EXPECT_EQ(file.tables[1].name, QStringLiteral("メモ"));
    EXPECT_EQ(file.tables[1].header, (QStringList{"", "名前"}));
}

TEST(Workbooks, TheProgramsOwnExportComesBackAsStored)
{
    // Written by libxlsxwriter, as 書き出し writes it: shared strings, styles, a bold header.
    const std::vector<CustomerRecord> customers{
        {{"髙橋　一郎", "980-0001", "宮城県", "仙台市青葉区仮町①-１", "022-000-0004"}},
        {{"㈱テスト商事", "060-0001", "北海道", "札幌市中央区見本通3-4 コーポ見本202", "011-000-0003"}},
        {{"山田 \"花子\"", "100-0001", "東京都", "千代田区架空町1-2, サンプルビル101", "03-0000-0001"}},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("list.xlsx");
    const std::vector<qsizetype> rows{0, 1, 2};
    // WriteWorkbook returns an error text, empty on success. The rows passed are indexes into
    // customers, here all three in order.
    ASSERT_EQ(exporting::WriteWorkbook(path, customers, rows), QString());
    const SourceFile file = ReadCustomerSource(path);
    ASSERT_EQ(file.kind, SourceFile::Kind::Workbook);
    ASSERT_EQ(file.tables.size(), 1u);
    // Compared with the exporter's own constant, so that renaming the sheet there needs no change
    // here.
    EXPECT_EQ(file.tables[0].name, exporting::kWorkbookSheetName);
    const SourceTable &table = file.tables[0];
    // Goes through the guessed mapping too, so the header words of the export must stay ones that
    // GuessMapping knows. With no stored keys nothing is skipped, and toStore must match field by
    // field, including the full-width １ in the first address.
    const ImportPlan plan = MakePlan(table, GuessMapping(table.header), {});
    EXPECT_TRUE(plan.unusable.empty());
    EXPECT_EQ(plan.toStore, customers);
}

// A workbook writes control characters as _xHHHH_ and a literal _xHHHH_ with
// its underscore escaped (_x005F_); read back, each is what was written.
TEST(Workbooks, EscapedCharactersComeBackAsWritten)
{
    // The first two hold a bell, a carriage return and a tab as real characters. The third holds
    // text that only looks like an escape: _x0041_ must not come back as A, nor _x005F_ as an
    // underscore, and _X0041_ with a capital X stays as it is.
    const std::vector<CustomerRecord> customers{
        {{"ベル\a太郎", "100-0001", "東京都", "千代田区1", "03-0000-0001"}},
        {{"改行\r 三郎", "100-0001", "東京都", "千代田区2\tタブ", "03-0000-0002"}},
        {{"_x0041_花子", "100-0001", "東京都", "_x005F_ と _X0041_", "03-0000-0003"}},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("list.xlsx");
    const std::vector<qsizetype> rows{0, 1, 2};
    ASSERT_EQ(exporting::WriteWorkbook(path, customers, rows), QString());
    // Copied by value: the SourceFile is a temporary, and a reference to its table would dangle
    // after this statement.
    const SourceTable table = ReadCustomerSource(path).tables.at(0);
    ASSERT_EQ(table.rows.size(), customers.size());
    // Compares raw cells, without ConvertRow between, so that no normalising of values can hide a
    // lost character. It relies on the export writing the fields in the order of
    // CustomerRecord::fields.
    for (std::size_t i = 0; i < customers.size(); ++i)
        EXPECT_EQ(table.rows[i].cells, QStringList(customers[i].fields.begin(), customers[i].fields.end()));
}

TEST(Workbooks, NumberFormats)
{
    struct Case {
        const char *stored, *format, *shown;
    };
    // The stored 600001 has six digits for a pattern of seven places: it is padded to 0600001,
    // then split after the third digit. A number longer than its pattern keeps all its digits, as
    // 12345678 does. Without a pattern the value is shown in its short plain form, so 3.0 gives 3
    // and 1E3 gives 1000.
    const Case cases[] = {
        {"600001", "000\\-0000", "060-0001"},
        {"1000001", "000-0000", "100-0001"},
        {"123", "0000000", "0000123"},
        {"12345678", "0000000", "12345678"},
        {"5300001", "", "5300001"},
        {"3.0", "General", "3"},
        {"0.1", "", "0.1"},
        {"1E3", "", "1000"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatNumber(QString::fromLatin1(c.stored), QString::fromLatin1(c.format)),
                  QString::fromUtf8(c.shown))
            << c.stored << " " << c.format;
}

TEST(Workbooks, DamagedPartsAreRefused)
{
    QTemporaryDir dir;
    // The cell asks for shared string 7 where the table holds only string 0.
    auto parts = support::WorkbookParts({{"顧客", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>7</v></c></row>"}},
                                        "<si><t>氏名</t></si>", "");
    const QString badIndex = dir.filePath("index.xlsx");
    support::WriteZip(badIndex, parts);
    EXPECT_THROW(ReadWorkbook(badIndex), ReadError);
    // Replaces the sheet with the bad index, so the second refusal can come only from the XML
    // breaking off inside a cell.
    parts["xl/worksheets/sheet1.xml"] = "<worksheet><sheetData><row><c>";
    const QString cut = dir.filePath("cut.xlsx");
    support::WriteZip(cut, parts);
    EXPECT_THROW(ReadWorkbook(cut), ReadError);
}

// What a file may make is bounded, each bound with its reason: rows, cells,
// columns, what a workbook's parts unpack to, a part read twice. The bounds
// of rows and cells are lowered here; the files the bench reads hold them
// whole (./bench.sh, the memory of hostile imports).
TEST(Limits, FilesThatWouldFillTheMemoryAreRefusedWithTheBound)
{
    // Both bounds are variables shared by the whole test program, hence the reset at the end of
    // this test.
    importing::testing::maxRows = 1000;
    importing::testing::maxCells = 10000;
    QTemporaryDir dir;
    const QByteArray wide = QByteArray(256, ',') + "\n";  // 257 empty fields
    const QByteArray full = QByteArray(255, ',') + "\n";  // 256: as many as a row may have

    const std::string header = R"(<row r="1"><c r="A1" t="inlineStr"><is><t>名前</t></is></c></row>)";
    // XFD is column 16,384, the last a sheet can have. The row holds a single cell, yet giving it
    // its place would mean filling 16,383 empty ones before it.
    const QString lastColumn = dir.filePath("xfd.xlsx");
    support::WriteZip(
        lastColumn,
        support::WorkbookParts(
            {{"顧客", header + R"(<row r="2"><c r="XFD2" t="inlineStr"><is><t>x</t></is></c></row>)"}}, "", ""));
    // Two sheets of one part.
    auto parts = support::WorkbookParts({{"一", header}, {"二", header}}, "", "");
    // A reference, so the edit below changes the part that WriteZip is going to write.
    std::string &rels = parts["xl/_rels/workbook.xml.rels"];
    // Both names are 10 characters long, so only the target changes. The workbook still lists two
    // sheets, now both leading to sheet1.xml.
    rels.replace(rels.find("sheet2.xml"), 10, "sheet1.xml");
    const QString onePart = dir.filePath("one-part.xlsx");
    support::WriteZip(onePart, parts);

    // Each file is made to pass one bound. rows.csv has 1,001 records with its header, of two
    // cells each, far from 10,000 cells. cells.csv has only 40 rows of 256 fields, the most a row
    // may have, but 39 rows make 9,984 cells and the fortieth brings them to 10,240.
    const struct {
        const char *what;
        QString path;
        QString reason;
    } cases[] = {
        {"a,\\n, more rows than a list has",
         WriteFile(dir, "rows.csv", "名前,住所\n" + QByteArray("a,\n").repeated(1000)),
         QStringLiteral("行が多すぎます（1,000行まで）。")},
        {"rows of 256 empty cells", WriteFile(dir, "cells.csv", "名前" + full.repeated(40)),
         QStringLiteral("セルが多すぎます（10,000個まで）。")},
        {"a row of 257 fields", WriteFile(dir, "wide.csv", "名前" + wide),
         QStringLiteral("列が多すぎます（256列まで）。")},
        {"a workbook's cell in its last column", lastColumn, QStringLiteral("列が多すぎます（256列まで）。")},
        {"two sheets of one part", onePart, QStringLiteral("ブックの中身が壊れています。")},
    };
    // The message is compared, not just the type: a file refused for another bound than the one
    // meant would otherwise pass unnoticed. ADD_FAILURE lets the remaining cases run after one
    // that was read.
    for (const auto &c : cases) {
        try {
            ReadCustomerSource(c.path);
            ADD_FAILURE() << c.what << " was read";
        } catch (const ReadError &e) {
            EXPECT_EQ(e.message(), c.reason) << c.what;
        }
    }
    // Later tests in the same process read under the real bounds again.
    importing::testing::maxRows = importing::kMaxRows;
    importing::testing::maxCells = importing::kMaxCells;
}

// A zip bomb: a sheet of a few MB that unpacks to 400 MB of customers' rows,
// under what a part may hold. Read as it unpacks, it is refused at the bound
// of cells (lowered here) without the rest ever being unpacked.
TEST(Limits, AZipBombIsReadOnlyUpToItsBound)
{
    // With two cells in a row the bound is passed after about 50,000 rows, some 6 MB of the 400
    // MB.
    importing::testing::maxCells = 100000;
    QTemporaryDir dir;
    const QString path = dir.filePath("bomb.xlsx");
    auto parts = support::WorkbookParts({{"顧客", ""}}, "", "");
    // The workbook goes on naming this sheet; its part is added below from generated data, so it
    // must not be in the archive already.
    parts.erase("xl/worksheets/sheet1.xml");
    support::WriteZip(path, parts);
    int error = 0;
    zip_t *zip = zip_open(QFile::encodeName(path).constData(), 0, &error);
    ASSERT_NE(zip, nullptr);
    // The rows made as libzip asks for them: nothing this size is ever in memory.
    struct Rows {
        QByteArray head =
            R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
        QByteArray row =
            R"(<row><c t="inlineStr"><is><t>山田太郎</t></is></c><c t="inlineStr"><is><t>東京都千代田区1</t></is></c></row>)";
        QByteArray tail = "</sheetData></worksheet>";
        // Bytes of rows to aim for, without head and tail. It is rounded down to whole rows: at
        // 119 bytes each that makes 3,524,625 of them, about seven million cells.
        qint64 size = 400ll << 20;
        // Position in the unpacked sheet, kept here between calls because libzip fetches the data
        // in many reads.
        qint64 at = 0;
    } rows;
    // libzip takes a plain function pointer, so the lambda can capture nothing and reaches rows
    // through the state argument. The source is read during zip_close, so rows has to live until
    // then.
    zip_source_t *source = zip_source_function(
        zip,
        [](void *state, void *data, zip_uint64_t length, zip_source_cmd_t command) -> zip_int64_t {
            auto *r = static_cast<Rows *>(state);
            switch (command) {
            case ZIP_SOURCE_OPEN:
                // Rewinds, so that a source opened again starts from the head.
                r->at = 0;
                return 0;
            // Nothing to release: the state is a local variable of the test.
            case ZIP_SOURCE_CLOSE:
            case ZIP_SOURCE_FREE:
                return 0;
            case ZIP_SOURCE_READ: {
                // The head, then whole rows, then the tail; a read fills all it is given.
                const qint64 rowsEnd = r->head.size() + (r->size / r->row.size()) * r->row.size();
                auto *out = static_cast<char *>(data);
                zip_uint64_t n = 0;
                // A read may span many rows or end in the middle of one, so pieces are copied
                // until the buffer is full or the tail is done.
                while (n < length && r->at < rowsEnd + r->tail.size()) {
                    const QByteArray &piece = r->at < r->head.size() ? r->head : r->at < rowsEnd ? r->row : r->tail;
                    // Offset within the piece. For example 250 bytes past the head, with rows of
                    // 119 bytes, is 12 bytes into the third row, of which 107 are left to copy.
                    // The offset stays below the piece's length, so each round moves on by at
                    // least one byte.
                    const qint64 in = r->at < r->head.size() ? r->at
                                      : r->at < rowsEnd      ? (r->at - r->head.size()) % r->row.size()
                                                             : r->at - rowsEnd;
                    const qint64 take = std::min<qint64>(piece.size() - in, qint64(length - n));
                    std::memcpy(out + n, piece.constData() + in, std::size_t(take));
                    n += zip_uint64_t(take);
                    r->at += take;
                }
                // After the tail the loop does not run and 0 is returned, which libzip takes as
                // the end of the data.
                return zip_int64_t(n);
            }
            case ZIP_SOURCE_STAT:
                // Marks no field as valid, so no size is promised and libzip learns the length by
                // reading to the end.
                zip_stat_init(static_cast<zip_stat_t *>(data));
                return sizeof(zip_stat_t);
            // The list has to end in -1. Seeking is not offered: the data is made from front to
            // back.
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                      ZIP_SOURCE_STAT, ZIP_SOURCE_FREE, -1);
            default:
                return -1;
            }
        },
        &rows);
    // The index returned is needed to choose the compression for this entry.
    const zip_int64_t index = zip_file_add(zip, "xl/worksheets/sheet1.xml", source, 0);
    ASSERT_GE(index, 0);
    zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 1);
    // Only here are the rows generated, packed and written; before this call the file on disk is
    // still without the sheet.
    ASSERT_EQ(zip_close(zip), 0);
    // Makes sure the file really is small for what it holds, or the test would say nothing about
    // unpacking.
    EXPECT_LT(QFileInfo(path).size(), 8 * 1024 * 1024);
    try {
        ReadCustomerSource(path);
        ADD_FAILURE() << "the bomb was read";
    } catch (const ReadError &e) {
        // The bound of cells must be what stops it, not the size of the file or a complaint about
        // damaged XML.
        EXPECT_EQ(e.message(), QStringLiteral("セルが多すぎます（100,000個まで）。"));
    }
    importing::testing::maxCells = importing::kMaxCells;
}

// ---- Access files --------------------------------------------------------

namespace {

// The fixtures' expected exports (UTF-8 CSV as mdb-export writes them).
std::vector<QStringList> ExpectedCsv(const char *name)
{
    QFile file(QStringLiteral(JET_FIXTURES "/") + QString::fromLatin1(name));
    // EXPECT, because ASSERT returns without a value and so cannot stand in a function that
    // returns one.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    // The expectations are read with the importer's own parser, so they rest on the rules
    // QuotingAndLineRules checks.
    return ParseSeparated(QString::fromUtf8(file.readAll()), u',');
}

}  // namespace

TEST(AccessFiles, Jet3ValuesExactAsCp932WhateverTheEnvironmentSays)
{
    // What libmdb would read as strict Shift_JIS or Western text, and write
    // in another charset, must not reach us.
    ::setenv("MDB_JET3_CHARSET", "CP1252", 1);
    ::setenv("MDB_ICONV", "ISO-8859-1", 1);
    // The read happens while both variables are set; they are removed right after it, so later
    // tests do not see them.
    const SourceFile file = ReadCustomerSource(QStringLiteral(JET_FIXTURES "/jet3-cp932-meibo.mdb"));
    ::unsetenv("MDB_JET3_CHARSET");
    ::unsetenv("MDB_ICONV");
    EXPECT_EQ(file.kind, SourceFile::Kind::Access);
    ASSERT_EQ(file.tables.size(), 1u);
    const SourceTable &table = file.tables[0];
    EXPECT_EQ(table.name, QStringLiteral("Table1"));
    // Record 0 holds the column names, so row i of the table is compared with record i + 1.
    const std::vector<QStringList> expected = ExpectedCsv("jet3-cp932-meibo.expected.csv");
    EXPECT_EQ(table.header, expected[0]);
    ASSERT_EQ(table.rows.size(), expected.size() - 1);  // the seven deleted rows not among them
    for (std::size_t i = 0; i < table.rows.size(); ++i)
        EXPECT_EQ(table.rows[i].cells, expected[i + 1]) << "row " << i;
    // Spelled out: the characters strict Shift_JIS garbles, and what follows them.
    EXPECT_EQ(table.rows[3].cells[0], QStringLiteral("髙橋　一郎"));
    // Written as literals, these do not depend on the expected file or on how it is parsed.
    EXPECT_EQ(table.rows[3].cells[4], QStringLiteral("仙台市青葉区仮町①-１"));
    EXPECT_EQ(table.rows[3].cells[8], QStringLiteral("㈱テスト商事～営業部"));
    EXPECT_EQ(table.rows[0].cells[5], QStringLiteral("サンプルビル101"));
}

TEST(AccessFiles, Jet4TablesAndCompressedText)
{
    {
        const SourceFile file = ReadAccessFile(QStringLiteral(JET_FIXTURES "/jet4-nadesiko-test.mdb"));
        ASSERT_EQ(file.tables.size(), 1u);
        EXPECT_EQ(file.tables[0].name, QStringLiteral("顧客"));
        const std::vector<QStringList> expected = ExpectedCsv("jet4-nadesiko-test.expected.csv");
        EXPECT_EQ(file.tables[0].header, expected[0]);
        ASSERT_EQ(file.tables[0].rows.size(), expected.size() - 1);
        for (std::size_t i = 0; i < file.tables[0].rows.size(); ++i)
            EXPECT_EQ(file.tables[0].rows[i].cells, expected[i + 1]) << "row " << i;
    }
    {
        const SourceFile file = ReadAccessFile(QStringLiteral(JET_FIXTURES "/jet4-jackcess-testUnicodeCompV2003.mdb"));
        ASSERT_EQ(file.tables.size(), 1u);
        const SourceTable &table = file.tables[0];
        ASSERT_EQ(table.header, (QStringList{"ID", "Unicode"}));
        // One JSON object to a line, which keeps control characters and line breaks in the values
        // exact.
        QFile expected(QStringLiteral(JET_FIXTURES "/jet4-jackcess-testUnicodeCompV2003.expected.jsonl"));
        ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
        std::size_t i = 0;
        while (!expected.atEnd()) {
            // A line that does not parse gives an empty object, which would be compared as ID 0
            // with empty text.
            const QJsonObject row = QJsonDocument::fromJson(expected.readLine()).object();
            // Stops before indexing past the table when the file has more lines than rows; the
            // count after the loop finds the opposite case, rows with no line.
            ASSERT_LT(i, table.rows.size());
            EXPECT_EQ(table.rows[i].cells[0], QString::number(row["ID"].toInt()));
            EXPECT_EQ(table.rows[i].cells[1], row["Unicode"].toString()) << "row " << i;
            ++i;
        }
        EXPECT_EQ(i, table.rows.size());
        EXPECT_EQ(table.rows[4].cells[1], QStringLiteral("漢字仮名交じり文"));
    }
}

TEST(AccessFiles, SignatureAndDamage)
{
    QFile jet(QStringLiteral(JET_FIXTURES "/jet3-cp932-meibo.mdb"));
    ASSERT_TRUE(jet.open(QIODevice::ReadOnly));
    // peek() leaves the position at the start, so the read(600) below still begins with the
    // signature.
    EXPECT_TRUE(store::HasJetSignature(jet.peek(32)));
    EXPECT_FALSE(store::HasJetSignature("SQLite format 3\0"));
    QTemporaryDir dir;
    // The signature with nothing behind it.
    EXPECT_THROW(ReadAccessFile(WriteFile(dir, "cut.mdb", jet.read(600))), ReadError);
}
