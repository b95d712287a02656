#pragma once

// Taking an order in: the text of a mail, the key texts to cut it by, the
// customer read from it, and what storing that customer came to. The main
// window and dropped mails take this one way; it needs no window.

#include "recognise/order_fields.h"
#include "recognise/order_recogniser.h"
#include "store/customer_record.h"
#include "store/registration.h"
#include "store/review.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <span>
#include <vector>

namespace intake {

// text with every line break as CR LF, as the paste box hands its text over:
// the key texts' cut ends a value at a carriage return. A break is CR LF, a
// lone CR or LF, or U+2029 (and the two characters Qt's text document takes
// for frame marks); U+2028 and every other character stay as they are.
QString WithCrLf(const QString &text);

// The shop itself, from 発送元の設定: its postal code and telephone are never
// a customer's, whatever label stands before them.
struct Shop {
    QString postalCode;  // any writing
    QString telephone;   // any writing; compared by its digits
};

// What a shop's mail is read with: Japan Post's postal codes (the addresses
// are checked when a table could be loaded), libphonenumber for numbers given
// as digits alone, the names table for which word of a name is the family
// name (when it could be loaded), and the shop's own data.
recognise::ReadingContext ReadingContextFor(const Shop &shop);

// What a mail gave.
struct Read {
    // The five values as they are shown and stored (half a surrogate pair as
    // U+FFFD, which is what the file can hold); none when they could not be cut.
    std::optional<CustomerRecord> record;
    QString readFrom;  // for a shop's mail, which part was read (a sentence); empty for the key texts' cut
    // When a customer was found in a shop's mail but is not read, why (one
    // sentence: 電話番号が見つかりません。); empty otherwise.
    QString refusal;
    // The fields of record the evidence does not settle, each with why; such
    // a customer is never stored unseen: it is shown for a look, or kept
    // among the orders to look at. Never for the key texts' cut.
    std::vector<recognise::Doubt> doubts;
    recognise::NameReading reading;  // the name in kana, as the mail writes it
    QString orderNumber;             // the shop system's number of the order
    // The key texts' cut, stored as cut, whose postal code contradicts its
    // address: one sentence saying where the code is; empty otherwise.
    QString postalNote;

    bool Unsure() const { return record && !doubts.empty(); }
};

// Where a mail's text came from, for the order it is recorded as.
struct Origin {
    store::OrderSource source = store::OrderSource::Paste;
    // Its Message-ID and subject, when its header was read apart from the
    // text; when not, a header the text begins with is read (a mail pasted
    // with its header).
    QString messageId;
    QString subject;
};

// The order note of a mail's text, as TakeOrder records it. A mail without
// a Message-ID is told by its text, and a subject read apart from the text
// counts as part of it: two mails alike but in their subject are two orders.
store::OrderNote NoteOf(const QString &text, const Read &read, const Origin &origin);

// The customer in text: cut behind the key texts when key 0 occurs in it,
// otherwise recognised as the shop systems write their mails and checked
// against the postal data. text may come with any line breaks.
Read ReadOrder(const QString &text, const recognise::OrderKeys &keys, const Shop &shop = {});

struct Taken {
    Read read;
    // What storing it came to; a failure with no known reason when nothing
    // was read, or the customer read is unsure, so nothing was stored.
    store::Registration registration;

    bool Unsure() const { return read.Unsure(); }
};

// ReadOrder, then the customer stored (store::RegisterCustomer) with the
// mail's order when it is sure. Nothing for an empty text: nothing is read
// from it, and nothing changes.
std::optional<Taken> TakeOrder(const QString &text, const recognise::OrderKeys &keys, const Shop &shop = {},
                               const Origin &origin = {});

// A customer read unsure from text, as the user confirmed or corrected it
// after a look, stored by the registration's rules (store::RegisterCustomer)
// with the mail's order.
store::Registration StoreConfirmed(const QString &text, const Read &read, const CustomerRecord &confirmed,
                                   const Origin &origin = {});

// An unsure customer and the mail it was read from, as 確認が必要な注文 keeps it.
store::ReviewItem ReviewItemOf(const Read &read, const QString &mailText, const Origin &origin);

// A kept mail's customer, as the user confirmed or corrected it, stored by
// the registration's rules; once stored (or found stored already) the mail
// leaves 確認が必要な注文. Its order is recorded as confirmed from review,
// under the mail's key. A failure leaves it there.
store::Registration StoreFromReview(const store::ReviewItem &item, const CustomerRecord &confirmed);

// Several texts, each read as TakeOrder reads it; the sure customers read
// are stored together with their orders (store::RegisterCustomers), a batch
// to a transaction. origins: one per text, or none (each then a dropped mail
// file's, its header read from the text). One entry per text, in order,
// nothing for an empty one.
std::vector<std::optional<Taken>> TakeOrders(std::span<const QString> texts, const recognise::OrderKeys &keys,
                                             const Shop &shop = {}, std::span<const Origin> origins = {});

}  // namespace intake
