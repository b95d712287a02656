// What only a list on a server has: its tables made on first use, the
// password, refusals, a connection that breaks or a server that goes
// silent, and many desktops pasting at once.
#include "engine_fixture.h"

#include "support/customers.h"
#include "support/files.h"
#include "support/pg_proxy.h"

#include "pgstore/pg_session.h"
#include "store/engine.h"
#include "store/outbox.h"
#include "store/registration.h"
#include "store/trouble.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>

#include <chrono>
#include <thread>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using support::Customer;
using support::ListLines;
using support::PgDatabase;
using Result = store::Registration::Result;
using store::Trouble;

namespace {

const CustomerRecord kCustomer = Customer(QStringLiteral("山田太郎"), QStringLiteral("100-0001"),
                                          QStringLiteral("東京都"), QStringLiteral("千代田区千代田1-1"),
                                          QStringLiteral("03-1234-5678"));

class ServerTest : public support::EngineTest {
protected:
    void TearDown() override
    {
        pgstore::SetPasswordPrompt(nullptr);
        pgstore::testing::beforeStatement = nullptr;
        pgstore::testing::silenceMs = 15000;
        pgstore::testing::deadlineMs = pgstore::kStatementDeadlineMs;
        pgstore::testing::maxReplyRows = pgstore::kMaxReplyRows;
        pgstore::testing::maxReplyBytes = pgstore::kMaxReplyBytes;
        qunsetenv("PGPASSFILE");
        EngineTest::TearDown();
    }
    void Use(const QString &connection)
    {
        pgstore::Disconnect();
        ASSERT_TRUE(store::SetListConnection(connection));
    }
    store::Registration Register(const CustomerRecord &c = kCustomer) { return store::RegisterCustomer(c); }
};

}  // namespace

TEST_P(ServerTest, AnEmptyDatabaseGetsTheCustomerListOnFirstUse)
{
    EXPECT_EQ(Register(), store::Registration{Result::Stored});
    // As psql sees it: the schema version, the five columns with their limits, the unique index.
    EXPECT_EQ(server_->Admin(QStringLiteral("SELECT version || '/' || language FROM velmiro_schema")), "2/1041");
    EXPECT_EQ(server_->Admin(QStringLiteral(
                  "SELECT string_agg(column_name || ':' || coalesce(character_maximum_length::text, ''), ',' ORDER BY "
                  "ordinal_position) FROM information_schema.columns WHERE table_name = 'meibo'")),
              "id:,申込者名:40,郵便番号:10,都道府県:12,住所:100,電話番号:20");
    EXPECT_EQ(server_->Admin(QStringLiteral("SELECT indexdef FROM pg_indexes WHERE indexname = 'meibo_duplicate'")),
              "CREATE UNIQUE INDEX meibo_duplicate ON public.meibo USING btree (\"申込者名\", \"住所\", \"電話番号\")");
    EXPECT_EQ(server_->Rows(), QStringList{QStringLiteral("山田太郎\t100-0001\t東京都\t千代田区千代田1-1\t03-1234-5678")});
    // A row written by psql counts as registered, and psql cannot store a second.
    server_->Admin(QStringLiteral(R"(INSERT INTO meibo ("申込者名", "住所", "電話番号") VALUES ('他', '所', '1'))"));
    EXPECT_EQ(Register(Customer(QStringLiteral("他"), {}, {}, QStringLiteral("所"), QStringLiteral("1"))),
              store::Registration{Result::AlreadyStored});
    EXPECT_THROW(server_->Admin(QStringLiteral(
                     R"(INSERT INTO meibo ("申込者名", "住所", "電話番号") VALUES ('他', '所', '1'))")),
                 std::runtime_error);
}

TEST_P(ServerTest, RefusalsSayWhichAndStoreNothing)
{
    Register();  // the list exists
    const QString clerk = server_->CreateRole(QStringLiteral("clerk"), QStringLiteral("right-one"));
    const QString reader = server_->CreateRole(QStringLiteral("reader"), QStringLiteral("right-two"));
    server_->Admin(QStringLiteral("GRANT SELECT ON meibo, velmiro_schema TO %1").arg(reader));
    const QString socket = support::PgSocketDir();
    const struct {
        const char *what;
        QString connection;
        Trouble trouble;
        bool lists = false;
    } cases[] = {
        {"no server there", QStringLiteral("host=/nonexistent/velmiro dbname=x"), Trouble::ServerUnreachable},
        {"no such database", QStringLiteral("host='%1' dbname=no_such_database user=postgres").arg(socket),
         Trouble::NotAServerList},
        {"no password given", server_->Connection(clerk), Trouble::WrongPassword},
        {"wrong password",
         QStringLiteral("%1 password=wrong").arg(server_->Connection(clerk)), Trouble::WrongPassword},
        {"no such user", QStringLiteral("%1 password=x").arg(server_->Connection(server_->name() + "_nobody")),
         Trouble::WrongPassword},
        {"no rights on the list", QStringLiteral("%1 password=right-one").arg(server_->Connection(clerk)),
         Trouble::NoPermission},
        {"may read, not write", QStringLiteral("%1 password=right-two").arg(server_->Connection(reader)),
         Trouble::NoPermission, true},
        {"not a connection string", QStringLiteral("host='unclosed"), Trouble::BadConnection},
        {"no such service", QStringLiteral("service=velmiro_no_such_service"), Trouble::BadConnection},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        pgstore::Disconnect();
        // Written by hand, as an administrator might; the program never keeps a password.
        QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("velmiro"), QStringLiteral("velmiro"))
            .setValue(QLatin1String(store::kConnectionKey), c.connection);
        // A server that cannot be reached gets the customer later: it waits in the outbox.
        EXPECT_EQ(Register(Customer(QStringLiteral("新客"), {}, {}, {}, {})),
                  (store::Registration{store::HoldsForServer(c.trouble) ? Result::Held : Result::Failed, c.trouble}));
        if (c.lists) {
            EXPECT_EQ(ListLines().size(), 1);
        } else {
            EXPECT_THROW(ListLines(), store::Failure);
        }
    }
    EXPECT_EQ(server_->Rows().size(), 1);
}

TEST_P(ServerTest, APasswordIsAskedOnceASessionOrTakenFromThePasswordFile)
{
    Register();
    const QString clerk = server_->CreateRole(QStringLiteral("clerk"), QStringLiteral("s3cret"));
    server_->Admin(QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON meibo, velmiro_schema, customer_facts TO %1").arg(clerk));
    int asked = 0;
    QString answer = QStringLiteral("wrong");
    pgstore::SetPasswordPrompt([&](const QString &where) -> std::optional<QString> {
        ++asked;
        EXPECT_TRUE(where.contains(clerk)) << where.toStdString();
        return answer;
    });
    Use(server_->Connection(clerk));
    EXPECT_EQ(Register(support::NumberedCustomer(QStringLiteral("客"), 1)),
              (store::Registration{Result::Failed, Trouble::WrongPassword}));
    answer = QStringLiteral("s3cret");
    for (int i = 2; i < 6; ++i)
        EXPECT_EQ(Register(support::NumberedCustomer(QStringLiteral("客"), i)), store::Registration{Result::Stored});
    EXPECT_EQ(asked, 2);  // once wrong, once right, then kept for the session
    EXPECT_EQ(ListLines().size(), 5);
    EXPECT_EQ(asked, 2);
    // The password is in memory only: not in the settings file.
    QFile ini(QDir(config_.path()).filePath(QStringLiteral("velmiro/velmiro.ini")));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_FALSE(ini.readAll().contains("s3cret"));
    EXPECT_FALSE(store::SetListConnection(server_->Connection(clerk) + QStringLiteral(" password=s3cret")));
    EXPECT_FALSE(store::SetListConnection(QStringLiteral("postgresql://%1:s3cret@localhost/db").arg(clerk)));

    // libpq's password file answers instead of the prompt.
    pgstore::Disconnect();
    const QString passfile = dir_.filePath(QStringLiteral("pgpass"));
    {
        QFile file(passfile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("*:*:%1:%2:s3cret\n").arg(server_->name(), clerk).toUtf8());
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    qputenv("PGPASSFILE", passfile.toUtf8());
    EXPECT_EQ(Register(support::NumberedCustomer(QStringLiteral("客"), 9)), store::Registration{Result::Stored});
    EXPECT_EQ(asked, 2);
}

TEST_P(ServerTest, AConnectionThatBreaksFailsTheActionStoresNothingAndTheNextOneConnectsAgain)
{
    Register();
    // The server restarted between two pastes: the next one does not notice.
    server_->EndConnections();
    EXPECT_EQ(Register(support::NumberedCustomer(QStringLiteral("客"), 1)), store::Registration{Result::Stored});

    // Broken while the paste is on its way.
    pgstore::testing::beforeStatement = [this](const char *sql) {
        if (QByteArray(sql).contains("INSERT INTO meibo"))
            server_->EndConnections();
    };
    EXPECT_EQ(Register(support::NumberedCustomer(QStringLiteral("客"), 2)),
              (store::Registration{Result::Held, Trouble::ConnectionLost}));
    const std::vector<CustomerRecord> batch = {support::NumberedCustomer(QStringLiteral("客"), 3),
                                               support::NumberedCustomer(QStringLiteral("客"), 4)};
    EXPECT_EQ(store::RegisterCustomers(batch),
              (std::vector<store::Registration>(2, {Result::Failed, Trouble::ConnectionLost})));
    pgstore::testing::beforeStatement = nullptr;
    EXPECT_EQ(server_->Rows().size(), 2);
    EXPECT_EQ(Register(support::NumberedCustomer(QStringLiteral("客"), 2)), store::Registration{Result::Stored});
}

TEST_P(ServerTest, AServerThatStopsAnsweringIsGivenUpAfterItsSilence)
{
    Register();
    pgstore::testing::silenceMs = 1500;
    int stopped = 0;
    pgstore::testing::beforeStatement = [&](const char *sql) {
        if (QByteArray(sql).startsWith("SELECT id")) {
            stopped = server_->ProgramBackend();
            ::kill(stopped, SIGSTOP);
        }
    };
    QElapsedTimer clock;
    clock.start();
    try {
        ListLines();
        ADD_FAILURE() << "the list was read from a stopped server";
    } catch (const store::Failure &failure) {
        EXPECT_EQ(failure.trouble(), Trouble::ServerSilent);
    }
    EXPECT_LT(clock.elapsed(), 10000);
    pgstore::testing::beforeStatement = nullptr;
    ASSERT_GT(stopped, 0);
    ::kill(stopped, SIGCONT);
    EXPECT_EQ(ListLines().size(), 1);
}

TEST_P(ServerTest, AConnectionThatIsNeverAnsweredEndsWithinItsTimeout)
{
    // A listener that takes connections and never says a word.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    Use(QStringLiteral("host=127.0.0.1 port=%1 dbname=x connect_timeout=2").arg(ntohs(address.sin_port)));
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(Register(), (store::Registration{Result::Held, Trouble::ServerUnreachable}));
    EXPECT_GE(clock.elapsed(), 1500);
    EXPECT_LT(clock.elapsed(), 8000);
    ::close(listener);
}

TEST_P(ServerTest, ACustomerAnotherDesktopIsStoringWaitsForItsCommitAndIsStoredOnce)
{
    Register();
    support::PgConnection other(server_->name());
    const CustomerRecord c = support::NumberedCustomer(QStringLiteral("客"), 7);
    const QString insert = QStringLiteral(R"(INSERT INTO meibo ("申込者名", "郵便番号", "都道府県", "住所", "電話番号") )"
                                          "VALUES ('%1', '%2', '%3', '%4', '%5')")
                               .arg(c[0], c[1], c[2], c[3], c[4]);
    other.Run(QStringLiteral("BEGIN"));
    other.Run(insert);
    // Held past the wait: nothing stored, and it says why.
    EXPECT_EQ(Register(c), (store::Registration{Result::Failed, Trouble::ServerBusy}));
    other.Run(QStringLiteral("COMMIT"));
    EXPECT_EQ(Register(c), store::Registration{Result::AlreadyStored});
    EXPECT_EQ(server_->Rows().size(), 2);
}

TEST_P(ServerTest, DesktopsPastingOverlappingCustomersAtOnceStoreEachExactlyOnce)
{
    // Four processes paste through the real main window: customers 0-99,
    // 50-149, 100-199 and 150-249, in order, starting at one moment, so that
    // each customer of an overlap is pasted by two at about the same time.
    Register();
    const QString settings = dir_.filePath(QStringLiteral("config"));
    QDir().mkpath(settings + QStringLiteral("/velmiro"));
    QSettings(settings + QStringLiteral("/velmiro/velmiro.ini"), QSettings::IniFormat)
        .setValue(QLatin1String(store::kConnectionKey), server_->Connection());
    const qint64 start = QDateTime::currentMSecsSinceEpoch() + 1500;
    std::vector<std::unique_ptr<QProcess>> workers;
    for (int k = 0; k < 4; ++k) {
        auto worker = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), settings);
        worker->setProcessEnvironment(env);
        worker->start(QStringLiteral(PASTE_WORKER),
                      {QString::number(k * 50), QString::number(k * 50 + 100), QString::number(start)});
        workers.push_back(std::move(worker));
    }
    QSet<int> storedBy;
    int stored = 0, duplicates = 0;
    for (auto &worker : workers) {
        ASSERT_TRUE(worker->waitForFinished(120000));
        ASSERT_EQ(worker->exitCode(), 0) << worker->readAllStandardError().toStdString();
        for (const QByteArray &line : worker->readAllStandardOutput().split('\n')) {
            if (line.isEmpty())
                continue;
            const QList<QByteArray> words = line.split(' ');
            ASSERT_EQ(words.size(), 2) << line.toStdString();
            if (words[0] == "stored") {
                ++stored;
                EXPECT_FALSE(storedBy.contains(words[1].toInt())) << "stored twice: " << line.toStdString();
                storedBy.insert(words[1].toInt());
            } else {
                EXPECT_EQ(words[0], "duplicate") << line.toStdString();
                ++duplicates;
            }
        }
    }
    EXPECT_EQ(stored, 250);      // every customer, by exactly one desktop
    EXPECT_EQ(duplicates, 150);  // the second paste of each overlap
    const QStringList rows = server_->Rows();
    EXPECT_EQ(rows.size(), 251);
    EXPECT_EQ(QSet<QString>(rows.begin(), rows.end()).size(), 251);
    // Each mail one order, of its own customer, however many desktops took it.
    EXPECT_EQ(server_->Admin(QStringLiteral("SELECT count(*) FROM orders")), QStringLiteral("250"));
    EXPECT_EQ(server_->Admin(QStringLiteral("SELECT count(DISTINCT customer) FROM orders")), QStringLiteral("250"));

    // Two desktops say 発送済み for the same orders at one moment: each
    // order is marked once, by one of them, and each hears only of its own.
    const qint64 markAt = QDateTime::currentMSecsSinceEpoch() + 1500;
    std::vector<std::unique_ptr<QProcess>> markers;
    for (int k = 0; k < 2; ++k) {
        auto marker = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), settings);
        marker->setProcessEnvironment(env);
        marker->start(QStringLiteral(PASTE_WORKER), {QStringLiteral("mark"), QString::number(markAt)});
        markers.push_back(std::move(marker));
    }
    QSet<QByteArray> marked;
    int markings = 0;
    for (auto &marker : markers) {
        ASSERT_TRUE(marker->waitForFinished(120000));
        ASSERT_EQ(marker->exitCode(), 0) << marker->readAllStandardError().toStdString();
        for (const QByteArray &line : marker->readAllStandardOutput().split('\n'))
            if (line.startsWith("marked ")) {
                ++markings;
                marked.insert(line.mid(7));
            }
    }
    EXPECT_EQ(markings, 250);
    EXPECT_EQ(marked.size(), 250);
    EXPECT_EQ(server_->Admin(QStringLiteral("SELECT count(*) FROM orders WHERE shipped IS NULL")), QStringLiteral("0"));
}

// A list the release before version 2 made: desktops that start at once
// upgrade it once, under the advisory lock, and keep every customer.
TEST_P(ServerTest, AnOlderListIsUpgradedOnceByDesktopsStartingAtOnce)
{
    for (const char *statement : {
             "CREATE TABLE velmiro_schema (version integer NOT NULL, language integer NOT NULL)",
             "INSERT INTO velmiro_schema VALUES (1, 1041)",
             R"(CREATE TABLE meibo (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
                  "申込者名" varchar(40) COLLATE "C" NOT NULL DEFAULT '', "郵便番号" varchar(10) COLLATE "C" NOT NULL DEFAULT '',
                  "都道府県" varchar(12) COLLATE "C" NOT NULL DEFAULT '', "住所" varchar(100) COLLATE "C" NOT NULL DEFAULT '',
                  "電話番号" varchar(20) COLLATE "C" NOT NULL DEFAULT ''))",
             R"(CREATE UNIQUE INDEX meibo_duplicate ON meibo ("申込者名", "住所", "電話番号"))",
             R"(INSERT INTO meibo ("申込者名", "郵便番号", "都道府県", "住所", "電話番号") VALUES
                  ('𠮷田𩸽子', '812-0011', '福岡県', '福岡市博多区博多駅前𠮷1-1', '092-000-0000'),
                  ('', '', '', '', ''))",
         })
        server_->Admin(QString::fromUtf8(statement));
    const CustomerRecord first = support::NumberedCustomer(QStringLiteral("客"), 0);
    server_->Admin(QStringLiteral(R"(INSERT INTO meibo ("申込者名", "郵便番号", "都道府県", "住所", "電話番号") )"
                                  "VALUES ('%1', '%2', '%3', '%4', '%5')")
                       .arg(first[0], first[1], first[2], first[3], first[4]));
    const QStringList before = server_->Rows();
    const QString settings = dir_.filePath(QStringLiteral("config"));
    QDir().mkpath(settings + QStringLiteral("/velmiro"));
    QSettings(settings + QStringLiteral("/velmiro/velmiro.ini"), QSettings::IniFormat)
        .setValue(QLatin1String(store::kConnectionKey), server_->Connection());
    const qint64 start = QDateTime::currentMSecsSinceEpoch() + 1500;
    std::vector<std::unique_ptr<QProcess>> workers;
    for (int k = 0; k < 3; ++k) {
        auto worker = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), settings);
        worker->setProcessEnvironment(env);
        worker->start(QStringLiteral(PASTE_WORKER), {QString::number(k), QString::number(k + 2), QString::number(start)});
        workers.push_back(std::move(worker));
    }
    QStringList outcomes;
    for (auto &worker : workers) {
        ASSERT_TRUE(worker->waitForFinished(120000));
        ASSERT_EQ(worker->exitCode(), 0) << worker->readAllStandardError().toStdString();
        outcomes << QString::fromUtf8(worker->readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }
    outcomes.sort();
    EXPECT_EQ(outcomes, (QStringList{QStringLiteral("duplicate 0"), QStringLiteral("duplicate 1"),
                                     QStringLiteral("duplicate 2"), QStringLiteral("stored 1"),
                                     QStringLiteral("stored 2"), QStringLiteral("stored 3")}));
    EXPECT_EQ(server_->Admin(QStringLiteral("SELECT version || '/' || language FROM velmiro_schema")), "2/1041");
    EXPECT_EQ(server_->Rows().mid(0, before.size()), before);
    EXPECT_EQ(server_->Rows().size(), before.size() + 3);
    // The customers stored since have facts; the older ones none.
    EXPECT_EQ(server_->Admin(QStringLiteral("SELECT string_agg(m.\"申込者名\", ',' ORDER BY m.\"申込者名\") FROM meibo m "
                                            "JOIN customer_facts f ON f.customer = m.id WHERE f.first_stored IS NOT NULL")),
              "客顧客1,客顧客2,客顧客3");

    // A newer program's list is no list for this one, and stays as it is.
    server_->Admin(QStringLiteral("UPDATE velmiro_schema SET version = 3"));
    pgstore::Disconnect();
    EXPECT_EQ(Register(support::NumberedCustomer(QStringLiteral("客"), 9)),
              (store::Registration{Result::Failed, Trouble::NotAServerList}));
    EXPECT_EQ(server_->Rows().size(), before.size() + 3);
}

TEST_P(ServerTest, TlsAsLibpqOffersIt)
{
    // A server of its own that takes TCP connections with TLS only.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length);
    const int port = ntohs(address.sin_port);
    ::close(probe);
    const QString state = dir_.filePath(QStringLiteral("tls-server"));
    // Stopped on every way out of the test.
    const std::unique_ptr<const QString, void (*)(const QString *)> stop(&state, [](const QString *s) {
        pgstore::Disconnect();
        QProcess::execute(QStringLiteral(PG_CLUSTER), {QStringLiteral("stop"), *s});
    });
    QProcess cluster;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMIRO_PG_TLS_PORT"), QString::number(port));
    cluster.setProcessEnvironment(env);
    cluster.start(QStringLiteral(PG_CLUSTER), {QStringLiteral("start"), state});
    ASSERT_TRUE(cluster.waitForFinished(120000));
    ASSERT_EQ(cluster.exitCode(), 0) << cluster.readAllStandardError().toStdString();
    QFile stateFile(state);
    ASSERT_TRUE(stateFile.open(QIODevice::ReadOnly));
    const QString certificate = QString::fromUtf8(stateFile.readAll()).trimmed() + QStringLiteral("/data/server.crt");
    const QString server = QStringLiteral("host=localhost port=%1 dbname=postgres user=postgres").arg(port);
    const struct {
        const char *what;
        QString options;
        store::Registration outcome;
    } cases[] = {
        {"encrypted", QStringLiteral("sslmode=require"), {Result::Stored}},
        {"the certificate and the name checked",
         QStringLiteral("sslmode=verify-full sslrootcert='%1'").arg(certificate), {Result::Stored}},
        {"not encrypted", QStringLiteral("sslmode=disable"), {Result::Failed, Trouble::NoPermission}},
    };
    int i = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Use(server + u' ' + c.options);
        EXPECT_EQ(Register(support::NumberedCustomer(QStringLiteral("客"), i++)), c.outcome);
    }
}

// An administrator's INI line, unquoted as the manual's example is: libpq's
// host=a,b or an options value with a comma reads as a list to QSettings.
// Such a line is read whole or refused with its reason; it never means
// meibo.mdb in this folder.
TEST_P(ServerTest, ACommaInTheSettingIsReadWholeOrRefusedNeverTakenForThisFolder)
{
    const QString socket = support::PgSocketDir();
    const QString db = server_->name();
    const QString ini = QDir(config_.path()).filePath(QStringLiteral("velmiro/velmiro.ini"));
    const struct {
        const char *what;
        QByteArray line;
        std::optional<QString> read;  // nothing: refused
    } cases[] = {
        {"two hosts",
         "connection=host=" + socket.toUtf8() + "," + socket.toUtf8() + " dbname=" + db.toUtf8() + " user=postgres",
         QStringLiteral("host=%1,%1 dbname=%2 user=postgres").arg(socket, db)},
        {"an option with a comma",
         "connection=host=" + socket.toUtf8() + " dbname=" + db.toUtf8() +
             " user=postgres options=-csearch_path=public,pg_catalog",
         QStringLiteral("host=%1 dbname=%2 user=postgres options=-csearch_path=public,pg_catalog").arg(socket, db)},
        {"quoted as QSettings writes it",
         "connection=\"host=" + socket.toUtf8() + "," + socket.toUtf8() + " dbname=" + db.toUtf8() + " user=postgres\"",
         QStringLiteral("host=%1,%1 dbname=%2 user=postgres").arg(socket, db)},
        {"quotes inside a list", "connection=host=" + socket.toUtf8() + ",\"x\" dbname=" + db.toUtf8(), std::nullopt},
    };
    int i = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        pgstore::Disconnect();
        support::OverwriteBytes(ini, "[store]\n" + c.line + "\n");
        const store::ListSetting setting = store::ReadListSetting();
        EXPECT_EQ(setting.readable, c.read.has_value());
        EXPECT_TRUE(store::ListIsOnServer());
        const store::Registration outcome = Register(support::NumberedCustomer(QStringLiteral("客"), i++));
        if (c.read) {
            EXPECT_EQ(setting.connection, *c.read);
            EXPECT_EQ(outcome, store::Registration{Result::Stored});
        } else {
            EXPECT_EQ(outcome, (store::Registration{Result::Failed, Trouble::UnreadableSetting}));
        }
        EXPECT_FALSE(QFile::exists(QStringLiteral("meibo.mdb")));
    }
    EXPECT_EQ(server_->Rows().size(), 3);
}

// libpq's own reading decides (PQconninfoParse, URIs decoded): a password
// in any spelling is never kept, and a key's passphrase is never shown.
TEST_P(ServerTest, APasswordInAnySpellingIsNeverKeptNorShown)
{
    Register();
    const QString where = QStringLiteral("host=h dbname=d");
    const QString refused[] = {
        where + QStringLiteral(" password=s3cret"),
        where + QStringLiteral(" sslpassword=s3cret"),
        where + QStringLiteral(" pass%77ord=s3cret"),  // no keyword libpq knows
        QStringLiteral("postgresql://u:s3cret@h/d"),
        QStringLiteral("postgresql://u@h/d?pass%77ord=s3cret"),
        QStringLiteral("postgresql://h/d?%70assword=s3cret"),
        QStringLiteral("postgres://h/d?sslmode=require&sslpass%77ord=s3cret"),
    };
    for (const QString &connection : refused) {
        SCOPED_TRACE(connection.toStdString());
        EXPECT_FALSE(store::SetListConnection(connection));
        EXPECT_EQ(store::ListConnection(), server_->Connection());
    }
    QFile ini(QDir(config_.path()).filePath(QStringLiteral("velmiro/velmiro.ini")));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_FALSE(ini.readAll().contains("s3cret"));
    for (const QString &kept : {where, QStringLiteral("postgresql://u@h/d?sslmode=require")})
        EXPECT_TRUE(store::SetListConnection(kept)) << kept.toStdString();

    // Written by hand: used, but the prompt names the server without the
    // passphrase of the client's key.
    const QString clerk = server_->CreateRole(QStringLiteral("clerk"), QStringLiteral("pw"));
    server_->Admin(QStringLiteral("GRANT SELECT, INSERT ON meibo, velmiro_schema, customer_facts TO %1").arg(clerk));
    QString shown;
    pgstore::SetPasswordPrompt([&](const QString &w) -> std::optional<QString> {
        shown = w;
        return QStringLiteral("pw");
    });
    pgstore::Disconnect();
    support::OverwriteBytes(ini.fileName(),
                            "[store]\nconnection=" + server_->Connection(clerk).toUtf8() + " sslpassword=k3y-phrase\n");
    EXPECT_EQ(Register(support::NumberedCustomer(QStringLiteral("客"), 1)), store::Registration{Result::Stored});
    EXPECT_TRUE(shown.contains(clerk)) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("k3y"))) << shown.toStdString();
}

TEST_P(ServerTest, TheSettingsFileIsReadableByItsOwnerOnly)
{
    const mode_t mask = ::umask(022);
    const QString ini = QDir(config_.path()).filePath(QStringLiteral("velmiro/velmiro.ini"));
    QFile::remove(ini);
    ASSERT_TRUE(store::SetListConnection(server_->Connection()));
    const auto mode = [&ini] {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(ini).constData(), &st), 0);
        return st.st_mode & 0777;
    };
    EXPECT_EQ(mode(), 0600u);
    // One an earlier version left readable is made private with the next write.
    ASSERT_EQ(::chmod(QFile::encodeName(ini).constData(), 0644), 0);
    ASSERT_TRUE(store::SetListConnection(QString()));
    EXPECT_EQ(mode(), 0600u);
    ::umask(mask);
}

// Stand-ins on loopback in front of the real server: one that never answers
// the list's statement, one that sends its true reply a byte at a time, just
// within the silence, and one that sends rows without end. Each is given up
// within its bound, says which, and the next action connects again.
TEST_P(ServerTest, AServerThatSinksTricklesOrFloodsIsGivenUpWithinItsBoundsAndSaysWhich)
{
    for (int i = 0; i < 50; ++i)
        Register(support::NumberedCustomer(QStringLiteral("客"), i));
    const QByteArray list = "FROM meibo ORDER BY id";
    const struct {
        const char *what;
        support::PgProxy::Mode mode;
        Trouble trouble;
        int silenceMs = 1500, deadlineMs = 2000;
        qsizetype rows = 100000, bytes = pgstore::kMaxReplyBytes;
    } cases[] = {
        {"a sink", support::PgProxy::Mode::Sink, Trouble::ServerSilent},
        {"a trickle, a byte every 0.3 s", support::PgProxy::Mode::Trickle, Trouble::ServerTimeout},
        // Given all the time they take: the bounds end them, however loaded the machine.
        {"a flood, counted in rows", support::PgProxy::Mode::Flood, Trouble::ReplyTooLarge, 15000, 60000, 20000},
        {"a flood, counted in bytes", support::PgProxy::Mode::Flood, Trouble::ReplyTooLarge, 15000, 60000,
         pgstore::kMaxReplyRows, 1024 * 1024},
    };
    int after = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        support::PgProxy proxy(c.mode, list, 300);
        pgstore::testing::silenceMs = c.silenceMs;
        pgstore::testing::deadlineMs = c.deadlineMs;
        pgstore::testing::maxReplyRows = c.rows;
        pgstore::testing::maxReplyBytes = c.bytes;
        Use(proxy.Connection(server_->name()));
        QElapsedTimer clock;
        clock.start();
        try {
            ListLines();
            ADD_FAILURE() << "the list was read";
        } catch (const store::Failure &failure) {
            EXPECT_EQ(failure.trouble(), c.trouble);
        }
        EXPECT_LT(clock.elapsed(), c.deadlineMs + 4000);
        EXPECT_TRUE(proxy.Triggered());
        // A paste through the same stand-in, which passes it on: a new connection.
        EXPECT_EQ(Register(support::NumberedCustomer(QStringLiteral("後"), after++)),
                  store::Registration{Result::Stored});
        pgstore::Disconnect();
    }
}

// A batch the server stored but whose reply never came (kept back on its
// way) is told not stored: so it must not be stored. The batch's transaction
// is undone as the connection ends; stored again, every customer is new.
TEST_P(ServerTest, ABatchWhoseReplyIsLostIsNotStoredWhileToldNotStored)
{
    Register();
    std::vector<CustomerRecord> batch;
    for (int i = 0; i < 20; ++i)
        batch.push_back(support::NumberedCustomer(QStringLiteral("客"), i));
    {
        support::PgProxy mute(support::PgProxy::Mode::Mute, "INSERT INTO meibo");
        pgstore::testing::silenceMs = 1500;
        Use(mute.Connection(server_->name()));
        const std::vector<store::Registration> told = store::RegisterCustomers(batch);
        ASSERT_EQ(told.size(), batch.size());
        EXPECT_EQ(told[0], (store::Registration{Result::Failed, Trouble::ServerSilent}));
        EXPECT_TRUE(mute.Triggered());
        pgstore::Disconnect();
    }
    EXPECT_EQ(server_->Rows().size(), 1) << "customers told not stored are on the server";
    pgstore::testing::silenceMs = 15000;
    Use(server_->Connection());
    for (const store::Registration &r : store::RegisterCustomers(batch))
        EXPECT_EQ(r, store::Registration{Result::Stored});
    EXPECT_EQ(server_->Rows().size(), 21);
}

// What the server says of a statement reaches the user as what it is: its
// own timeout, a refusal of its own (an administrator's trigger), and two
// batches that wait for each other, which is tried again and goes through.
TEST_P(ServerTest, TheServersTimeoutsErrorsAndDeadlocksAreToldAsWhatTheyAre)
{
    Register();
    support::PgConnection other(server_->name());
    const CustomerRecord a = support::NumberedCustomer(QStringLiteral("客"), 1);
    const CustomerRecord b = support::NumberedCustomer(QStringLiteral("客"), 2);
    const auto insert = [](const CustomerRecord &c) {
        return QStringLiteral(R"(INSERT INTO meibo ("申込者名", "郵便番号", "都道府県", "住所", "電話番号") )"
                              "VALUES ('%1', '%2', '%3', '%4', '%5')")
            .arg(c[0], c[1], c[2], c[3], c[4]);
    };

    // Held by another desktop longer than the deadline, which is shorter here than the lock's wait.
    pgstore::testing::deadlineMs = 800;
    pgstore::Disconnect();
    other.Run(QStringLiteral("BEGIN"));
    other.Run(insert(a));
    EXPECT_EQ(Register(a), (store::Registration{Result::Failed, Trouble::ServerTimeout}));
    other.Run(QStringLiteral("ROLLBACK"));
    pgstore::testing::deadlineMs = pgstore::kStatementDeadlineMs;
    pgstore::Disconnect();

    server_->Admin(
        QStringLiteral("CREATE FUNCTION no_b() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                       "IF NEW.\"申込者名\" LIKE '%%2' THEN RAISE EXCEPTION 'no'; END IF; RETURN NEW; END $$"));
    server_->Admin(QStringLiteral("CREATE TRIGGER no_b BEFORE INSERT ON meibo FOR EACH ROW EXECUTE FUNCTION no_b()"));
    EXPECT_EQ(Register(b), (store::Registration{Result::Failed, Trouble::ServerError}));
    server_->Admin(QStringLiteral("DROP TRIGGER no_b ON meibo"));

    // Another desktop stores b, then a; this one's batch stores a, then b:
    // each waits for the other, and the server undoes this one's.
    other.Run(QStringLiteral("BEGIN"));
    other.Run(insert(b));
    std::thread desktop([&] {
        // Once this program's batch waits for b, the other desktop goes for a.
        for (int i = 0; i < 200 && server_->Admin(QStringLiteral(
                                       "SELECT count(*) FROM pg_stat_activity WHERE application_name = 'velmiro' "
                                       "AND wait_event_type = 'Lock'")) != u"1";
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        other.Run(insert(a));  // waits until the server has undone this program's batch
        other.Run(QStringLiteral("COMMIT"));
    });
    const std::vector<store::Registration> outcomes = store::RegisterCustomers(std::vector<CustomerRecord>{a, b});
    desktop.join();
    EXPECT_EQ(outcomes, (std::vector<store::Registration>(2, {Result::AlreadyStored})));
    EXPECT_EQ(server_->Rows().size(), 3);
}

INSTANTIATE_TEST_SUITE_P(Server, ServerTest, ::testing::Values(support::Engine::Server), support::EngineName);
