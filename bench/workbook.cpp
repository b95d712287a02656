#include "bench/workbook.h"

#include "bench/customers.h"
#include "bench/results.h"
#include "export/export_formats.h"
#include "export/workbook.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>

#include <xlsxwriter.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <numeric>

namespace bench {
namespace {

// The same cells as ours, each string already UTF-8, in the same formats and
// column widths, written in libxlsxwriter's constant-memory mode and flushed
// to disk: what any program writing this workbook has to pay.
struct Floor {
    std::vector<std::vector<std::string>> rows;  // header first
    std::vector<double> widths;

    bool Write(const QString &path) const
    {
        const QByteArray name = QFile::encodeName(path);
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        lxw_workbook *workbook = workbook_new_opt(name.constData(), &options);
        if (!workbook)
            return false;
        lxw_worksheet *sheet = workbook_add_worksheet(workbook, "顧客名簿");
        lxw_format *text = workbook_add_format(workbook);
        format_set_num_format_index(text, 49);
        lxw_format *bold = workbook_add_format(workbook);
        format_set_num_format_index(bold, 49);
        format_set_bold(bold);
        for (lxw_col_t c = 0; c < widths.size(); ++c)
            worksheet_set_column(sheet, c, c, widths[c], text);
        worksheet_freeze_panes(sheet, 1, 0);
        const std::string range = "A1:E" + std::to_string(rows.size());
        worksheet_ignore_errors(sheet, LXW_IGNORE_NUMBER_STORED_AS_TEXT, range.c_str());
        for (lxw_row_t r = 0; r < rows.size(); ++r)
            for (lxw_col_t c = 0; c < rows[r].size(); ++c)
                worksheet_write_string(sheet, r, c, rows[r][c].c_str(), r == 0 ? bold : text);
        if (workbook_close(workbook) != LXW_NO_ERROR)
            return false;
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        const bool synced = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0)
            ::close(fd);
        return synced;
    }
};

QByteArray SheetXml(const QString &path)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path, QStringLiteral("xl/worksheets/sheet1.xml")});
    unzip.waitForFinished(120000);
    return unzip.exitCode() == 0 ? unzip.readAllStandardOutput() : QByteArray();
}

}  // namespace

void RegisterWorkbookCases(const QString &dataDir, int customers,
                           const std::function<void(benchmark::State &, const std::string &)> &fail)
{
    const std::string size = QLocale(QLocale::English).toString(customers).toStdString();  // 100,000
    Case &c = AddCase("workbook (.xlsx) written", size, 1.5, {"libxlsxwriter"});
    static const std::string name = "workbook/" + std::to_string(customers);
    benchmark::RegisterBenchmark(name.c_str(),
                                 [&c, dataDir, customers, fail](benchmark::State &state) {
                                     std::vector<CustomerRecord> list;
                                     list.reserve(std::size_t(customers));
                                     for (int i = 0; i < customers; ++i)
                                         list.push_back(StoredCustomer(std::uint64_t(i)));
                                     std::vector<qsizetype> rows(list.size());
                                     std::iota(rows.begin(), rows.end(), 0);
                                     Floor floor;
                                     floor.widths = exporting::WorkbookColumnWidths(list, rows);
                                     floor.rows.push_back({"申込者名", "郵便番号", "都道府県", "住所", "電話番号"});
                                     for (const CustomerRecord &customer : list) {
                                         std::vector<std::string> cells;
                                         for (const QString &value : customer.fields)
                                             cells.push_back(value.toStdString());
                                         floor.rows.push_back(std::move(cells));
                                     }
                                     QDir().mkpath(dataDir + QStringLiteral("/workbook"));
                                     const QString oursPath = dataDir + QStringLiteral("/workbook/ours.xlsx");
                                     const QString floorPath = dataDir + QStringLiteral("/workbook/floor.xlsx");

                                     // Ours: what the export does once the customers are read, the check of
                                     // every value and the workbook written whole beside its name.
                                     const auto ours = [&] {
                                         return Time([&] {
                                             const exporting::Result result =
                                                 exporting::Build(exporting::Format::ExcelWorkbook, list, {});
                                             if (result.parts.size() != 1 ||
                                                 !exporting::WriteWorkbook(oursPath, list, result.parts[0]).isEmpty())
                                                 fail(state, "the workbook was not written");
                                         });
                                     };
                                     const auto floorTime = [&] {
                                         return Time([&] {
                                             if (!floor.Write(floorPath))
                                                 fail(state, "the floor's workbook was not written");
                                         });
                                     };
                                     RunAlternating(state, c, ours, floorTime);
                                     // The same work: both sheets hold the same cells, byte for byte.
                                     if (SheetXml(oursPath).isEmpty() || SheetXml(oursPath) != SheetXml(floorPath))
                                         fail(state, "the workbook's sheet differs from the floor's");
                                 })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

}  // namespace bench
