#pragma once

// Shared by the list window tests: a fresh current directory per test,
// meibo.mdb filled through the store or with raw SQL, and the toolkit's
// message box and program end observed instead of shown or done.

#include "platform/dao.h"
#include "platform/toolkit.h"
#include "store/customer_db.h"
#include "support/qt_printers.h"
#include "support/store_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <initializer_list>
#include <vector>

namespace listwin_test {

inline CustomerRecord Customer(const QString &name, const QString &postal, const QString &prefecture,
                               const QString &address, const QString &telephone)
{
    return CustomerRecord{{name, postal, prefecture, address, telephone}};
}

// A new meibo.mdb holding these rows, stored in this order.
inline void StoreCustomers(std::initializer_list<CustomerRecord> records)
{
    store::CreateCustomerDatabase();
    for (const CustomerRecord &record : records)
        support::InsertCustomer(record);
}

// Runs SQL on meibo.mdb as another program would, e.g. to store NULLs.
inline void RawSql(const char *sql)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2("meibo.mdb", &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "") << " in " << sql;
    sqlite3_free(error);
    sqlite3_close(db);
}

inline void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// True when some descriptor of this process still refers to the file.
inline bool HeldOpen(const QString &path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString link = QFileInfo(fds.filePath(fd)).symLinkTarget();
        if ((!target.isEmpty() && link == target) || link.endsWith(QStringLiteral(" (deleted)")))
            return true;
    }
    return false;
}

class ListWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        previous_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir_.path()));
        toolkit::SetMessageBoxHook([this](const toolkit::MessageBoxRequest &r) { boxes_.push_back(r); });
        toolkit::SetEndProgramHook([this] { ++ends_; });
    }
    void TearDown() override
    {
        toolkit::SetMessageBoxHook(nullptr);
        toolkit::SetEndProgramHook([] {});                    // a stray end after this test must not end the run
        toolkit::SetMousePointer(toolkit::Pointer::Default);  // a test may have set it
        toolkit::SetScreenSizeOverride(std::nullopt);
        QDir::setCurrent(previous_);
    }

    QTemporaryDir dir_;
    QString previous_;
    std::vector<toolkit::MessageBoxRequest> boxes_;
    int ends_ = 0;
};

// The one warning a failed opening shows, and the end of the program after it.
inline void ExpectNoDataWarningThenEnd(const std::vector<toolkit::MessageBoxRequest> &boxes, int ends)
{
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("登録データがありません。"));
    EXPECT_EQ(boxes[0].title, QStringLiteral("エラー"));
    EXPECT_EQ(boxes[0].icon, toolkit::MessageIcon::Warning);
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(toolkit::ProgramEnded());
}

}  // namespace listwin_test
