// velmiro --take-mail as a mail system runs it: the real program, no display.

#include "receive_test.h"

#include <QProcess>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

using namespace receivetest;

namespace {

class TakeMail : public ReceiveTest {
protected:
    struct Run {
        int status = -1;
        QString line;
    };
    // velmiro --take-mail args, mail on its standard input, in this test's directory.
    Run Take(const QStringList &args, const QByteArray &input = {}) const
    {
        QProcess program;
        Start(program, args, input);
        EXPECT_TRUE(program.waitForFinished(60000));
        return {program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1,
                QString::fromUtf8(program.readAllStandardOutput())};
    }
    void Start(QProcess &program, const QStringList &args, const QByteArray &input) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));  // no display is needed at all
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dirPath() + u"/config"_s);
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(dirPath());
        program.start(QStringLiteral(VELMIRO_PROGRAM), QStringList{u"--take-mail"_s} + args);
        ASSERT_TRUE(program.waitForStarted());
        program.write(input);
        program.closeWriteChannel();
    }
    QString Write(const QString &name, const QByteArray &bytes) const
    {
        const QString path = dir_.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
};

TEST_F(TakeMail, ExitStatusesAsMailSystemsReadThem)
{
    const QString mbox = Write(u"orders.mbox"_s, mailtest::Mbox({Order(2), Order(3), Order(1)}));
    const QString mixed = Write(u"mixed.mbox"_s, mailtest::Mbox({Order(4), NotAnOrder()}));
    Write(u"Maildir/new/1.a"_s, Order(5));
    Write(u"Maildir/cur/2.b:2,S"_s, Order(6));
    Write(u"Maildir/tmp/3.c"_s, Order(7));  // still being delivered: not a mail yet
    struct Case {
        const char *what;
        QStringList args;
        QByteArray input;
        int status;
        const char *line;
    };
    const Case cases[] = {
        {"an order on standard input", {}, Order(1), 0, "stored"},
        {"the same order again", {}, Order(1), 0, "already stored"},
        // procmail's envelope line first, and a body line as mbox files would split at
        {"as procmail hands it over", {},
         "From shop-form@example.jp Sat Dec 19 10:00:00 2026\n" + Order(8).replace("以上", "From the shop:\n以上"),
         0, "stored"},
        {"a mail with no order", {}, NotAnOrder(), 2, "no customer found"},
        {"nothing at all", {}, {}, 2, "no customer found"},
        {"no mail", {}, "\x89PNG\r\n\x1a\n", 2, "no customer found"},
        {"an mbox file", {mbox}, {}, 0, "3 mails: 2 stored, 1 already stored"},
        {"an mbox with a mail that is no order", {mixed}, {}, 2, "2 mails: 1 stored"},
        {"a Maildir folder", {dir_.filePath(u"Maildir"_s)}, {}, 0, "2 mails: 2 stored"},
        {"a file that is not there", {dir_.filePath(u"none.eml"_s)}, {}, 2, "no customer found"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Run run = Take(c.args, c.input);
        EXPECT_EQ(run.status, c.status);
        EXPECT_TRUE(run.line.startsWith(QLatin1String(c.line))) << run.line.toStdString();
        EXPECT_EQ(run.line.count(u'\n'), 1) << "one line";
    }
    EXPECT_EQ(StoredNames(), (QStringList{Name(1), Name(2), Name(3), Name(4), Name(5), Name(6), Name(8)}));
}

// Eight mails arrive at once; the mail system starts eight programs.
TEST_F(TakeMail, EightDeliveriesAtOnceStoreEachCustomerOnce)
{
    ASSERT_EQ(Take({}, Order(0)).status, 0);  // the list exists, as it does after the first order
    std::vector<std::unique_ptr<QProcess>> programs;
    for (int p = 0; p < 8; ++p) {
        // Each delivery carries every customer, in an order of its own.
        QList<QByteArray> mails;
        for (int i = 1; i <= 8; ++i)
            mails << Order((i + p) % 8 + 1);
        programs.push_back(std::make_unique<QProcess>());
        Start(*programs.back(), {Write(u"delivery%1.mbox"_s.arg(p), mailtest::Mbox(mails))}, {});
    }
    for (auto &program : programs) {
        ASSERT_TRUE(program->waitForFinished(60000));
        EXPECT_EQ(program->exitCode(), 0) << program->readAllStandardOutput().toStdString();
    }
    QStringList expected{Name(0)};
    for (int i = 1; i <= 8; ++i)
        expected << Name(i);
    expected.sort();
    EXPECT_EQ(StoredNames(), expected);
    // Each mail one order, recorded as handed over, however many deliveries carried it.
    QStringList orders = Orders();
    orders.sort();
    QStringList expectedOrders;
    for (int i = 0; i <= 8; ++i)
        expectedOrders << u"<order%1@shop.example> 4"_s.arg(i);
    EXPECT_EQ(orders, expectedOrders);
}

TEST_F(TakeMail, BusyListAsksForTheMailAgainAndWritesNothing)
{
    ASSERT_EQ(Take({}, Order(1)).status, 0);
    const QByteArray before = [&] {
        QFile file(File());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    {
        support::RawDb other(File());
        ASSERT_TRUE(other.ok());
        ASSERT_EQ(other.exec("BEGIN EXCLUSIVE"), SQLITE_OK);  // another program writes, and goes on writing
        const Run busy = Take({Write(u"two.mbox"_s, mailtest::Mbox({Order(2), Order(3)}))});
        EXPECT_EQ(busy.status, 75);
        EXPECT_TRUE(busy.line.contains(u"try again later"_s)) << busy.line.toStdString();
        other.exec("ROLLBACK");
    }
    QFile file(File());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before) << "nothing half-written";
    EXPECT_FALSE(QFile::exists(File() + u"-journal"_s));
    // Delivered again later, as the mail system does after 75.
    EXPECT_EQ(Take({dir_.filePath(u"two.mbox"_s)}).status, 0);
    EXPECT_EQ(StoredNames(), (QStringList{Name(1), Name(2), Name(3)}));
}

// The list's server out of reach: the mail system keeps the mail and tries
// again, and nothing is left behind in the directory.
TEST_F(TakeMail, AListServerOutOfReachAsksForTheMailAgain)
{
    // A loopback port nothing listens on: bound for a moment, then let go.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(probe, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr *>(&address), size), 0);
    ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &size), 0);
    ::close(probe);
    const int port = ntohs(address.sin_port);
    Write(u"config/velmiro/velmiro.ini"_s,
          "[store]\nconnection=host=127.0.0.1 port=" + QByteArray::number(port) + " dbname=shop connect_timeout=5\n");
    const Run away = Take({}, Order(1));
    EXPECT_EQ(away.status, 75);
    EXPECT_TRUE(away.line.contains(u"try again later"_s)) << away.line.toStdString();
    EXPECT_FALSE(QFile::exists(File())) << "no list made here instead";
}

// Each mail handed over is an order of its customer, told by its
// Message-ID: the same mail again is no second order, a new mail of a stored
// customer is one. Read back with sqlite3.
TEST_F(TakeMail, EachMailHandedOverIsOneOrder)
{
    ASSERT_EQ(Take({}, Order(1)).status, 0);
    ASSERT_EQ(Take({}, Order(1)).status, 0);
    QByteArray again = Order(1);
    again.replace("<order1@shop.example>", "<order1-again@shop.example>");
    ASSERT_EQ(Take({}, again).status, 0);
    QProcess cli;
    cli.start(u"sqlite3"_s, {File(), u"SELECT customer, message_id, subject, source FROM orders ORDER BY id;"_s});
    ASSERT_TRUE(cli.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(cli.readAllStandardOutput()),
              u"1|<order1@shop.example>|order 1|4\n1|<order1-again@shop.example>|order 1|4\n"_s);
}

}  // namespace
