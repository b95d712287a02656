#pragma once

// Backing up the customer list and putting a backup back, from inside the
// program, so that no copy is taken halfway through a write and no crash
// journal of the old file ever meets the restored one.

#include "store/customer_record.h"

#include <QString>

#include <functional>

namespace store {

// A copy of the customer list (meibo.mdb of the current directory, or the
// server's as an SQLite customer file like it) in target, replacing a file
// of that name only once the copy is whole. Consistent while other programs
// write. Throws dao::Error or store::Failure (NotACustomerList when meibo.mdb
// holds no customer list); target is then as it was.
void BackUpCustomerList(const QString &target);

// Puts the customer list held in backup in place of meibo.mdb of the current
// directory. Only a file that is a customer list and passes SQLite's
// integrity check is taken; the backup file is only read. A crash journal of
// the old meibo.mdb is rolled back into the old file first, and the old file
// is kept as meibo.mdb.YYYYMMDD-HHMMSS.bak; the restored copy, made beside
// meibo.mdb, replaces it in one rename. Gives the name the old file is kept
// under (empty when there was none). Throws dao::Error or store::Failure;
// meibo.mdb is then as it was.
QString RestoreCustomerList(const QString &backup);

// Takes each customer of a list read elsewhere, in order.
using CustomerSink = std::function<void(const CustomerRecord &)>;
// A customer file like meibo.mdb at target holding what read hands to its
// sink, placed as BackUpCustomerList places its copy: whole or not at all.
// Throws what read throws, dao::Error or store::Failure; target is then as it was.
void BackUpCustomers(const QString &target, const std::function<void(const CustomerSink &)> &read);

}  // namespace store
