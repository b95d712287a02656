#pragma once

// 確認が必要な注文: mails whose customer was read with doubts, kept in the
// customer list (table review) until a person stores or dismisses them, so
// that none is stored unseen and none is lost, across restarts and on every
// desktop of a server list. The same door for every engine; needs no window.

#include "store/customer_record.h"
#include "store/outcome.h"

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <cstddef>
#include <span>
#include <vector>

namespace store {

using ReviewId = qint64;

// One doubted field of a kept customer and why, in one sentence.
struct ReviewDoubt {
    std::size_t field = 0;  // CustomerRecord's index
    QString reason;

    bool operator==(const ReviewDoubt &) const = default;
};

// A mail kept for a look, with what was read from it.
struct ReviewItem {
    ReviewId id = 0;     // given by the list when kept
    QDateTime received;  // when taken, UTC; invalid: now
    // "The same mail", as an order's key: kept once, however often it comes.
    // Empty: made from messageId or mail's text (store::MailKey).
    QString mailKey;
    int source = 1;  // where the mail came from, as an order records it: 1 paste, 2 file, 3 mailbox, 4 handed over
    QString messageId, subject, orderNumber;  // empty: not said
    QString mail;                             // the mail's text as read
    CustomerRecord customer;                  // as read, doubts and all
    QString reading, readingFamily, readingGiven;
    std::vector<ReviewDoubt> doubts;

    bool operator==(const ReviewItem &) const = default;
};

// The doubts as the table keeps them: a JSON array of {"field", "reason"},
// the field by its column's English name (postal_code); and back, leaving
// out what cannot be read.
QString DoubtsJson(const std::vector<ReviewDoubt> &doubts);
std::vector<ReviewDoubt> DoubtsFromJson(QStringView json);

// Keeps items in the list the settings name, in one transaction (making
// meibo.mdb when there is none, as a registration does); a mail kept
// already is left as it is. Gives, for each item, whether it was kept now.
Outcome<std::vector<bool>> KeepForReview(std::span<const ReviewItem> items);
// Every kept mail, the oldest first.
Outcome<std::vector<ReviewItem>> ReadReview();
// How many are kept; 0 when there is no list yet.
Outcome<int> ReviewCount();
// Removes the kept mail id, stored or dismissed; false when it is gone
// already (another desktop took it).
Outcome<bool> DropFromReview(ReviewId id);

}  // namespace store
