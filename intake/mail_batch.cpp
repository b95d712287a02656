/*
 * Takes many mails in and words what came of them for the user. Constructing MailFiles settles
 * whether the drop is refused, one mail or a batch, and Run then reads a batch message by message,
 * handing each full group to TakeMails. Inside TakeMails, texts, origins and outcomes are tied to
 * the mails by index alone, so all keep the same length and order. The outcomes are tallied in
 * BatchCounts, from which the closing sentences are built. A trouble that would recur is
 * remembered during a run, and later groups are then read without the list being tried.
 */
#include "intake/mail_batch.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>

namespace intake {

namespace {

using mail::FileProblem;

// Long names would push the message out of the three lines of the status label.
QString ShortName(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    // A name of 20 UTF-16 units stays whole; one of 25 keeps its first 19 and gains an ellipsis,
    // so the result is at most 20 units long.
    return name.size() > 20 ? name.left(19) + QChar(0x2026) : name;
}

QString ProblemText(FileProblem problem, const QString &path)
{
    const QString name = ShortName(path);
    // There is no default, so a compiler that checks enum switches can point out a FileProblem
    // added later; None falls through to the empty text.
    switch (problem) {
    case FileProblem::None:
        break;
    case FileProblem::Missing:
        return QStringLiteral("「%1」が見つかりませんでした。").arg(name);
    case FileProblem::Directory:
        return QStringLiteral("「%1」はフォルダーです。メールのファイルをドロップしてください。").arg(name);
    case FileProblem::Empty:
        return QStringLiteral("「%1」は空のファイルです。").arg(name);
    case FileProblem::TooLarge:
        return QStringLiteral("「%1」は50MBを超えるため読み込めません。").arg(name);
    case FileProblem::Unreadable:
        return QStringLiteral("「%1」を開けませんでした。").arg(name);
    case FileProblem::NotMail:
        return QStringLiteral("「%1」はメールのファイルではありません。").arg(name);
    }
    return {};
}

QString NoBodyText(const QString &path)
{
    return QStringLiteral("「%1」にメールの本文が見つかりませんでした。").arg(ShortName(path));
}

// Turns what reading and storing gave into one result. A taken that is empty, or holds no record,
// passes both tests and leaves the default NoCustomer standing.
MailOutcome OutcomeOf(std::optional<Taken> taken)
{
    MailOutcome outcome;
    // Unsure before anything the list said: such a customer was never offered to it.
    if (taken && taken->Unsure()) {
        outcome.result = MailResult::Unsure;
    } else if (taken && taken->read.record) {
        // The last case declares a const without braces of its own, so a case label added after it
        // would not compile until that case gets a block.
        switch (taken->registration.result) {
        case store::Registration::Result::Stored:
            outcome.result = MailResult::Stored;
            break;
        case store::Registration::Result::AlreadyStored:
            outcome.result = MailResult::AlreadyStored;
            break;
        case store::Registration::Result::Held:  // a batch holds nothing: counted as not stored
        case store::Registration::Result::Failed:
            // A customer the list can never hold is this mail's doing, not the
            // list's: taking the mail again would fail the same way.
            const store::Trouble why = taken->registration.reason;
            outcome.result = why == store::Trouble::ValueTooLong || why == store::Trouble::UnstorableText
                                 ? MailResult::NoCustomer
                                 : MailResult::NotStored;
            outcome.trouble = why;
            break;
        }
    }
    // Moved only here, since the tests above still read from taken.
    outcome.taken = std::move(taken);
    return outcome;
}

}  // namespace

std::vector<MailOutcome> TakeMails(std::span<const mail::Message> mails, const recognise::OrderKeys &keys,
                                   const Shop &shop, std::optional<store::Trouble> notStoring,
                                   store::OrderSource source)
{
    std::vector<QString> texts;
    std::vector<Origin> origins;
    texts.reserve(mails.size());
    origins.reserve(mails.size());
    for (const mail::Message &message : mails) {
        // A mail without readable text gives an empty string instead of being left out, so index i
        // means the same mail in texts, origins and the results.
        texts.push_back(message.readable ? message.body : QString());
        origins.push_back({source, message.messageId, message.subject});
    }
    std::vector<std::optional<Taken>> taken;
    if (notStoring) {
        for (const QString &text : texts) {
            if (text.isEmpty()) {
                taken.emplace_back();
                continue;
            }
            // The registration is made up as Failed with the known trouble, so OutcomeOf sorts
            // these mails as it would after a real attempt.
            Taken read{ReadOrder(text, keys, shop), {store::Registration::Result::Failed, *notStoring}};
            taken.push_back(std::move(read));
        }
    } else {
        taken = TakeOrders(texts, keys, shop, origins);
    }
    std::vector<MailOutcome> outcomes;
    outcomes.reserve(taken.size());
    for (std::optional<Taken> &one : taken)
        outcomes.push_back(OutcomeOf(std::move(one)));

    // The unsure ones kept for a look, together; one that cannot be kept is
    // not stored either, and taking the mail again keeps it.
    std::vector<store::ReviewItem> items;
    // Indices into outcomes, kept apart from items because the mails must be found again if
    // keeping them fails.
    std::vector<std::size_t> unsure;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        if (outcomes[i].result != MailResult::Unsure)
            continue;
        // Noted even when notStoring is given: no item is built then, but the mail still has to be
        // turned into NotStored below.
        unsure.push_back(i);
        if (!notStoring)
            items.push_back(ReviewItemOf(outcomes[i].taken->read, texts[i], origins[i]));
    }
    if (unsure.empty())
        return outcomes;
    // With notStoring the failed outcome is built directly from that trouble, so the list is not
    // touched and one path below serves both cases.
    const store::Outcome<std::vector<bool>> kept =
        notStoring ? store::Outcome<std::vector<bool>>(*notStoring) : store::KeepForReview(items);
    // The items are kept in one call, so a failure turns every unsure mail of the batch into
    // NotStored. What was read stays in taken and can still be shown.
    if (!kept) {
        for (std::size_t i : unsure) {
            outcomes[i].result = MailResult::NotStored;
            outcomes[i].trouble = kept.trouble();
        }
    }
    return outcomes;
}

bool FailsAgain(store::Trouble trouble)
{
    // The listed troubles either pass or concern a single value, so the next batch is worth
    // trying. A Trouble not listed counts as lasting, and Run stops storing after it; a new
    // passing one has to be added here.
    switch (trouble) {
    case store::Trouble::Busy:
    case store::Trouble::ServerBusy:
    case store::Trouble::ConnectionLost:
    case store::Trouble::ValueTooLong:
    case store::Trouble::UnstorableText:
        return false;
    default:
        return true;
    }
}

void BatchCounts::Count(const MailOutcome &outcome)
{
    // Each outcome raises read and exactly one of the five results, so those five add up to read.
    // Run keeps this sum for mails it counts without an outcome.
    ++read;
    switch (outcome.result) {
    case MailResult::Stored:
        ++stored;
        break;
    case MailResult::AlreadyStored:
        ++alreadyStored;
        break;
    case MailResult::Unsure:
        ++unsure;
        break;
    case MailResult::NoCustomer:
        ++noCustomer;
        break;
    case MailResult::NotStored:
        // The old value is tested before the increment, so only the first failure sets the reason;
        // later ones raise the count alone.
        if (notStored++ == 0)
            notStoredWhy = outcome.trouble;
        break;
    }
}

namespace {

QString NotStoredText(const BatchCounts &counts)
{
    return QStringLiteral("%1件を登録できませんでした。").arg(counts.notStored);
}

// （登録 n件・登録済 n件・抽出不可 n件）, each count a phrase of its own.
QStringList CountPhrases(const BatchCounts &counts)
{
    QStringList phrases{QStringLiteral("（登録 %1件・").arg(counts.stored),
                        QStringLiteral("登録済 %1件・").arg(counts.alreadyStored)};
    // Gathered first, because which phrase comes last, and so closes the bracket, depends on the
    // counts. 抽出不可 is added even at zero, so the list is never empty and the bracket is always
    // closed.
    QStringList rest;
    if (counts.unsure > 0)
        rest << QStringLiteral("要確認 %1件").arg(counts.unsure);
    rest << QStringLiteral("抽出不可 %1件").arg(counts.noCustomer);
    if (counts.notStored > 0)
        rest << QStringLiteral("未登録 %1件").arg(counts.notStored);
    if (counts.unreadableFiles > 0)
        rest << QStringLiteral("読めないファイル %1件").arg(counts.unreadableFiles);
    // With one unsure mail and two without a customer, this gives 要確認 1件・ and then 抽出不可 2件）.
    for (qsizetype i = 0; i < rest.size(); ++i)
        phrases << rest[i] + (i + 1 < rest.size() ? QStringLiteral("・") : QStringLiteral("）"));
    return phrases;
}

}  // namespace

QStringList BatchPhrases(const BatchCounts &counts)
{
    // Left out for a stopped run, where files after the stop were not opened and nothing can be
    // said of them.
    if (counts.read == 0 && !counts.stopped)
        return {QStringLiteral("ドロップされた%1個のファイルは、").arg(counts.unreadableFiles),
                QStringLiteral("どれもメールとして"), QStringLiteral("読めませんでした。")};
    QStringList phrases;
    if (counts.stopped)
        phrases << QStringLiteral("中止しました。");
    // A list that could not take the customers is said first and alone: the
    // mails held customers, and taking them again stores them.
    if (counts.notStored > 0) {
        phrases << NotStoredText(counts);
        // The reason is added only when TroubleText has a sentence for it, so no empty phrase
        // reaches the label.
        if (const QString why = store::TroubleText(store::Action::Register, counts.notStoredWhy); !why.isEmpty())
            phrases << why;
        return phrases;
    }
    phrases << QStringLiteral("%1件を読み込みました").arg(counts.read) << CountPhrases(counts);
    return phrases;
}

QString BatchAccount(const BatchCounts &counts)
{
    // With nothing left unstored the phrases already hold every count, so they are joined into one
    // line; otherwise the counts BatchPhrases leaves out are given here.
    if (counts.notStored == 0)
        return BatchPhrases(counts).join(QString());
    QStringList lines;
    if (counts.stopped)
        lines << QStringLiteral("中止しました。");
    lines << NotStoredText(counts);
    if (const QString why = store::TroubleText(store::Action::Register, counts.notStoredWhy); !why.isEmpty())
        lines << why;
    lines << QStringLiteral("%1件を読み込みました").arg(counts.read) + CountPhrases(counts).join(QString());
    lines << QStringLiteral("同じファイルをもう一度ドロップすると、未登録の顧客を登録します。");
    return lines.join(u'\n');
}

MailFiles::MailFiles(QStringList paths) : paths_(std::move(paths))
{
    // One file: a single message is handed over like a paste; the file's
    // second message, if any, makes it a batch.
    if (paths_.size() == 1) {
        const QString &path = paths_.front();
        if (const FileProblem problem = mail::CheckFile(path); problem != FileProblem::None) {
            kind_ = Kind::Refused;
            refusal_ = ProblemText(problem, path);
            return;
        }
        reader_ = mail::Reader::OpenFile(path);
        std::optional<mail::Message> first = reader_ ? reader_->Next() : std::nullopt;
        if (!first) {
            kind_ = Kind::Refused;
            refusal_ = reader_ ? NoBodyText(path) : ProblemText(FileProblem::Unreadable, path);
            return;
        }
        // Reading one message further is what tells a single mail from a mailbox.
        std::optional<mail::Message> second = reader_->Next();
        if (!second) {
            kind_ = first->readable ? Kind::OneMail : Kind::Refused;
            if (first->readable) {
                oneMail_ = std::move(first->body);
                oneMailOrigin_ = {store::OrderSource::MailFile, first->messageId, first->subject};
            }
            else
                refusal_ = NoBodyText(path);
            return;
        }
        // Both messages have already left the reader, so Run must take them from pending_ before
        // it reads on, or they would be lost.
        pending_.push_back(std::move(*first));
        pending_.push_back(std::move(*second));
        // The reader is already open on file 0. Left at 0, next_ would make Run open that file
        // again and take its mails twice.
        next_ = 1;
    }
    // The bar measures the dropped files' bytes, known before any is read;
    // how many mails a mailbox holds is known only once it is read.
    bytesBefore_.push_back(0);
    // Running sums: files of 100 and 250 bytes give 0, 100, 350. A negative size counts as 0, so
    // the sums never fall.
    for (const QString &path : paths_)
        bytesBefore_.push_back(bytesBefore_.back() + std::max<qint64>(0, QFileInfo(path).size()));
}

MailFiles::~MailFiles() = default;

qint64 MailFiles::BytesTotal() const
{
    // Empty when the constructor returned early, for a refused file or a single mail.
    return bytesBefore_.empty() ? 0 : bytesBefore_.back();
}

// Uses up pending_, reader_ and next_ as it goes, so a second call would not start over but go on
// from where this one ended.
BatchCounts MailFiles::Run(const recognise::OrderKeys &keys, const Shop &shop, const Hooks &hooks)
{
    BatchCounts counts;
    if (kind_ != Kind::Batch)
        return counts;
    const auto bytesDone = [&] {
        // While a file is open, next_ is already one past it. With files of 100 and 250 bytes, 50
        // bytes into the second gives next_ 2 and 100 + 50 = 150; between files the sum before the
        // next file is exact.
        return reader_ ? bytesBefore_[std::size_t(next_ - 1)] + reader_->Position() : bytesBefore_[std::size_t(next_)];
    };
    QElapsedTimer sinceEvents;
    sinceEvents.start();
    bool stop = false;
    std::vector<mail::Message> batch;
    const auto between = [&] {
        sinceEvents.restart();
        // Mails waiting in batch are not in counts.read until stored, so the two are added to give
        // the mails read so far.
        if (hooks.between && !hooks.between(counts.read + int(batch.size()), bytesDone(), BytesTotal()))
            stop = true;
    };

    // The mails read and not stored yet: stored together, one transaction.
    // After a failure that the next batch would meet again, the rest is
    // only read and counted.
    std::optional<store::Trouble> notStoring;
    LastMail last;
    const auto storeBatch = [&] {
        if (batch.empty())
            return;
        std::vector<MailOutcome> outcomes = TakeMails(batch, keys, shop, notStoring);
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            MailOutcome &outcome = outcomes[i];
            counts.Count(outcome);
            // Set once and kept for the rest of the run; it takes effect from the next batch, as
            // this one has already been through TakeMails.
            if (!notStoring && outcome.result == MailResult::NotStored && FailsAgain(outcome.trouble))
                notStoring = outcome.trouble;
            last.text = std::move(batch[i].body);
            if (outcome.taken) {
                // Asked before the move on the next line, which empties outcome.taken.
                const bool read = outcome.taken->read.record.has_value();
                (read ? last.lastRead : last.lastUnread) = std::move(outcome.taken);
                // An unread mail is kept only while no later one was read: read then unread leaves
                // both set, unread then read leaves only lastRead.
                if (read)
                    last.lastUnread.reset();
            }
        }
        batch.clear();
        if (hooks.stored)
            hooks.stored(last);
    };

    const auto take = [&](mail::Message &&message) {
        if (message.readable) {
            batch.push_back(std::move(message));
        } else {
            // Counted here because such a mail never enters batch, and so gets no outcome for
            // Count.
            ++counts.read;
            ++counts.noCustomer;
        }
        const bool full = batch.size() >= store::kBatchSize;
        if (full)
            storeBatch();
        // Events after the first message and then some thirty times a second:
        // painting after every message took longer than reading it.
        if (counts.read + batch.size() == 1 || full || sinceEvents.elapsed() >= 30)
            between();
    };

    // Order matters: the messages read ahead first, then the rest of the open file, then the next
    // file. Stop is looked at between messages, so a message is always taken whole.
    while (!stop) {
        if (!pending_.empty()) {
            mail::Message message = std::move(pending_.front());
            pending_.erase(pending_.begin());
            take(std::move(message));
            continue;
        }
        if (reader_) {
            if (std::optional<mail::Message> message = reader_->Next()) {
                take(std::move(*message));
                continue;
            }
            reader_.reset();
        }
        if (next_ >= paths_.size())
            break;
        const QString &path = paths_[next_++];
        // A file that fails either test leaves reader_ null, and the loop goes on to the next
        // path.
        if (mail::CheckFile(path) != FileProblem::None || !(reader_ = mail::Reader::OpenFile(path)))
            ++counts.unreadableFiles;
    }
    // Stopped or at the end: what was read is stored.
    storeBatch();
    counts.stopped = stop;
    return counts;
}

}  // namespace intake
