#pragma once

// The version of a customer file's schema, and the steps that bring an older
// file up to this program's: each step takes version n to n + 1 in one
// transaction, and before the first step a copy of the file is kept beside
// it (meibo.mdb.v1-YYYYMMDD-HHMMSS.bak). Adding a table or a column later is
// one more step at the end of the list in schema.cpp (and its twin for a
// server in pgstore/server_schema.cpp), with kSchemaVersion one higher.
//
// What version 2 holds beside the table meibo (whose five columns stay as
// they were): customer_facts (a customer's reading, when it was first stored
// and last changed), orders, review, merges and distinct_people. A customer's
// identity is its row id; nothing cascades in the file, so removing a
// customer removes its facts and orders in the same transaction, in code.

#include <QString>

#include <cstdint>

namespace dao {
class Database;
}

namespace store {

// The mark of our files in the header's application_id: "VLM" in its three
// high bytes, the schema's version in the low one (SQLite's header has this
// one field for the application; user_version keeps the language, as every
// file made before the mark has it). A file without the mark (0) is version 1.
inline constexpr std::uint32_t kVelmiroMark = 0x564C4D00;  // "VLM\0"
inline constexpr int kSchemaVersion = 2;

// The tables of version 2, by name, for the SQL of those who use them.
inline constexpr char16_t kFactsTable[] = u"customer_facts";
inline constexpr char16_t kOrdersTable[] = u"orders";
inline constexpr char16_t kReviewTable[] = u"review";
inline constexpr char16_t kMergesTable[] = u"merges";
inline constexpr char16_t kDistinctPeopleTable[] = u"distinct_people";

// The schema version db records; 1 when it has no mark. Throws
// store::Failure (NotACustomerList) when another program marked the file.
int SchemaVersion(dao::Database &db);
// Throws store::Failure (NewerVersion) when db is of a schema later than
// kSchemaVersion, as SchemaVersion does otherwise.
void RequireKnownSchema(dao::Database &db);

// db, meibo.mdb of the current directory opened on its own (no transaction
// under way), brought to kSchemaVersion: nothing when it is there already.
// Each step is one write transaction that reads the version again under the
// write lock, so that two programs opening an old file at once upgrade it
// once; the copy beside it is kept under the same lock before the first
// step. Throws store::Failure (NewerVersion; Busy when another program holds
// the file; CannotUpgrade otherwise, the file then as it was, or at a whole
// later version).
void UpgradeCustomerFile(dao::Database &db);

// The same for a file nobody else uses (a restored backup's private copy
// before it is put in place), without a kept copy: the backup it came from
// is that. Throws what UpgradeCustomerFile throws.
void UpgradePrivateCopy(dao::Database &db);

// The steps alone, from version `from` to kSchemaVersion, inside a write
// transaction the caller holds (a new file's creation). Throws dao::Error.
void ApplySchemaSteps(dao::Database &db, int from);

// Now in UTC as the tables keep every time: 'YYYY-MM-DDTHH:MM:SSZ'.
QString UtcNowText();

}  // namespace store
