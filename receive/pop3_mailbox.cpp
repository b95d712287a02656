// POP3 through libcurl: UIDL tells the mails apart across sessions, RETR by
// the message's URL fetches one, DELE (a command of our own) deletes it when
// QUIT ends the session. Fetching changes nothing on the server, so a mail
// killed in the middle is simply there again.

#include "receive/mailbox_session.h"

#include <map>

namespace receive::detail {

namespace {

class Pop3Session final : public MailboxSession {
public:
    Pop3Session(CurlLink &link, const MailboxSettings &settings) : link_(link), settings_(settings) {}

    std::vector<Item> Begin(MailboxState &state, const SaveState &save) override
    {
        std::map<int, QString> onServer;  // number → UIDL
        std::set<QString> uidls;
        for (QByteArray line : link_.Perform({}, "UIDL").split('\n')) {
            line = line.trimmed();
            const qsizetype blank = line.indexOf(' ');
            bool ok = false;
            const int number = line.left(blank).toInt(&ok);
            if (blank <= 0 || !ok || number <= 0)
                continue;
            const QString uidl = QString::fromLatin1(line.mid(blank + 1).trimmed());
            if (uidl.isEmpty())
                continue;
            onServer[number] = uidl;
            uidls.insert(uidl);
        }
        // What the server no longer holds need not be remembered.
        std::erase_if(state.taken, [&](const QString &uidl) { return !uidls.contains(uidl); });
        std::erase_if(state.skipped, [&](const QString &uidl) { return !uidls.contains(uidl); });
        save(state);

        std::vector<Item> items;
        std::vector<Item> takenEarlier;
        for (const auto &[number, uidl] : onServer) {
            if (state.taken.contains(uidl))
                takenEarlier.push_back({0, number, uidl});
            else if (!state.skipped.contains(uidl))
                items.push_back({0, number, uidl});
        }
        // Taken by a fetch whose session ended before QUIT made its deletions count.
        if (settings_.pop3After == Pop3After::Delete)
            Delete(takenEarlier);
        return items;
    }

    QByteArray Fetch(const Item &item) override
    {
        return link_.Perform(QByteArray::number(item.number), {}, false, mail::kMaxFileBytes);
    }

    void Finish(std::span<const Item> taken, std::span<const Item> left, MailboxState &state,
                const SaveState &save) override
    {
        for (const Item &item : taken)
            state.taken.insert(item.uidl);
        for (const Item &item : left)
            state.skipped.insert(item.uidl);
        save(state);
        if (settings_.pop3After == Pop3After::Delete)
            Delete(taken);
    }

    void GiveBack(std::span<const Item>) override {}

private:
    void Delete(std::span<const Item> items)
    {
        for (const Item &item : items)
            link_.Perform(QByteArray::number(item.number), "DELE", true);
    }

    CurlLink &link_;
    const MailboxSettings &settings_;
};

}  // namespace

std::unique_ptr<MailboxSession> OpenPop3(CurlLink &link, const MailboxSettings &settings)
{
    return std::make_unique<Pop3Session>(link, settings);
}

}  // namespace receive::detail
