#pragma once

// One connection to a PostgreSQL server through libpq, with every wait
// bounded: connecting within its connect_timeout, a statement within the
// silence the server may keep. Failures throw store::Failure with the
// trouble they mean. Nothing here ever logs a password or keeps one.

#include "store/location.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct pg_conn;
struct pg_result;

namespace pgstore {

// Seconds a connection may take unless its string sets connect_timeout.
inline constexpr int kConnectTimeoutSeconds = 5;
// Milliseconds a statement may wait for a row another desktop holds (an
// uncommitted batch with the same customer), as a file waits for its lock.
inline constexpr int kLockTimeoutMs = 2000;

// The rows or the count of one statement, freed with it.
class Result {
public:
    explicit Result(pg_result *result);
    Result(Result &&) noexcept;
    Result &operator=(Result &&) noexcept;
    ~Result();
    int Rows() const;
    // The value in UTF-8, as the server sent it; nullptr for NULL.
    const char *Value(int row, int column) const;
    int Length(int row, int column) const;
    long long Affected() const;  // rows an INSERT, UPDATE or DELETE changed

private:
    pg_result *result_ = nullptr;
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
    // Failure(Trouble::Unknown) with UniqueViolation() true afterwards.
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
// Called before each statement is sent, with its text.
extern std::function<void(const char *sql)> beforeStatement;
}  // namespace pgstore::testing
