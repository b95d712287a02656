#pragma once

// The mailbox's password: kept in the desktop's keyring; where there is no
// keyring, held in this process's memory for as long as it runs. Never in
// the settings or a log. A password the server refused is forgotten.

#include "receive/mailbox_settings.h"

#include <QByteArray>

#include <optional>

namespace receive {

// The password known for settings' account: the one held in memory, or the keyring's.
std::optional<QByteArray> KnownPassword(const MailboxSettings &settings);
// Keeps password for settings' account. True when the keyring took it;
// false when it is held in memory only.
bool KeepPassword(const MailboxSettings &settings, const QByteArray &password);
// Forgets the account's password, in memory and in the keyring.
void ForgetPassword(const MailboxSettings &settings);

}  // namespace receive
