/*
 * Drives one fetch: the session lists the new mails, each is fetched, parsed and checked for its
 * sender, and a Batch gathers them until they are handed to the consumer. The consumer's outcomes
 * decide which mails the session finishes as taken, which as left, and which it gives back. Link
 * and save failures travel as LinkError and end up in the Summary, along with the counts. Two
 * helpers put that Summary into words for the user.
 */
#include "receive/receiver.h"

#include "receive/curl_link.h"
#include "receive/mailbox_session.h"
#include "receive/mailbox_state.h"

#include <algorithm>
#include <memory>

namespace receive {

using detail::Item;
using detail::LinkError;

namespace {

bool FromWanted(const mail::Message &message, const QStringList &senders)
{
    if (senders.isEmpty())
        return true;
    // One matching From address is enough. The comparison is exact, case included.
    return std::any_of(message.from.begin(), message.from.end(),
                       [&](const QString &address) { return senders.contains(address); });
}

// The mails read and not yet stored, and what becomes of them.
class Batch {
public:
    // Everything but the lists is held by reference, so session, state, save, consumer and summary
    // must outlive the batch.
    Batch(detail::MailboxSession &session, MailboxState &state, const detail::SaveState &save, const Consumer &consumer,
          Summary &summary)
        : session_(session), state_(state), save_(save), consumer_(consumer), summary_(summary)
    {
    }

    void Add(const Item &item, mail::Message &&message)
    {
        // items_ and mails_ grow together: the same index means the same mail, which is how Flush
        // matches outcomes to items.
        items_.push_back(item);
        mails_.push_back(std::move(message));
    }
    void Leave(const Item &item) { left_.push_back(item); }
    // Left mails count too, so a long run of unwanted ones is also written to the state in
    // batches.
    std::size_t Size() const { return items_.size() + left_.size(); }

    // Stores the customers, then tells the server. False when the list
    // could not store, which stops the fetch.
    bool Flush()
    {
        if (Size() == 0)
            return true;
        // With only left mails the consumer is not called, but Finish below still records them.
        const std::vector<Taken> outcomes = mails_.empty() ? std::vector<Taken>{} : consumer_(mails_);
        std::vector<Item> taken, notStored;
        bool listFailed = false;
        for (std::size_t i = 0; i < items_.size(); ++i) {
            // Should the consumer return fewer outcomes than mails, the rest take the default,
            // Failed, and are not reported to the server as taken.
            const Taken outcome = i < outcomes.size() ? outcomes[i] : Taken{};
            switch (outcome.outcome) {
            case Outcome::Stored:
                ++summary_.stored;
                taken.push_back(items_[i]);
                break;
            case Outcome::AlreadyStored:
                ++summary_.already;
                taken.push_back(items_[i]);
                break;
            case Outcome::Review:
                ++summary_.review;
                taken.push_back(items_[i]);
                break;
            // Counted under review as well, yet left rather than taken, because nothing was stored
            // that would justify marking or deleting the mail.
            case Outcome::Unsure:
                ++summary_.review;
                ++summary_.unsureLeft;
                left_.push_back(items_[i]);
                break;
            case Outcome::NoCustomer:
                ++summary_.noCustomer;
                left_.push_back(items_[i]);
                break;
            case Outcome::Failed:
                ++summary_.failed;
                notStored.push_back(items_[i]);
                // Only the first failure's reason is kept; later ones in the batch do not replace
                // it.
                if (!listFailed)
                    summary_.trouble = outcome.trouble;
                listFailed = true;
                break;
            }
        }
        // Emptied before Finish, which can throw: ReceiveNewMail then flushes once more, and mails
        // still listed here would go to the consumer a second time.
        items_.clear();
        mails_.clear();
        const std::vector<Item> left = std::exchange(left_, {});
        // Runs even when the list failed for some mails, so that those stored before or after them
        // are recorded. The failed ones are in neither list and go to GiveBack.
        session_.Finish(taken, left, state_, save_);
        if (listFailed) {
            session_.GiveBack(notStored);
            summary_.problem = Problem::ListFailed;
        }
        return !listFailed;
    }

private:
    detail::MailboxSession &session_;
    MailboxState &state_;
    const detail::SaveState &save_;
    const Consumer &consumer_;
    Summary &summary_;
    std::vector<Item> items_, left_;
    std::vector<mail::Message> mails_;
};

}  // namespace

QString CertificateReason(const QString &detail)
{
    // OpenSSL's words, as libcurl passes them on.
    struct Reason {
        const char *words;
        const char16_t *text;
    };
    static constexpr Reason kReasons[] = {
        {"self-signed certificate", u"自己署名の証明書です"},
        {"self signed certificate", u"自己署名の証明書です"},
        {"unable to get local issuer certificate", u"信頼できる発行元の証明書ではありません"},
        {"unable to get issuer certificate", u"信頼できる発行元の証明書ではありません"},
        {"certificate has expired", u"証明書の有効期限が切れています"},
        {"certificate is not yet valid", u"証明書の有効期間がまだ始まっていません"},
        {"subject name", u"証明書が別のサーバー名のものです"},
        {"does not match target host name", u"証明書が別のサーバー名のものです"},
        {"certificate revoked", u"証明書が失効しています"},
    };
    // The first entry found anywhere in the detail wins, whatever its case: "certificate problem:
    // certificate has expired" gives the sentence on expiry. An unknown detail is returned as it
    // is.
    for (const Reason &reason : kReasons)
        if (detail.contains(QLatin1String(reason.words), Qt::CaseInsensitive))
            return QString::fromUtf16(reason.text);
    return detail.isEmpty() ? QStringLiteral("理由は不明です") : detail;
}

Summary ReceiveNewMail(const MailboxSettings &settings, const QByteArray &password, const Consumer &consumer,
                       const Progress &progress)
{
    Summary summary;
    if (!settings.IsComplete()) {
        summary.problem = Problem::NotSet;
        return summary;
    }
    MailboxState state = LoadMailboxState(settings.AccountKey());
    // Turns a failed write into an exception, so a session that saves before it acts on the server
    // does not get to that action. A POP3 deletion in Finish, for example, comes after this call.
    const detail::SaveState save = [](const MailboxState &s) {
        if (!SaveMailboxState(s))
            throw LinkError{Problem::StateNotSaved, {}};
    };
    // Waiting for the server to answer can be cut short while connecting,
    // logging in and searching; from the first mail on, a stop comes between
    // two mails, so no mail is left half fetched and no mark or move half done.
    bool abortable = true;
    // The callback refers to abortable, so the change made after Begin reaches it. From then on
    // waiting is still called, but its false no longer aborts the transfer.
    detail::CurlLink link(settings, password, [&progress, &abortable] {
        const bool go = !progress.waiting || progress.waiting();
        return go || !abortable;
    });
    std::unique_ptr<detail::MailboxSession> session =
        settings.protocol == Protocol::Imap ? detail::OpenImap(link, settings) : detail::OpenPop3(link, settings);
    Batch batch(*session, state, save, consumer, summary);
    try {
        // If this throws, the batch is still empty and the Flush in the handler below does
        // nothing.
        const std::vector<Item> items = session->Begin(state, save);
        abortable = false;
        const int total = int(items.size());
        if (progress.between && !progress.between(0, total)) {
            summary.problem = Problem::Cancelled;
            return summary;
        }
        for (int done = 0; done < total; ++done) {
            const Item &item = items[std::size_t(done)];
            // Declared outside the inner try: after a tolerated error it stays empty, and the mail
            // falls through to Leave.
            std::optional<mail::Message> message;
            try {
                const QByteArray bytes = session->Fetch(item);
                std::unique_ptr<mail::Reader> reader = mail::Reader::OpenBytes(bytes);
                message = reader->Next();
            } catch (const LinkError &error) {
                // Too large to read, or gone since it was listed (deleted by
                // another mail program): left, and the fetch goes on.
                if (error.problem != Problem::TooLarge && error.problem != Problem::NoFolder)
                    throw;
            }
            // Mails from other senders are not counted as received; they are only left.
            if (message && FromWanted(*message, settings.senders)) {
                ++summary.received;
                if (message->readable)
                    batch.Add(item, std::move(*message));
                else {
                    ++summary.noCustomer;  // no text a person would read
                    batch.Leave(item);
                }
            } else {
                batch.Leave(item);  // too large, no mail, or from someone else
            }
            // With 450 new mails this flushes after the 200th and the 400th; the last 50 are
            // stored by the Flush after the loop. A false has already put ListFailed into the
            // summary.
            if (batch.Size() >= std::size_t(kMailsPerBatch) && !batch.Flush())
                return summary;
            if (progress.between && !progress.between(done + 1, total)) {
                summary.problem = Problem::Cancelled;
                // Leaves the loop instead of returning, so that the mails read so far are still
                // stored below.
                break;
            }
        }
        batch.Flush();
    } catch (const LinkError &error) {
        // Cut off: what was read is stored; the server is told next time.
        summary.problem = error.problem;
        summary.detail = error.detail;
        try {
            // A second LinkError is likely when the connection is gone. It is dropped so that the
            // first problem stays the one reported; the consumer has run by then, as Flush calls
            // it before Finish.
            batch.Flush();
        } catch (const LinkError &) {
        }
    }
    return summary;
}

QString ProblemText(const Summary &summary)
{
    // Without a default label the compiler can warn when a new Problem has no sentence here; the
    // return at the end covers values outside the enum.
    switch (summary.problem) {
    case Problem::None:
        return {};
    case Problem::Cancelled:
        return QStringLiteral("受信を中止しました。");
    case Problem::NotSet:
        return QStringLiteral("メールの受信設定がまだありません。");
    case Problem::Unreachable:
        return QStringLiteral("メールサーバーに接続できませんでした。");
    case Problem::Certificate:
        return QStringLiteral("メールサーバーの証明書を確かめられないため、接続しませんでした（%1）。")
            .arg(CertificateReason(summary.detail));
    case Problem::NoTls:
        return QStringLiteral("メールサーバーが暗号化 (STARTTLS) に対応していないため、接続しませんでした。");
    case Problem::LoginRefused:
        return QStringLiteral("メールサーバーにログインできませんでした。ユーザー名かパスワードが違います。");
    case Problem::NoFolder:
        return QStringLiteral("メールサーバーに受信するフォルダーがありません。");
    case Problem::ServerRefused:
        return QStringLiteral("メールサーバーが要求を受け付けませんでした。");
    case Problem::TooLarge:
        return QStringLiteral("大きすぎるメールがあります。");
    case Problem::ListFailed: {
        const QString reason = store::TroubleText(store::Action::Register, summary.trouble);
        // The store's own wording comes first; the general sentence stands in when it has none for
        // this trouble.
        return reason.isEmpty() ? QStringLiteral("名簿に登録できませんでした。") : reason;
    }
    case Problem::StateNotSaved:
        return QStringLiteral("受信の記録を保存できませんでした。");
    }
    return {};
}

}  // namespace receive
