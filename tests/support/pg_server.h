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
        } catch (...) {
        }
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
};

}  // namespace support
