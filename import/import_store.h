#pragma once

// Where the import meets the customer file: the keys stored already, and
// storing one batch of customers.

#include "store/customer_record.h"

#include <QSet>
#include <QString>

#include <cstddef>
#include <span>

namespace importing {

// DuplicateKey of every customer in meibo.mdb of the current directory;
// empty when there is no file yet. Throws what the store throws.
QSet<QString> ReadStoredKeys();

// Customers per batch for callers that store many: each batch is one
// transaction with one flush to disk, and a caller can stop between two.
inline constexpr std::size_t kBatchSize = 2000;

struct BatchOutcome {
    qsizetype stored = 0;
    qsizetype alreadyStored = 0;  // found stored meanwhile, or twice in the batch
};

// Stores customers in meibo.mdb of the current directory (made when there is
// none) in one transaction, under the duplicate rule: all or none of them.
// Throws what the store throws; nothing of the batch is then stored.
BatchOutcome StoreBatch(std::span<const CustomerRecord> customers);

}  // namespace importing
