#pragma once

// Mails the mail system hands over (velmiro --take-mail): one mail on
// standard input, as procmail, maildrop, a Sieve pipe or fetchmail's mda
// give it, or files: single mails, mbox files and Maildir folders (only
// read). Each takes the way of a dropped mail. No window, no display.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace receive {

// Exit statuses, as mail systems read them.
enum ExitStatus : int {
    kExitStored = 0,      // stored, or stored already
    kExitReview = 1,      // kept in 確認が必要な注文, or needs a look and was not stored
    kExitNoCustomer = 2,  // no customer found
    kExitTempFail = 75,   // EX_TEMPFAIL: the list was busy or its server unreachable; deliver again later
};

struct HandedOver {
    int status = kExitStored;
    QString line;  // what to print: one line
};

// Takes the mails of paths, or the one mail of input when paths is empty. With several
// mails the status is the most urgent one's: 75, then 2, then 1, then 0.
// japanese: the line in Japanese, else in English.
HandedOver TakeHandedOverMail(const QStringList &paths, std::FILE *input, bool japanese);

}  // namespace receive
