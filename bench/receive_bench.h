#pragma once

// Receiving: 1,000 new order mails from the bench's own Dovecot into the
// store, against libcurl fetching the same mails by UID, GMime and ICU
// reading them and SQLite storing them in one transaction; and one
// velmiro --take-mail from start to exit against a program that links the
// same libraries and stores one customer.

#include <QString>

namespace bench {

// Registers the cases; nothing when the bench's Dovecot is not running
// (VELMIRO_BENCH_DOVECOT names its state file).
void RegisterReceiveCases(const QString &dataDir, bool full);

}  // namespace bench
