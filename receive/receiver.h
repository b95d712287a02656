#pragma once

// Taking the new order mails from the shop's mailbox. Each mail is read and
// its customer stored as a dropped mail's is; a mail is marked read or moved
// (IMAP), or deleted (POP3, when asked), only after its customer is stored
// or kept for review. Where the mailbox stands is kept after every batch, so
// a fetch stopped, cut off or killed at any moment is taken up by the next
// with no mail twice and none lost. Needs no window; runs on the caller's
// thread and blocks while the server answers.

#include "mail/mail_file.h"
#include "receive/mailbox_settings.h"
#include "store/trouble.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <span>
#include <vector>

namespace receive {

// What came of one mail.
enum class Outcome {
    Stored,         // a new customer
    AlreadyStored,  // the customer was in the list already
    Review,         // kept in 確認が必要な注文 for the user to confirm
    // Read with doubts but kept nowhere: never stored unseen, so left in the
    // mailbox as it was (unread), for the shop to look at there.
    Unsure,
    NoCustomer,  // no customer found in it: left in the mailbox as it was
    Failed,      // the list could not take it (busy, unreachable...): taken again next time
};

struct Taken {
    Outcome outcome = Outcome::Failed;
    store::Trouble trouble = store::Trouble::Unknown;  // with Failed: why, when known
};

// Where the mails go: one outcome per mail, in order. A received mail takes
// the way of a dropped mail.
using Consumer = std::function<std::vector<Taken>(std::span<const mail::Message> mails)>;

// Why a fetch stopped before its end.
enum class Problem {
    None,
    Cancelled,      // the user stopped it (between mails)
    NotSet,         // no server or user set
    Unreachable,    // no connection: name unknown, refused, timed out, cut off
    Certificate,    // the server's certificate or name could not be verified
    NoTls,          // the server offers no STARTTLS / STLS
    LoginRefused,   // user or password refused
    NoFolder,       // the IMAP folder does not exist
    ServerRefused,  // the server answered a command with an error
    TooLarge,       // a mail beyond what is read (left as it was)
    ListFailed,     // the customer list could not store (see trouble)
    StateNotSaved,  // where the mailbox stands could not be written
};

struct Summary {
    int received = 0;  // mails read from the server
    int stored = 0, already = 0, noCustomer = 0, failed = 0;
    int review = 0;      // 確認: kept for review, or left unsure (unsureLeft of them)
    int unsureLeft = 0;  // left unread in the mailbox, stored nowhere
    Problem problem = Problem::None;
    QString detail;                                    // libcurl's words for a connection problem, for a tooltip or log
    store::Trouble trouble = store::Trouble::Unknown;  // with ListFailed
};

struct Progress {
    // Asked after each mail with how many are done of how many there are
    // (total known once the server was asked); false stops before the next.
    std::function<bool(int done, int total)> between;
    // Asked while the server is waited on; false aborts the wait while
    // connecting, logging in and searching (later the fetch stops between mails).
    std::function<bool()> waiting;
};

// How many mails are read before their customers are stored and the server
// is told; then where the mailbox stands is written.
inline constexpr int kMailsPerBatch = 200;

// Takes the new mails of settings' mailbox with password, each through
// consumer. Never throws.
Summary ReceiveNewMail(const MailboxSettings &settings, const QByteArray &password, const Consumer &consumer,
                       const Progress &progress = {});

// Why a certificate was refused, in a few words, from libcurl's detail.
QString CertificateReason(const QString &detail);

// A sentence for the user saying why the fetch stopped; empty for None.
QString ProblemText(const Summary &summary);

}  // namespace receive
