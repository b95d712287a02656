#pragma once

// A plain SQLite connection, as any other program would open the file: none
// of our functions or settings on it.

#include "store/customer_record.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace support {

using Rows = std::vector<std::vector<std::string>>;

class RawDb {
public:
    explicit RawDb(const QString &path, int busyMs = 0)
    {
        rc_ = sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(db_, busyMs);
    }
    ~RawDb() { sqlite3_close_v2(db_); }
    RawDb(const RawDb &) = delete;
    RawDb &operator=(const RawDb &) = delete;

    bool ok() const { return rc_ == SQLITE_OK; }
    sqlite3 *handle() const { return db_; }
    int exec(const char *sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
    // Statements that must succeed, e.g. to store what our program never would.
    void run(const std::string &sql)
    {
        char *error = nullptr;
        const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
        EXPECT_EQ(rc, SQLITE_OK) << (error ? error : sqlite3_errstr(rc)) << " in " << sql;
        sqlite3_free(error);
    }

    // All rows of a query, each column as text ("<null>" for NULL).
    Rows rows(const std::string &sql)
    {
        Rows result;
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << "prepare failed: " << sqlite3_errmsg(db_) << " in " << sql;
            return result;
        }
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
                row.push_back(text ? std::string(text, sqlite3_column_bytes(stmt, i)) : "<null>");
            }
            result.push_back(std::move(row));
        }
        if (rc != SQLITE_DONE)
            ADD_FAILURE() << "step failed: " << sqlite3_errmsg(db_) << " in " << sql;
        sqlite3_finalize(stmt);
        return result;
    }

    std::string scalar(const std::string &sql)
    {
        const auto result = rows(sql);
        return result.empty() || result[0].empty() ? std::string("<none>") : result[0][0];
    }

private:
    sqlite3 *db_ = nullptr;
    int rc_ = SQLITE_ERROR;
};

// Runs SQL on the file as another program would (e.g. to store NULLs).
inline void RawSql(const QString &path, const std::string &sql)
{
    RawDb db(path);
    ASSERT_TRUE(db.ok()) << path.toStdString();
    db.run(sql);
}

// Another connection can take the write lock at once: nothing holds it. A
// file that is no database at all cannot be locked this way and counts as free.
inline bool CanLockExclusively(const QString &path)
{
    RawDb db(path);
    if (!db.ok())
        return false;
    const int rc = db.exec("BEGIN EXCLUSIVE; ROLLBACK;");
    return rc == SQLITE_OK || rc == SQLITE_NOTADB;
}

// The customers stored in meibo.mdb at path, in the order they were stored;
// every value must be a text.
inline std::vector<CustomerRecord> StoredCustomers(const QString &path)
{
    std::vector<CustomerRecord> customers;
    RawDb db(path);
    EXPECT_TRUE(db.ok()) << path.toStdString();
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db.handle(), "SELECT * FROM meibo ORDER BY rowid", -1, &st, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot read meibo: " << sqlite3_errmsg(db.handle());
        return customers;
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        CustomerRecord c;
        for (int i = 0; i < int(CustomerRecord::kFieldCount); ++i) {
            EXPECT_EQ(sqlite3_column_type(st, i), SQLITE_TEXT) << "column " << i << " of row " << customers.size();
            // As UTF-16 from SQLite itself: QString::fromUtf8 would drop a leading U+FEFF.
            const auto *text = static_cast<const QChar *>(sqlite3_column_text16(st, i));
            c[std::size_t(i)] = QString(text, sqlite3_column_bytes16(st, i) / 2);
        }
        customers.push_back(c);
    }
    EXPECT_EQ(rc, SQLITE_DONE) << sqlite3_errmsg(db.handle());
    sqlite3_finalize(st);
    return customers;
}

// Gives the customer table at path an index under a collation that only the
// program that made it knows, as another program may leave one: SQLite opens
// the file, but storing a row (or checking the index) needs that collation.
inline void AddIndexOfAnUnknownCollation(const QString &path)
{
    RawSql(path, "CREATE INDEX kana ON meibo(\"申込者名\" COLLATE NOCASE); PRAGMA writable_schema = ON; "
                 "UPDATE sqlite_schema SET sql = replace(sql, 'NOCASE', 'kana_order') WHERE name = 'kana'; "
                 "PRAGMA writable_schema = OFF;");
}

// What a crash in the middle of a large write leaves beside the database at
// path: the journal that undoes it. The file itself is left as it was.
inline QByteArray CrashJournal(const QString &path)
{
    const QString copy = path + QStringLiteral(".crashing");
    QFile::remove(copy);
    QFile::remove(copy + QStringLiteral("-journal"));
    EXPECT_TRUE(QFile::copy(path, copy));
    QByteArray journal;
    {
        RawDb writer(copy);
        writer.run("PRAGMA cache_size = 2; BEGIN; DELETE FROM meibo;");
        for (int i = 0; i < 200; ++i)
            writer.run("INSERT INTO meibo VALUES (hex(randomblob(200)), '', '', '', '')");
        QFile file(copy + QStringLiteral("-journal"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        journal = file.readAll();
        writer.run("ROLLBACK");
    }
    QFile::remove(copy);
    return journal;
}

}  // namespace support
