#pragma once

#include "store/customer_record.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>

namespace dao {
class Database;
}

namespace store {

inline const QString kFileName = QStringLiteral("meibo.mdb");
inline const QString kTableName = QStringLiteral("meibo");
inline const QString kLocale = QStringLiteral(";LANGID=0x0411;CP=932;COUNTRY=0");

struct Column {
    QString name;
    int size;
};
// In the order of creation; index i is field i of CustomerRecord.
extern const std::array<Column, CustomerRecord::kFieldCount> kColumns;

// Query texts for Database::OpenRecordset.
extern const QString kDuplicateQuery;         // ?1 name, ?2 address, ?3 telephone
extern const QString kFullListQuery;          // all rows, Japanese order of the name
extern const QString kPrefectureFilterQuery;  // ?1 filter text
extern const QString kNameFilterQuery;        // ?1 filter text

// Which customers a list shows.
enum class ListFilter : int {
    All,
    Prefecture,  // prefecture contains the text, ignoring case and width
    Name,        // name contains the text, ignoring case and width
};

// The list of filter as texts, one per customer made by format, in the order
// of its list query (kFullListQuery, kPrefectureFilterQuery or kNameFilterQuery
// with text): the Japanese order of the name, equal names in registration
// order. The order comes from one sort key per row rather than from SQLite's
// sorter, which takes about twice as long; only the texts are kept, not the
// customers. Leaves db open. Throws dao::Error.
QStringList ReadCustomerList(dao::Database &db, ListFilter filter, const QString &text,
                             const std::function<QString(const CustomerRecord &)> &format);

// Creates meibo.mdb in the current directory with its empty table, closed
// afterwards. All or nothing: on failure no file is left. Throws dao::Error.
void CreateCustomerDatabase();

// Stores one row through a table row set of db, then closes the row set and db
// (db is closed when it fails, too). Throws dao::Error; a refused row is not stored.
void InsertCustomer(dao::Database &db, const CustomerRecord &record);

}  // namespace store
