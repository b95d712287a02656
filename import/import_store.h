#pragma once

// Where the import meets the customer file: the keys stored already, and
// storing one batch of customers.

#include "store/customer_record.h"

#include <QSet>
#include <QString>

#include <span>

namespace importing {

// DuplicateKey of every customer in meibo.mdb of the current directory;
// empty when there is no file yet. Throws what the store throws.
QSet<QString> ReadStoredKeys();

struct BatchOutcome {
    qsizetype stored = 0;
    qsizetype alreadyStored = 0;  // found stored meanwhile, or twice in the batch
};

// Stores customers in meibo.mdb of the current directory (made when there is
// none) in one transaction, under the duplicate rule: all or none of them.
// Throws what the store throws; nothing of the batch is then stored.
BatchOutcome StoreBatch(std::span<const CustomerRecord> customers);

}  // namespace importing
