// IMAP through libcurl. Mails are fetched by UID URLs (INBOX;UIDVALIDITY=v/;UID=n),
// the way libcurl fetches reliably; its FETCH asks for BODY[], which marks the
// mail read on the server, so a mail's UID is kept as pending before it is
// fetched. Searches, flags, folders and moves are commands of our own
// (libcurl's custom requests), whose untagged answers come as the body.

#include "receive/mailbox_session.h"

#include <QRegularExpression>

namespace receive::detail {

namespace {

QList<QByteArray> Lines(const QByteArray &answer)
{
    QList<QByteArray> lines = answer.split('\n');
    for (QByteArray &line : lines)
        line = line.trimmed();
    return lines;
}

// The numbers of "* SEARCH 1 2 3".
std::set<std::uint32_t> SearchResult(const QByteArray &answer)
{
    std::set<std::uint32_t> uids;
    for (const QByteArray &line : Lines(answer)) {
        if (!line.startsWith("* SEARCH"))
            continue;
        for (const QByteArray &word : line.mid(8).split(' ')) {
            bool ok = false;
            const qulonglong uid = word.toULongLong(&ok);
            if (ok && uid > 0 && uid <= 0xFFFFFFFFull)
                uids.insert(std::uint32_t(uid));
        }
    }
    return uids;
}

std::uint32_t StatusValue(const QByteArray &answer, const char *name)
{
    const QRegularExpression pattern(QStringLiteral(R"(\b%1 (\d+))").arg(QLatin1String(name)));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(answer));
    return match.hasMatch() ? std::uint32_t(match.captured(1).toULongLong()) : 0;
}

// Sets of UIDs in commands of bounded length.
std::vector<std::set<std::uint32_t>> Chunks(std::span<const Item> items)
{
    std::vector<std::set<std::uint32_t>> chunks;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i % 500 == 0)
            chunks.emplace_back();
        chunks.back().insert(items[i].uid);
    }
    return chunks;
}

class ImapSession final : public MailboxSession {
public:
    ImapSession(CurlLink &link, const MailboxSettings &settings)
        : link_(link), settings_(settings), folder_(ImapFolderName(settings.folder)),
          moveTo_(ImapFolderName(settings.moveTo))
    {
    }

    std::vector<Item> Begin(MailboxState &state, const SaveState &save) override
    {
        QByteArray status;
        try {
            status = link_.Perform({}, "STATUS " + ImapQuoted(folder_) + " (UIDVALIDITY UIDNEXT)");
        } catch (const LinkError &error) {
            // The one command a missing folder makes the server refuse.
            if (error.problem == Problem::ServerRefused)
                throw LinkError{Problem::NoFolder, error.detail};
            throw;
        }
        const std::uint32_t validity = StatusValue(status, "UIDVALIDITY");
        if (validity == 0)
            throw LinkError{Problem::NoFolder, QString::fromLatin1(status.left(200))};
        if (validity != state.uidValidity) {
            // Another folder of the same name, or the first fetch: UIDs kept
            // for the old one mean nothing here. What was taken from it is
            // known to the list, so a mail seen again is already stored.
            state.uidValidity = validity;
            state.lastUid = 0;
            state.pending.clear();
            state.finishing.clear();
        }
        // No mail can have a UID from UIDNEXT on: what says otherwise was
        // written down wrong, and would hide the mails still to come.
        if (const std::uint32_t next = StatusValue(status, "UIDNEXT"); next > 0) {
            std::erase_if(state.pending, [next](std::uint32_t uid) { return uid >= next; });
            std::erase_if(state.finishing, [next](std::uint32_t uid) { return uid >= next; });
            state.lastUid = std::min(state.lastUid, next - 1);
        }
        // libcurl refuses any request of ours should the folder change under the fetch.
        path_ = UrlSegment(folder_) + ";UIDVALIDITY=" + QByteArray::number(validity);

        if (!state.finishing.empty()) {
            std::vector<Item> items;
            for (std::uint32_t uid : state.finishing)
                items.push_back({uid, 0, {}});
            AfterTaking(items);
            state.finishing.clear();
            save(state);
        }

        QByteArray search = "UID SEARCH UID " + QByteArray::number(qulonglong(state.lastUid) + 1) + ":* UNSEEN";
        if (!settings_.senders.isEmpty()) {
            // OR a OR b c: any of the senders.
            QByteArray any;
            for (qsizetype i = 0; i < settings_.senders.size(); ++i) {
                const QByteArray from = "FROM " + ImapQuoted(settings_.senders[i].toLatin1());
                any = i == 0 ? from : "OR " + from + ' ' + any;
            }
            search += ' ' + any;
        }
        std::set<std::uint32_t> uids = SearchResult(link_.Perform(path_, search));
        // "n:*" always holds the last mail, even when its UID is below n.
        std::erase_if(uids, [&](std::uint32_t uid) { return uid <= state.lastUid; });
        uids.insert(state.pending.begin(), state.pending.end());
        state.pending = uids;
        save(state);  // before the first fetch marks anything read
        std::vector<Item> items;
        for (std::uint32_t uid : uids)
            items.push_back({uid, 0, {}});
        return items;
    }

    QByteArray Fetch(const Item &item) override
    {
        return link_.Perform(path_ + "/;UID=" + QByteArray::number(item.uid), {}, false, mail::kMaxFileBytes);
    }

    void Finish(std::span<const Item> taken, std::span<const Item> left, MailboxState &state,
                const SaveState &save) override
    {
        for (const Item &item : taken) {
            state.pending.erase(item.uid);
            state.finishing.insert(item.uid);
        }
        for (const Item &item : left)
            state.pending.erase(item.uid);
        for (const Item &item : taken)
            state.lastUid = std::max(state.lastUid, item.uid);
        for (const Item &item : left)
            state.lastUid = std::max(state.lastUid, item.uid);
        save(state);
        AfterTaking(taken);
        for (const Item &item : taken)
            state.finishing.erase(item.uid);
        save(state);
        GiveBack(left);
    }

    void GiveBack(std::span<const Item> items) override
    {
        try {
            for (const std::set<std::uint32_t> &chunk : Chunks(items))
                link_.Perform(path_, "UID STORE " + UidSetText(chunk).toLatin1() + " -FLAGS.SILENT (\\Seen)");
        } catch (const LinkError &) {
            // They are unread again next time, or read: either way taken as the state says.
        }
    }

private:
    void AfterTaking(std::span<const Item> items)
    {
        if (items.empty())
            return;
        for (const std::set<std::uint32_t> &chunk : Chunks(items)) {
            const QByteArray set = UidSetText(chunk).toLatin1();
            link_.Perform(path_, "UID STORE " + set + " +FLAGS.SILENT (\\Seen)");
            if (settings_.imapAfter != ImapAfter::Move)
                continue;
            EnsureMoveFolder();
            if (capabilities_.contains(" MOVE ")) {
                link_.Perform(path_, "UID MOVE " + set + ' ' + ImapQuoted(moveTo_));
            } else {
                link_.Perform(path_, "UID COPY " + set + ' ' + ImapQuoted(moveTo_));
                link_.Perform(path_, "UID STORE " + set + " +FLAGS.SILENT (\\Deleted)");
                link_.Perform(path_, capabilities_.contains(" UIDPLUS ") ? "UID EXPUNGE " + set : "EXPUNGE");
            }
        }
    }

    void EnsureMoveFolder()
    {
        if (moveFolderReady_)
            return;
        capabilities_ = link_.Perform({}, "CAPABILITY").toUpper().replace('\r', ' ').replace('\n', ' ') + ' ';
        // A level of folders is written with '/' in the settings; the server
        // may separate them with another character ('.' for Maildir++).
        const QRegularExpression kSeparator(QStringLiteral(R"re(^\* LIST \([^)]*\) "(.)")re"),
                                            QRegularExpression::MultilineOption);
        const QRegularExpressionMatch separator =
            kSeparator.match(QString::fromLatin1(link_.Perform({}, "LIST \"\" \"\"")));
        if (separator.hasMatch() && separator.captured(1) != u"/")
            moveTo_ = ImapFolderName(QString(settings_.moveTo).replace(u'/', separator.captured(1)[0]));
        if (!link_.Perform({}, "LIST \"\" " + ImapQuoted(moveTo_)).contains("* LIST"))
            link_.Perform({}, "CREATE " + ImapQuoted(moveTo_));
        moveFolderReady_ = true;
    }

    CurlLink &link_;
    const MailboxSettings &settings_;
    QByteArray folder_, moveTo_, path_;
    QByteArray capabilities_;
    bool moveFolderReady_ = false;
};

}  // namespace

std::unique_ptr<MailboxSession> OpenImap(CurlLink &link, const MailboxSettings &settings)
{
    return std::make_unique<ImapSession>(link, settings);
}

}  // namespace receive::detail
