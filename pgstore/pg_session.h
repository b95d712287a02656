#pragma once

// One connection to a PostgreSQL server through libpq, with every wait and
// every reply bounded: connecting within its connect_timeout, a statement
// within the silence the server may keep and within a whole deadline, its
// reply within a number of rows and bytes. Failures throw store::Failure
// with the trouble they mean. Nothing here ever logs a password or keeps one.

#include "store/location.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct pg_conn;

namespace pgstore {

// Seconds a connection may take unless its string sets connect_timeout.
inline constexpr int kConnectTimeoutSeconds = 5;
// Milliseconds a statement may wait for a row another desktop holds (an
// uncommitted batch with the same customer), as a file waits for its lock.
inline constexpr int kLockTimeoutMs = 2000;

// Milliseconds a statement may take in all, however the server sends its
// reply; the server is told the same (statement_timeout), so that it stops
// first and says so.
inline constexpr int kStatementDeadlineMs = 60000;
// What one reply may hold: far beyond a shop's list of a million customers
// (about 150 MB), short of what fills a desktop's memory.
inline constexpr qsizetype kMaxReplyRows = 5'000'000;
inline constexpr qsizetype kMaxReplyBytes = 512ll * 1024 * 1024;

// The rows or the count of one statement, copied out of libpq row by row as
// they come (so that their number and size can be bounded while they come).
class Result {
public:
    int Rows() const { return rows_; }
    // The value in UTF-8, as the server sent it, ended by a NUL; nullptr for NULL.
    const char *Value(int row, int column) const
    {
        const quint32 start = starts_[Index(row, column)];
        return (start & kNull) ? nullptr : data_.constData() + start;
    }
    int Length(int row, int column) const
    {
        const std::size_t at = Index(row, column);
        return int((starts_[at + 1] & ~kNull) - (starts_[at] & ~kNull) - 1);
    }
    long long Affected() const { return affected_; }  // rows an INSERT, UPDATE or DELETE changed

private:
    friend class Session;
    static constexpr quint32 kNull = 0x80000000u;  // kMaxReplyBytes keeps offsets below it
    std::size_t Index(int row, int column) const
    {
        return std::size_t(row) * std::size_t(columns_) + std::size_t(column);
    }
    int columns_ = 0;
    int rows_ = 0;
    long long affected_ = 0;
    QByteArray data_;                 // the values back to back, each ended by a NUL (NULL too)
    std::vector<quint32> starts_{0};  // of each value in data_, row by row, kNull marking NULL; then the end
};

class Session {
public:
    // Throws store::Failure; needsPassword is set when the server asked for
    // a password that was not given.
    Session(const QString &connection, const std::optional<QString> &password, bool *needsPassword);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Still connected, as far as can be seen without asking the server.
    bool Healthy();
    // One statement, its parameters bound as texts ($1, $2, ...), never
    // spliced into it. Throws store::Failure; a unique violation as
    // Failure(Trouble::ServerError) with UniqueViolation() true afterwards.
    Result Exec(const char *sql, const std::vector<QByteArray> &params = {});
    // The last failure was a unique violation (SQLSTATE 23505).
    bool UniqueViolation() const { return uniqueViolation_; }
    // The server's process for this connection (for tests that end it).
    int BackendPid() const;

private:
    pg_conn *conn_ = nullptr;
    bool uniqueViolation_ = false;
    void Drop();
};

// One transaction on a session: rolled back unless committed; a connection
// that cannot roll back is dropped by the next health check.
class Transaction {
public:
    explicit Transaction(Session &session, const char *begin = "BEGIN") : session_(session) { session_.Exec(begin); }
    ~Transaction()
    {
        if (!done_) {
            try {
                session_.Exec("ROLLBACK");
            } catch (...) {
            }
        }
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void Commit()
    {
        session_.Exec("COMMIT");
        done_ = true;
    }

private:
    Session &session_;
    bool done_ = false;
};

// The keywords of a connection string as libpq reads it (PQconninfoParse:
// key = value or a URI, percent-encoding decoded), with what libpq never
// shows marked secret; nothing when libpq cannot read it.
std::optional<store::ConnectionOptions> ParseConnection(const QString &connection);
// The connection string's keywords for showing where the list lives, every
// secret left out; nothing when libpq cannot read it.
std::optional<QString> Describe(const QString &connection);

}  // namespace pgstore

namespace pgstore::testing {
// Milliseconds of silence after which a statement gives up (ServerSilent).
extern int silenceMs;
// kStatementDeadlineMs, kMaxReplyRows and kMaxReplyBytes, for tests.
extern int deadlineMs;
extern qsizetype maxReplyRows;
extern qsizetype maxReplyBytes;
// Called before each statement is sent, with its text.
extern std::function<void(const char *sql)> beforeStatement;
}  // namespace pgstore::testing
