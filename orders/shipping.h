#pragma once

// What the list does with orders, decided without a window: which orders a
// view of orders holds (今日の注文, 未発送, 期間を指定…), which of them a label
// sheet or a carrier file covers, and marking them shipped and undoing it.
// The windows show what these return and ask what they are told to ask.

#include "store/customer_list.h"
#include "store/customer_record.h"
#include "store/orders.h"

#include <QDate>
#include <QString>

#include <vector>

namespace shipping {

// The list's views of orders.
enum class View {
    Today,      // 今日の注文: what came today, shipped or not
    Unshipped,  // 未発送: every order not shipped, whenever it came
    Period,     // 期間を指定…: what came from one date to another
};

struct ViewChoice {
    View view = View::Unshipped;
    QDate first, last;  // the period's dates, both included (Period only)

    bool operator==(const ViewChoice &) const = default;
};

// The store's filter of choice; today is the user's local date.
store::OrderFilter FilterOf(const ViewChoice &choice, QDate today);
// What the list calls the view: 「今日の注文」, 「未発送」, 「3/1〜3/31の注文」.
QString ViewTitle(const ViewChoice &choice);
// A period the user typed, the other way round when it came reversed.
ViewChoice PeriodOf(QDate first, QDate last);

// What an order view says of a customer beside its line: 「未発送 2件」, or for
// a view of received orders 「注文 3件・未発送 1件」 (「注文 3件・発送済み」 when
// none is open).
QString SummaryText(View view, const store::OrderSummary &summary);
// When an order came, in the user's local time: 「2026/03/10 08:30」.
QString ReceivedText(const QDateTime &received);

// The orders a label sheet or a carrier file makes from an order view: the
// view's orders of the chosen customers (every customer of the view when
// none is chosen), one row each, oldest first; with openOnly, only those not
// shipped (a carrier file of 未発送). customers[i] and numbers[i] belong to
// orders[i].
struct Shipment {
    std::vector<store::Order> orders;
    std::vector<CustomerRecord> customers;
    std::vector<QString> numbers;
};
// A customer gone meanwhile leaves its orders out.
store::Outcome<Shipment> ShipmentOf(store::CustomerList &list, const store::OrderFilter &filter,
                                    const std::vector<qint64> &chosen, bool openOnly);

// The open orders among rows of shipment that were written (indexes into
// its rows): what 「発送済みにしますか？」 asks about after labels were printed
// or a file was saved. Empty: nothing to ask.
std::vector<store::OrderId> OpenOrdersWritten(const Shipment &shipment, const std::vector<qsizetype> &written);

// The question's text beside 「発送済みにしますか？」.
QString MarkQuestionText(std::size_t orders, QDate date);

// What marking orders came to: those this desktop marked, on which date,
// and how many another desktop had marked first.
struct Marking {
    std::vector<store::OrderId> marked;
    QDate date;
    std::size_t markedElsewhere = 0;

    bool empty() const { return marked.empty(); }
};

// Marks the open ones of ids shipped on date, in one transaction; on
// failure nothing is marked.
store::Outcome<Marking> MarkShipped(store::CustomerList &list, const std::vector<store::OrderId> &ids, QDate date);
// Undoes marking: its orders open again, those still shipped on its date
// (an order since marked again by hand on another day stays). Gives how
// many were opened.
store::Outcome<std::size_t> UndoMarking(store::CustomerList &list, const Marking &marking);
// What the status says after marking: 「3件の注文を発送済みにしました。」, with
// the orders another desktop had marked.
QString MarkedText(const Marking &marking);

// An order marked shipped or open again by hand (the history in 修正…):
// shipped on date, or open when date is invalid. False when it was so already.
store::Outcome<bool> SetShipped(store::CustomerList &list, store::OrderId id, QDate date);

}  // namespace shipping
