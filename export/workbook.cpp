#include "export/workbook.h"

#include "export/export_formats.h"
#include "files/replacing_file.h"

#include <QFile>

#include <unicode/uchar.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>

namespace exporting {
namespace {

// A text's width in Excel's unit before padding: East Asian wide and
// full-width characters take two digits' room.
qsizetype TextWidth(QStringView text)
{
    qsizetype width = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (c < 0x1100) {
            ++width;
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        const int ea = u_getIntPropertyValue(UChar32(c), UCHAR_EAST_ASIAN_WIDTH);
        width += ea == U_EA_WIDE || ea == U_EA_FULLWIDTH ? 2 : 1;
    }
    return width;
}

// Excel reads _xHHHH_ in a cell's text as an escaped character (libxlsxwriter
// writes control characters that way), so a literal one gets its underscore
// escaped as _x005F_ and reads back as written.
QByteArray CellText(const QString &value)
{
    QByteArray utf8 = value.toUtf8();
    if (!utf8.contains("_x"))
        return utf8;
    QByteArray out;
    out.reserve(utf8.size() + 14);
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const bool escaped = utf8[i] == '_' && i + 6 < utf8.size() && utf8[i + 1] == 'x' && utf8[i + 6] == '_' &&
                             std::all_of(utf8.begin() + i + 2, utf8.begin() + i + 6,
                                         [](char h) { return std::isxdigit(static_cast<unsigned char>(h)); });
        if (escaped)
            out += "_x005F_";
        else
            out += utf8[i];
    }
    return out;
}

// What the user reads when the file cannot be written. libxlsxwriter's own
// texts name the step that failed.
QString WorkbookError(lxw_error error)
{
    return QString::fromUtf8(lxw_strerror(error));
}

// Frees a workbook that is given up before workbook_close(), which would
// write it.
struct WorkbookOwner {
    lxw_workbook *workbook;
    ~WorkbookOwner()
    {
        if (workbook)
            lxw_workbook_free(workbook);
    }
};

// libxlsxwriter writes rows one after the other in constant memory: a million
// customers take no more room than one row.
QString WriteSheet(const QString &path, const std::vector<CustomerRecord> &customers, std::span<const qsizetype> rows)
{
    const Layout &layout = LayoutOf(Format::ExcelWorkbook);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    WorkbookOwner owner{workbook_new_opt(QFile::encodeName(path).constData(), &options)};
    lxw_workbook *workbook = owner.workbook;
    if (!workbook)
        return WorkbookError(LXW_ERROR_MEMORY_MALLOC_FAILED);
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, kWorkbookSheetName.toUtf8().constData());
    // Excel's built-in text format ("@", number 49) on every cell and column:
    // a value typed into the sheet later stays text too.
    constexpr uint8_t kTextFormat = 49;
    lxw_format *text = workbook_add_format(workbook);
    format_set_num_format_index(text, kTextFormat);
    lxw_format *bold = workbook_add_format(workbook);
    format_set_num_format_index(bold, kTextFormat);
    format_set_bold(bold);
    if (!sheet || !text || !bold)
        return WorkbookError(LXW_ERROR_MEMORY_MALLOC_FAILED);

    const std::vector<double> widths = WorkbookColumnWidths(customers, rows);
    const lxw_col_t columns = lxw_col_t(layout.columns.size());
    for (lxw_col_t c = 0; c < columns; ++c)
        worksheet_set_column(sheet, c, c, widths[c], text);
    worksheet_freeze_panes(sheet, 1, 0);
    // Digits stored as text are meant so (postal codes, telephones): no
    // warning triangles on them.
    const QByteArray range = QByteArrayLiteral("A1:") + char('A' + columns - 1) + QByteArray::number(rows.size() + 1);
    if (const lxw_error error = worksheet_ignore_errors(sheet, LXW_IGNORE_NUMBER_STORED_AS_TEXT, range.constData()))
        return WorkbookError(error);

    for (lxw_col_t c = 0; c < columns; ++c) {
        const lxw_error error = worksheet_write_string(
            sheet, 0, c, QString::fromUtf16(layout.columns[c].header).toUtf8().constData(), bold);
        if (error != LXW_NO_ERROR)
            return WorkbookError(error);
    }
    lxw_row_t row = 1;
    for (qsizetype index : rows) {
        const CustomerRecord &customer = customers[std::size_t(index)];
        for (lxw_col_t c = 0; c < columns; ++c) {
            const lxw_error error = worksheet_write_string(sheet, row, c, CellText(customer[c]).constData(), text);
            if (error != LXW_NO_ERROR)
                return WorkbookError(error);
        }
        ++row;
    }
    owner.workbook = nullptr;
    const lxw_error error = workbook_close(workbook);
    return error == LXW_NO_ERROR ? QString() : WorkbookError(error);
}

}  // namespace

std::vector<double> WorkbookColumnWidths(const std::vector<CustomerRecord> &customers, std::span<const qsizetype> rows)
{
    const Layout &layout = LayoutOf(Format::ExcelWorkbook);
    std::vector<qsizetype> longest(layout.columns.size());
    for (std::size_t c = 0; c < layout.columns.size(); ++c)
        longest[c] = TextWidth(QStringView(layout.columns[c].header));
    for (qsizetype index : rows) {
        const CustomerRecord &customer = customers[std::size_t(index)];
        for (std::size_t c = 0; c < longest.size(); ++c)
            longest[c] = std::max(longest[c], TextWidth(customer[c]));
    }
    // Room for the cell's margins; a column wider than a screen helps no one.
    std::vector<double> widths;
    for (qsizetype width : longest)
        widths.push_back(std::clamp(double(width) + 2, 8.43, 80.0));
    return widths;
}

QString WriteWorkbook(const QString &path, const std::vector<CustomerRecord> &customers,
                      std::span<const qsizetype> rows)
{
    // libxlsxwriter writes the copy by its name.
    files::ReplacingFile file(path);
    QString error = file.Open();
    if (error.isEmpty())
        error = WriteSheet(file.CopyPath(), customers, rows);
    if (error.isEmpty())
        error = file.Commit();
    return error;
}

}  // namespace exporting
