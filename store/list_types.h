#pragma once

// What a customer list is read for, which customers it shows, in which
// order, and how its rows are handed over: the same for every engine that
// holds the list (this folder's meibo.mdb, a server) and for the windows,
// so nothing here names an engine.

#include "store/customer_record.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace store {

// What an opened customer list is for; each opening prepares only what its
// action uses.
enum class Purpose {
    Registration,  // the duplicate query and the insert
    List,          // reading a list of customers
    Edit,          // reading, correcting and removing rows by id
};

// Which customers a list shows.
enum class ListFilter : int {
    All,
    Prefecture,  // prefecture contains the text, ignoring case and width
    Name,        // name contains the text, ignoring case, width, blanks and variant kanji
    // The postal code contradicts the prefecture or the municipality
    // (postal::CheckAddress); decided per row, as no SQL knows the codes.
    PostalMismatch,
};

// A stored customer's identity: its row id in the file, its id on a server.
using RowId = qint64;

// What came of correcting a stored customer.
enum class Correction {
    Stored,
    ChangedElsewhere,  // the row no longer holds `before`, or is gone: nothing stored
    Duplicate,         // another row holds the new name, address and telephone: nothing stored
};

// One stored customer as the list reads it: the five values as stored, in
// UTF-8 (empty for a missing one), valid only while the call that hands it
// over runs. A list of a million lines is made from these without a text per
// value.
struct CustomerView {
    std::array<QByteArrayView, CustomerRecord::kFieldCount> fields;

    QByteArrayView operator[](std::size_t i) const { return fields.at(i); }
    CustomerRecord ToRecord() const;  // the values as texts
};

// A stored value's UTF-8 as text. Unlike QString::fromUtf8 it keeps a
// leading U+FEFF, which in a stored value is a character, not a byte order mark.
QString TextOf(QByteArrayView utf8);

// The customer passes ListFilter::PostalMismatch: its postal code contradicts
// its prefecture or municipality. The rule for every engine.
bool PostalMismatch(const CustomerView &c);

// The order of a list's customers as they are read: the Japanese order of
// the name, equal names in the order read (registration order). The one home
// of that order, whichever engine reads the rows. Only positions are sorted:
// the reader keeps what it needs of each customer.
class ListOrder {
public:
    // Where the next customer's sort key goes (dao::Database::AppendSortKey
    // or dao::SortKeys), before Add; nothing for a missing name.
    QByteArray &Keys();
    void Add();
    // The list's order: its line i is the Take()[i]-th customer added.
    std::vector<std::uint32_t> Take();

private:
    QByteArray keys_;                         // every customer's sort key, back to back
    std::vector<qsizetype> keyStarts_ = {0};  // where customer i's key starts; one more at the end
};

// A customer of a list as it is read, with its row id; the view is valid
// during the call only.
using TakeCustomer = std::function<void(const CustomerView &, RowId rowId)>;
// How a reader reads a list: each customer handed to take in the order read,
// the list's order given back (ListOrder).
using ReadRows = std::function<std::vector<std::uint32_t>(const TakeCustomer &take)>;

// The list read by read as texts, one per customer made by format, in the
// list's order; ids, when given, receives each text's row id in the same order.
QStringList ListTexts(const ReadRows &read, const std::function<QString(const CustomerView &)> &format,
                      std::vector<RowId> *ids = nullptr);

}  // namespace store
