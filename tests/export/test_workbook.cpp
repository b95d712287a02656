// The Excel workbook, read back with unzip and an XML reader rather than the
// library that wrote it: every value a text cell holding exactly what is
// stored, the header bold, the sheet named, the columns as wide as their texts.
#include "export/export_formats.h"
#include "export/workbook.h"
#include "support/customers.h"
#include "support/xlsx_reader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <numeric>

#include <csignal>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using support::Customer;

namespace {

// Values a spreadsheet would turn into something else if it were left to guess.
const std::vector<CustomerRecord> kTricky = {
    Customer(u"=1+2"_s, u"0600001"_s, u"北海道"_s, u"1-2"_s, u"0120123456"_s),
    Customer(u"+81 3 0000 0000"_s, u"001-0000"_s, u"東京都"_s, u"2026/12/20"_s, u"09000000000"_s),
    Customer(u"@SUM(A1)"_s, u"1e5"_s, u"大阪府"_s, u"-1"_s, u"00123"_s),
    Customer(u"𠮷野　髙子"_s, u"１００－０００１"_s, u"京都府"_s, u"京都市中京区寺町通９　①ビル"_s, u"TRUE"_s),
    Customer(u" 前後に空白 "_s, u""_s, u"\t"_s, u"<b>&amp;\"'</b>"_s, u"_x0041_ と _x005F_"_s),
    Customer(u"改行\r\nのある名前"_s, u"100-0001"_s, u"沖縄県"_s, QString(u"長い住所"_s).repeated(25), u"3.14"_s),
};

std::vector<qsizetype> AllRows(const std::vector<CustomerRecord> &customers)
{
    std::vector<qsizetype> rows(customers.size());
    std::iota(rows.begin(), rows.end(), 0);
    return rows;
}

class Workbook : public ::testing::Test {
protected:
    QString PathOf(const QString &name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

TEST_F(Workbook, EveryValueATextCellAsStored)
{
    const QString path = PathOf(u"顧客名簿.xlsx"_s);
    ASSERT_EQ(exporting::WriteWorkbook(path, kTricky, AllRows(kTricky)), QString());
    const auto sheet = support::ReadXlsx(path);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->sheetNames, QStringList{u"顧客名簿"_s});
    ASSERT_EQ(sheet->rows.size(), kTricky.size() + 1);

    const QStringList header = {u"申込者名"_s, u"郵便番号"_s, u"都道府県"_s, u"住所"_s, u"電話番号"_s};
    for (int c = 0; c < 5; ++c) {
        const support::XlsxCell &cell = sheet->rows.at(0).at(c);
        EXPECT_EQ(cell.text, header[c]);
        EXPECT_TRUE(sheet->boldStyles.contains(cell.style)) << c;
        EXPECT_TRUE(sheet->textStyles.contains(cell.style)) << c;
    }
    for (std::size_t r = 0; r < kTricky.size(); ++r) {
        for (int c = 0; c < 5; ++c) {
            const QString &stored = kTricky[r][std::size_t(c)];
            SCOPED_TRACE(stored.toStdString());
            const auto &row = sheet->rows.at(int(r) + 1);
            ASSERT_TRUE(row.count(c));
            const support::XlsxCell &cell = row.at(c);
            EXPECT_FALSE(sheet->boldStyles.contains(cell.style));
            // The text format also keeps what is typed into the cell later as text.
            EXPECT_TRUE(sheet->textStyles.contains(cell.style));
            if (stored.isEmpty()) {
                EXPECT_FALSE(cell.hasValue);
                continue;
            }
            EXPECT_TRUE(cell.type == u"inlineStr" || cell.type == u"s") << cell.type.toStdString();
            EXPECT_EQ(cell.text, stored);
        }
    }
}

TEST_F(Workbook, ColumnsAsWideAsTheirTexts)
{
    const QString path = PathOf(u"w.xlsx"_s);
    ASSERT_EQ(exporting::WriteWorkbook(path, kTricky, AllRows(kTricky)), QString());
    const auto sheet = support::ReadXlsx(path);
    ASSERT_TRUE(sheet);
    const std::vector<double> widths = exporting::WorkbookColumnWidths(kTricky, AllRows(kTricky));
    ASSERT_EQ(widths.size(), 5u);
    // The file holds the width with the cell's padding, a fraction more.
    for (int c = 0; c < 5; ++c) {
        EXPECT_GE(sheet->columnWidths.value(c), widths[std::size_t(c)]) << c;
        EXPECT_LT(sheet->columnWidths.value(c), widths[std::size_t(c)] + 1) << c;
    }
    // 都道府県: four full-width characters (8) in the header are the longest.
    EXPECT_DOUBLE_EQ(widths[2], 10);
    // 申込者名: "改行\r\nのある名前" is 7 full-width and 2 other characters.
    EXPECT_DOUBLE_EQ(widths[0], 18);
    // The 100-character address would be 200 wide: held to a screen's width.
    EXPECT_DOUBLE_EQ(widths[3], 80);
    // Only the rows written count; none at all leaves the header's widths.
    const std::vector<qsizetype> none;
    EXPECT_DOUBLE_EQ(exporting::WorkbookColumnWidths(kTricky, none)[0], 10);
}

TEST_F(Workbook, OnlyTheRowsGivenInTheirOrder)
{
    const QString path = PathOf(u"part.xlsx"_s);
    const std::vector<qsizetype> rows = {3, 0};
    ASSERT_EQ(exporting::WriteWorkbook(path, kTricky, rows), QString());
    const auto sheet = support::ReadXlsx(path);
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->rows.size(), 3u);
    EXPECT_EQ(sheet->rows.at(1).at(0).text, kTricky[3][0]);
    EXPECT_EQ(sheet->rows.at(2).at(0).text, kTricky[0][0]);
}

// The workbook replaces a file whole, keeping its permissions, and leaves no
// temporary file behind; where it cannot be written nothing is left either.
TEST_F(Workbook, ReplacedWholeOrNotAtAll)
{
    const QString path = PathOf(u"old.xlsx"_s);
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older file");
    }
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    ASSERT_EQ(exporting::WriteWorkbook(path, kTricky, AllRows(kTricky)), QString());
    EXPECT_TRUE(support::ReadXlsx(path));
    EXPECT_EQ(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"old.xlsx"_s});

    // A folder that does not exist, and a folder in the file's place.
    EXPECT_NE(exporting::WriteWorkbook(PathOf(u"missing/w.xlsx"_s), kTricky, AllRows(kTricky)), QString());
    ASSERT_TRUE(QDir(dir_.path()).mkdir(u"taken.xlsx"_s));
    EXPECT_NE(exporting::WriteWorkbook(PathOf(u"taken.xlsx"_s), kTricky, AllRows(kTricky)), QString());
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"old.xlsx"_s});
}

TEST_F(Workbook, ALinkIsFollowedNotReplaced)
{
    const QString target = PathOf(u"target.xlsx"_s);
    const QString link = PathOf(u"link.xlsx"_s);
    ASSERT_TRUE(QFile(PathOf(u"target.xlsx"_s)).open(QIODevice::WriteOnly));
    ASSERT_TRUE(QFile::link(target, link));
    ASSERT_EQ(exporting::WriteWorkbook(link, kTricky, AllRows(kTricky)), QString());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(support::ReadXlsx(target));
}

// An export killed half-way leaves its hidden copy beside the target; the
// next export there sweeps it, and leaves alone a copy another export is
// still writing (it holds the copy's lock) and names that only look alike.
TEST_F(Workbook, AKilledExportsCopyIsSweptByTheNext)
{
    const QString path = PathOf(u"out.xlsx"_s);
    std::vector<CustomerRecord> many;
    for (int i = 0; i < 50000; ++i)
        many.push_back(support::NumberedCustomer(u"客"_s, i));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(exporting::WriteWorkbook(path, many, AllRows(many)).isEmpty() ? 0 : 1);
    const auto copies = [this] { return QDir(dir_.path()).entryList({u".out.xlsx.*"_s}, QDir::Files | QDir::Hidden); };
    for (int i = 0; i < 20000 && copies().isEmpty(); ++i)
        ::usleep(500);
    ::usleep(20000);  // well into the writing
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the export ended before it was killed";
    ASSERT_EQ(copies().size(), 1);
    EXPECT_FALSE(QFile::exists(path));

    // Another export's copy, its lock held; names that only look alike.
    const QString writing = PathOf(u".out.xlsx.Ab12Cd"_s);
    QFile held(writing);
    ASSERT_TRUE(held.open(QIODevice::WriteOnly));
    ASSERT_EQ(::flock(held.handle(), LOCK_EX), 0);
    const QStringList alike = {u".out.xlsx.abc"_s, u".out.xlsx.ab-1cd"_s, u".other.xlsx.Ab12Cd"_s};
    for (const QString &name : alike)
        ASSERT_TRUE(QFile(PathOf(name)).open(QIODevice::WriteOnly));

    ASSERT_EQ(exporting::WriteWorkbook(path, kTricky, AllRows(kTricky)), QString());
    EXPECT_TRUE(support::ReadXlsx(path));
    QStringList left = copies();
    left.sort();
    EXPECT_EQ(left, (QStringList{u".out.xlsx.Ab12Cd"_s, u".out.xlsx.ab-1cd"_s, u".out.xlsx.abc"_s}));
    EXPECT_TRUE(QFile::exists(PathOf(u".other.xlsx.Ab12Cd"_s)));
}

// Excel holds at most 32,767 characters in a cell: a longer value, stored by
// another program, keeps its customer out; nothing else does.
TEST(WorkbookLayout, RefusesOnlyWhatExcelCannotHold)
{
    std::vector<CustomerRecord> customers = kTricky;
    customers.push_back(Customer(u"長い"_s, u""_s, u""_s, QString(exporting::kWorkbookCellLimit + 1, u'あ'), u""_s));
    customers.push_back(Customer(u"ちょうど"_s, u""_s, u""_s, QString(exporting::kWorkbookCellLimit, u'あ'), u""_s));
    const exporting::Result result = exporting::Build(exporting::Format::ExcelWorkbook, customers, {});
    ASSERT_EQ(result.problems.size(), 1u);
    EXPECT_EQ(result.problems[0].customer, qsizetype(kTricky.size()));
    EXPECT_EQ(result.problems[0].reasons, QStringList{u"住所が長すぎます（32767文字まで）。"_s});
    EXPECT_EQ(result.written, qsizetype(customers.size() - 1));
    ASSERT_EQ(result.parts.size(), 1u);
    EXPECT_EQ(result.parts[0].size(), customers.size() - 1);
    EXPECT_TRUE(result.files.isEmpty());
    EXPECT_EQ(exporting::ProposedFileName(exporting::Format::ExcelWorkbook, QDate(2026, 12, 20)),
              u"顧客名簿_20261220.xlsx"_s);
}

}  // namespace
