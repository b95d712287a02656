// Receiving from a real Dovecot of the tests' own (tests/support/dovecot.sh).

#include "intake/mail_batch.h"
#include "receive/mailbox_state.h"
#include "receive_test.h"

#include <QThread>

using namespace receivetest;
using receive::ImapAfter;
using receive::Pop3After;
using receive::Problem;
using receive::Protocol;
using receive::Security;

namespace {

// Runs whole fetches against a Dovecot server and compares three views of the outcome: the counts
// in the Summary, the read and unread mails on the server, and the customers stored in the list. A
// test delivers mails to a user it has just made, calls Receive, then looks at all that changed.
// The server is shared, so a new user is what keeps one test's mails out of another's. Loops over
// protocols or cases delete the list file first, or a customer stored in one round would count as
// already there in the next.
class Receiving : public ReceiveTest {
protected:
    support::MailServer &server = support::MailServer::Shared();
};

// Follows one mailbox through three fetches, to show that what counts as new depends on more than
// the unread flag.
TEST_F(Receiving, ImapTakesOnlyUnreadMailsAndMarksThemRead)
{
    const QString user = server.NewUser();
    for (int i = 1; i <= 3; ++i)
        server.Deliver(user, Order(i));
    server.Deliver(user, Order(4), /*seen=*/true);  // read by the shop already: not new
    server.Deliver(user, NotAnOrder());

    const receive::Summary first = Receive(server.Settings(user), server.Password());
    EXPECT_EQ(first.problem, Problem::None) << first.detail.toStdString();
    // Three orders and the mail that is no order; Order(4), delivered as seen, is not counted. Of
    // these four, three are stored and one holds no customer.
    EXPECT_EQ(first.received, 4);
    EXPECT_EQ(first.stored, 3);
    EXPECT_EQ(first.noCustomer, 1);
    EXPECT_EQ(StoredNames(), (QStringList{Name(1), Name(2), Name(3)}));
    // The orders read; the mail that was none left unread for the shop to read.
    EXPECT_EQ(server.Count(user).read, 4);
    // This unread mail is the one without an order. The next fetch must still receive 0, so a mail
    // once looked at is not taken up again just because it is unread.
    EXPECT_EQ(server.Count(user).unread, 1);

    // Nothing new: nothing taken. A new mail: only it.
    EXPECT_EQ(Receive(server.Settings(user), server.Password()).received, 0);
    server.Deliver(user, Order(5));
    const receive::Summary third = Receive(server.Settings(user), server.Password());
    EXPECT_EQ(third.received, 1);
    EXPECT_EQ(third.stored, 1);
}

// Covers both states of the target folder: missing at the first fetch, present at the second.
TEST_F(Receiving, ImapMovesTakenMailsIntoAFolderMadeWhenMissing)
{
    const QString user = server.NewUser();
    for (int i = 1; i <= 3; ++i)
        server.Deliver(user, Order(i));
    server.Deliver(user, NotAnOrder());
    receive::MailboxSettings settings = server.Settings(user, Protocol::Imap, Security::StartTls);
    settings.imapAfter = ImapAfter::Move;
    settings.moveTo = u"注文/済み"_s;  // beyond ASCII, and a level down

    const receive::Summary summary = Receive(settings, server.Password());
    EXPECT_EQ(summary.problem, Problem::None) << summary.detail.toStdString();
    EXPECT_EQ(summary.stored, 3);
    // Dovecot keeps the folder by its name in modified UTF-7, a level as a dot.
    const QString folder = u"&bOhlhw-.&bggwfw-"_s;
    // Moved mails arrive marked read, and the inbox keeps one mail, the one that was no order,
    // still unread.
    EXPECT_EQ(server.Count(user, folder).read, 3);
    EXPECT_EQ(server.Count(user).all(), 1);
    EXPECT_EQ(server.Count(user).unread, 1);

    // The folder is there now; the next mail goes beside the others.
    server.Deliver(user, Order(4));
    EXPECT_EQ(Receive(settings, server.Password()).stored, 1);
    // Three from the first fetch and one from the second, so the existing folder is used again
    // rather than replaced.
    EXPECT_EQ(server.Count(user, folder).read, 4);
}

TEST_F(Receiving, OnlyMailsFromTheGivenSendersAreTaken)
{
    const QString user = server.NewUser();
    server.Deliver(user, Order(1, u"Shop <orders@shop.example>"_s));
    server.Deliver(user, Order(2, u"someone@elsewhere.example"_s));
    server.Deliver(user, Order(3, u"xorders@shop.example"_s));  // the address within another one
    for (Protocol protocol : {Protocol::Imap, Protocol::Pop3}) {
        SCOPED_TRACE(protocol == Protocol::Imap ? "IMAP" : "POP3");
        QFile::remove(File());
        // Both rounds use the same mailbox. The IMAP round marks Order(1) read, but POP3 has no
        // such flag to select by, so the second round can still take it.
        receive::MailboxSettings settings = server.Settings(user, protocol);
        settings.senders = {u"orders@shop.example"_s};
        const receive::Summary summary = Receive(settings, server.Password());
        EXPECT_EQ(summary.problem, Problem::None) << summary.detail.toStdString();
        EXPECT_EQ(summary.stored, 1);
        EXPECT_EQ(StoredNames(), QStringList{Name(1)});
        // The others stay unread (Dovecot's POP3 marks what it hands out).
        if (protocol == Protocol::Imap) {
            // Three delivered less the one taken; a mail from another sender must not be marked.
            EXPECT_EQ(server.Count(user).unread, 2);
        }
    }
}

// UIDs mean something only together with the folder's UIDVALIDITY. When that value changes,
// remembered UIDs have to be dropped, or new mails with low numbers would be taken for old ones.
TEST_F(Receiving, FolderMadeAnewTakesNothingTwiceAndLosesNothing)
{
    const QString user = server.NewUser();
    const QString folder = u"Orders"_s;
    server.Deliver(user, Order(1), false, folder);
    server.Deliver(user, Order(2), false, folder);
    receive::MailboxSettings settings = server.Settings(user);
    settings.folder = folder;
    ASSERT_EQ(Receive(settings, server.Password()).stored, 2);
    // Kept to prove below that the folder really got a new value; otherwise the test would pass
    // without reaching the case it is about.
    const std::uint32_t before = receive::LoadMailboxState(settings.AccountKey()).uidValidity;

    // Another mail program deletes and recreates the folder: a new UIDVALIDITY,
    // UIDs from 1 again. A copy of an order taken already comes back unread.
    server.RemoveFolder(user, folder);
    // Without the pause, a folder remade within the same second could get the old value again.
    QThread::sleep(1);  // UIDVALIDITY is a time in seconds
    server.Deliver(user, Order(2), false, folder);
    server.Deliver(user, Order(3), false, folder);

    const receive::Summary again = Receive(settings, server.Password());
    EXPECT_EQ(again.problem, Problem::None) << again.detail.toStdString();
    EXPECT_NE(receive::LoadMailboxState(settings.AccountKey()).uidValidity, before);
    EXPECT_EQ(again.received, 2);  // UIDs 1 and 2 of the new folder are not skipped as old ones
    // Order(3) is the new customer and Order(2) the copy, so 2 received splits into 1 stored and 1
    // already there.
    EXPECT_EQ(again.stored, 1);
    EXPECT_EQ(again.already, 1);
    EXPECT_EQ(StoredNames(), (QStringList{Name(1), Name(2), Name(3)}));
    // One order a mail, recorded as received from the mailbox; the copy taken again is the same order.
    EXPECT_EQ(Orders(), (QStringList{u"<order1@shop.example> 3"_s, u"<order2@shop.example> 3"_s,
                                     u"<order3@shop.example> 3"_s}));
}

// Japanese mails as shops' systems and mail programs send them.
TEST_F(Receiving, JapaneseCharsetsAndHtmlOnlyMails)
{
    // 髙 and ① lie outside plain JIS X 0208, in the vendor extensions that Japanese mail programs
    // use anyway. A strict decoder would lose them, and the name compared below would differ.
    const QString body =
        mailtest::OrderBody(u"髙橋 ①子"_s, u"105-0011"_s, u"東京都"_s, u"港区芝公園4-2-8"_s, u"03-5555-0101"_s);
    QString html = body;
    // HTML treats a bare newline as white space, so the <br> is what keeps the lines of the order
    // apart once the markup is gone.
    html.replace(u"\n"_s, u"<br>\n"_s);
    struct Case {
        const char *what;
        QByteArray mail;
    };
    const Case cases[] = {
        {"ISO-2022-JP", mailtest::Message({u"From: a@example.jp"_s, u"Subject: =?ISO-2022-JP?B?GyRCQ21KOBsoQg==?="_s,
                                           u"Content-Type: text/plain; charset=ISO-2022-JP"_s},
                                          mailtest::Jis(body))},
        {"Shift_JIS", mailtest::Message({u"From: a@example.jp"_s, u"Content-Type: text/plain; charset=Shift_JIS"_s,
                                         u"Content-Transfer-Encoding: base64"_s},
                                        mailtest::Base64(mailtest::Sjis(body)))},
        {"HTML only", mailtest::Message({u"From: a@example.jp"_s, u"Content-Type: text/html; charset=UTF-8"_s},
                                        (u"<html><body><p>"_s + html + u"</p></body></html>"_s).toUtf8())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(File());
        // With a mailbox for each case, a count of 1 can come from that case's mail alone.
        const QString user = server.NewUser();
        server.Deliver(user, c.mail);
        const receive::Summary summary = Receive(server.Settings(user), server.Password());
        EXPECT_EQ(summary.stored, 1) << summary.detail.toStdString();
        const std::vector<CustomerRecord> stored = support::StoredCustomers(File());
        // Has to stop the test when it fails, since the next lines index the first record.
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0][CustomerRecord::Name], u"髙橋 ①子"_s);
        EXPECT_EQ(stored[0][CustomerRecord::Address], u"港区芝公園4-2-8"_s);
    }
}

// A large mail must go through both protocols whole, with the order found in its small text part.
// The 20,971,520 bytes grow by a third in base64, to about 28 million characters on the wire.
TEST_F(Receiving, MailWithA20MegabyteAttachment)
{
    const QString user = server.NewUser();
    // Left uninitialized because the loop below writes every byte.
    QByteArray attachment(20 * 1024 * 1024, Qt::Uninitialized);
    // Gives varied but repeatable bytes: index 0 gives 0, index 1 gives 7919 >> 3 = 989, cut to
    // the char 0xDD.
    for (qsizetype i = 0; i < attachment.size(); ++i)
        attachment[i] = char((i * 7919) >> 3);
    const QByteArray mail = mailtest::Message(
        {u"From: shop-form@example.jp"_s, u"Subject: order with a photo"_s, u"MIME-Version: 1.0"_s,
         u"Content-Type: multipart/mixed; boundary=\"cut\""_s},
        "--cut\nContent-Type: text/plain; charset=UTF-8\n\n" +
            mailtest::OrderBody(Name(1), u"100-0001"_s, u"東京都"_s, u"千代田区千代田1-1"_s, u"03-3210-0001"_s)
                .toUtf8() +
            "\n--cut\nContent-Type: image/jpeg\nContent-Disposition: attachment; filename=\"photo.jpg\"\n"
            "Content-Transfer-Encoding: base64\n\n" +
            mailtest::Base64(attachment) + "--cut--\n");
    server.Deliver(user, mail);
    for (Protocol protocol : {Protocol::Imap, Protocol::Pop3}) {
        QFile::remove(File());
        // One delivery serves both rounds: IMAP comes first and marks the mail read, which does
        // not hide it from POP3.
        const receive::Summary summary = Receive(server.Settings(user, protocol), server.Password());
        EXPECT_EQ(summary.problem, Problem::None) << summary.detail.toStdString();
        EXPECT_EQ(summary.stored, 1);
    }
}

// Every way in: IMAP and POP3, each with TLS from the start and with STARTTLS.
TEST_F(Receiving, ImplicitTlsAndStartTlsWithTheServersOwnCertificate)
{
    for (Protocol protocol : {Protocol::Imap, Protocol::Pop3}) {
        for (Security security : {Security::Implicit, Security::StartTls}) {
            SCOPED_TRACE(int(protocol) * 2 + int(security));
            QFile::remove(File());
            // A mailbox for each combination, so that the mail is untouched by the round before
            // and must be stored again.
            const QString user = server.NewUser();
            server.Deliver(user, Order(1));
            const receive::Summary summary = Receive(server.Settings(user, protocol, security), server.Password());
            EXPECT_EQ(summary.problem, Problem::None) << summary.detail.toStdString();
            EXPECT_EQ(summary.stored, 1);
        }
    }
}

// A certificate failure has to end the fetch before any mail is read, and the text shown to the
// user has to say which kind of failure it was.
TEST_F(Receiving, CertificatesThatCannotBeTrustedAreRefusedWithTheirReason)
{
    const QString user = server.NewUser();
    server.Deliver(user, Order(1));
    // A second server beside the shared one, started with another certificate. The settings it
    // gives are used as they are, so the refusal comes from the certificate itself and not from a
    // missing CA file.
    std::unique_ptr<support::MailServer> stranger = support::MailServer::Start("wrong");
    const QString strangerUser = stranger->NewUser();
    stranger->Deliver(strangerUser, Order(2));
    struct Case {
        const char *what;
        receive::MailboxSettings settings;
        QByteArray password;
        const char16_t *reason;
    };
    receive::MailboxSettings systemTrust = server.Settings(user);
    systemTrust.caFile.clear();  // the system's CAs know nothing of the run's own
    receive::MailboxSettings byAddress = server.Settings(user, Protocol::Pop3, Security::StartTls);
    const Case cases[] = {
        {"self-signed", stranger->Settings(strangerUser), stranger->Password(), u"自己署名の証明書です"},
        {"unknown issuer", systemTrust, server.Password(), u"信頼できる発行元の証明書ではありません"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const receive::Summary summary = Receive(c.settings, c.password);
        EXPECT_EQ(summary.problem, Problem::Certificate) << summary.detail.toStdString();
        // Problem::Certificate is the same for both cases; the reason inside the text is what
        // tells self-signed from unknown issuer.
        EXPECT_TRUE(receive::ProblemText(summary).contains(QString::fromUtf16(c.reason)))
            << receive::ProblemText(summary).toStdString();
        EXPECT_EQ(summary.received, 0);
    }
    // Not even an empty list may be created, and on both servers the mail is still waiting unread.
    EXPECT_FALSE(QFile::exists(File()));
    EXPECT_EQ(server.Count(user).unread, 1);
    EXPECT_EQ(stranger->Count(strangerUser).unread, 1);
}

// Both protocols must report the refusal as LoginRefused rather than as a connection problem, with
// a text that names the password.
TEST_F(Receiving, AWrongPasswordIsRefusedAndChangesNothing)
{
    const QString user = server.NewUser();
    server.Deliver(user, Order(1));
    for (Protocol protocol : {Protocol::Imap, Protocol::Pop3}) {
        const receive::Summary summary = Receive(server.Settings(user, protocol), "not-the-password");
        EXPECT_EQ(summary.problem, Problem::LoginRefused) << summary.detail.toStdString();
        EXPECT_TRUE(receive::ProblemText(summary).contains(u"パスワード"_s));
    }
    // Checked after both attempts: neither created a list, and the mail is as unread as before.
    EXPECT_FALSE(QFile::exists(File()));
    EXPECT_EQ(server.Count(user).unread, 1);
}

// POP3 keeps no unread flag, so the client has to remember which mails it has seen. The test runs
// once leaving mails on the server and once deleting them, and expects the same counts both ways.
TEST_F(Receiving, Pop3RemembersUidlsAndLeavesOrDeletes)
{
    for (Pop3After after : {Pop3After::Leave, Pop3After::Delete}) {
        SCOPED_TRACE(after == Pop3After::Leave ? "leave" : "delete");
        QFile::remove(File());
        const QString user = server.NewUser();
        for (int i = 1; i <= 3; ++i)
            server.Deliver(user, Order(i));
        server.Deliver(user, NotAnOrder());
        receive::MailboxSettings settings = server.Settings(user, Protocol::Pop3, Security::StartTls);
        settings.pop3After = after;

        const receive::Summary first = Receive(settings, server.Password());
        EXPECT_EQ(first.problem, Problem::None) << first.detail.toStdString();
        EXPECT_EQ(first.stored, 3);
        EXPECT_EQ(first.noCustomer, 1);
        // Deleted: only the mail that was no order stays. Left: all four.
        EXPECT_EQ(server.Count(user).all(), after == Pop3After::Delete ? 1 : 4);
        // Three entries for four mails read, in both modes: deleting a mail from the server does
        // not drop its entry. The second fetch receives 1, so the fourth mail is passed over
        // although it is not counted here.
        EXPECT_EQ(receive::LoadMailboxState(settings.AccountKey()).taken.size(), 3u);

        server.Deliver(user, Order(4));
        const receive::Summary second = Receive(settings, server.Password());
        EXPECT_EQ(second.received, 1);  // the new one alone: the others are known by their UIDL
        EXPECT_EQ(second.stored, 1);
    }
}

// The server goes away in the middle of a fetch: what was read is stored,
// nothing is lost, and the rest comes with the next fetch.
TEST_F(Receiving, ServerStoppedInTheMiddleOfAFetch)
{
    for (Protocol protocol : {Protocol::Imap, Protocol::Pop3}) {
        SCOPED_TRACE(protocol == Protocol::Imap ? "IMAP" : "POP3");
        QFile::remove(File());
        // This test halts its server, so it starts its own; halting the shared one would break the
        // other tests.
        std::unique_ptr<support::MailServer> own = support::MailServer::Start();
        const QString user = own->NewUser();
        constexpr int kMails = 30;
        for (int i = 1; i <= kMails; ++i)
            own->Deliver(user, Order(i));
        const receive::MailboxSettings settings = own->Settings(user, protocol);
        receive::Progress progress;
        // Returning true even after the halt matters: false would end the fetch as Cancelled,
        // while the test wants it to run on into a server that no longer answers.
        progress.between = [&](int done, int) {
            if (done == 12)
                own->Halt();
            return true;
        };
        const receive::Summary cut = Receive(settings, own->Password(), progress);
        EXPECT_EQ(cut.problem, Problem::Unreachable) << cut.detail.toStdString();
        // The halt comes when 12 mails are done, and those 12 must be in the list although the
        // fetch as a whole failed.
        EXPECT_EQ(cut.stored, 12);
        EXPECT_EQ(StoredNames().size(), 12);

        own->Resume();
        const receive::Summary rest = Receive(settings, own->Password());
        EXPECT_EQ(rest.problem, Problem::None) << rest.detail.toStdString();
        // 30 less 12 leaves 18. With 0 already stored, the twelve were not even read again, which
        // shows that their state was saved before the connection broke.
        EXPECT_EQ(rest.stored, kMails - 12);
        EXPECT_EQ(rest.already, 0);  // the twelve were known as taken
        EXPECT_EQ(StoredNames().size(), kMails);
        if (protocol == Protocol::Imap) {
            // Includes the first twelve: if the halt kept any of them from being marked, the
            // second fetch has to make up for it.
            EXPECT_EQ(own->Count(user).read, kMails);
        }
    }
}

// A fetch killed after it wrote down what it would take; one of those mails
// is deleted by another mail program before the next fetch.
TEST_F(Receiving, AMailGoneSinceTheLastFetchDoesNotHoldUpTheRest)
{
    const QString user = server.NewUser();
    server.Deliver(user, Order(1));
    const receive::MailboxSettings settings = server.Settings(user);
    // A first real fetch is needed so that a saved state with a valid UIDVALIDITY exists to be
    // altered; it uses up UID 1.
    ASSERT_EQ(Receive(settings, server.Password()).stored, 1);
    receive::MailboxState state = receive::LoadMailboxState(settings.AccountKey());
    // 2 and 3 are the UIDs the next two deliveries will get in this new mailbox. The state thus
    // looks as if an earlier fetch had planned them and then died.
    state.pending = {2, 3, 999};  // 999: no mail has it, nor ever had
    state.finishing = {998};
    ASSERT_TRUE(receive::SaveMailboxState(state));
    server.Deliver(user, Order(2));
    server.Deliver(user, Order(3));

    const receive::Summary summary = Receive(settings, server.Password());
    EXPECT_EQ(summary.problem, Problem::None) << summary.detail.toStdString();
    // Orders 2 and 3 are both pending and new, yet each is stored once, and the missing 999 raises
    // no problem.
    EXPECT_EQ(summary.stored, 2);
    state = receive::LoadMailboxState(settings.AccountKey());
    EXPECT_TRUE(state.pending.empty());
    EXPECT_TRUE(state.finishing.empty());
    // The highest UID really seen, not 999. If a missing mail pushed this mark up, Order(4) with
    // UID 4 would lie below it and be passed over.
    EXPECT_EQ(state.lastUid, 3u);
    server.Deliver(user, Order(4));
    EXPECT_EQ(Receive(settings, server.Password()).stored, 1);
}

// A stop asked for by the user is not a failure to undo: what was read stays stored and marked,
// and the next fetch goes on from there.
TEST_F(Receiving, StoppedBetweenMailsKeepsWhatWasRead)
{
    const QString user = server.NewUser();
    for (int i = 1; i <= 5; ++i)
        server.Deliver(user, Order(i));
    receive::Progress progress;
    // Gives false as soon as two mails are done, which ends the fetch with 2 of 5 stored and 3
    // unread.
    progress.between = [](int done, int) { return done < 2; };
    const receive::Summary stopped = Receive(server.Settings(user), server.Password(), progress);
    EXPECT_EQ(stopped.problem, Problem::Cancelled);
    EXPECT_EQ(stopped.stored, 2);
    EXPECT_EQ(server.Count(user).unread, 3);
    // The three left over are exactly what the next fetch stores, so stopping neither loses nor
    // repeats a mail.
    EXPECT_EQ(Receive(server.Settings(user), server.Password()).stored, 3);
}

// Three settings that cannot work must give three different problems, so that the user can be told
// which one to correct.
TEST_F(Receiving, UnusableSettingsReachNoServer)
{
    receive::MailboxSettings settings = server.Settings(server.NewUser());
    // The slash and question mark cannot be part of a host name but would change the meaning of a
    // URL, so the host counts as not set rather than unreachable.
    settings.host = u"localhost/evil?x"_s;
    EXPECT_EQ(Receive(settings, server.Password()).problem, Problem::NotSet);
    settings = server.Settings(server.NewUser());
    settings.port = 1;  // nothing listens
    EXPECT_EQ(Receive(settings, server.Password()).problem, Problem::Unreachable);
    settings = server.Settings(server.NewUser());
    // Host and login are good here; just the folder is missing. Unlike the folder mails are moved
    // to, the one read from is not created.
    settings.folder = u"NoSuchFolder"_s;
    EXPECT_EQ(Receive(settings, server.Password()).problem, Problem::NoFolder);
}

// The same mails received and dropped as a mailbox file come to the same
// customers and the same counts: one reading, one classification.
TEST_F(Receiving, ReceivedMailsTakeTheWayOfTheSameMailsDropped)
{
    QString html =
        mailtest::OrderBody(u"網田 花"_s, u"530-0001"_s, u"大阪府"_s, u"大阪市北区梅田1-1"_s, u"06-6345-0001"_s);
    html.replace(u"\n"_s, u"<br>\n"_s);
    // Six mails chosen to end differently: two plain orders, a repeat of the first, one without an
    // order, one in HTML, and one whose name is 300 characters long.
    const QList<QByteArray> mails = {
        Order(1),
        Order(2),
        Order(1),  // the same customer again
        NotAnOrder(),
        mailtest::Message({u"From: a@example.jp"_s, u"Content-Type: text/html; charset=UTF-8"_s},
                          (u"<html><body>"_s + html + u"</body></html>"_s).toUtf8()),
        // A name longer than the list's column: never storable as read.
        mailtest::Message({u"From: a@example.jp"_s, u"Content-Type: text/plain; charset=UTF-8"_s},
                          mailtest::OrderBody(QString(300, QChar(u'長')), u"100-0001"_s, u"東京都"_s,
                                              u"千代田区千代田1-1"_s, u"03-3210-9999"_s)
                              .toUtf8()),
    };
    const QString user = server.NewUser();
    for (const QByteArray &mail : mails)
        server.Deliver(user, mail);
    const receive::Summary received = Receive(server.Settings(user), server.Password());
    ASSERT_EQ(received.problem, Problem::None) << received.detail.toStdString();
    const QStringList receivedNames = StoredNames();

    QDir here(dirPath());
    ASSERT_TRUE(here.mkdir(u"dropped"_s));
    // The list is kept in the current directory, so this gives the dropped mails an empty list of
    // their own. In the first list every customer would already be there and the counts could not
    // match.
    ASSERT_TRUE(QDir::setCurrent(here.filePath(u"dropped"_s)));
    QFile mbox(here.filePath(u"dropped/orders.mbox"_s));
    ASSERT_TRUE(mbox.open(QIODevice::WriteOnly));
    mbox.write(mailtest::Mbox(mails));
    // Closing writes out what is buffered; the file is read again by name right after.
    mbox.close();
    intake::MailFiles files({mbox.fileName()});
    ASSERT_EQ(files.kind(), intake::MailFiles::Kind::Batch);
    const intake::BatchCounts dropped = files.Run(receive::DefaultKeys(), {}, {});
    QStringList droppedNames;
    for (const CustomerRecord &c : support::StoredCustomers(here.filePath(u"dropped/meibo.mdb"_s)))
        droppedNames << c[CustomerRecord::Name];
    // StoredNames() sorts as well, so the comparison does not depend on the order of storing.
    droppedNames.sort();

    EXPECT_EQ(received.received, dropped.read);
    EXPECT_EQ(received.stored, dropped.stored);
    EXPECT_EQ(received.already, dropped.alreadyStored);
    EXPECT_EQ(received.noCustomer, dropped.noCustomer);
    // The overlong name counts as failed in neither way, although it is not stored either.
    EXPECT_EQ(received.failed + dropped.notStored, 0);
    EXPECT_EQ(receivedNames, droppedNames);
    // Order(1), Order(2) and the HTML order; the repeat adds no customer, and the overlong name is
    // not in the list.
    EXPECT_EQ(receivedNames.size(), 3) << receivedNames.join(u',').toStdString();
    // What held no customer stays unread for the shop; the rest is marked.
    EXPECT_EQ(server.Count(user).unread, received.noCustomer);
}

// A mail read with doubts is never stored unseen: kept for review it is
// done with, kept nowhere it stays unread in the mailbox. Either is 確認.
TEST_F(Receiving, AMailNeedingALookIsMarkedOnlyWhenKeptForReview)
{
    const QString user = server.NewUser();
    server.Deliver(user, Order(1));
    server.Deliver(user, Order(2));  // kept for review
    server.Deliver(user, Order(3));  // unsure, kept nowhere
    const receive::Consumer real = receive::MailConsumer(receive::DefaultKeys(), {}, receive::Source::Mailbox);
    // Replaces the verdict for two of the mails and passes the rest to the real consumer one at a
    // time. It gives one result for each message in the same order, since a result carries no
    // other link to its mail here.
    const receive::Consumer doubting = [&](std::span<const mail::Message> batch) {
        std::vector<receive::Taken> out;
        for (const mail::Message &message : batch) {
            if (message.body.contains(Name(2)))
                out.push_back({receive::Outcome::Review});
            else if (message.body.contains(Name(3)))
                out.push_back({receive::Outcome::Unsure});
            else
                out.push_back(real(std::span(&message, 1)).at(0));
        }
        return out;
    };
    const receive::Summary summary = receive::ReceiveNewMail(server.Settings(user), server.Password(), doubting);
    EXPECT_EQ(summary.problem, Problem::None) << summary.detail.toStdString();
    EXPECT_EQ(summary.stored, 1);
    // Counts both doubtful mails; unsureLeft is the part of them kept nowhere. So 3 mails make 1
    // stored and 2 to look at, 1 of which is still in the mailbox.
    EXPECT_EQ(summary.review, 2);
    EXPECT_EQ(summary.unsureLeft, 1);
    EXPECT_EQ(StoredNames(), QStringList{Name(1)});
    // The stored order and the one kept for a look are marked. The unsure one must stay unread,
    // because the mailbox holds its one copy.
    EXPECT_EQ(server.Count(user).read, 2);
    EXPECT_EQ(server.Count(user).unread, 1);
}

}  // namespace
