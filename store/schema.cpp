// The schema's versions and the steps between them, for the file.

#include "store/schema.h"

#include "dao/dao.h"
#include "store/customer_db.h"
#include "store/file_ops.h"
#include "store/testing.h"
#include "store/trouble.h"

#include <QDateTime>
#include <QFile>

#include <array>
#include <exception>
#include <optional>
#include <sys/file.h>

namespace store {

namespace testing {
std::function<QString()> utcNow;
std::function<void(int from)> beforeSchemaStep;
}  // namespace testing

namespace {

// Version 1 to 2: the tables of what the list knows beside the five values.
// The duplicate index of version 1 is made here too for a file made before
// it, so that no registration has to make it on its way.
constexpr const char16_t *kToVersion2[] = {
    uR"(CREATE INDEX IF NOT EXISTS "meibo_duplicate" ON "meibo" ("申込者名", "住所", "電話番号"))",
    uR"(CREATE TABLE customer_facts (
  customer INTEGER PRIMARY KEY,
  reading TEXT,
  reading_family TEXT,
  reading_given TEXT,
  reading_source INTEGER NOT NULL DEFAULT 0,
  first_stored TEXT,
  last_changed TEXT
))",
    uR"(CREATE TABLE orders (
  id INTEGER PRIMARY KEY,
  customer INTEGER NOT NULL,
  received TEXT NOT NULL,
  mail_key TEXT NOT NULL,
  message_id TEXT, subject TEXT, order_number TEXT,
  source INTEGER NOT NULL,
  shipped TEXT
))",
    uR"(CREATE UNIQUE INDEX orders_mail ON orders (mail_key))",
    uR"(CREATE INDEX orders_customer ON orders (customer))",
    uR"(CREATE INDEX orders_open ON orders (customer) WHERE shipped IS NULL)",
    uR"(CREATE INDEX orders_received ON orders (received))",
    uR"(CREATE TABLE review (
  id INTEGER PRIMARY KEY,
  received TEXT NOT NULL,
  mail_key TEXT NOT NULL UNIQUE,
  source INTEGER NOT NULL,
  message_id TEXT, subject TEXT, order_number TEXT,
  mail TEXT NOT NULL,
  name TEXT NOT NULL, postal_code TEXT NOT NULL, prefecture TEXT NOT NULL, address TEXT NOT NULL, telephone TEXT NOT NULL,
  reading TEXT, reading_family TEXT, reading_given TEXT,
  doubts TEXT NOT NULL
))",
    uR"(CREATE TABLE merges (
  id INTEGER PRIMARY KEY,
  merged_at TEXT NOT NULL,
  kept INTEGER NOT NULL,
  kept_before TEXT NOT NULL,
  removed INTEGER NOT NULL,
  removed_customer TEXT NOT NULL,
  moved_orders TEXT NOT NULL,
  undone TEXT
))",
    uR"(CREATE TABLE distinct_people (
  a INTEGER NOT NULL, b INTEGER NOT NULL,
  PRIMARY KEY (a, b)
) WITHOUT ROWID)",
};

void ToVersion2(dao::Database &db)
{
    for (const char16_t *statement : kToVersion2)
        db.Execute(QString::fromUtf16(statement));
}

// Step i takes version i + 1 to i + 2; the last one ends at kSchemaVersion.
constexpr std::array<void (*)(dao::Database &), kSchemaVersion - 1> kSteps{ToVersion2};

// One step under the write transaction the caller holds, the mark raised with it.
void RunStep(dao::Database &db, int from)
{
    if (testing::beforeSchemaStep)
        testing::beforeSchemaStep(from);
    kSteps[std::size_t(from - 1)](db);
    db.SetApplicationId(kVelmiroMark | std::uint32_t(from + 1));
}

// A failure of an upgrade as the windows tell it: a busy file is busy, a
// newer or foreign one what it is; anything else left the file unchanged.
[[noreturn]] void FailUpgrade(const std::exception &e)
{
    const Trouble trouble = Diagnose(e);
    if (trouble == Trouble::Busy || trouble == Trouble::NewerVersion || trouble == Trouble::NotACustomerList)
        throw;
    throw Failure(Trouble::CannotUpgrade, std::string("cannot upgrade the customer list: ") + e.what());
}

void Upgrade(dao::Database &db, bool keepCopy)
{
    try {
        // What a killed upgrade's copy left is swept first; this one's copy
        // is made under the lock that keeps others' sweeps away from it.
        std::optional<detail::DirectoryLock> copying;
        if (keepCopy) {
            detail::RemoveLeftovers(".");
            copying.emplace(".", LOCK_SH);
            copying->require();
        }
        bool kept = !keepCopy;
        for (;;) {
            dao::Transaction step(db);
            const int version = SchemaVersion(db);
            RequireKnownSchema(db);
            if (version == kSchemaVersion)
                return;  // another program upgraded it meanwhile
            if (!kept) {
                // The file as it was, before anything of it changes, while no
                // one else can write it.
                const QByteArray live = QFile::encodeName(kFileName);
                const QByteArray at = detail::KeptName(live, "v" + QByteArray::number(version) + '-');
                const QByteArray temporary = detail::CopyNameBeside(at);
                try {
                    db.CopyCommitted(QFile::decodeName(temporary));
                    detail::MoveNoReplace(temporary, at);
                } catch (...) {
                    detail::RemoveWithJournals(temporary);
                    throw;
                }
                detail::SyncDirectoryOf(at);
                kept = true;
            }
            RunStep(db, version);
            step.Commit();
        }
    } catch (const std::exception &e) {
        FailUpgrade(e);
    }
}

}  // namespace

int SchemaVersion(dao::Database &db)
{
    const std::uint32_t id = db.ApplicationId();
    if (id == 0)
        return 1;
    if ((id & 0xFFFFFF00u) != kVelmiroMark || (id & 0xFFu) == 0)
        throw Failure(Trouble::NotACustomerList,
                      QStringLiteral("another program's file (application_id %1)").arg(id, 8, 16).toStdString());
    return int(id & 0xFFu);
}

void RequireKnownSchema(dao::Database &db)
{
    const int version = SchemaVersion(db);
    if (version > kSchemaVersion)
        throw Failure(
            Trouble::NewerVersion,
            QStringLiteral("schema version %1, this program knows %2").arg(version).arg(kSchemaVersion).toStdString());
}

void UpgradeCustomerFile(dao::Database &db)
{
    Upgrade(db, true);
}

void UpgradePrivateCopy(dao::Database &db)
{
    Upgrade(db, false);
}

void ApplySchemaSteps(dao::Database &db, int from)
{
    for (int version = from; version < kSchemaVersion; ++version)
        RunStep(db, version);
}

QString UtcNowText()
{
    if (testing::utcNow)
        return testing::utcNow();
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

}  // namespace store
