#include "export/export_formats.h"

#include "export/address_breaks.h"
#include "export/workbook.h"
#include "phone/phone.h"
#include "postal/postal.h"

#include <QHash>
#include <QRegularExpression>

#include <unicode/ucnv.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace exporting {
namespace {

// ---------------------------------------------------------------------------
// Characters and bytes

struct ConverterCloser {
    void operator()(UConverter *c) const noexcept { ucnv_close(c); }
};

// CP932 bytes of one code point (Microsoft's table, as Windows writes
// Shift_JIS), or empty when it has none. Fallback mappings are off: 〜 does
// not quietly become ～.
QByteArray Cp932Bytes(char32_t cp)
{
    thread_local std::unique_ptr<UConverter, ConverterCloser> converter;
    thread_local QHash<char32_t, QByteArray> cache;
    if (const auto it = cache.constFind(cp); it != cache.constEnd())
        return *it;
    UErrorCode error = U_ZERO_ERROR;
    if (!converter) {
        converter.reset(ucnv_open("windows-31j", &error));
        if (U_FAILURE(error))
            return {};
        ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
        ucnv_setFallback(converter.get(), false);
    }
    UChar units[2];
    int32_t length = 0;
    if (cp > 0xFFFF) {
        units[0] = UChar(0xD7C0 + (cp >> 10));
        units[1] = UChar(0xDC00 | (cp & 0x3FF));
        length = 2;
    } else {
        units[0] = UChar(cp);
        length = 1;
    }
    char out[8];
    ucnv_resetFromUnicode(converter.get());
    error = U_ZERO_ERROR;
    const int32_t n = ucnv_fromUChars(converter.get(), out, sizeof out, units, length, &error);
    QByteArray bytes = U_SUCCESS(error) && n > 0 ? QByteArray(out, n) : QByteArray();
    cache.insert(cp, bytes);
    return bytes;
}

// JIS X 0201 single bytes, or a double byte in rows 1-84 of JIS X 0208. CP932's
// NEC row 13, NEC-selected and IBM extensions (髙, ①, ...) and user-defined
// characters lie outside.
bool InJisX0208(const QByteArray &bytes)
{
    if (bytes.size() == 1)
        return true;
    const auto lead = static_cast<unsigned char>(bytes[0]);
    return (lead >= 0x81 && lead <= 0x84) || (lead >= 0x88 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEA);
}

// Calls f(code point, UTF-16 units) for each code point. Half a surrogate
// pair is U+FFFD, as the store and the value boxes show it: no encoder then
// makes a '?' of it, and a carrier's check names the character the list shows.
template <typename F> void ForEachCodePoint(QStringView text, F f)
{
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            f(QChar::surrogateToUcs4(c, text[i + 1]), 2);
            i += 2;
        } else {
            f(c.isSurrogate() ? char32_t(QChar::ReplacementCharacter) : char32_t(c.unicode()), 1);
            i += 1;
        }
    }
}

QString CodePointText(char32_t cp)
{
    return QString::fromUcs4(&cp, 1);
}

// U+0000, which a list written by an older version may hold: a spreadsheet
// reads it as the end of the text, or not at all.
QString NulReason(const QString &label)
{
    return QStringLiteral("%1に使えない文字 (U+0000) があります。").arg(label);
}

// Why text cannot go into this layout's file, or nothing when it can.
std::optional<QString> BadCharacter(const QString &text, const Layout &layout, const QString &label)
{
    std::optional<QString> reason;
    ForEachCodePoint(text, [&](char32_t cp, int) {
        if (reason)
            return;
        if (cp < 0x20 || cp == 0x7F) {
            reason = QStringLiteral("%1に改行などの制御文字があります。").arg(label);
            return;
        }
        const QByteArray bytes = Cp932Bytes(cp);
        if (bytes.isEmpty() || (layout.jisX0208Only && !InJisX0208(bytes)))
            reason = QStringLiteral("「%1」はこの形式では使えない文字です（%2）。").arg(CodePointText(cp), label);
    });
    return reason;
}

int ByteLength(QStringView text)
{
    int bytes = 0;
    ForEachCodePoint(text, [&](char32_t cp, int) { bytes += int(Cp932Bytes(cp).size()); });
    return bytes;
}

QByteArray Encode(const QString &text, Encoding encoding)
{
    QByteArray out;
    if (encoding == Encoding::Utf8WithBom) {
        QString whole;
        whole.reserve(text.size());
        ForEachCodePoint(text, [&](char32_t cp, int) { whole += QChar::fromUcs4(cp); });
        return whole.toUtf8();
    }
    ForEachCodePoint(text, [&](char32_t cp, int) { out += Cp932Bytes(cp); });
    return out;
}

// Telephone numbers and postal codes are often typed in full width; the
// carriers read half-width digits and hyphens. Anything else stays as it is
// and is refused by the format check.
QString HalfWidthDigits(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        if (u >= u'０' && u <= u'９')
            c = QChar(u'0' + (u - u'０'));
        else if (u == u'－' || u == u'‐' || u == u'‑' || u == u'‒' || u == u'–' || u == u'—' || u == u'―' ||
                 u == u'−' || u == u'ー' || u == u'ｰ')
            c = QChar(u'-');
    }
    return out;
}

// The carriers print a telephone number as it is usually written: grouped by
// its area code (libphonenumber), which a number stored as digits alone
// lacks. A number libphonenumber does not know stays as written, in
// half-width, for the format check.
QString CarrierTelephone(const QString &stored)
{
    const QString halfWidth = HalfWidthDigits(stored);
    if (const std::optional<QString> grouped = phone::FormatJapanese(halfWidth))
        return *grouped;
    return halfWidth;
}

// Cuts text over columns of these byte limits, in order, after the last
// character that fits. Nothing when it does not fit at all.
std::optional<QStringList> CutOver(const QString &text, const std::vector<int> &limits)
{
    QStringList parts;
    QString rest = text;
    for (const int limit : limits) {
        qsizetype cut = 0;
        int used = 0;
        for (qsizetype i = 0; i < rest.size();) {
            const bool pair = rest[i].isHighSurrogate() && i + 1 < rest.size() && rest[i + 1].isLowSurrogate();
            const char32_t cp = pair ? QChar::surrogateToUcs4(rest[i], rest[i + 1]) : char32_t(rest[i].unicode());
            const int bytes = int(Cp932Bytes(cp).size());
            if (used + bytes > limit)
                break;
            used += bytes;
            i += pair ? 2 : 1;
            cut = i;
        }
        parts << rest.left(cut);
        rest = rest.mid(cut);
    }
    if (!rest.isEmpty())
        return std::nullopt;
    return parts;
}

struct AddressSplit {
    QStringList parts;  // one per column, empty where the address has ended
    bool cutInsideWord = false;
};

// An address over columns of these byte limits, broken at natural boundaries
// only (export/address_breaks.h), a blank or the end of a unit preferred.
// Where no such split fits, a line is cut inside a word, at the last
// character that fits, which the caller reports.
std::optional<AddressSplit> SplitAddress(const QString &text, const std::vector<int> &limits)
{
    const auto fits = [&limits](QStringView line, qsizetype index) {
        return ByteLength(line) <= limits[std::size_t(index)];
    };
    AddressSplit split;
    const qsizetype columns = qsizetype(limits.size());
    if (const auto natural = BreakAddressIntoColumns(text, columns, fits)) {
        for (QStringView line : natural->lines)
            split.parts << line.toString();
    } else if (const auto lines = BreakAddress(text, columns, fits)) {
        for (QStringView line : lines->lines)
            split.parts << line.toString();
        split.cutInsideWord = lines->cutInsideWord;
    } else if (const auto cut = CutOver(text, limits)) {
        split.parts = *cut;
        split.cutInsideWord = true;
    } else {
        return std::nullopt;
    }
    while (split.parts.size() < qsizetype(limits.size()))
        split.parts << QString();
    return split;
}

// What makes a spreadsheet read a cell as a formula: OWASP's list for CSV
// injection, with the full-width forms that Japanese spreadsheets take too.
bool StartsLikeFormula(const QString &value)
{
    if (value.isEmpty())
        return false;
    switch (value.front().unicode()) {
    case u'=':
    case u'+':
    case u'-':
    case u'@':
    case u'\t':
    case u'\r':
    case u'\n':
    case u'＝':
    case u'＋':
    case u'－':
    case u'＠':
        return true;
    default:
        return false;
    }
}

}  // namespace

QString QuotedField(const QString &value, QChar separator, bool guardFormula)
{
    const bool formula = guardFormula && StartsLikeFormula(value);
    const bool special = std::any_of(value.begin(), value.end(), [separator](QChar c) {
        return c == separator || c == u'"' || c == u'\r' || c == u'\n';
    });
    if (!formula && !special)
        return value;
    QString quoted = value;
    quoted.replace(u'"', QStringLiteral("\"\""));
    // The apostrophe inside the quotes: spreadsheets then take the rest as text.
    return formula ? QStringLiteral("\"'") + quoted + u'"' : u'"' + quoted + u'"';
}

namespace {

QByteArray CsvLine(const QStringList &fields, Encoding encoding, bool guardFormulas = false)
{
    QStringList quoted;
    for (const QString &f : fields)
        quoted << QuotedField(f, u',', guardFormulas);
    return Encode(quoted.join(u','), encoding) + "\r\n";
}

// ---------------------------------------------------------------------------
// Values and their checks

QString Label(Source source)
{
    switch (source) {
    case Source::Name:
        return QStringLiteral("申込者名");
    case Source::PostalCode:
        return QStringLiteral("郵便番号");
    case Source::Prefecture:
        return QStringLiteral("都道府県");
    case Source::Address:
    case Source::DeliveryAddress:
        return QStringLiteral("住所");
    case Source::Telephone:
        return QStringLiteral("電話番号");
    case Source::SenderName:
        return QStringLiteral("発送元の名前");
    case Source::SenderPostalCode:
        return QStringLiteral("発送元の郵便番号");
    case Source::SenderAddress:
        return QStringLiteral("発送元の住所");
    case Source::SenderTelephone:
        return QStringLiteral("発送元の電話番号");
    case Source::ItemName:
        return QStringLiteral("品名");
    case Source::B2CustomerCode:
        return QStringLiteral("請求先顧客コード");
    case Source::B2FreightNumber:
        return QStringLiteral("運賃管理番号");
    case Source::ShipDate:
        return QStringLiteral("出荷予定日");
    case Source::B2SlipType:
        return QStringLiteral("送り状種類");
    case Source::DeliveryDate:
        return QStringLiteral("お届け予定日");
    case Source::OrderNumber:
        return QStringLiteral("注文番号");
    case Source::Empty:
    case Source::Fixed:
        break;
    }
    return {};
}

bool Split(Source source)
{
    return source == Source::DeliveryAddress || source == Source::SenderAddress;
}

bool PhoneLike(Source source)
{
    return source == Source::Telephone || source == Source::SenderTelephone;
}

bool PostalLike(Source source)
{
    return source == Source::PostalCode || source == Source::SenderPostalCode;
}

// The values of one row before splitting, by source.
struct RowValues {
    const CustomerRecord *customer = nullptr;
    const Sender *sender = nullptr;
    QDate shipDate;
    bool carrier = false;
    const QString *orderNumber = nullptr;  // nothing for a customer's row

    QString Of(Source source) const
    {
        const CustomerRecord &c = *customer;
        switch (source) {
        case Source::Name:
            return c[CustomerRecord::Name];
        case Source::PostalCode:
            return carrier ? HalfWidthDigits(c[CustomerRecord::PostalCode]) : c[CustomerRecord::PostalCode];
        case Source::Prefecture:
            return c[CustomerRecord::Prefecture];
        case Source::Address:
            return c[CustomerRecord::Address];
        case Source::Telephone:
            return carrier ? CarrierTelephone(c[CustomerRecord::Telephone]) : c[CustomerRecord::Telephone];
        case Source::DeliveryAddress:
            return c[CustomerRecord::Prefecture] + c[CustomerRecord::Address];
        case Source::SenderName:
            return sender->name;
        case Source::SenderPostalCode:
            return HalfWidthDigits(sender->postalCode);
        case Source::SenderAddress:
            return sender->address;
        case Source::SenderTelephone:
            return CarrierTelephone(sender->telephone);
        case Source::ItemName:
            return sender->itemName;
        case Source::ShipDate:
            return shipDate.toString(QStringLiteral("yyyy/MM/dd"));
        case Source::B2CustomerCode:
            return sender->b2CustomerCode;
        case Source::B2FreightNumber:
            return sender->b2FreightNumber;
        case Source::B2SlipType:
            return sender->b2SlipType;
        case Source::DeliveryDate:
            return sender->deliveryDate.toString(QStringLiteral("yyyy/MM/dd"));
        case Source::OrderNumber:
            return orderNumber ? *orderNumber : QString();
        case Source::Empty:
        case Source::Fixed:
            break;
        }
        return {};
    }
};

bool IsSenderSource(Source source)
{
    switch (source) {
    case Source::SenderName:
    case Source::SenderPostalCode:
    case Source::SenderAddress:
    case Source::SenderTelephone:
    case Source::ItemName:
    case Source::ShipDate:
    case Source::B2CustomerCode:
    case Source::B2FreightNumber:
    case Source::B2SlipType:
    case Source::DeliveryDate:
        return true;
    default:
        return false;
    }
}

QString TooLong(Source source, int bytes)
{
    if (PhoneLike(source) || PostalLike(source))
        return QStringLiteral("%1が長すぎます（半角%2文字まで）。").arg(Label(source)).arg(bytes);
    return QStringLiteral("%1が長すぎます（全角%2文字まで）。").arg(Label(source)).arg(bytes / 2);
}

// Fills the cells of the columns whose source passes `which`, and says what
// keeps them from the file; notes, when given, gets what is written but not
// as the user would expect it. Cells of other columns are left alone.
template <typename Which>
QStringList FillCells(const Layout &layout, const RowValues &row, Which which, QStringList &cells,
                      bool checkRequired = true, QStringList *notes = nullptr)
{
    QStringList reasons;
    const bool carrier = layout.encoding == Encoding::Cp932;
    std::vector<Source> seen;
    for (std::size_t i = 0; i < layout.columns.size(); ++i) {
        const LayoutColumn &column = layout.columns[i];
        if (column.source == Source::Empty || !which(column.source))
            continue;
        if (column.source == Source::Fixed) {
            cells[qsizetype(i)] = QString::fromUtf16(column.fixed);
            continue;
        }
        if (std::find(seen.begin(), seen.end(), column.source) != seen.end())
            continue;  // a later column of a split value, filled with the first
        seen.push_back(column.source);

        const QString value = row.Of(column.source);
        const QString label = Label(column.source);
        if (value.isEmpty()) {
            if (column.required && checkRequired)
                reasons << QStringLiteral("%1がありません。").arg(label);
            continue;
        }
        // The shop's own number, a help in finding the parcel: one the column
        // cannot take keeps the parcel in the file, without it.
        if (column.source == Source::OrderNumber) {
            static const QRegularExpression printable(QStringLiteral("^[\\x21-\\x7E]+$"));
            const bool fits = column.byteLimit == 0 || ByteLength(value) <= column.byteLimit;
            if (carrier && (!printable.match(value).hasMatch() || !fits)) {
                if (notes)
                    *notes << QStringLiteral("注文番号「%1」は「%2」に書けない（半角英数字%3文字まで）ため、空欄にします。")
                                  .arg(value, QString::fromUtf16(column.header))
                                  .arg(column.byteLimit);
                continue;
            }
            cells[qsizetype(i)] = value;
            continue;
        }
        if (!carrier) {
            if (value.contains(QChar(u'\0')))
                reasons << NulReason(label);
            else
                cells[qsizetype(i)] = value;
            continue;
        }
        if (const auto bad = BadCharacter(value, layout, label)) {
            reasons << *bad;
            continue;
        }
        if (PhoneLike(column.source) &&
            !QRegularExpression(QStringLiteral("^[0-9]+(-[0-9]+)*$")).match(value).hasMatch()) {
            reasons << QStringLiteral("%1は数字とハイフンで書いてください。").arg(label);
            continue;
        }
        if (PostalLike(column.source)) {
            if (!QRegularExpression(QStringLiteral("^[0-9]{3}-?[0-9]{4}$")).match(value).hasMatch()) {
                reasons << QStringLiteral("%1は 123-4567 の形で書いてください。").arg(label);
                continue;
            }
            // The form the carriers' own samples use.
            cells[qsizetype(i)] = value.size() == 7 ? value.left(3) + u'-' + value.mid(3) : value;
            continue;
        }
        if (Split(column.source)) {
            std::vector<qsizetype> at;
            std::vector<int> limits;
            for (std::size_t j = i; j < layout.columns.size(); ++j) {
                if (layout.columns[j].source == column.source) {
                    at.push_back(qsizetype(j));
                    limits.push_back(layout.columns[j].byteLimit);
                }
            }
            const auto split = SplitAddress(value, limits);
            if (!split) {
                int total = 0;
                for (int limit : limits)
                    total += limit;
                reasons << TooLong(column.source, total);
                continue;
            }
            for (std::size_t k = 0; k < at.size(); ++k)
                cells[at[k]] = split->parts[qsizetype(k)];
            if (split->cutInsideWord && notes)
                *notes << QStringLiteral("%1が区切りのよい所で列に収まらないため、語の途中で分けて書き出します。")
                              .arg(label);
            continue;
        }
        if (column.byteLimit > 0 && ByteLength(value) > column.byteLimit) {
            reasons << TooLong(column.source, column.byteLimit);
            continue;
        }
        cells[qsizetype(i)] = value;
    }
    return reasons;
}

// A workbook takes every character; only Excel's limit on a cell's length
// can keep a value out.
QStringList WorkbookReasons(const CustomerRecord &customer)
{
    constexpr Source kFields[] = {Source::Name, Source::PostalCode, Source::Prefecture, Source::Address,
                                  Source::Telephone};
    static_assert(std::size(kFields) == CustomerRecord::kFieldCount);
    QStringList reasons;
    for (std::size_t i = 0; i < CustomerRecord::kFieldCount; ++i) {
        if (customer[i].size() > kWorkbookCellLimit)
            reasons << QStringLiteral("%1が長すぎます（%2文字まで）。").arg(Label(kFields[i])).arg(kWorkbookCellLimit);
        if (customer[i].contains(QChar(u'\0')))
            reasons << NulReason(Label(kFields[i]));
    }
    return reasons;
}

QStringList HeaderCells(const Layout &layout)
{
    QStringList headers;
    for (const LayoutColumn &column : layout.columns)
        headers << QString::fromUtf16(column.header);
    return headers;
}

}  // namespace

namespace {

QStringList CheckSender(Format format, const Sender &sender, bool checkRequired)
{
    const Layout &layout = LayoutOf(format);
    const CustomerRecord none;
    const RowValues row{&none, &sender, sender.shipDate.isValid() ? sender.shipDate : QDate::currentDate(),
                        layout.encoding == Encoding::Cp932};
    // In the order of the 発送元の設定 dialog's boxes, so the user finds
    // each one where the list of what is missing puts it.
    constexpr Source kDialogOrder[] = {Source::SenderName,      Source::SenderPostalCode, Source::SenderAddress,
                                       Source::SenderTelephone, Source::B2CustomerCode,   Source::B2FreightNumber,
                                       Source::B2SlipType,      Source::ItemName,         Source::ShipDate,
                                       Source::DeliveryDate};
    QStringList cells(layout.columns.size());
    QStringList problems;
    for (const Source source : kDialogOrder) {
        problems << FillCells(
            layout, row, [source](Source s) { return s == source; }, cells, checkRequired);
        const bool used = std::any_of(layout.columns.begin(), layout.columns.end(),
                                      [source](const LayoutColumn &c) { return c.source == source; });
        const QString value = row.Of(source);
        if (!used || value.isEmpty())
            continue;
        if (source == Source::B2CustomerCode &&
            !QRegularExpression(QStringLiteral("^[0-9]{12}$")).match(value).hasMatch())
            problems << QStringLiteral("請求先顧客コードは12桁の数字です。");
        if (source == Source::B2FreightNumber &&
            !QRegularExpression(QStringLiteral("^[0-9]{2}$")).match(value).hasMatch())
            problems << QStringLiteral("運賃管理番号は2桁の数字です。");
        if (source == Source::B2SlipType && !IsB2SlipType(value))
            problems << QStringLiteral("送り状種類「%1」はこの一覧にありません。").arg(value);
        if (source == Source::DeliveryDate && sender.deliveryDate < row.shipDate)
            problems << QStringLiteral("お届け予定日は出荷予定日より後の日にしてください。");
    }
    return problems;
}

}  // namespace

QStringList SenderProblems(Format format, const Sender &sender)
{
    return CheckSender(format, sender, true);
}

QStringList SenderFormatProblems(const Sender &sender)
{
    // B2クラウド takes every sender value, under the strictest rules.
    return CheckSender(Format::YamatoB2, sender, false);
}

namespace {

// A carrier sorts by the postal code: one that contradicts the prefecture or
// the municipality would send the parcel astray, so such a customer is not
// written but named with the code's place.
QString PostalContradiction(const CustomerRecord &c)
{
    const postal::Match match =
        postal::CheckAddress(c[CustomerRecord::PostalCode], c[CustomerRecord::Prefecture], c[CustomerRecord::Address]);
    if (match != postal::Match::OtherPrefecture && match != postal::Match::OtherMunicipality)
        return {};
    QStringList where;
    for (const postal::Place &p : postal::Lookup(c[CustomerRecord::PostalCode]))
        if (!where.contains(p.prefecture + p.municipality))
            where << p.prefecture + p.municipality;
    const QString code = postal::NormaliseCode(c[CustomerRecord::PostalCode]);
    return QStringLiteral("郵便番号と住所が合いません（%1 は%2の番号です）。")
        .arg(code.left(3) + u'-' + code.mid(3), where.join(u'・'));
}

}  // namespace

bool IsB2SlipType(const QString &code)
{
    return std::any_of(std::begin(kB2SlipTypes), std::end(kB2SlipTypes),
                       [&code](const SlipType &type) { return code == QStringView(type.code); });
}

Result Build(Format format, const std::vector<CustomerRecord> &customers, const Sender &sender,
             const std::vector<QString> &orderNumbers)
{
    const Layout &layout = LayoutOf(format);
    const RowValues base{nullptr, &sender, sender.shipDate.isValid() ? sender.shipDate : QDate::currentDate(),
                         layout.encoding == Encoding::Cp932};

    // The sender's part of every row is the same; it was checked before.
    QStringList senderCells(layout.columns.size());
    const CustomerRecord none;
    RowValues senderRow = base;
    senderRow.customer = &none;
    FillCells(layout, senderRow, IsSenderSource, senderCells);

    Result result;
    std::vector<QByteArray> lines;
    std::vector<qsizetype> rows;
    const bool workbook = layout.encoding == Encoding::Xlsx;
    for (std::size_t n = 0; n < customers.size(); ++n) {
        RowValues row = base;
        row.customer = &customers[n];
        if (n < orderNumbers.size())
            row.orderNumber = &orderNumbers[n];
        QStringList cells = senderCells;
        QStringList notes;
        QStringList reasons =
            workbook ? WorkbookReasons(customers[n])
                     : FillCells(
                           layout, row, [](Source s) { return !IsSenderSource(s); }, cells, true, &notes);
        if (layout.encoding == Encoding::Cp932)
            if (const QString contradiction = PostalContradiction(customers[n]); !contradiction.isEmpty())
                reasons << contradiction;
        if (!reasons.isEmpty()) {
            result.problems.push_back({qsizetype(n), reasons});
            continue;
        }
        if (!notes.isEmpty())
            result.notes.push_back({qsizetype(n), notes});
        rows.push_back(qsizetype(n));
        if (!workbook)
            lines.push_back(CsvLine(cells, layout.encoding, layout.guardFormulas));
    }
    result.written = qsizetype(rows.size());
    if (rows.empty())
        return result;

    const QByteArray header = layout.header ? CsvLine(HeaderCells(layout), layout.encoding) : QByteArray();
    const QByteArray bom = layout.encoding == Encoding::Utf8WithBom ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    const std::size_t perFile = layout.rowsPerFile > 0 ? std::size_t(layout.rowsPerFile) : rows.size();
    for (std::size_t start = 0; start < rows.size(); start += perFile) {
        const std::size_t end = std::min(rows.size(), start + perFile);
        result.parts.emplace_back(rows.begin() + qsizetype(start), rows.begin() + qsizetype(end));
        if (workbook)
            continue;
        QByteArray file = bom + header;
        for (std::size_t i = start; i < end; ++i)
            file += lines[i];
        result.files.append(file);
    }
    return result;
}

QString ProposedFileName(Format format, QDate date, int part, int parts)
{
    QString name = LayoutOf(format).fileStem + u'_' + date.toString(QStringLiteral("yyyyMMdd"));
    if (parts > 1)
        name += u'_' + QString::number(part + 1);
    return name + u'.' + FileSuffix(format);
}

QString FileSuffix(Format format)
{
    return LayoutOf(format).encoding == Encoding::Xlsx ? QStringLiteral("xlsx") : QStringLiteral("csv");
}

QString FileFilter(Format format)
{
    return LayoutOf(format).encoding == Encoding::Xlsx ? QStringLiteral("Excel ブック (*.xlsx)")
                                                       : QStringLiteral("CSV (*.csv)");
}

QStringList LayoutColumnProblems(const Layout &layout, const LayoutColumn &column)
{
    QStringList problems;
    const QString header = column.header ? QString::fromUtf16(column.header) : QString();
    const QString fixed = column.fixed ? QString::fromUtf16(column.fixed) : QString();
    if (!column.header || (layout.header && header.trimmed().isEmpty()))
        problems << QStringLiteral("the column has no header");
    if (header != header.trimmed())
        problems << QStringLiteral("the header has blanks at its ends");
    if (layout.encoding == Encoding::Cp932) {
        if (BadCharacter(header, layout, QStringLiteral("header")))
            problems << QStringLiteral("the header has a character the file cannot carry");
        if (BadCharacter(fixed, layout, QStringLiteral("fixed text")))
            problems << QStringLiteral("the fixed text has a character the file cannot carry");
    }
    if (column.byteLimit < 0)
        problems << QStringLiteral("the byte limit is negative");
    switch (column.source) {
    case Source::Empty:
        if (column.required)
            problems << QStringLiteral("a column that holds nothing is required");
        if (column.byteLimit != 0)
            problems << QStringLiteral("a column that holds nothing has a byte limit");
        break;
    case Source::Fixed:
        if (fixed.isEmpty())
            problems << QStringLiteral("a fixed column has no text");
        if (column.byteLimit > 0 && ByteLength(fixed) > column.byteLimit)
            problems << QStringLiteral("the fixed text is longer than the byte limit");
        break;
    default:
        break;
    }
    if (column.source != Source::Fixed && !fixed.isEmpty())
        problems << QStringLiteral("a column that is not fixed has a fixed text");
    return problems;
}

QStringList LayoutProblems()
{
    QStringList problems;
    for (Format format : kFormats) {
        const Layout &layout = LayoutOf(format);
        if (layout.format != format) {
            problems << QStringLiteral("format %1 has no layout").arg(int(format));
            continue;
        }
        if (layout.title.isEmpty() || layout.fileStem.isEmpty())
            problems << QStringLiteral("%1: no title or file name").arg(layout.title);
        if (layout.columns.empty())
            problems << QStringLiteral("%1: no column").arg(layout.title);
        if (layout.rowsPerFile < 0)
            problems << QStringLiteral("%1: a negative number of rows per file").arg(layout.title);
        for (std::size_t i = 0; i < layout.columns.size(); ++i)
            for (const QString &problem : LayoutColumnProblems(layout, layout.columns[i]))
                problems << QStringLiteral("%1, column %2 (%3): %4")
                                .arg(layout.title)
                                .arg(i + 1)
                                .arg(QString::fromUtf16(layout.columns[i].header ? layout.columns[i].header : u""),
                                     problem);
    }
    return problems;
}

}  // namespace exporting
