#pragma once

// Orders: one for every mail that named a customer. What a registration is
// told of the mail it comes from (OrderNote), and how the orders are read
// and marked shipped. The same for every engine that holds the list and for
// its callers, so nothing here names an engine. Needs no window.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <vector>

namespace store {

// Where an order's mail came from; the values are stored.
enum class OrderSource : int {
    Paste = 1,       // pasted into the main window
    MailFile = 2,    // a mail or mailbox file dropped on it
    Mailbox = 3,     // received from the shop's mailbox (IMAP, POP3)
    HandedOver = 4,  // handed to the program by another (--take-mail)
    Review = 5,      // an unsure mail, confirmed from 確認が必要な注文
    ByHand = 6,      // entered by hand, without a mail
};

// The key of "the same mail": its Message-ID when it has one (written
// "<id>", however the header or a library gave it), else "sha256:" and the
// lower-case hex SHA-256 of the mail's text in UTF-8, its line ends made LF
// and each line's trailing blanks (space, tab, U+3000) trimmed. A mail taken
// twice, from whichever door, gives the same key.
QString MailKey(QStringView messageId, QStringView mailText);

// messageId as "<id>": blanks around it and one pair of angle brackets
// dropped, then the brackets put back; empty when nothing is left.
QString NormalisedMessageId(QStringView messageId);

// What a registration is told of the mail its customer was read from. Given
// with a registration, the order is recorded in the same transaction as the
// customer, for a customer stored now and for one stored already alike; a
// mail whose key is recorded already records nothing (one order per mail).
// The customer's values are never changed by it.
struct OrderNote {
    QString mailKey;      // MailKey(); never empty (a note without one is refused)
    QString messageId;    // the mail's Message-ID; empty: it has none
    QString subject;      // its subject, decoded; empty: none
    QString orderNumber;  // the shop system's order number (注文番号, 受付番号…); empty: none seen
    OrderSource source = OrderSource::Paste;
    QDateTime received;  // when taken; invalid: when it is stored (store::Now())

    bool operator==(const OrderNote &) const = default;

    // The note of a mail's text: its key from messageId, or else from text.
    static OrderNote OfMail(QStringView text, OrderSource source, const QString &messageId = {},
                            const QString &subject = {}, const QString &orderNumber = {});
    // The note of an order entered by hand, which no mail names: a key of its
    // own ("by-hand:" and a new UUID), so each is an order apart.
    static OrderNote ByHand(const QString &orderNumber = {});
};

// The moment an action takes as now (UTC), as the tables' stamps take it
// (UtcNowText; tests set store::testing::utcNow).
QDateTime Now();
// The local date of Now(): what 今日 means to the user.
QDate Today();

using OrderId = qint64;

// One stored order.
struct Order {
    OrderId id = 0;
    qint64 customer = 0;  // the customer's row id (RowId)
    QDateTime received;   // UTC
    QString mailKey;
    QString messageId, subject, orderNumber;  // empty: not said
    OrderSource source = OrderSource::Paste;
    QDate shipped;  // invalid while open

    bool open() const { return !shipped.isValid(); }
    bool operator==(const Order &) const = default;
};

// Which orders a list of orders holds.
struct OrderFilter {
    enum class Kind {
        Open,      // every order not shipped, whenever it came
        Received,  // every order that came from `from` up to before `until`
    };
    Kind kind = Kind::Open;
    QDateTime from, until;  // for Received

    // The orders that came on the local dates first to last, both included.
    static OrderFilter ReceivedOn(QDate first, QDate last);
    static OrderFilter Unshipped() { return {}; }
};

// What a customer of a list of orders has in it.
struct OrderSummary {
    int orders = 0;  // orders of the filter
    int open = 0;    // of them, not shipped
    // The latest of them: when it came (UTC) and its order number (empty: none).
    QDateTime latestReceived;
    QString latestNumber;

    bool operator==(const OrderSummary &) const = default;
};

struct CustomerView;
// A customer of a list of orders as it is read, with its row id and what it
// has in the list; the view is valid during the call only.
using TakeOrderCustomer = std::function<void(const CustomerView &, qint64 rowId, const OrderSummary &)>;

// The received time as stored: UTC "YYYY-MM-DDTHH:MM:SSZ".
QString StoredTime(const QDateTime &time);
// A stored time read back; invalid when text is not one.
QDateTime TimeFromStored(QStringView text);

}  // namespace store
