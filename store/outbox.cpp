#include "store/outbox.h"

#include "dao/dao.h"
#include "store/customer_db.h"
#include "store/engine.h"
#include "store/location.h"
#include "store/registration.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <array>
#include <optional>

namespace store {
namespace {

// "VLO" and the outbox's version, in the header's application_id: no other
// file, a customer list least of all, is taken for the outbox.
constexpr std::uint32_t kOutboxMark = 0x564C4F01;

const QString kCreateTable = QStringLiteral(R"(CREATE TABLE IF NOT EXISTS held (
    id INTEGER PRIMARY KEY,
    connection TEXT NOT NULL,  -- the server's connection string, as the settings held it
    held_at TEXT NOT NULL,     -- UTC 'YYYY-MM-DDTHH:MM:SSZ'
    name TEXT NOT NULL, postal_code TEXT NOT NULL, prefecture TEXT NOT NULL, address TEXT NOT NULL,
    telephone TEXT NOT NULL,
    UNIQUE (connection, name, address, telephone)))");

// The outbox, opened; made when make says so and there is none. nullopt
// when there is none, or it cannot be opened, or it is not ours.
std::optional<dao::Database> OpenOutbox(bool make)
{
    const QString path = OutboxPath();
    dao::Workspace &workspace = dao::DBEngine::Workspaces(0);
    const dao::OpenOptions options{.sqlFunctions = false};
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            dao::Database db = workspace.OpenDatabase(path, options);
            const std::uint32_t mark = db.ApplicationId();
            if (mark == 0 && make) {
                // Made a moment ago, here or by another Velmiro: the table
                // and the mark together.
                dao::Transaction making(db);
                db.Execute(kCreateTable);
                db.SetApplicationId(kOutboxMark);
                making.Commit();
            } else if (mark != kOutboxMark) {
                return std::nullopt;
            }
            return db;
        } catch (const dao::Error &e) {
            if (e.code() != dao::Error::kNoSuchFile || !make)
                return std::nullopt;
        }
        try {
            QDir().mkpath(QFileInfo(path).absolutePath());
            workspace.CreateDatabase(path, kLocale).Close();
        } catch (const dao::Error &) {
            // Another Velmiro made it first: opened on the next round.
        }
    }
    return std::nullopt;
}

// A value the server's columns refuse (as they refuse it in this folder's
// meibo.mdb): such a customer would wait for ever.
bool ServerTakes(const CustomerRecord &customer)
{
    for (std::size_t i = 0; i < CustomerRecord::kFieldCount; ++i) {
        if (customer[i].contains(QChar(u'\0')) || dao::CharacterCount(customer[i]) > kColumns[i].size)
            return false;
    }
    return true;
}

std::size_t Count(dao::Database &db, const QString &connection)
{
    dao::Recordset rs =
        db.OpenRecordset(QStringLiteral("SELECT count(*) AS n FROM held WHERE connection = ?1"), {connection});
    const std::size_t n = rs.Eof() ? 0 : std::size_t(rs.Fields(QStringLiteral("n")).Int64Value());
    rs.Close();
    return n;
}

}  // namespace

namespace {

ServerProbe &Probe()
{
    static ServerProbe probe;
    return probe;
}

}  // namespace

void InstallServerProbe(ServerProbe probe)
{
    Probe() = std::move(probe);
}

bool ServerAnswers(const QString &connection)
{
    // Installed once at start, before any thread asks.
    const ServerProbe &probe = Probe();
    return probe && probe(connection);
}

QString OutboxPath()
{
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("velmiro"),
                             QStringLiteral("velmiro"));
    return QFileInfo(settings.fileName()).absolutePath() + QStringLiteral("/outbox.db");
}

bool HoldsForServer(Trouble trouble)
{
    return trouble == Trouble::ServerUnreachable || trouble == Trouble::ServerSilent ||
           trouble == Trouble::ConnectionLost;
}

bool HoldCustomer(const QString &connection, const CustomerRecord &customer)
{
    if (connection.isEmpty() || !ServerTakes(customer))
        return false;
    try {
        std::optional<dao::Database> db = OpenOutbox(true);
        if (!db)
            return false;
        QStringList values{connection, QDateTime::currentDateTimeUtc().toString(Qt::ISODate)};
        for (const QString &value : customer.fields)
            values << value;
        // Durable when this returns: the file syncs its commit as meibo.mdb does.
        db->Execute(QStringLiteral("INSERT OR IGNORE INTO held (connection, held_at, name, postal_code, prefecture, "
                                   "address, telephone) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"),
                    values);
        db->Close();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

std::size_t HeldCustomers()
{
    const QString connection = ListConnection();
    if (connection.isEmpty() || !QFileInfo::exists(OutboxPath()))
        return 0;
    try {
        std::optional<dao::Database> db = OpenOutbox(false);
        return db ? Count(*db, connection) : 0;
    } catch (const std::exception &) {
        return 0;
    }
}

Delivery SendHeldCustomers()
{
    Delivery delivery;
    const QString connection = ListConnection();
    if (connection.isEmpty() || !QFileInfo::exists(OutboxPath()))
        return delivery;
    try {
        std::optional<dao::Database> db = OpenOutbox(false);
        if (!db)
            return delivery;
        Engine &server = CurrentEngine();
        for (;;) {
            // One at a time, oldest first, and out of the outbox only once
            // the server has it: a crash in between sends it again, and the
            // server, which has it, stores nothing.
            dao::Recordset rs = db->OpenRecordset(
                QStringLiteral("SELECT id, name, postal_code, prefecture, address, telephone FROM held "
                               "WHERE connection = ?1 ORDER BY id LIMIT 1"),
                {connection});
            if (rs.Eof())
                break;
            const QString id = QString::number(rs.Fields(QStringLiteral("id")).Int64Value());
            CustomerRecord customer;
            const std::array<QString, CustomerRecord::kFieldCount> columns{
                QStringLiteral("name"), QStringLiteral("postal_code"), QStringLiteral("prefecture"),
                QStringLiteral("address"), QStringLiteral("telephone")};
            for (std::size_t i = 0; i < columns.size(); ++i)
                customer[i] = rs.Fields(columns[i]).Value();
            rs.Close();
            const Registration outcome = server.Register({&customer, 1}, {}, false).front();  // held without an order note
            if (outcome.result == Registration::Result::Failed) {
                delivery.stopped = outcome.reason;
                break;
            }
            ++(outcome.result == Registration::Result::Stored ? delivery.stored : delivery.alreadyStored);
            db->Execute(QStringLiteral("DELETE FROM held WHERE id = CAST(?1 AS INTEGER)"), {id});
        }
        delivery.left = Count(*db, connection);
        db->Close();
    } catch (const std::exception &e) {
        delivery.stopped = Diagnose(e);
        delivery.left = HeldCustomers();
    }
    return delivery;
}

}  // namespace store
