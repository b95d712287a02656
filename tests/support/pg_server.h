#pragma once

// The tests' own PostgreSQL (ctest's pg_server fixture, tests/support/
// pg_cluster.sh): a new empty database on it for each test, reached through
// the socket directory the fixture wrote down, and dropped afterwards.

#include <libpq-fe.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <atomic>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace support {

// The socket directory of the tests' server; empty when it is not running.
inline QString PgSocketDir()
{
    QFile state(qEnvironmentVariable("VELMIRO_TEST_PG"));
    if (!state.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(state.readAll()).trimmed();
}

// One statement as the administrator (postgres, no password on the socket)
// in database; gives the first value of the first row, if any. Throws on failure.
inline QString PgAdmin(const QString &database, const QString &sql)
{
    const QByteArray conninfo = QStringLiteral("host='%1' dbname='%2' user=postgres").arg(PgSocketDir(), database).toUtf8();
    PGconn *conn = PQconnectdb(conninfo.constData());
    if (PQstatus(conn) != CONNECTION_OK) {
        const std::string message = PQerrorMessage(conn);
        PQfinish(conn);
        throw std::runtime_error("admin connection: " + message);
    }
    PGresult *result = PQexec(conn, sql.toUtf8().constData());
    const ExecStatusType status = PQresultStatus(result);
    QString value;
    if (status == PGRES_TUPLES_OK && PQntuples(result) > 0 && !PQgetisnull(result, 0, 0))
        value = QString::fromUtf8(PQgetvalue(result, 0, 0));
    const std::string message = PQresultErrorMessage(result);
    PQclear(result);
    PQfinish(conn);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        throw std::runtime_error("admin statement: " + message);
    return value;
}

// A connection of the test's own that stays open, e.g. to hold a
// transaction while the program works; statements must succeed.
class PgConnection {
public:
    explicit PgConnection(const QString &database)
    {
        const QByteArray conninfo =
            QStringLiteral("host='%1' dbname='%2' user=postgres").arg(PgSocketDir(), database).toUtf8();
        conn_ = PQconnectdb(conninfo.constData());
        if (PQstatus(conn_) != CONNECTION_OK)
            throw std::runtime_error(std::string("test connection: ") + PQerrorMessage(conn_));
    }
    ~PgConnection() { PQfinish(conn_); }
    PgConnection(const PgConnection &) = delete;
    PgConnection &operator=(const PgConnection &) = delete;
    void Run(const QString &sql)
    {
        PGresult *result = PQexec(conn_, sql.toUtf8().constData());
        const ExecStatusType status = PQresultStatus(result);
        const std::string message = PQresultErrorMessage(result);
        PQclear(result);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
            throw std::runtime_error("test statement: " + message);
    }

private:
    PGconn *conn_ = nullptr;
};

// A database of its own for one test, created empty and dropped with the object.
class PgDatabase {
public:
    PgDatabase()
    {
        static std::atomic<int> counter{0};
        name_ = QStringLiteral("velmiro_test_%1_%2").arg(::getpid()).arg(counter++);
        PgAdmin(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE %1").arg(name_));
    }
    ~PgDatabase()
    {
        try {
            PgAdmin(QStringLiteral("postgres"), QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name_));
            for (const QString &role : roles_)
                PgAdmin(QStringLiteral("postgres"), QStringLiteral("DROP ROLE IF EXISTS %1").arg(role));
        } catch (...) {
        }
    }
    // A login role of this test's own with a password; gives its name.
    QString CreateRole(const QString &suffix, const QString &password)
    {
        const QString role = name_ + u'_' + suffix;
        PgAdmin(QStringLiteral("postgres"), QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(role, password));
        roles_ << role;
        return role;
    }
    // Ends the program's connections to this database, as a server restart would.
    void EndConnections() const
    {
        // pg_terminate_backend(pid, timeout) waits until each has gone.
        PgAdmin(QStringLiteral("postgres"),
                QStringLiteral("SELECT count(pg_terminate_backend(pid, 5000)) FROM pg_stat_activity "
                               "WHERE datname = '%1' AND application_name = 'velmiro'")
                    .arg(name_));
    }
    // The server process of the program's connection to this database.
    int ProgramBackend() const
    {
        return PgAdmin(QStringLiteral("postgres"),
                       QStringLiteral("SELECT pid FROM pg_stat_activity WHERE datname = '%1' AND "
                                      "application_name = 'velmiro' LIMIT 1")
                           .arg(name_))
            .toInt();
    }
    PgDatabase(const PgDatabase &) = delete;
    PgDatabase &operator=(const PgDatabase &) = delete;

    const QString &name() const { return name_; }
    // A libpq connection string for it, as the settings would hold one.
    QString Connection(const QString &user = QStringLiteral("postgres")) const
    {
        return QStringLiteral("host='%1' dbname=%2 user=%3").arg(PgSocketDir(), name_, user);
    }
    QString Admin(const QString &sql) const { return PgAdmin(name_, sql); }
    // The customers stored there, as psql would list them: one line of the
    // five values (tab-separated) per row, in registration order.
    QStringList Rows() const
    {
        const QString all = Admin(QStringLiteral(
            R"(SELECT coalesce(string_agg(concat_ws(E'\t', "申込者名", "郵便番号", "都道府県", "住所", "電話番号"), E'\n' ORDER BY id), '') FROM meibo)"));
        return all.isEmpty() ? QStringList() : all.split(u'\n');
    }

private:
    QString name_;
    QStringList roles_;
};

}  // namespace support
