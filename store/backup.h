#pragma once

// Backing up the customer list and putting a backup back, from inside the
// program, so that no copy is taken halfway through a write and no crash
// journal of the old file ever meets the restored one.

#include "store/customer_record.h"
#include "store/outcome.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>

namespace store {

// A copy of the customer list (meibo.mdb of the current directory, or the
// server's as an SQLite customer file like it) in target, replacing a file
// of that name only once the copy is whole. Consistent while other programs
// write. On failure (NotACustomerList when meibo.mdb holds no customer list)
// target is as it was.
Done BackUpCustomerList(const QString &target);

// Puts the customer list held in backup in place of meibo.mdb of the current
// directory. Only a file that is a customer list and passes SQLite's
// integrity check is taken; the backup file is only read. A crash journal of
// the old meibo.mdb is rolled back into the old file first, and the old file
// is kept as meibo.mdb.YYYYMMDD-HHMMSS.bak; the restored copy, made beside
// meibo.mdb, replaces it in one rename. Gives the name the old file is kept
// under (empty when there was none). On failure meibo.mdb is as it was.
Outcome<QString> RestoreCustomerList(const QString &backup);

// What a backup holds, for the question before it is put back.
struct BackupContents {
    QDateTime written;           // when the file was last written
    std::int64_t customers = 0;  // rows of its customer table
};

// Reads backup as RestoreCustomerList would take it, changing nothing; a
// file it would refuse gives the trouble it would meet.
Outcome<BackupContents> DescribeBackup(const QString &backup);

}  // namespace store
