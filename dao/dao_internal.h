#pragma once

// What the data layer's own sources share: the engine handles behind the
// public objects and the few statement helpers. Never included outside
// dao/, so that callers of dao.h see no SQLite or ICU type.

#include "dao/dao.h"

#include <sqlite3.h>
#include <unicode/ucol.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dao {

namespace detail {

constexpr std::uint32_t kJapaneseLangId = 0x0411;
constexpr const char *kDefaultIcuLocale = "ja";

// A check the layer makes itself, as an Error with code kLayerError.
[[noreturn]] void fail(const QString &message);
// The one place an engine result code becomes an exception, carrying the
// engine's own message (and what it was about, when that helps).
void check(sqlite3 *db, int rc, const QString &subject = {});

QString quoteIdentifier(const QString &name);
void requireName(const QString &name, const char *what);
QString columnText(sqlite3_stmt *stmt, int column);
QByteArrayView columnUtf8(sqlite3_stmt *stmt, int column);  // empty for NULL
// Binds value's UTF-8, written into utf8 (grown as needed, never shrunk),
// without a copy: utf8 must stay as it is until the statement's bindings are
// cleared or it is finalized.
void bindText(sqlite3_stmt *stmt, int index, const QString &value, std::vector<char> &utf8);
// Binds params to ?1, ?2, ..., their UTF-8 held in utf8 (one buffer a
// parameter, grown as needed) as bindText holds it; refuses a count that
// differs from the statement's.
void bindParameters(sqlite3_stmt *stmt, const QStringList &params, std::vector<std::vector<char>> &utf8);

// A statement used and dropped within one call.
struct StatementDeleter {
    void operator()(sqlite3_stmt *stmt) const noexcept { sqlite3_finalize(stmt); }
};
using ScopedStatement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// Prepares exactly one statement; text after it is refused, so a second
// statement can never ride along.
ScopedStatement prepare(sqlite3 *db, const QString &sql, unsigned flags = 0);
// Runs one statement to its end, dropping any rows.
void execute(sqlite3 *db, const QString &sql);

}  // namespace detail

// One open SQLite handle, its locale and the row sets reading it.
struct Connection {
    sqlite3 *db = nullptr;
    std::string icuLocale = detail::kDefaultIcuLocale;
    bool localeKnown = false;       // icuLocale read from the file (readLocale)
    UCollator *collator = nullptr;  // made at first use of a sort key
    std::vector<uint8_t> keyBuffer;
    std::vector<UChar> foldBuffer;
    std::string foldedText;                // contains_folded()'s folded text, reused row after row
    std::string looseText;                 // contains_name()'s name without blanks and variants
    std::vector<UChar> textBuffer;         // a SQL function's argument as UTF-16
    std::vector<RecordsetImpl *> rowsets;  // open row sets, finalized before the handle closes
    // Statements of closed query row sets, reset, for the next row set of the
    // same text: a batch of registrations runs its duplicate query once a
    // customer, and preparing it again cost more than running it.
    std::vector<std::pair<QString, sqlite3_stmt *>> idleQueries;

    Connection() = default;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    ~Connection() { closeQuietly(); }

    bool isOpen() const { return db != nullptr; }
    void requireOpen() const
    {
        if (!db)
            detail::fail(QStringLiteral("the database is closed"));
    }
    // The schema knows a table of this name (SQLite's own, case-blind lookup).
    bool hasTable(const QString &name) const;
    // The file's language, read once when first needed: only sorting uses it.
    void readLocale();
    UCollator *collation();  // after readLocale; nullptr when ICU has no collation for the locale
    // An idle statement of exactly this text, now the caller's; nullptr when none.
    sqlite3_stmt *takeIdleQuery(const QString &sql);
    // Keeps a reset statement for takeIdleQuery, or finalizes it.
    void keepIdleQuery(const QString &sql, sqlite3_stmt *stmt) noexcept;
    void close();
    void closeQuietly() noexcept
    {
        try {
            close();
        } catch (...) {
        }
    }
};

// Adds collation_key() and fold() to the connection's SQL.
void registerSqlFunctions(Connection &conn);

// The statements and position of one row set.
struct RecordsetImpl {
    std::shared_ptr<Connection> conn;
    QString table;                 // empty for a query
    QString query;                 // a query's text, by which its statement is kept when closed
    sqlite3_stmt *rows = nullptr;  // the query, or SELECT * of the table
    sqlite3_stmt *insert = nullptr;
    std::vector<QString> names;
    std::vector<int> sizes;  // characters allowed per column, 0 = no limit; read for adding rows
    bool started = false;    // rows has been stepped
    bool eof = false;
    long visited = 0;
    int reportedRowsRc = SQLITE_OK;  // an error already thrown, repeated by finalize
    int reportedInsertRc = SQLITE_OK;
    bool adding = false;
    std::vector<std::optional<QString>> pending;
    // The UTF-8 bound to the query's or the insert's parameters (only one of
    // the two takes any), reused from one row to the next.
    std::vector<std::vector<char>> boundUtf8;

    // Takes over rows; table is empty for a query.
    RecordsetImpl(std::shared_ptr<Connection> c, detail::ScopedStatement statement, QString tableName);
    RecordsetImpl(const RecordsetImpl &) = delete;
    RecordsetImpl &operator=(const RecordsetImpl &) = delete;
    ~RecordsetImpl();

    bool isOpen() const { return rows != nullptr; }
    void requireOpen() const
    {
        if (!rows)
            detail::fail(QStringLiteral("the row set is closed"));
    }
    void step();
    void start();
    void requireRow();  // started and on a row, or throws
    void readNames();  // names and sizes of rows' columns
    int column(QStringView name);
    QString value(int column);
    QByteArrayView utf8(int column);
    bool isNull(int column);
    qint64 int64Value(int column);
    void setValue(int column, const QString &value);
    void addNew();
    void update();
    void close();
    void closeQuietly() noexcept
    {
        try {
            close();
        } catch (...) {
        }
    }
};

}  // namespace dao
