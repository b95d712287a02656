/*
 * Keeps the mailbox settings in a per-user INI file and checks them on the way back in. Loading
 * starts from the defaults and replaces each with the stored value only where that is usable, so a
 * damaged or hand-edited entry costs one setting rather than the whole set. Saving writes the
 * values as given, with enums as short texts from tables that both directions share. The password
 * is not among the keys written. The remaining methods judge whether the settings suffice for a
 * fetch and derive the port and a stable key for the account.
 */
#include "receive/mailbox_settings.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSettings>

#include <array>
#include <utility>

namespace receive {

namespace {

// The INI format keeps this a file on Windows as well, where the native format would be the
// registry.
QSettings Settings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("velmiro"), QStringLiteral("velmiro"));
}

// One of names, by the text kept; fallback for anything else.
template <typename E, std::size_t N>
E Choice(const QSettings &settings, const char *key, const std::array<std::pair<E, const char *>, N> &names,
         E fallback)
{
    // A missing key reads as empty text and so ends at the fallback. The comparison respects case:
    // IMAP is not imap.
    const QString kept = settings.value(QLatin1String(key)).toString();
    for (const auto &[value, name] : names)
        if (kept == QLatin1String(name))
            return value;
    return fallback;
}

// The reverse of Choice. A value missing from the table gives empty text, which Choice later reads
// as the fallback.
template <typename E, std::size_t N> QString NameOf(E value, const std::array<std::pair<E, const char *>, N> &names)
{
    for (const auto &[v, name] : names)
        if (v == value)
            return QLatin1String(name);
    return {};
}

// These texts are stored on disk, so renaming one makes existing files fall back to the default.
// The protocol texts also enter AccountKey, where a change would give every such account a new
// key.
constexpr std::array kProtocols{std::pair{Protocol::Imap, "imap"}, std::pair{Protocol::Pop3, "pop3"}};
constexpr std::array kSecurities{std::pair{Security::Implicit, "tls"}, std::pair{Security::StartTls, "starttls"}};
constexpr std::array kImapAfter{std::pair{ImapAfter::MarkRead, "mark-read"}, std::pair{ImapAfter::Move, "move"}};
constexpr std::array kPop3After{std::pair{Pop3After::Leave, "leave"}, std::pair{Pop3After::Delete, "delete"}};

}  // namespace

int DefaultPort(Protocol protocol, Security security)
{
    if (protocol == Protocol::Imap)
        return security == Security::Implicit ? 993 : 143;
    return security == Security::Implicit ? 995 : 110;
}

// CurlLink puts the host straight into its URL, so characters with a meaning there, such as / and
// @, must not pass. A port does not belong here either: host:993 is refused.
bool IsPlainHost(const QString &host)
{
    static const QRegularExpression kIpv6(QStringLiteral(R"(^\[[0-9A-Fa-f:.]{2,45}\]$)"));
    // An IPv6 address needs its brackets, which keep its colons apart from the port. [::1] passes,
    // ::1 does not, and [12.34] fails for want of a colon.
    if (host.startsWith(u'['))
        return kIpv6.match(host).hasMatch() && host.contains(u':');
    static const QRegularExpression kName(QStringLiteral(R"(^[A-Za-z0-9]([A-Za-z0-9.-]{0,252})$)"));
    return kName.match(host).hasMatch();
}

// Accepts only a bare ASCII address; spaces, quotes and angle brackets are refused, so an address
// with a display name fails. ImapSession places the senders inside its search command.
bool IsPlainAddress(const QString &address)
{
    static const QRegularExpression kAddress(QStringLiteral(R"(^[!#-'*+\-/-9=?A-Z^-~.]+@[A-Za-z0-9.-]+$)"));
    return address.size() <= 254 && kAddress.match(address).hasMatch();
}

// POP3 needs only a host and a user. IMAP also needs a folder, and a target folder when mails are
// to be moved.
bool MailboxSettings::IsComplete() const
{
    return IsPlainHost(host) && !user.isEmpty() && (protocol == Protocol::Pop3 || !folder.isEmpty()) &&
           (protocol == Protocol::Pop3 || imapAfter == ImapAfter::MarkRead || !moveTo.isEmpty());
}

// Zero stands for the protocol's usual port, so IMAP with STARTTLS gives 143.
int MailboxSettings::EffectivePort() const
{
    return port > 0 ? port : DefaultPort(protocol, security);
}

QString MailboxSettings::AccountKey() const
{
    // The effective port makes 0 and an explicit 993 the same account for IMAP over TLS. The
    // folder counts only for IMAP, so a leftover one does not alter a POP3 key. Zero characters
    // between the parts keep port 99 with user 3x apart from port 993 with user x.
    const QString identity = QStringList{NameOf(protocol, kProtocols), host.toLower(),
                                         QString::number(EffectivePort()), user,
                                         protocol == Protocol::Imap ? folder : QString()}
                                 .join(QChar(0));
    // Sixteen hex digits keep 64 bits of the hash. Changing the parts or their order would change
    // the key of every existing account.
    return QString::fromLatin1(QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

MailboxSettings LoadMailboxSettings()
{
    const QSettings settings = Settings();
    MailboxSettings s;
    // A file that cannot be read or parsed gives plain defaults instead of a partial mixture.
    if (settings.status() != QSettings::NoError)
        return s;
    s.protocol = Choice(settings, "mailbox/protocol", kProtocols, s.protocol);
    s.security = Choice(settings, "mailbox/security", kSecurities, s.security);
    if (const QString host = settings.value(QStringLiteral("mailbox/host")).toString().trimmed(); IsPlainHost(host))
        s.host = host;
    bool ok = false;
    const int port = settings.value(QStringLiteral("mailbox/port")).toInt(&ok);
    // Text, negative numbers and values such as 70000 all become 0, which EffectivePort replaces
    // by the default.
    s.port = ok && port > 0 && port < 65536 ? port : 0;
    s.user = settings.value(QStringLiteral("mailbox/user")).toString();
    if (const QString folder = settings.value(QStringLiteral("mailbox/folder")).toString(); !folder.isEmpty())
        s.folder = folder;
    // Each sender is judged by itself, so one malformed entry does not discard the others.
    for (const QString &sender : settings.value(QStringLiteral("mailbox/senders")).toStringList())
        if (IsPlainAddress(sender.trimmed()))
            s.senders << sender.trimmed().toLower();
    s.imapAfter = Choice(settings, "mailbox/imapAfter", kImapAfter, s.imapAfter);
    s.moveTo = settings.value(QStringLiteral("mailbox/moveTo")).toString();
    s.pop3After = Choice(settings, "mailbox/pop3After", kPop3After, s.pop3After);
    const int minutes = settings.value(QStringLiteral("mailbox/checkMinutes")).toInt(&ok);
    // The longest interval is a day: 1440 is kept, 1441 becomes 0.
    s.checkMinutes = ok && minutes > 0 && minutes <= 24 * 60 ? minutes : 0;
    s.caFile = settings.value(QStringLiteral("mailbox/caFile")).toString();
    return s;
}

bool SaveMailboxSettings(const MailboxSettings &s)
{
    QSettings settings = Settings();
    settings.setValue(QStringLiteral("mailbox/protocol"), NameOf(s.protocol, kProtocols));
    settings.setValue(QStringLiteral("mailbox/security"), NameOf(s.security, kSecurities));
    settings.setValue(QStringLiteral("mailbox/host"), s.host);
    settings.setValue(QStringLiteral("mailbox/port"), s.port);
    settings.setValue(QStringLiteral("mailbox/user"), s.user);
    settings.setValue(QStringLiteral("mailbox/folder"), s.folder);
    settings.setValue(QStringLiteral("mailbox/senders"), s.senders);
    settings.setValue(QStringLiteral("mailbox/imapAfter"), NameOf(s.imapAfter, kImapAfter));
    settings.setValue(QStringLiteral("mailbox/moveTo"), s.moveTo);
    settings.setValue(QStringLiteral("mailbox/pop3After"), NameOf(s.pop3After, kPop3After));
    settings.setValue(QStringLiteral("mailbox/checkMinutes"), s.checkMinutes);
    if (!s.caFile.isEmpty())
        settings.setValue(QStringLiteral("mailbox/caFile"), s.caFile);
    // QSettings may delay its writing. Forcing it here lets the status below tell whether the file
    // was really written.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

}  // namespace receive
