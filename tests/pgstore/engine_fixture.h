#pragma once

// Tests that run against both engines of the customer list: this folder's
// meibo.mdb and a database of its own on the tests' PostgreSQL, chosen the
// way a user chooses them (the store/connection setting).

#include "support/pg_server.h"
#include "support/temp_dir.h"

#include "pgstore/server_engine.h"
#include "store/customer_list.h"
#include "store/location.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable gtest messages for texts.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace support {

enum class Engine { Folder, Server };

inline std::string EngineName(const ::testing::TestParamInfo<Engine> &info)
{
    return info.param == Engine::Folder ? "Folder" : "Server";
}

class EngineTest : public TempDirTest, public ::testing::WithParamInterface<Engine> {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        ASSERT_TRUE(config_.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config_.path());
        pgstore::Install();
        if (GetParam() == Engine::Server) {
            ASSERT_FALSE(PgSocketDir().isEmpty()) << "the tests' PostgreSQL is not running";
            server_ = std::make_unique<PgDatabase>();
            ASSERT_TRUE(store::SetListConnection(server_->Connection()));
        } else {
            ASSERT_TRUE(store::SetListConnection(QString()));
        }
    }
    void TearDown() override
    {
        pgstore::Disconnect();  // before its database goes
        store::SetListConnection(QString());
        server_.reset();
        TempDirTest::TearDown();
    }
    bool OnServer() const { return GetParam() == Engine::Server; }

    QTemporaryDir config_;
    std::unique_ptr<PgDatabase> server_;
};

// A list's lines as the store gives them: the five values joined with '|'.
inline QStringList ListLines(store::ListFilter filter = store::ListFilter::All, const QString &text = {},
                             std::vector<store::RowId> *ids = nullptr)
{
    store::Outcome<store::CustomerList> list = store::OpenCustomerList(store::Purpose::List);
    if (!list)
        throw store::Failure(list.trouble(), "the list did not open");
    store::Outcome<QStringList> lines = list->ReadList(
        filter, text,
        [](const store::CustomerView &c) {
            QStringList values;
            for (std::size_t i = 0; i < CustomerRecord::kFieldCount; ++i)
                values << QString::fromUtf8(c[i].data(), c[i].size());
            return values.join(u'|');
        },
        ids);
    list->Close();
    if (!lines)
        throw store::Failure(lines.trouble(), "the list was not read");
    return *lines;
}

}  // namespace support
