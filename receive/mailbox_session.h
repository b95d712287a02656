#pragma once

// What the fetch asks of one protocol's session: the mails to take, each
// mail's bytes, and what to do on the server once a batch is stored.
// Private to this folder; every call may throw LinkError.

#include "mail/mail_file.h"
#include "receive/curl_link.h"
#include "receive/mailbox_state.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace receive::detail {

struct Item {
    std::uint32_t uid = 0;  // IMAP
    int number = 0;         // POP3: the message's number in this session
    QString uidl;           // POP3
};

// Writes the state through; throws LinkError{StateNotSaved} when it cannot.
using SaveState = std::function<void(const MailboxState &)>;

class MailboxSession {
public:
    virtual ~MailboxSession() = default;
    // Logs in, finishes what an earlier fetch left unfinished, and gives the
    // mails to take in the server's order. Keeps in state (and saves) what
    // must be known should the fetch be killed from here on.
    virtual std::vector<Item> Begin(MailboxState &state, const SaveState &save) = 0;
    virtual QByteArray Fetch(const Item &item) = 0;
    // The customers of taken are stored or kept, left held none (or could
    // not be read): taken are marked, moved or deleted as the settings say,
    // left stay as they were; state says so, saved before the server is told.
    virtual void Finish(std::span<const Item> taken, std::span<const Item> left, MailboxState &state,
                        const SaveState &save) = 0;
    // Mails fetched whose customers could not be stored: shown unread again
    // where fetching marked them; they stay to be taken next time. Best effort.
    virtual void GiveBack(std::span<const Item> items) = 0;
};

std::unique_ptr<MailboxSession> OpenImap(CurlLink &link, const MailboxSettings &settings);
std::unique_ptr<MailboxSession> OpenPop3(CurlLink &link, const MailboxSettings &settings);

}  // namespace receive::detail
