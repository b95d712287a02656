#pragma once

// Mails taken in as a batch: a mailbox or several mail files dropped on the
// main window, and every other way many mails come at once. Each mail is read
// as a paste is read; their customers are stored together, a batch of them
// to a transaction. What came of each mail is told apart, so that a list that
// could not take the customers is never told as mails without one. Needs no
// window: the window shows the progress, the last mail and the counts this
// gives it.

#include "intake/intake.h"
#include "mail/mail_file.h"
#include "store/trouble.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace intake {

// What came of one mail.
enum class MailResult {
    Stored,         // its customer was new, and is stored
    AlreadyStored,  // its customer was stored before, or by an earlier mail of the batch
    // Its customer was read, but the evidence does not settle some field
    // (taken->read.doubts says which and why): not stored, it is kept in
    // 確認が必要な注文 (or was kept there before) until a person looks at it.
    // A mail that could not be kept there is NotStored.
    Unsure,
    // No customer could be read from it (no text, none found, one refused),
    // or one the list can never hold as read (a value too long): taking the
    // mail again changes nothing.
    NoCustomer,
    // Its customer was read, but the list could not take it (held by another
    // program, the server unreachable, the connection lost): taking the mail
    // again stores it.
    NotStored,
};

struct MailOutcome {
    MailResult result = MailResult::NoCustomer;
    // NotStored: why; NoCustomer: a value the list cannot hold, when that is why.
    store::Trouble trouble = store::Trouble::Unknown;
    // What was read from it and what storing it came to; nothing for a mail
    // without text.
    std::optional<Taken> taken;
};

// Each mail read as a paste is read, the sure customers stored together
// (store::RegisterCustomers), each with its mail's order (from source, its
// Message-ID and subject as the message gives them), the unsure ones kept
// for a look in the same list (store::KeepForReview); one outcome per mail,
// in order. When
// notStoring is given the customers are only read, each one read counted as
// NotStored for that trouble: after a failure that the next batch would only
// meet again, the rest is counted, not tried.
std::vector<MailOutcome> TakeMails(std::span<const mail::Message> mails, const recognise::OrderKeys &keys,
                                   const Shop &shop, std::optional<store::Trouble> notStoring = std::nullopt,
                                   store::OrderSource source = store::OrderSource::MailFile);

// True when a failure to store would come again at once for the next
// batch: no list, no server, no permission. A list held a moment, or a
// connection lost (made again by the next batch), is not.
bool FailsAgain(store::Trouble trouble);

// What a batch came to in all.
struct BatchCounts {
    int read = 0;  // mails
    int stored = 0;
    int alreadyStored = 0;
    int unsure = 0;  // read with doubts, not stored
    int noCustomer = 0;
    int notStored = 0;
    store::Trouble notStoredWhy = store::Trouble::Unknown;  // the first NotStored's trouble
    int unreadableFiles = 0;                                // files among several that are no mail
    bool stopped = false;                                   // stopped before its end

    void Count(const MailOutcome &outcome);
};

// The batch's end as phrases of one text, the label breaking its lines only
// between them: 「5件を読み込みました（登録 3件・登録済 1件・要確認 1件・抽出不可 1件）」
// (要確認 only when some were unsure);
// when customers were not stored, how many and why instead, the whole
// account then in BatchAccount.
QStringList BatchPhrases(const BatchCounts &counts);
// Every count and, when customers were not stored, why and what to do.
QString BatchAccount(const BatchCounts &counts);

// The last mail a batch stored, as a window shows it after each batch: its
// text; the values of the last one whose customer was read; and what came of
// the last one, when no customer was read from it.
struct LastMail {
    QString text;
    std::optional<Taken> lastRead;
    std::optional<Taken> lastUnread;
};

// Mail files dropped together, read message after message: a single file of
// one message goes the paste's way; anything else is a batch.
class MailFiles {
public:
    explicit MailFiles(QStringList paths);
    ~MailFiles();
    MailFiles(const MailFiles &) = delete;
    MailFiles &operator=(const MailFiles &) = delete;

    enum class Kind {
        Refused,  // the one file is no mail, or holds no text: RefusalText says so
        OneMail,  // the one file holds one mail: OneMailText is its text
        Batch,    // anything else: Run
    };
    Kind kind() const { return kind_; }
    const QString &RefusalText() const { return refusal_; }
    const QString &OneMailText() const { return oneMail_; }
    // Its order's origin: a dropped file's, with the mail's Message-ID and subject.
    const Origin &OneMailOrigin() const { return oneMailOrigin_; }

    struct Hooks {
        // When a window would let its events through: after the first mail,
        // after each stored batch and every 30 ms between, with the mails
        // read so far and the files' bytes read of all. False stops the
        // reading; what was read is stored.
        std::function<bool(int mailsRead, qint64 bytesDone, qint64 bytesTotal)> between;
        // After each stored batch, the last mail of it.
        std::function<void(const LastMail &last)> stored;
    };
    qint64 BytesTotal() const;
    BatchCounts Run(const recognise::OrderKeys &keys, const Shop &shop, const Hooks &hooks);

private:
    QStringList paths_;
    Kind kind_ = Kind::Batch;
    QString refusal_, oneMail_;
    Origin oneMailOrigin_;
    std::unique_ptr<mail::Reader> reader_;
    std::vector<mail::Message> pending_;  // read to tell the kind, not taken yet
    qsizetype next_ = 0;                  // the file to open after the one being read
    std::vector<qint64> bytesBefore_;     // of the files before file i; the total last
};

}  // namespace intake
