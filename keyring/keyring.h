#pragma once

// A password kept in the desktop's keyring (the Secret Service: GNOME
// Keyring, KWallet), under the account it is for. Nothing of it is written
// anywhere else. Blocks while the keyring answers; needs no window (a locked
// keyring may ask its own question on the desktop).

#include <QByteArray>
#include <QString>

namespace keyring {

// Whose password: a mail server's account.
struct Account {
    QString protocol;  // imap, pop3
    QString server;    // host name
    QString user;
};

enum class Status {
    Found,
    NotFound,   // the keyring holds none for the account
    NoKeyring,  // no Secret Service answers (no desktop session, none installed)
};

struct Lookup {
    Status status = Status::NoKeyring;
    QByteArray password;
};

Lookup Find(const Account &account);
// False when no keyring could keep it.
bool Store(const Account &account, const QByteArray &password);
// Removes it; true also when there was none.
bool Forget(const Account &account);

}  // namespace keyring
