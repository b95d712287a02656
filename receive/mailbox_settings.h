#pragma once

// Which mailbox order mails are taken from, and what is done with a mail
// once its customer is stored: kept in the settings (QSettings, group
// mailbox), never with a password. A value that cannot be read falls back to
// its default.

#include <QString>
#include <QStringList>

namespace receive {

enum class Protocol { Imap, Pop3 };
// Implicit: TLS from the first byte (IMAPS 993, POP3S 995). StartTls: the
// plain port, then STARTTLS / STLS, which must succeed. Either way the
// server's certificate and name are verified.
enum class Security { Implicit, StartTls };
enum class ImapAfter { MarkRead, Move };
enum class Pop3After { Leave, Delete };

struct MailboxSettings {
    Protocol protocol = Protocol::Imap;
    Security security = Security::Implicit;
    QString host;
    int port = 0;  // 0: the protocol's usual port for the security chosen
    QString user;
    QString folder = QStringLiteral("INBOX");  // IMAP only
    // Only mails from these addresses are taken (lower case); empty: any sender.
    QStringList senders;
    ImapAfter imapAfter = ImapAfter::MarkRead;
    QString moveTo;  // IMAP, with ImapAfter::Move: created when missing
    Pop3After pop3After = Pop3After::Leave;
    int checkMinutes = 0;  // automatic check every so many minutes; 0: off
    // Certificates to trust instead of the system's (a shop's own CA);
    // empty: the system's.
    QString caFile;

    bool operator==(const MailboxSettings &) const = default;

    // Enough to connect: a host that is a plain name or address, and a user.
    bool IsComplete() const;
    int EffectivePort() const;
    // Says which mailbox and account this is: where the mailbox stands is
    // kept per account, so another server or folder starts afresh.
    QString AccountKey() const;
};

int DefaultPort(Protocol protocol, Security security);

// A host a URL can carry unchanged: letters, digits, '-', '.', or an IPv6
// address in brackets. Anything else could change what is connected to.
bool IsPlainHost(const QString &host);
// A mail address the server's search can take: ASCII, one '@', no blanks or quotes.
bool IsPlainAddress(const QString &address);

MailboxSettings LoadMailboxSettings();
// False when the settings could not be written.
bool SaveMailboxSettings(const MailboxSettings &settings);

}  // namespace receive
