#pragma once

// Deterministic customers, order mails and customer files for the benchmarks.
// Customer i is the same in every run and on every machine.

#include "store/customer_record.h"

#include <QString>

#include <cstdint>

namespace bench {

// A stored customer: Japanese name (now and then in katakana or Latin
// letters), an address in a prefecture drawn by population (東京都 about one
// in nine), a postal code of that prefecture, a fixed-line or 090/080 number.
CustomerRecord StoredCustomer(std::uint64_t i);

// A customer no stored one equals: its telephone (070-...) is unique to i.
CustomerRecord NewCustomer(std::uint64_t i);

// The prefecture a tenth or so of the stored customers live in.
inline const QString kTenthPrefecture = QStringLiteral("東京都");

// A typical order mail carrying the five labelled lines, CR LF line breaks.
QString OrderMail(const CustomerRecord &c);

// About one megabyte (UTF-8) of earlier mails and order lines, then the
// labelled lines of c at its end.
QString LargePaste(const CustomerRecord &c);

// Creates meibo.mdb in dir with the table store::CreateCustomerDatabase makes
// and customers StoredCustomer(0..rows-1), stored in one transaction.
// Throws std::runtime_error.
void CreateCustomerFile(const QString &dir, int rows);

}  // namespace bench
