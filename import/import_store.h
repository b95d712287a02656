#pragma once

// Where the import meets the customer file: the keys stored already, for the
// preview, and storing the customers through the store's one registration
// path, in its batches.

#include "store/customer_record.h"
#include "store/registration.h"
#include "store/trouble.h"

#include <QSet>
#include <QString>

#include <optional>
#include <span>

namespace importing {

// DuplicateKey of every customer in meibo.mdb of the current directory;
// empty when there is no file yet. Throws what the store throws.
QSet<QString> ReadStoredKeys();

struct StoringOutcome {
    qsizetype stored = 0;
    qsizetype alreadyStored = 0;            // found stored meanwhile, or twice in a batch
    qsizetype failed = 0;                   // in a batch that failed; nothing of it is stored
    std::optional<store::Trouble> failure;  // the first failure's reason
    qsizetype tried() const { return stored + alreadyStored + failed; }
};

// Stores customers in meibo.mdb of the current directory (made when there is
// none) under the duplicate rule, in the store's batches, each all or
// nothing; progress is told after each batch and stops the rest with false.
StoringOutcome StoreCustomers(std::span<const CustomerRecord> customers, const store::BatchProgress &progress = {});

}  // namespace importing
