#include "dao/dao_internal.h"

namespace dao {

using detail::check;
using detail::execute;
using detail::fail;

namespace {

// The connection is open and inside a transaction.
bool inTransaction(const std::shared_ptr<Connection> &conn)
{
    return conn && conn->isOpen() && !sqlite3_get_autocommit(conn->db);
}

}  // namespace

Transaction::Transaction(Database &db)
{
    if (!db.IsOpen())
        fail(QStringLiteral("the database is closed"));
    // IMMEDIATE: the write lock now, so that nothing found under it changes
    // before the commit, and a busy file shows here rather than mid-way.
    execute(db.conn_->db, QStringLiteral("BEGIN IMMEDIATE"));
    conn_ = db.conn_;
}

Transaction::Transaction(Transaction &&) noexcept = default;

Transaction &Transaction::operator=(Transaction &&other) noexcept
{
    if (this != &other) {
        try {
            Rollback();
        } catch (...) {
        }
        conn_ = std::move(other.conn_);
    }
    return *this;
}

Transaction::~Transaction()
{
    try {
        Rollback();
    } catch (...) {
    }
}

bool Transaction::IsActive() const
{
    return inTransaction(conn_);
}

void Transaction::Commit()
{
    if (!inTransaction(conn_))
        fail(QStringLiteral("no transaction to commit"));
    execute(conn_->db, QStringLiteral("COMMIT"));
    conn_.reset();
}

void Transaction::Rollback()
{
    // A closed database has rolled back already.
    if (inTransaction(conn_))
        check(conn_->db, sqlite3_exec(conn_->db, "ROLLBACK", nullptr, nullptr, nullptr));
    conn_.reset();
}

}  // namespace dao
