#pragma once

// Bringing a customer list in from a CSV file, against parsing the same file
// by hand and inserting its rows with SQLite directly.

#include <QString>

namespace bench {

// Registers the import case over rows customers; its files go under dataDir.
void RegisterImportCases(const QString &dataDir, int rows);

}  // namespace bench
