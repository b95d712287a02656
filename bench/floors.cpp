#include "bench/floors.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QStringView>

#include <sqlite3.h>
#include <unicode/ucol.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>

namespace bench::floors {
namespace {

constexpr const char *kColumns = R"("申込者名", "郵便番号", "都道府県", "住所", "電話番号")";

void Check(sqlite3 *db, int rc)
{
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw std::runtime_error(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
}

struct Closer {
    void operator()(sqlite3 *db) const noexcept { sqlite3_close(db); }
};
using Db = std::unique_ptr<sqlite3, Closer>;

struct Finalizer {
    void operator()(sqlite3_stmt *stmt) const noexcept { sqlite3_finalize(stmt); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, Finalizer>;

struct CollatorCloser {
    void operator()(UCollator *c) const noexcept { ucol_close(c); }
};
using Collator = std::unique_ptr<UCollator, CollatorCloser>;

Db Open(const char *path)
{
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(path, &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    Db db(raw);
    Check(raw, rc);
    Check(raw, sqlite3_busy_timeout(raw, 2000));
    Check(raw, sqlite3_exec(raw, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr));
    return db;
}

Stmt Prepare(sqlite3 *db, const std::string &sql)
{
    sqlite3_stmt *raw = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &raw, nullptr);
    Stmt stmt(raw);
    Check(db, rc);
    return stmt;
}

void Bind(sqlite3_stmt *stmt, int index, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    Check(sqlite3_db_handle(stmt),
          sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
}

Collator OpenCollator()
{
    UErrorCode status = U_ZERO_ERROR;
    Collator collator(ucol_open("ja", &status));
    if (U_FAILURE(status))
        throw std::runtime_error("no ICU collator for ja");
    return collator;
}

const UNormalizer2 *Folding()
{
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2 *folding = unorm2_getNFKCCasefoldInstance(&status);
    if (U_FAILURE(status))
        throw std::runtime_error("no NFKC case folding");
    return folding;
}

// text folded; a text that is folded already is handed back as it is.
std::u16string_view Fold(const UNormalizer2 *folding, std::u16string_view text, std::u16string &buffer)
{
    UErrorCode status = U_ZERO_ERROR;
    const auto *chars = reinterpret_cast<const UChar *>(text.data());
    const int32_t length = int32_t(text.size());
    if (unorm2_spanQuickCheckYes(folding, chars, length, &status) == length && U_SUCCESS(status))
        return text;
    buffer.resize(text.size() * 2 + 16);
    status = U_ZERO_ERROR;
    int32_t size = unorm2_normalize(folding, chars, length, reinterpret_cast<UChar *>(buffer.data()),
                                    int32_t(buffer.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        buffer.resize(std::size_t(size));
        status = U_ZERO_ERROR;
        size = unorm2_normalize(folding, chars, length, reinterpret_cast<UChar *>(buffer.data()),
                                int32_t(buffer.size()), &status);
    }
    if (U_FAILURE(status))
        throw std::runtime_error("fold failed");
    return std::u16string_view(buffer.data(), std::size_t(size));
}

// UTF-8 from SQLite to UTF-16 in buffer.
std::u16string_view Utf16(const unsigned char *utf8, int bytes, std::u16string &buffer)
{
    buffer.resize(std::size_t(bytes) + 1);
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(reinterpret_cast<UChar *>(buffer.data()), int32_t(buffer.size()), &length,
                  reinterpret_cast<const char *>(utf8), bytes, &status);
    if (U_FAILURE(status))
        throw std::runtime_error("bad UTF-8 in the table");
    return std::u16string_view(buffer.data(), std::size_t(length));
}

// The five columns of the current row as one list line.
QString Line(sqlite3_stmt *stmt, std::string &buffer)
{
    static constexpr std::string_view kBetween = " : ";
    static constexpr std::string_view kPhone = "\u3000電話番号\uFF1A";
    const auto column = [stmt](int i) {
        return std::string_view(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)),
                                std::size_t(sqlite3_column_bytes(stmt, i)));
    };
    buffer.clear();
    buffer.append(column(0)).append(kBetween).append(column(1)).append(kBetween);
    buffer.append(column(2)).append(column(3)).append(kPhone).append(column(4));
    return QString::fromUtf8(buffer.data(), qsizetype(buffer.size()));
}

struct SqlFunctions {
    Collator collator = OpenCollator();
    const UNormalizer2 *folding = Folding();
    std::vector<uint8_t> key = std::vector<uint8_t>(256);
    std::u16string folded;
};

void KeyFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    auto *f = static_cast<SqlFunctions *>(sqlite3_user_data(ctx));
    const auto *text = static_cast<const UChar *>(sqlite3_value_text16(argv[0]));
    const int32_t length = sqlite3_value_bytes16(argv[0]) / 2;
    int32_t size = ucol_getSortKey(f->collator.get(), text, length, f->key.data(), int32_t(f->key.size()));
    if (size > int32_t(f->key.size())) {
        f->key.resize(std::size_t(size));
        size = ucol_getSortKey(f->collator.get(), text, length, f->key.data(), int32_t(f->key.size()));
    }
    sqlite3_result_blob(ctx, f->key.data(), size, SQLITE_TRANSIENT);
}

void FoldFunction(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    auto *f = static_cast<SqlFunctions *>(sqlite3_user_data(ctx));
    const auto *text = static_cast<const char16_t *>(sqlite3_value_text16(argv[0]));
    const auto length = std::size_t(sqlite3_value_bytes16(argv[0]) / 2);
    const std::u16string_view folded = Fold(f->folding, std::u16string_view(text, length), f->folded);
    sqlite3_result_text16(ctx, folded.data(), int(folded.size() * 2), SQLITE_TRANSIENT);
}

}  // namespace

bool Paste(const char *path, const CustomerRecord &c)
{
    Db db = Open(path);
    {
        Stmt duplicate =
            Prepare(db.get(), std::string("SELECT ") + kColumns +
                                  R"( FROM "meibo" WHERE "申込者名" = ?1 AND "住所" = ?2 AND "電話番号" = ?3)");
        Bind(duplicate.get(), 1, c[CustomerRecord::Name]);
        Bind(duplicate.get(), 2, c[CustomerRecord::Address]);
        Bind(duplicate.get(), 3, c[CustomerRecord::Telephone]);
        const int rc = sqlite3_step(duplicate.get());
        Check(db.get(), rc);
        if (rc == SQLITE_ROW)
            return false;
    }
    Stmt insert =
        Prepare(db.get(), std::string(R"(INSERT INTO "meibo" ()") + kColumns + ") VALUES (?1, ?2, ?3, ?4, ?5)");
    for (int i = 0; i < 5; ++i)
        Bind(insert.get(), i + 1, c[std::size_t(i)]);
    Check(db.get(), sqlite3_step(insert.get()));
    insert.reset();
    Check(db.get(), sqlite3_close(db.release()));
    return true;
}

bool PasteWithOrder(const char *path, const CustomerRecord &c, const QString &mail)
{
    QString lines = mail;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QString key = QStringLiteral("sha256:") +
                        QString::fromLatin1(QCryptographicHash::hash(lines.toUtf8(), QCryptographicHash::Sha256).toHex());
    const QString received = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
    Db db = Open(path);
    Check(db.get(), sqlite3_exec(db.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    bool found = false;
    {
        Stmt duplicate =
            Prepare(db.get(), std::string("SELECT ") + kColumns +
                                  R"( FROM "meibo" WHERE "申込者名" = ?1 AND "住所" = ?2 AND "電話番号" = ?3)");
        Bind(duplicate.get(), 1, c[CustomerRecord::Name]);
        Bind(duplicate.get(), 2, c[CustomerRecord::Address]);
        Bind(duplicate.get(), 3, c[CustomerRecord::Telephone]);
        const int rc = sqlite3_step(duplicate.get());
        Check(db.get(), rc);
        found = rc == SQLITE_ROW;
    }
    if (!found) {
        Stmt insert =
            Prepare(db.get(), std::string(R"(INSERT INTO "meibo" ()") + kColumns + ") VALUES (?1, ?2, ?3, ?4, ?5)");
        for (int i = 0; i < 5; ++i)
            Bind(insert.get(), i + 1, c[std::size_t(i)]);
        Check(db.get(), sqlite3_step(insert.get()));
    }
    bool recorded = false;
    {
        Stmt order = Prepare(
            db.get(), R"(INSERT INTO orders (customer, received, mail_key, source) SELECT rowid, ?4, ?5, 1 FROM "meibo" )"
                      R"(WHERE "申込者名" = ?1 AND "住所" = ?2 AND "電話番号" = ?3 ORDER BY rowid LIMIT 1 )"
                      R"(ON CONFLICT (mail_key) DO NOTHING)");
        Bind(order.get(), 1, c[CustomerRecord::Name]);
        Bind(order.get(), 2, c[CustomerRecord::Address]);
        Bind(order.get(), 3, c[CustomerRecord::Telephone]);
        Bind(order.get(), 4, received);
        Bind(order.get(), 5, key);
        Check(db.get(), sqlite3_step(order.get()));
        recorded = sqlite3_changes(db.get()) > 0;
    }
    Check(db.get(), sqlite3_exec(db.get(), recorded || !found ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr));
    Check(db.get(), sqlite3_close(db.release()));
    return recorded;
}

std::vector<QString> UnshippedLines(const char *path, const QString &sql)
{
    Db db = Open(path);
    Collator collator = OpenCollator();
    std::u16string name;
    std::vector<QString> lines;
    std::vector<uint8_t> keys;
    std::vector<std::uint32_t> keyStart;
    {
        Stmt rows = Prepare(db.get(), sql.toStdString());
        std::string buffer;
        int rc;
        while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
            const std::u16string_view n =
                Utf16(sqlite3_column_text(rows.get(), 1), sqlite3_column_bytes(rows.get(), 1), name);
            const std::size_t at = keys.size();
            keys.resize(at + 256);
            int32_t size = ucol_getSortKey(collator.get(), reinterpret_cast<const UChar *>(n.data()), int32_t(n.size()),
                                           keys.data() + at, 256);
            if (size > 256) {
                keys.resize(at + std::size_t(size));
                size = ucol_getSortKey(collator.get(), reinterpret_cast<const UChar *>(n.data()), int32_t(n.size()),
                                       keys.data() + at, size);
            }
            keys.resize(at + std::size_t(size));
            keyStart.push_back(std::uint32_t(at));
            static constexpr std::string_view kBetween = " : ";
            static constexpr std::string_view kPhone = "\u3000電話番号\uFF1A";
            static constexpr std::string_view kOpen = "\u3000未発送 ";
            static constexpr std::string_view kCount = "件";
            const auto column = [&rows](int i) {
                return std::string_view(reinterpret_cast<const char *>(sqlite3_column_text(rows.get(), i)),
                                        std::size_t(sqlite3_column_bytes(rows.get(), i)));
            };
            buffer.clear();
            buffer.append(column(1)).append(kBetween).append(column(2)).append(kBetween);
            buffer.append(column(3)).append(column(4)).append(kPhone).append(column(5));
            buffer.append(kOpen).append(column(7)).append(kCount);
            lines.push_back(QString::fromUtf8(buffer.data(), qsizetype(buffer.size())));
        }
        Check(db.get(), rc);
    }
    Check(db.get(), sqlite3_close(db.release()));
    keyStart.push_back(std::uint32_t(keys.size()));
    return SortedByKeys(lines, keys, keyStart);
}

std::vector<QString> ListBySqlKey(const char *path, const QString &filter)
{
    Db db = Open(path);
    SqlFunctions functions;
    const int flags = SQLITE_UTF16 | SQLITE_DETERMINISTIC;
    Check(db.get(),
          sqlite3_create_function_v2(db.get(), "k", 1, flags, &functions, KeyFunction, nullptr, nullptr, nullptr));
    Check(db.get(),
          sqlite3_create_function_v2(db.get(), "f", 1, flags, &functions, FoldFunction, nullptr, nullptr, nullptr));
    std::string sql = std::string("SELECT ") + kColumns + R"( FROM "meibo" )";
    if (!filter.isEmpty())
        sql += R"(WHERE instr(f("都道府県"), f(?1)) > 0 )";
    sql += R"(ORDER BY k("申込者名"), rowid)";
    std::vector<QString> lines;
    {
        Stmt rows = Prepare(db.get(), sql);
        if (!filter.isEmpty())
            Bind(rows.get(), 1, filter);
        std::string buffer;
        int rc;
        while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW)
            lines.push_back(Line(rows.get(), buffer));
        Check(db.get(), rc);
    }
    Check(db.get(), sqlite3_close(db.release()));
    return lines;
}

std::vector<QString> ListBySortedKeys(const char *path, const QString &filter)
{
    Db db = Open(path);
    Collator collator = OpenCollator();
    const UNormalizer2 *folding = Folding();
    std::u16string needleBuffer, prefecture, foldBuffer, name;
    const std::u16string_view needle = Fold(
        folding, std::u16string_view(reinterpret_cast<const char16_t *>(filter.utf16()), std::size_t(filter.size())),
        needleBuffer);
    const std::u16string needleText(needle);

    std::vector<QString> lines;
    std::vector<uint8_t> keys;            // all sort keys, back to back
    std::vector<std::uint32_t> keyStart;  // where key i begins; one more at the end
    {
        Stmt rows = Prepare(db.get(), std::string("SELECT ") + kColumns + R"( FROM "meibo" ORDER BY rowid)");
        std::string buffer;
        int rc;
        while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
            if (!filter.isEmpty()) {
                const std::u16string_view pref = Fold(
                    folding, Utf16(sqlite3_column_text(rows.get(), 2), sqlite3_column_bytes(rows.get(), 2), prefecture),
                    foldBuffer);
                if (pref.find(needleText) == std::u16string_view::npos)
                    continue;
            }
            const std::u16string_view n =
                Utf16(sqlite3_column_text(rows.get(), 0), sqlite3_column_bytes(rows.get(), 0), name);
            const std::size_t at = keys.size();
            keys.resize(at + 256);
            int32_t size = ucol_getSortKey(collator.get(), reinterpret_cast<const UChar *>(n.data()), int32_t(n.size()),
                                           keys.data() + at, 256);
            if (size > 256) {
                keys.resize(at + std::size_t(size));
                size = ucol_getSortKey(collator.get(), reinterpret_cast<const UChar *>(n.data()), int32_t(n.size()),
                                       keys.data() + at, size);
            }
            keys.resize(at + std::size_t(size));
            keyStart.push_back(std::uint32_t(at));
            lines.push_back(Line(rows.get(), buffer));
        }
        Check(db.get(), rc);
    }
    Check(db.get(), sqlite3_close(db.release()));
    keyStart.push_back(std::uint32_t(keys.size()));

    return SortedByKeys(lines, keys, keyStart);
}

int StoreAll(const char *path, const std::vector<CustomerRecord> &customers)
{
    Db db = Open(path);
    Check(db.get(), sqlite3_exec(db.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    Stmt duplicate =
        Prepare(db.get(), std::string("SELECT ") + kColumns +
                              R"( FROM "meibo" WHERE "申込者名" = ?1 AND "住所" = ?2 AND "電話番号" = ?3)");
    Stmt insert =
        Prepare(db.get(), std::string(R"(INSERT INTO "meibo" ()") + kColumns + ") VALUES (?1, ?2, ?3, ?4, ?5)");
    int stored = 0;
    for (const CustomerRecord &c : customers) {
        Bind(duplicate.get(), 1, c[CustomerRecord::Name]);
        Bind(duplicate.get(), 2, c[CustomerRecord::Address]);
        Bind(duplicate.get(), 3, c[CustomerRecord::Telephone]);
        const int rc = sqlite3_step(duplicate.get());
        Check(db.get(), rc);
        Check(db.get(), sqlite3_reset(duplicate.get()));
        if (rc == SQLITE_ROW)
            continue;
        for (int i = 0; i < 5; ++i)
            Bind(insert.get(), i + 1, c[std::size_t(i)]);
        Check(db.get(), sqlite3_step(insert.get()));
        Check(db.get(), sqlite3_reset(insert.get()));
        ++stored;
    }
    duplicate.reset();
    insert.reset();
    Check(db.get(), sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr));
    Check(db.get(), sqlite3_close(db.release()));
    return stored;
}

CustomerRecord Cut(QStringView view, const std::array<QString, CustomerRecord::kFieldCount> &keys, char16_t lineEnd)
{
    CustomerRecord record;
    const qsizetype first = view.indexOf(keys[0]);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const qsizetype p = view.indexOf(keys[i], first);
        const qsizetype e = view.indexOf(QChar(lineEnd), p);
        const qsizetype from = p + keys[i].size();
        record[i] = view.mid(from, e - from).toString();
    }
    return record;
}

}  // namespace bench::floors
