/*
 * Takes mails from files, Maildir folders or standard input, passes them on in batches, and
 * reduces the outcomes to one exit status and one printed line. Taker gathers readable messages
 * until a batch is full, and Flush gives them to TakeMails and tallies what became of each in
 * Counts. The first storage failure stops the intake, because the status then asks for the
 * delivery to be repeated. A last Flush must come before Report, or the mails still waiting would
 * be counted without an outcome.
 */
#include "receive/handed_over.h"

#include "export/export_formats.h"
#include "mail/mail_file.h"
#include "receive/take_mail.h"
#include "store/registration.h"

#include <QDir>
#include <QFileInfo>

#include <memory>
#include <optional>
#include <vector>

namespace receive {

namespace {

// mails counts every message looked at, including the unreadable ones. After a failure it covers
// only those reached before the intake stopped.
struct Counts {
    int mails = 0, stored = 0, already = 0, review = 0, noCustomer = 0, unreadable = 0, failed = 0;
    int unsure = 0;  // of review: read with doubts, kept nowhere
    store::Trouble trouble = store::Trouble::Unknown;
};

class Taker {
public:
    Taker()
    {
        const exporting::Sender sender = exporting::LoadSender();
        shop_ = {sender.postalCode, sender.telephone};
    }

    // False once the list has failed: the rest is left for the next delivery.
    bool Add(mail::Message &&message)
    {
        // Refuses further mails once a batch has failed, so they are neither counted nor tried
        // against a list in trouble.
        if (counts_.failed > 0)
            return false;
        ++counts_.mails;
        if (!message.readable) {
            ++counts_.unreadable;
            return true;
        }
        batch_.push_back(std::move(message));
        // The batch goes out as soon as it is full, so a failure in it shows in this call's own
        // return value. With kBatchSize + 1 mails, the last one waits for the closing Flush.
        if (batch_.size() >= store::kBatchSize)
            Flush();
        return counts_.failed == 0;
    }

    // Empties the batch whatever the outcomes were. A failed mail is not tried again here; the
    // exit status leaves that to the mail system.
    void Flush()
    {
        if (batch_.empty())
            return;
        const std::vector<Taken> taken = TakeMails(batch_, DefaultKeys(), shop_, Source::HandedOver);
        for (const Taken &one : taken) {
            switch (one.outcome) {
            case Outcome::Stored:
                ++counts_.stored;
                break;
            case Outcome::AlreadyStored:
                ++counts_.already;
                break;
            case Outcome::Review:
                ++counts_.review;
                break;
            // Raises both counts: review decides the exit status, and unsure lets Report choose a
            // different sentence for a single mail.
            case Outcome::Unsure:
                ++counts_.review;
                ++counts_.unsure;
                break;
            case Outcome::NoCustomer:
                ++counts_.noCustomer;
                break;
            case Outcome::Failed:
                // Only the first failure sets the trouble, as the count is compared before it is
                // raised. A second one finds 1 there and leaves the reason alone.
                if (counts_.failed++ == 0)
                    counts_.trouble = one.trouble;
                break;
            }
        }
        batch_.clear();
    }

    // Every message of a file: one mail, or an mbox of many.
    bool AddFile(const QString &path)
    {
        // A file that fails the check counts as one unreadable mail. Returning true lets the
        // remaining files be taken.
        if (mail::CheckFile(path) != mail::FileProblem::None) {
            ++counts_.mails;
            ++counts_.unreadable;
            return true;
        }
        std::unique_ptr<mail::Reader> reader = mail::Reader::OpenFile(path);
        if (!reader) {
            ++counts_.mails;
            ++counts_.unreadable;
            return true;
        }
        while (std::optional<mail::Message> message = reader->Next())
            if (!Add(std::move(*message)))
                return false;
        return true;
    }

    // A Maildir folder: the mails of new/ and cur/, in the order they came
    // (their names begin with the time of delivery). Nothing is moved.
    bool AddMaildir(const QString &path)
    {
        // The third Maildir folder, tmp, is left out because it holds mails still being written.
        // Sorting applies within each folder, so all of new comes before cur.
        for (const char *sub : {"new", "cur"}) {
            const QDir dir(path + u'/' + QLatin1String(sub));
            const QStringList names = dir.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
            for (const QString &name : names)
                if (!name.startsWith(u'.') && !AddFile(dir.filePath(name)))
                    return false;
        }
        return true;
    }

    const Counts &Result() const { return counts_; }

private:
    intake::Shop shop_;
    // Readable messages not yet handed on; between calls it holds fewer than kBatchSize.
    std::vector<mail::Message> batch_;
    Counts counts_;
};

// Both subfolders must exist. Any other path, a plain directory included, goes to AddFile.
bool IsMaildir(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() && QFileInfo(path + QStringLiteral("/cur")).isDir() &&
           QFileInfo(path + QStringLiteral("/new")).isDir();
}

// Stops at the first block that would pass the limit and returns nothing, so a cut-off mail is not
// taken for a whole one. tooLarge is only ever set to true, so the caller must start it as false.
QByteArray ReadAllInput(std::FILE *input, bool &tooLarge)
{
    QByteArray bytes;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, input)) > 0) {
        if (bytes.size() + qint64(n) > mail::kMaxFileBytes) {
            tooLarge = true;
            return {};
        }
        bytes.append(buffer, qsizetype(n));
    }
    return bytes;
}

HandedOver Report(const Counts &c, bool japanese)
{
    const auto say = [japanese](const char *ja, const char *en) { return QString::fromUtf8(japanese ? ja : en); };
    HandedOver out;
    // The tests run from most to least urgent, and the first that applies sets the status. Three
    // stored, one for review and one without a customer give 2, not 1.
    if (c.failed > 0) {
        out.status = kExitTempFail;
        // The specific reason is used only for the Japanese line. English, or an empty text, gets
        // the general sentence.
        QString reason = store::TroubleText(store::Action::Register, c.trouble);
        if (!japanese || reason.isEmpty())
            reason = say("名簿に登録できませんでした。", "the customer list could not store it");
        out.line = say("あとでもう一度渡してください: ", "try again later: ") + reason;
    } else if (c.noCustomer + c.unreadable > 0) {
        out.status = kExitNoCustomer;
    } else if (c.review > 0) {
        out.status = kExitReview;
    }
    // Only a failure has filled the line by now, and its request to try again replaces the counts.
    if (!out.line.isEmpty())
        return out;
    // For one mail the first nonzero count picks the sentence. unsure has to be tested before
    // review, because an unsure mail raises both.
    if (c.mails == 1) {
        if (c.stored)
            out.line = say("名簿登録終了しました。", "stored");
        else if (c.already)
            out.line = say("既に登録済です。", "already stored");
        else if (c.unsure)
            // Not delivered as far as the mail system can tell (status 1), so
            // it keeps the mail where the user reads it.
            out.line = say("確認が必要なため登録しませんでした。", "needs a look: not stored");
        else if (c.review)
            out.line = say("確認が必要な注文に入れました。", "kept for review");
        else
            out.line = say("抽出できませんでした。", "no customer found");
        return out;
    }
    // Mails without a customer and unreadable ones share the last figure. Two stored, one for
    // review and one unreadable print 4, 2, 0, 1 and 1.
    out.line = japanese ? QStringLiteral("%1通：登録 %2・登録済 %3・確認 %4・読み取れず %5")
                              .arg(c.mails)
                              .arg(c.stored)
                              .arg(c.already)
                              .arg(c.review)
                              .arg(c.noCustomer + c.unreadable)
                        : QStringLiteral("%1 mails: %2 stored, %3 already stored, %4 kept for review, %5 without "
                                         "a customer")
                              .arg(c.mails)
                              .arg(c.stored)
                              .arg(c.already)
                              .arg(c.review)
                              .arg(c.noCustomer + c.unreadable);
    return out;
}

}  // namespace

HandedOver TakeHandedOverMail(const QStringList &paths, std::FILE *input, bool japanese)
{
    Taker taker;
    if (paths.isEmpty()) {
        bool tooLarge = false;
        const QByteArray bytes = ReadAllInput(input, tooLarge);
        // The beginning must look like a mail, and a zero byte anywhere marks the input as binary.
        // Input that fails either test adds no message.
        if (!tooLarge && mail::LooksLikeMail(bytes.left(4096)) && !bytes.contains('\0')) {
            // One mail: the envelope's "From " line procmail puts before it
            // goes, and a body line that begins with "From " stays in the body.
            QByteArray one = bytes;
            // From sender date, a line break and Subject: order leaves just the Subject line at
            // the top. An envelope line with no line break after it leaves nothing.
            if (one.startsWith("From ")) {
                const qsizetype end = one.indexOf('\n');
                one = end < 0 ? QByteArray() : one.mid(end + 1);
            }
            std::unique_ptr<mail::Reader> reader = mail::Reader::OpenBytes(one);
            // Reads a single message, where AddFile loops until the reader has no more.
            if (std::optional<mail::Message> message = reader->Next())
                taker.Add(std::move(*message));
        }
        // Raises the count to one, so that Report speaks of a single mail rather than of zero
        // mails.
        if (taker.Result().mails == 0)
            taker.Add(mail::Message{});  // nothing a mail: no customer in it
    } else {
        for (const QString &path : paths)
            if (!(IsMaildir(path) ? taker.AddMaildir(path) : taker.AddFile(path)))
                break;
    }
    // Sends the last, partly filled batch. After a failure the batch is already empty and this
    // does nothing.
    taker.Flush();
    return Report(taker.Result(), japanese);
}

}  // namespace receive
