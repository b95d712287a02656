#pragma once

// The files the list writes for a spreadsheet or a carrier's label system.
// Each layout is one table (column, what goes in it, byte limit); building a
// file needs no window.

#include "store/customer_record.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <span>
#include <vector>

namespace exporting {

enum class Format { ExcelCsv, YamatoB2, SagawaEhiden2, ClickPost, ExcelWorkbook };
// In the order of the menu.
inline constexpr Format kFormats[] = {Format::ExcelWorkbook, Format::ExcelCsv, Format::YamatoB2, Format::SagawaEhiden2,
                                      Format::ClickPost};

// The shop as the carriers print it as sender, and what every label carries.
struct Sender {
    QString name;
    QString postalCode;
    QString address;
    QString telephone;
    QString b2CustomerCode;   // ヤマト: 請求先顧客コード, 12 digits
    QString b2FreightNumber;  // ヤマト: 運賃管理番号, 2 digits
    QString itemName;         // 品名 / 内容品
    QDate shipDate;           // invalid: today
    QString b2SlipType = QStringLiteral("0");  // ヤマト: 送り状種類, one of kB2SlipTypes
    QDate deliveryDate;                        // ヤマト: お届け予定日; invalid: left empty
    bool operator==(const Sender &) const = default;
};

// The kinds of B2クラウド slip the list can fill: those that need nothing the
// list does not know (コレクト needs the amount, タイム the hour, 複数口 the
// parcels), code and name as B2クラウド calls them.
struct SlipType {
    const char16_t *code;
    const char16_t *name;
};
inline constexpr SlipType kB2SlipTypes[] = {
    {u"0", u"発払い"},          {u"5", u"着払い"},     {u"8", u"宅急便コンパクト"},
    {u"A", u"ネコポス"},        {u"7", u"クロネコゆうパケット"}, {u"3", u"クロネコゆうメール"},
};

// What a column holds.
enum class Source {
    Empty,
    Fixed,  // LayoutColumn::fixed
    Name,   // the customer's fields as stored
    PostalCode,
    Prefecture,
    Address,
    Telephone,
    DeliveryAddress,  // prefecture + address, split over the layout's DeliveryAddress columns in order
    SenderName,
    SenderPostalCode,
    SenderAddress,  // split over the layout's SenderAddress columns in order
    SenderTelephone,
    ItemName,
    ShipDate,  // YYYY/MM/DD
    B2CustomerCode,
    B2FreightNumber,
    B2SlipType,
    DeliveryDate,  // YYYY/MM/DD, or nothing when the sender sets none
    // The row's order number, when the row is an order's; a number the
    // column cannot take leaves it empty, with a note.
    OrderNumber,
};

struct LayoutColumn {
    const char16_t *header;
    Source source;
    int byteLimit = 0;  // in the file's encoding; 0: none
    const char16_t *fixed = u"";
    bool required = false;
};

enum class Encoding {
    Utf8WithBom,  // CSV
    Cp932,        // CSV
    Xlsx,         // an Excel workbook (export/workbook.h), its texts as they are
};

struct Layout {
    Format format;
    QString title;     // as the menu shows it
    QString fileStem;  // start of the proposed file name
    Encoding encoding;
    bool jisX0208Only;  // characters beyond JIS X 0208 (NEC and IBM extensions) are refused
    bool header;
    int rowsPerFile;  // 0: no limit
    std::span<const LayoutColumn> columns;
    // For a spreadsheet: a value that would begin a formula is written as
    // text (a leading apostrophe, the field quoted), as OWASP advises.
    bool guardFormulas = false;
};

const Layout &LayoutOf(Format format);

// A customer that is not written, and why (one sentence per reason); or, in
// Result::notes, one that is written though not as it reads.
struct Problem {
    qsizetype customer;  // index into the customers given
    QStringList reasons;
};

struct Result {
    // The customers of each file (indexes into the customers given): one
    // file, or one per rowsPerFile customers; none when nobody is written.
    std::vector<std::vector<qsizetype>> parts;
    QList<QByteArray> files;        // a CSV layout's bytes, one per part
    std::vector<Problem> problems;  // in the order of the customers
    // Written customers whose address had to be cut inside a word, since no
    // natural boundary fitted the columns; in the order of the customers.
    std::vector<Problem> notes;
    qsizetype written = 0;
};

// What is missing or malformed in the sender for this layout; empty when it
// can be written.
QStringList SenderProblems(Format format, const Sender &sender);
// What is malformed in the values given, for any layout; missing ones are no problem here.
QStringList SenderFormatProblems(const Sender &sender);

// The sender kept in the user's configuration (QSettings). A missing or
// damaged value reads as empty; a ship date that is missing or past reads as
// today.
Sender LoadSender();
void SaveSender(const Sender &sender);

// Builds the file(s). A customer whose value the layout cannot take is left
// out and reported; no value is shortened or replaced. Telephone and postal
// code are written in half-width digits, as the carriers read them, a
// telephone grouped by its area code. An address is split over the layout's
// columns at natural boundaries (export/address_breaks.h), or, where none
// fits, cut inside a word and the customer noted. orderNumbers, when given,
// holds each row's order number (customers[i] is then an order's customer,
// perhaps once for each of its orders).
Result Build(Format format, const std::vector<CustomerRecord> &customers, const Sender &sender,
             const std::vector<QString> &orderNumbers = {});

// e.g. "クリックポスト_20261220.csv", or "..._20261220_2.csv" for the second of several files.
QString ProposedFileName(Format format, QDate date, int part = 0, int parts = 1);
// "csv" or "xlsx", and the file dialog's filter for it.
QString FileSuffix(Format format);
QString FileFilter(Format format);

// What is wrong with one row of a layout's table (a header the file cannot
// carry, a fixed text beyond its limit, a fixed text or a requirement on a
// column that holds nothing, ...), one sentence each; empty when the row is
// well-formed.
QStringList LayoutColumnProblems(const Layout &layout, const LayoutColumn &column);
// The same for every row of every layout, and a layout of each format; each
// sentence names its layout and row. Empty for the tables as they ship.
QStringList LayoutProblems();

// code is one of kB2SlipTypes.
bool IsB2SlipType(const QString &code);

// value as one field of a comma- or tab-separated line, as RFC 4180 quotes
// it: in double quotes, each one doubled, when it holds the separator, a
// double quote or a line break. With guardFormula a value a spreadsheet would
// take for a formula (=, +, -, @, ...) is written as text. Every CSV and TSV
// the program writes quotes its fields here.
QString QuotedField(const QString &value, QChar separator = u',', bool guardFormula = false);

}  // namespace exporting
