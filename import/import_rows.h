#pragma once

// From a read table and its column mapping to the customers to store: each
// row made into the five values as they will be stored, or refused with the
// reason; rows already stored (or given twice) counted apart.

#include "import/column_mapping.h"
#include "import/source_table.h"
#include "store/customer_record.h"

#include <QSet>
#include <QString>

#include <functional>
#include <vector>

namespace importing {

struct RowOutcome {
    CustomerRecord record;
    QString reason;  // empty when the row can be stored; else one Japanese sentence

    bool usable() const { return reason.isEmpty(); }
};

// The row's values under mapping: name (or 姓 and 名 joined with one blank),
// postal code as 123-4567, prefecture (taken off the front of the address
// when no column holds it), the address columns joined with one blank, the
// telephone in half-width digits with hyphens. Line breaks and tabs inside a
// value become one blank. Refused: no name, a postal code or telephone
// that is none, a value longer than its column.
RowOutcome ConvertRow(const std::vector<Role> &mapping, const SourceRow &row);

// The duplicate rule's key: name, address and telephone, exactly.
QString DuplicateKey(const CustomerRecord &record);

struct UnusableRow {
    qsizetype line;  // the row's number in the file's table, the header being 1
    QStringList cells;
    QString reason;
};

struct ImportPlan {
    std::vector<CustomerRecord> toStore;  // in the file's order, each once
    qsizetype alreadyStored = 0;          // stored before, or an earlier row of the file
    std::vector<UnusableRow> unusable;
};

// Every row of table under mapping; storedKeys holds the DuplicateKey of
// each customer stored already.
ImportPlan MakePlan(const SourceTable &table, const std::vector<Role> &mapping, const QSet<QString> &storedKeys);

// The unusable rows as a CSV to correct and bring in again: UTF-8 with a
// byte order mark, CR LF, the file's header with 理由 (the reason) added,
// written whole or not at all. False when it cannot be written.
bool WriteUnusableRows(const QString &path, const QStringList &header, const std::vector<UnusableRow> &rows);

}  // namespace importing
