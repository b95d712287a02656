#pragma once

// Where the import meets the customer file: the keys stored already, for the
// preview, and storing the customers through the store's one registration
// path, in its batches.

#include "store/customer_record.h"
#include "store/outcome.h"
#include "store/registration.h"
#include "store/trouble.h"

#include <QSet>
#include <QString>

#include <cstddef>
#include <optional>
#include <span>

namespace importing {

// DuplicateKey of every customer in the customer list; empty when there is
// no list yet.
store::Outcome<QSet<QString>> ReadStoredKeys();

struct StoringOutcome {
    qsizetype stored = 0;
    qsizetype alreadyStored = 0;            // found stored meanwhile, or twice in a batch
    qsizetype failed = 0;                   // in a batch that failed; nothing of it is stored
    std::optional<store::Trouble> failure;  // the first failure's reason
    qsizetype tried() const { return stored + alreadyStored + failed; }
};

// Customers per transaction when a list is brought in: a list of 100,000 in
// the store's batches of 500 spent most of its time in 200 commits, each
// journalling and flushing the pages it touched.
inline constexpr std::size_t kBatchSize = 25000;

// Stores customers in meibo.mdb of the current directory (made when there is
// none) under the duplicate rule, through the store's batch registration,
// each batch all or nothing; progress is told after each batch and stops the
// rest with false.
StoringOutcome StoreCustomers(std::span<const CustomerRecord> customers, const store::BatchProgress &progress = {},
                              std::size_t batchSize = kBatchSize);

}  // namespace importing
