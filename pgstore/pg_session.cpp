#include "pgstore/pg_session.h"

#include "store/trouble.h"

#include <libpq-fe.h>

#include <QRegularExpression>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>

namespace pgstore {

namespace testing {
int silenceMs = 15000;
int deadlineMs = kStatementDeadlineMs;
qsizetype maxReplyRows = kMaxReplyRows;
qsizetype maxReplyBytes = kMaxReplyBytes;
std::function<void(const char *sql)> beforeStatement;
}  // namespace testing

namespace {

using store::Failure;
using store::Trouble;
using Clock = std::chrono::steady_clock;

// The trouble an SQLSTATE means.
Trouble TroubleOf(const QByteArray &state)
{
    if (state == "28P01")  // also for a role that does not exist
        return Trouble::WrongPassword;
    // No privilege, a connection pg_hba.conf refuses (without TLS, say), a read-only server.
    if (state == "42501" || state == "28000" || state == "25006")
        return Trouble::NoPermission;
    if (state == "3D000" || state == "42P01" || state == "42703" || state == "3F000")
        return Trouble::NotAServerList;
    if (state == "55P03")  // lock_timeout: another desktop holds the rows
        return Trouble::ServerBusy;
    if (state == "40P01" || state == "40001")  // two transactions that wait for each other
        return Trouble::ServerDeadlock;
    if (state == "57014")  // statement_timeout
        return Trouble::ServerTimeout;
    if (state == "22001")
        return Trouble::ValueTooLong;
    if (state == "22021" || state == "22P05")
        return Trouble::UnstorableText;
    if (state.startsWith("08") || state.startsWith("57P"))
        return Trouble::ConnectionLost;
    if (state == "53300")  // too many connections
        return Trouble::ServerUnreachable;
    return Trouble::ServerError;
}

// The SQLSTATE in an error libpq made from the server's message in verbose
// form ("FATAL:  28P01: password ..."); empty when the server said nothing.
QByteArray StateInMessage(const char *message)
{
    static const QRegularExpression code(QStringLiteral(R"(:  ([0-9A-Z]{5}): )"));
    const QRegularExpressionMatch match = code.match(QString::fromUtf8(message));
    return match.hasMatch() ? match.captured(1).toLatin1() : QByteArray();
}

// Waits until the socket is ready for what events names, or the deadline
// passes (false).
bool WaitFor(int socket, short events, Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd fd{socket, events, 0};
        const int n = ::poll(&fd, 1, int(left));
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            return true;  // libpq reports the socket's own trouble
    }
}

int ConnectTimeoutSeconds(PGconn *conn)
{
    int seconds = kConnectTimeoutSeconds;
    if (PQconninfoOption *options = PQconninfo(conn)) {
        for (PQconninfoOption *o = options; o->keyword; ++o)
            if (std::strcmp(o->keyword, "connect_timeout") == 0 && o->val && *o->val)
                seconds = std::atoi(o->val);
        PQconninfoFree(options);
    }
    // As libpq: below 2 seconds counts as 2, and 0 as waiting for ever,
    // which would freeze the window; a few seconds then.
    return seconds <= 0 ? kConnectTimeoutSeconds : std::max(seconds, 2);
}

}  // namespace

Session::Session(const QString &connection, const std::optional<QString> &password, bool *needsPassword)
{
    *needsPassword = false;
    const QByteArray conninfo = connection.toUtf8();
    const QByteArray timeout = QByteArray::number(kConnectTimeoutSeconds);
    const QByteArray secret = password ? password->toUtf8() : QByteArray();
    // Order counts: the string may set its own connect_timeout, but not the
    // client's encoding, which the program reads and writes as UTF-8.
    std::vector<const char *> keys{"connect_timeout", "fallback_application_name", "dbname", "client_encoding"};
    std::vector<const char *> values{timeout.constData(), "velmiro", conninfo.constData(), "UTF8"};
    if (password) {
        keys.push_back("password");
        values.push_back(secret.constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    conn_ = PQconnectStartParams(keys.data(), values.data(), 1);
    if (!conn_)
        throw Failure(Trouble::Unknown, "out of memory for a connection");
    if (PQstatus(conn_) == CONNECTION_BAD) {
        // Failed at once: a string or service libpq cannot read leaves it no
        // host, a socket that is not there fails with one.
        const std::string message = PQerrorMessage(conn_);
        const bool named = PQhost(conn_) && *PQhost(conn_);
        Drop();
        throw Failure(named ? Trouble::ServerUnreachable : Trouble::BadConnection, message);
    }
    // The server's own error codes in its messages: how a refusal is told
    // apart without reading texts in its language.
    PQsetErrorVerbosity(conn_, PQERRORS_VERBOSE);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(ConnectTimeoutSeconds(conn_));
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    while (polling != PGRES_POLLING_OK && polling != PGRES_POLLING_FAILED) {
        const short events = polling == PGRES_POLLING_READING ? POLLIN : POLLOUT;
        if (!WaitFor(PQsocket(conn_), events, deadline)) {
            Drop();
            throw Failure(Trouble::ServerUnreachable, "no connection within the connect timeout");
        }
        polling = PQconnectPoll(conn_);
    }
    if (polling == PGRES_POLLING_FAILED) {
        const std::string message = PQerrorMessage(conn_);
        const bool asked = PQconnectionNeedsPassword(conn_);
        Drop();
        if (asked && !password) {
            *needsPassword = true;
            throw Failure(Trouble::WrongPassword, "the server asks for a password");
        }
        const QByteArray state = StateInMessage(message.c_str());
        const Trouble trouble = state.isEmpty() ? Trouble::ServerUnreachable : TroubleOf(state);
        throw Failure(trouble == Trouble::ServerError ? Trouble::ServerUnreachable : trouble, message);
    }
    PQsetErrorVerbosity(conn_, PQERRORS_DEFAULT);
    // The server's notices are nobody's business on a desktop's terminal.
    PQsetNoticeProcessor(conn_, [](void *, const char *) {}, nullptr);
    Exec(QStringLiteral("SET lock_timeout = %1").arg(kLockTimeoutMs).toUtf8().constData());
    // The server gives up a statement of ours when we would, and says so.
    Exec(QStringLiteral("SET statement_timeout = %1").arg(testing::deadlineMs).toUtf8().constData());
}

Session::~Session()
{
    Drop();
}

void Session::Drop()
{
    if (conn_)
        PQfinish(conn_);
    conn_ = nullptr;
}

int Session::BackendPid() const
{
    return conn_ ? PQbackendPID(conn_) : 0;
}

bool Session::Healthy()
{
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK || PQtransactionStatus(conn_) != PQTRANS_IDLE)
        return false;
    // Between statements the server says nothing; anything to read now is
    // its goodbye (it was restarted, or ended this connection), and a new
    // connection is the safe answer to whatever else it might be.
    pollfd fd{PQsocket(conn_), POLLIN, 0};
    return ::poll(&fd, 1, 0) == 0;
}

Result Session::Exec(const char *sql, const std::vector<QByteArray> &params)
{
    uniqueViolation_ = false;
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK)
        throw Failure(Trouble::ConnectionLost, "no connection");
    if (testing::beforeStatement)
        testing::beforeStatement(sql);
    std::vector<const char *> values;
    std::vector<int> lengths;
    for (const QByteArray &p : params) {
        values.push_back(p.constData());
        lengths.push_back(int(p.size()));
    }
    if (!PQsendQueryParams(conn_, sql, int(params.size()), nullptr, values.data(), lengths.data(), nullptr, 0))
        throw Failure(PQstatus(conn_) == CONNECTION_OK ? Trouble::ServerError : Trouble::ConnectionLost,
                      PQerrorMessage(conn_));
    // Row by row, so that a reply is counted while it comes, never held
    // whole by libpq first.
    PQsetSingleRowMode(conn_);
    // The server's own statement_timeout ends a statement first; this one
    // ends what it cannot: a server that sends its reply a byte at a time.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(testing::deadlineMs + 1000);
    const auto giveUp = [this](Trouble trouble, std::string why) {
        Drop();  // why is a copy: libpq's own message goes with the connection
        throw Failure(trouble, why);
    };
    Result kept;
    int failedReads = 0;
    QByteArray failedState;
    std::string failure;
    bool failed = false;
    for (;;) {
        // Waits as long as the server keeps sending, within the deadline; a
        // server that says nothing for the silence is given up, and so is
        // this connection.
        while (PQisBusy(conn_)) {
            const Clock::time_point now = Clock::now();
            if (now >= deadline)
                giveUp(Trouble::ServerTimeout, "the server did not finish the statement in time");
            const Clock::time_point silence = now + std::chrono::milliseconds(testing::silenceMs);
            if (!WaitFor(PQsocket(conn_), POLLIN, std::min(silence, deadline))) {
                if (deadline <= silence)
                    giveUp(Trouble::ServerTimeout, "the server did not finish the statement in time");
                giveUp(Trouble::ServerSilent, "the server did not answer");
            }
            // A read that failed leaves the connection to libpq's judgement:
            // gone, or read again, within the deadline and a few times at most.
            if (PQconsumeInput(conn_)) {
                failedReads = 0;
            } else if (PQstatus(conn_) != CONNECTION_OK) {
                break;
            } else if (++failedReads == 3) {
                giveUp(Trouble::ConnectionLost, PQerrorMessage(conn_));
            }
        }
        PGresult *r = PQgetResult(conn_);
        if (!r)
            break;
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_SINGLE_TUPLE && !failed) {
            const int columns = PQnfields(r);
            if (kept.rows_ == 0)
                kept.columns_ = columns;
            for (int c = 0; c < columns; ++c) {
                const bool null = PQgetisnull(r, 0, c);
                if (null)
                    kept.starts_.back() |= Result::kNull;
                else
                    kept.data_.append(PQgetvalue(r, 0, c), PQgetlength(r, 0, c));
                kept.data_.append('\0');
                kept.starts_.push_back(quint32(kept.data_.size()));
            }
            ++kept.rows_;
            PQclear(r);
            if (kept.rows_ > testing::maxReplyRows || kept.data_.size() > testing::maxReplyBytes)
                giveUp(Trouble::ReplyTooLarge, "the reply holds more than a customer list can");
            continue;
        }
        if (status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE || status == PGRES_NONFATAL_ERROR) {
            if (!failed) {
                failed = true;
                const char *state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
                failedState = state ? QByteArray(state) : QByteArray();
                failure = PQresultErrorMessage(r);
            }
        } else if (!failed && (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK)) {
            kept.affected_ = std::atoll(PQcmdTuples(r));
            if (kept.rows_ == 0)
                kept.columns_ = PQnfields(r);
        }
        PQclear(r);
        if (PQstatus(conn_) != CONNECTION_OK)
            break;
    }
    if (PQstatus(conn_) != CONNECTION_OK) {
        // Whatever the statement did is the server's to keep or undo; this
        // connection is gone either way.
        const std::string message = failure.empty() ? std::string(PQerrorMessage(conn_)) : failure;
        Drop();
        throw Failure(Trouble::ConnectionLost, message);
    }
    if (failed) {
        uniqueViolation_ = failedState == "23505";
        throw Failure(failedState.isEmpty() ? Trouble::ConnectionLost : TroubleOf(failedState), failure);
    }
    return kept;
}

std::optional<store::ConnectionOptions> ParseConnection(const QString &connection)
{
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(connection.toUtf8().constData(), &error);
    if (!options) {
        PQfreemem(error);
        return std::nullopt;
    }
    store::ConnectionOptions read;
    for (PQconninfoOption *o = options; o->keyword; ++o) {
        if (!o->val || !*o->val)
            continue;
        // libpq marks what it would never show ("*"): password, sslpassword.
        const bool secret = o->dispchar && std::strchr(o->dispchar, '*');
        read.push_back({QString::fromUtf8(o->keyword), QString::fromUtf8(o->val), secret});
    }
    PQconninfoFree(options);
    return read;
}

std::optional<QString> Describe(const QString &connection)
{
    const std::optional<store::ConnectionOptions> options = ParseConnection(connection);
    if (!options)
        return std::nullopt;
    QStringList parts;
    for (const store::ConnectionOption &option : *options)
        if (!option.secret)
            parts << QStringLiteral("%1=%2").arg(option.key, option.value);
    return parts.join(u' ');
}

}  // namespace pgstore
