#pragma once

// Reading a mailbox of order mails into the store, against parsing and
// decoding the same mails with GMime and ICU and storing them with SQLite in
// one transaction.

#include <QString>

namespace bench {

// Registers the mailbox case; its files go under dataDir.
void RegisterMailCases(const QString &dataDir);

}  // namespace bench
