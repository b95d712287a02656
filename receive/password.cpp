/*
 * Looks a password up in process memory first and in the keyring second, and keeps the two from
 * contradicting each other. Memory is filled only when the keyring did not take a password, so
 * what it holds is the newer of the two. g_mutex guards the map and is not held during keyring
 * calls.
 */
#include "receive/password.h"

#include "keyring/keyring.h"

#include <map>
#include <mutex>

namespace receive {

namespace {

keyring::Account AccountOf(const MailboxSettings &s)
{
    return {s.protocol == Protocol::Imap ? QStringLiteral("imap") : QStringLiteral("pop3"), s.host, s.user};
}

// Passwords typed where no keyring answered, by account.
std::mutex g_mutex;
// Callers must hold g_mutex while they use the map.
std::map<QString, QByteArray> &Held()
{
    static std::map<QString, QByteArray> held;
    return held;
}

QString Key(const MailboxSettings &s)
{
    return s.AccountKey();
}

}  // namespace

std::optional<QByteArray> KnownPassword(const MailboxSettings &settings)
{
    {
        const std::lock_guard lock(g_mutex);
        if (const auto it = Held().find(Key(settings)); it != Held().end())
            return it->second;
    }
    const keyring::Lookup found = keyring::Find(AccountOf(settings));
    if (found.status == keyring::Status::Found)
        return found.password;
    return std::nullopt;
}

bool KeepPassword(const MailboxSettings &settings, const QByteArray &password)
{
    if (keyring::Store(AccountOf(settings), password)) {
        const std::lock_guard lock(g_mutex);
        // An older password left here would win over the one just stored, as KnownPassword asks
        // memory first.
        Held().erase(Key(settings));
        return true;
    }
    const std::lock_guard lock(g_mutex);
    Held()[Key(settings)] = password;
    return false;
}

void ForgetPassword(const MailboxSettings &settings)
{
    {
        const std::lock_guard lock(g_mutex);
        if (const auto it = Held().find(Key(settings)); it != Held().end()) {
            it->second.fill('\0');
            Held().erase(it);
        }
    }
    keyring::Forget(AccountOf(settings));
}

}  // namespace receive
