#include "pgstore/server_schema.h"

#include "pgstore/pg_session.h"
#include "pgstore/server_engine.h"

#include "dao/dao.h"
#include "store/trouble.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <array>
#include <span>

namespace pgstore {
namespace {

using store::Failure;
using store::Trouble;

// Version 1, as every list on a server began. Texts compare byte for byte
// (COLLATE "C"), as the file's duplicate query does, and never miss a value,
// so the unique index keeps the duplicate rule exact for every writer.
constexpr const char *kVersion1[] = {
    "CREATE TABLE velmiro_schema (version integer NOT NULL, language integer NOT NULL)",
    "INSERT INTO velmiro_schema VALUES (1, 1041)",
    R"(CREATE TABLE meibo (
         id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
         "申込者名" varchar(40) COLLATE "C" NOT NULL DEFAULT '',
         "郵便番号" varchar(10) COLLATE "C" NOT NULL DEFAULT '',
         "都道府県" varchar(12) COLLATE "C" NOT NULL DEFAULT '',
         "住所" varchar(100) COLLATE "C" NOT NULL DEFAULT '',
         "電話番号" varchar(20) COLLATE "C" NOT NULL DEFAULT ''))",
    R"(CREATE UNIQUE INDEX meibo_duplicate ON meibo ("申込者名", "住所", "電話番号"))",
};

// Version 1 to 2: what the list knows beside the five values. A customer's
// facts and orders go with it (ON DELETE CASCADE). JSON is kept as text, so
// that both engines give back the text they were given.
constexpr const char *kToVersion2[] = {
    R"(CREATE TABLE customer_facts (
         customer bigint PRIMARY KEY REFERENCES meibo(id) ON DELETE CASCADE,
         reading text, reading_family text, reading_given text,
         reading_source smallint NOT NULL DEFAULT 0,
         first_stored timestamptz, last_changed timestamptz))",
    R"(CREATE TABLE orders (
         id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
         customer bigint NOT NULL REFERENCES meibo(id) ON DELETE CASCADE,
         received timestamptz NOT NULL,
         mail_key text COLLATE "C" NOT NULL UNIQUE,
         message_id text, subject text, order_number text,
         source smallint NOT NULL,
         shipped date))",
    "CREATE INDEX orders_customer ON orders (customer)",
    "CREATE INDEX orders_open ON orders (customer) WHERE shipped IS NULL",
    "CREATE INDEX orders_received ON orders (received)",
    R"(CREATE TABLE review (
         id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
         received timestamptz NOT NULL,
         mail_key text COLLATE "C" NOT NULL UNIQUE,
         source smallint NOT NULL,
         message_id text, subject text, order_number text,
         mail text NOT NULL,
         name text NOT NULL, postal_code text NOT NULL, prefecture text NOT NULL, address text NOT NULL,
         telephone text NOT NULL,
         reading text, reading_family text, reading_given text,
         doubts text NOT NULL))",
    R"(CREATE TABLE merges (
         id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
         merged_at timestamptz NOT NULL,
         kept bigint NOT NULL,
         kept_before text NOT NULL,
         removed bigint NOT NULL,
         removed_customer text NOT NULL,
         moved_orders text NOT NULL,
         undone timestamptz))",
    "CREATE TABLE distinct_people (a bigint NOT NULL, b bigint NOT NULL, PRIMARY KEY (a, b))",
};

// Step i takes version i + 1 to i + 2.
const std::array<std::span<const char *const>, kSchemaVersion - 1> kSteps{std::span(kToVersion2)};

// Two desktops using an empty or older list at once make or upgrade it once.
constexpr char kCreationLock[] = "SELECT pg_advisory_xact_lock(7305162110)";
constexpr char kTablesHere[] = R"(SELECT c.relname FROM pg_catalog.pg_class c
    JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace
    WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p', 'v', 'm', 'f'))";

QString Text(const Result &rows, int row, int column)
{
    const char *value = rows.Value(row, column);
    return value ? dao::TextFromUtf8(QByteArrayView(value, rows.Length(row, column))) : QString();
}

QSet<QString> Tables(Session &s)
{
    QSet<QString> found;
    const Result tables = s.Exec(kTablesHere);
    for (int row = 0; row < tables.Rows(); ++row)
        found.insert(Text(tables, row, 0));
    return found;
}

// The version the list records: what velmiro_schema says.
int Version(Session &s)
{
    const Result schema = s.Exec("SELECT version FROM velmiro_schema");
    if (schema.Rows() != 1)
        throw Failure(Trouble::NotAServerList, "the customer list records no schema version");
    return Text(schema, 0, 0).toInt();
}

void RunStep(Session &s, int from)
{
    for (const char *statement : kSteps[std::size_t(from - 1)])
        s.Exec(statement);
    s.Exec("UPDATE velmiro_schema SET version = $1", {QByteArray::number(from + 1)});
}

}  // namespace

std::uint32_t PrepareCustomerList(Session &s)
{
    if (Tables(s).isEmpty()) {
        // A new list is a list of version 1 upgraded, in one transaction.
        Transaction creation(s);
        s.Exec(kCreationLock);
        if (Tables(s).isEmpty()) {
            for (const char *statement : kVersion1)
                s.Exec(statement);
            for (int version = 1; version < kSchemaVersion; ++version)
                RunStep(s, version);
        }
        creation.Commit();
    }
    const QSet<QString> tables = Tables(s);
    if (!tables.contains(QStringLiteral("velmiro_schema")) || !tables.contains(QStringLiteral("meibo")))
        throw Failure(Trouble::NotAServerList, "the database holds no customer list");
    int version = Version(s);
    while (version > 0 && version < kSchemaVersion) {
        Transaction step(s);
        s.Exec(kCreationLock);
        // Read again under the lock: another desktop may have taken the step.
        version = Version(s);
        if (version > 0 && version < kSchemaVersion) {
            RunStep(s, version);
            ++version;
        }
        step.Commit();
    }
    if (version != kSchemaVersion)
        throw Failure(Trouble::NotAServerList,
                      QStringLiteral("the customer list has schema version %1, this program knows %2")
                          .arg(version)
                          .arg(kSchemaVersion)
                          .toStdString());
    const Result language = s.Exec("SELECT language FROM velmiro_schema");
    return Text(language, 0, 0).toUInt();
}

}  // namespace pgstore
