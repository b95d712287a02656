#pragma once

#include "dao/dao.h"
#include "store/columns.h"
#include "store/customer_record.h"
#include "store/list_types.h"
#include "store/schema.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace store {

inline const QString kFileName = QStringLiteral("meibo.mdb");
inline const QString kTableName = QStringLiteral("meibo");
inline const QString kLocale = QStringLiteral(";LANGID=0x0411;CP=932;COUNTRY=0");


// meibo.mdb in the current directory, opened on workspace; never creates it. The
// SQLite engine's one way into the file: everything else goes through the
// door of customer_list.h, which also reaches a server. A file of an older
// schema is upgraded (UpgradeCustomerFile; for a registration when it begins
// its write). Throws dao::Error when it is missing or not a database, and
// store::Failure (NotACustomerList) when it holds no customer table,
// (OldAccessFile) when it is an Access file, (NewerVersion) when its schema
// is a newer program's, and what an upgrade throws.
dao::Database OpenCustomerFile(Purpose purpose, dao::Workspace &workspace = dao::DBEngine::Workspaces(0));

// Throws store::Failure (NotACustomerList) unless db holds the customer table.
void RequireCustomerTable(const dao::Database &db);

// ?1 name, ?2 address, ?3 telephone: the stored rows equal in all three.
extern const QString kDuplicateQuery;

// Where the duplicate query looks: an index on exactly its three columns,
// compared as the query compares them (exactly). Made with the file; a file
// made without it gets it with the upgrade to version 2.
extern const QString kDuplicateIndex;

// The write that stores a customer: the write lock, and the schema's version
// checked under it (store::Failure NewerVersion); an older file is upgraded
// first (UpgradeCustomerFile), outside this write. Undone unless committed.
// Throws dao::Error or what UpgradeCustomerFile throws.
dao::Transaction BeginCustomerWrite(dao::Database &db);

// The rows of a list, all five columns (after column "rowid" withRowId), without an order.
QString ListQuery(ListFilter filter, bool withRowId = false);
// ORDER BY of the Japanese order of the name under the file's locale, equal
// names in registration order (rowid): what ReadCustomerList gives, done by SQL.
inline constexpr QStringView kJapaneseOrder = uR"(ORDER BY collation_key("申込者名"), rowid)";

// The customers of filter in meibo.mdb, each handed to take once, in stored
// order; gives the list's order (ListOrder). The order comes from one sort key
// per row rather than from SQLite's sorter, which takes about twice as long.
// Leaves db open. Throws dao::Error.
std::vector<std::uint32_t> ReadCustomerRows(dao::Database &db, ListFilter filter, const QString &text,
                                            const TakeCustomer &take);

// ListTexts of meibo.mdb's list of filter. Leaves db open. Throws dao::Error.
QStringList ReadCustomerList(dao::Database &db, ListFilter filter, const QString &text,
                             const std::function<QString(const CustomerView &)> &format,
                             std::vector<qint64> *rowIds = nullptr);

// Something named meibo.mdb is in the current directory, whatever it is.
bool CustomerFileExists();

// Creates meibo.mdb in the current directory with its empty table and the
// duplicate index, closed afterwards. All or nothing: on failure no file is left. Throws dao::Error.
// Removes what crashed creations and copies left first (RemoveStaleTemporaryFiles),
// and moves a meibo.mdb-journal or -wal left without its file aside.
void CreateCustomerDatabase();
// The empty customer table and its duplicate index, in a new database db.
void MakeCustomerTable(dao::Database &db);

// Removes the hidden temporary files that a creation, backup or restore
// killed half-way left in the current directory (.meibo.mdb.<16 hex
// digits>.tmp, .<name>.copy-<16 hex digits>.tmp and their journals); none
// while any of them, of this process or another, is under way. Returns how
// many files went; fails silently.
int RemoveStaleTemporaryFiles() noexcept;

}  // namespace store
