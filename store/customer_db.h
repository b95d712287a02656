#pragma once

#include "store/customer_record.h"

#include <QString>

#include <array>

namespace dao { class Database; }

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
extern const QString kDuplicateQuery;        // ?1 name, ?2 address, ?3 telephone
extern const QString kFullListQuery;         // all rows, Japanese order of the name
extern const QString kPrefectureFilterQuery; // ?1 filter text
extern const QString kNameFilterQuery;       // ?1 filter text

// Creates meibo.mdb in the current directory with its empty table, closed
// afterwards. All or nothing: on failure no file is left. Throws dao::Error.
void CreateCustomerDatabase();

// Stores one row through a table row set of db, then closes the row set and db
// (db is closed when it fails, too). Throws dao::Error; a refused row is not stored.
void InsertCustomer(dao::Database &db, const CustomerRecord &record);

}  // namespace store
