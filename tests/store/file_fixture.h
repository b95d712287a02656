#pragma once

// Shared by the data layer and store tests: a fresh current directory per
// test, file contents, and a plain SQLite connection to look at files with
// nothing of ours registered on it.

#include "platform/dao.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace fixture {

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Every name in the current directory, hidden ones too.
inline QStringList entries(const QString &dir = QStringLiteral("."))
{
    QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

// True when some descriptor of this process still refers to the file.
inline bool heldOpen(const QString &path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty())
        return false;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == target)
            return true;
    return false;
}

// A plain SQLite connection, as any other program would open the file.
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
    int exec(const char *sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

    // All rows of a query, each column as text ("<null>" for NULL).
    std::vector<std::vector<std::string>> rows(const std::string &sql)
    {
        std::vector<std::vector<std::string>> result;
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

// Nothing of ours keeps the file: no descriptor points at it, another
// connection can take it exclusively, and no rollback journal is left.
inline void expectReleased(const QString &path)
{
    EXPECT_FALSE(heldOpen(path)) << path.toStdString() << " is still open";
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-journal")));
    RawDb other(path);
    ASSERT_TRUE(other.ok());
    EXPECT_EQ(other.exec("BEGIN EXCLUSIVE"), SQLITE_OK) << path.toStdString() << " is still locked";
    other.exec("ROLLBACK");
}

// Each test runs in its own empty current directory.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        previous_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir_.path()));
    }
    void TearDown() override
    {
        dao::DBEngine::Workspaces(0).SetBusyTimeout(dao::Workspace::kDefaultBusyTimeoutMs);
        QDir::setCurrent(previous_);
    }
    QString dirPath() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QString previous_;
};

}  // namespace fixture
