// A fetch killed with SIGKILL at any moment, then fetched again: every mail
// taken, no customer twice, every mail marked, moved or deleted in the end.

#include "receive_test.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>

using namespace receivetest;

namespace {

class KilledFetch : public ReceiveTest {
protected:
    support::MailServer &server = support::MailServer::Shared();

    // Runs the child; kills it after killAfterMs (never, when negative).
    // Gives its last line, empty when it was killed.
    QString Fetch(const QString &user, const QString &protocol, const QString &after, int killAfterMs)
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const receive::MailboxSettings s =
            server.Settings(user, protocol == u"pop3" ? receive::Protocol::Pop3 : receive::Protocol::Imap);
        env.insert(u"CHILD_CONFIG"_s, dirPath() + u"/config"_s);
        env.insert(u"CHILD_PROTOCOL"_s, protocol);
        env.insert(u"CHILD_PORT"_s, QString::number(s.port));
        env.insert(u"CHILD_USER"_s, user);
        env.insert(u"CHILD_CA"_s, s.caFile);
        env.insert(u"CHILD_PASSWORD"_s, QString::fromUtf8(server.Password()));
        env.insert(u"CHILD_AFTER"_s, after);
        child.setProcessEnvironment(env);
        child.setWorkingDirectory(dirPath());
        child.start(QStringLiteral(RECEIVE_CHILD), {});
        EXPECT_TRUE(child.waitForStarted());
        if (!child.waitForFinished(killAfterMs >= 0 ? killAfterMs : 120000)) {
            EXPECT_GE(killAfterMs, 0) << "the fetch did not end";
            ::kill(pid_t(child.processId()), SIGKILL);
            child.waitForFinished();
            return {};
        }
        return QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    }
};

TEST_F(KilledFetch, KilledAtAnyMomentThenFetchedAgainTakesEveryMailOnce)
{
    struct Case {
        const char *protocol, *after;
    };
    constexpr int kMails = 300;
    for (const Case &c : {Case{"imap", "mark"}, Case{"imap", "move"}, Case{"pop3", "delete"}}) {
        SCOPED_TRACE(std::string(c.protocol) + " " + c.after);
        QFile::remove(File());
        const QString user = server.NewUser();
        for (int i = 1; i <= kMails; ++i)
            server.Deliver(user, Order(i));
        // Killed while connecting, fetching, storing, marking: ever later,
        // until a fetch ends before it is killed.
        int killed = 0;
        for (int delay = 20; delay < 20000; delay = delay * 4 / 3) {
            const int jitter = int(QRandomGenerator::global()->bounded(delay / 4 + 1));
            if (!Fetch(user, QLatin1String(c.protocol), QLatin1String(c.after), delay + jitter).isEmpty())
                break;
            ++killed;
        }
        EXPECT_GT(killed, 3);
        const QString last = Fetch(user, QLatin1String(c.protocol), QLatin1String(c.after), -1);
        EXPECT_TRUE(last.startsWith(u"0 "_s)) << last.toStdString();
        // A second fetch finds nothing left to take.
        EXPECT_EQ(Fetch(user, QLatin1String(c.protocol), QLatin1String(c.after), -1), u"0 0 0 0"_s);

        const QStringList names = StoredNames();
        EXPECT_EQ(names.size(), kMails);
        EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), kMails) << "no customer twice";
        if (QLatin1String(c.after) == u"mark") {
            EXPECT_EQ(server.Count(user).read, kMails);
        }
        if (QLatin1String(c.after) == u"move") {
            EXPECT_EQ(server.Count(user).all(), 0);
            EXPECT_EQ(server.Count(user, u"Done"_s).read, kMails);
        }
        if (QLatin1String(c.after) == u"delete") {
            EXPECT_EQ(server.Count(user).all(), 0);
        }
    }
}

}  // namespace
