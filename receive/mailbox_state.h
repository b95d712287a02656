#pragma once

// Where the mailbox stands, kept beside the list's settings so that a fetch
// killed at any moment is taken up by the next one with no mail twice and
// none lost. IMAP: the folder's UIDVALIDITY, the last UID looked at, the
// UIDs whose fetch had begun (a fetch marks a mail read on the server) and
// those stored whose mark or move is still to do. POP3: the UIDLs taken and
// those looked at that held no order.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <set>

namespace receive {

struct MailboxState {
    QString account;  // MailboxSettings::AccountKey the rest belongs to

    // IMAP
    std::uint32_t uidValidity = 0;  // 0: not known yet
    std::uint32_t lastUid = 0;      // every mail up to it was looked at
    std::set<std::uint32_t> pending;    // fetched or about to be, not stored yet
    std::set<std::uint32_t> finishing;  // stored or kept, not yet marked or moved

    // POP3
    std::set<QString> taken;    // stored or kept (deleted from the server too, with Delete)
    std::set<QString> skipped;  // looked at, no order in them: left as they were

    bool operator==(const MailboxState &) const = default;
};

// The state kept for account; an empty one for another account, or when
// none could be read.
MailboxState LoadMailboxState(const QString &account);
// Written through to disk before it returns; false when it could not be.
bool SaveMailboxState(const MailboxState &state);

// "1:5,7,9:10": what IMAP takes for a set of UIDs, and back (nothing on a
// malformed text).
QString UidSetText(const std::set<std::uint32_t> &uids);
std::set<std::uint32_t> ParseUidSet(const QString &text);

}  // namespace receive
