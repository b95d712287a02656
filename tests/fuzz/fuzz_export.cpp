// Every export layout on customers made of any UTF-16 units (half surrogate
// pairs, controls, characters outside every code page): each file is whole
// (UTF-8 that decodes, or Shift_JIS bytes with CR LF line ends) and a
// customer is either written or reported, never altered into a '?'.
#include "export/export_formats.h"

#include <QStringList>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString units(reinterpret_cast<const QChar *>(data), qsizetype(size / 2));
    // Customers of five values each, values split at U+0000.
    std::vector<CustomerRecord> customers;
    CustomerRecord customer;
    std::size_t field = 0;
    bool question = false;
    for (QStringView value : QStringView(units).split(u'\0')) {
        question |= value.contains(u'?');
        customer[field] = value.toString();
        if (++field == CustomerRecord::kFieldCount) {
            customers.push_back(customer);
            customer = {};
            field = 0;
        }
    }
    if (field > 0)
        customers.push_back(customer);
    exporting::Sender sender;
    sender.name = QStringLiteral("見本商店");
    sender.postalCode = QStringLiteral("100-0001");
    sender.address = QStringLiteral("東京都千代田区千代田1-1");
    sender.telephone = QStringLiteral("03-1234-5678");
    sender.b2CustomerCode = QStringLiteral("012345678901");
    sender.b2FreightNumber = QStringLiteral("01");
    sender.itemName = QStringLiteral("雑貨");
    for (exporting::Format format : exporting::kFormats) {
        const exporting::Result result = exporting::Build(format, customers, sender);
        if (result.written + qsizetype(result.problems.size()) != qsizetype(customers.size()))
            std::abort();
        for (const QByteArray &file : result.files) {
            if (!file.endsWith("\r\n"))
                std::abort();
            if (format == exporting::Format::ExcelCsv &&
                QString::fromUtf8(file.mid(3)).toUtf8() != file.mid(3))  // after the BOM: UTF-8 that decodes whole
                std::abort();
            if (!question && file.contains('?'))
                std::abort();  // an encoder's stand-in for a character it could not take
        }
    }
    return 0;
}
