/*
 * Prepares lists of orders for shipping and records which of them went out. A view choice becomes
 * a filter, the filter a Shipment whose rows pair orders with their customers, and the rows
 * written become order ids to mark shipped, with a Marking kept so that the step can be undone.
 * Trouble from the store is passed on as an outcome, and the remaining functions word titles,
 * counts and messages for the user.
 */
#include "orders/shipping.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace shipping {

// The dates in choice matter for a period alone; today's view takes its day from the caller.
store::OrderFilter FilterOf(const ViewChoice &choice, QDate today)
{
    switch (choice.view) {
    case View::Today:
        return store::OrderFilter::ReceivedOn(today, today);
    case View::Period:
        return store::OrderFilter::ReceivedOn(choice.first, choice.last);
    case View::Unshipped:
        break;
    }
    return store::OrderFilter::Unshipped();
}

namespace {

// The value of a door's outcome inside work that Attempt runs: its trouble
// goes on as the store's failure, so one outcome tells the whole work's.
template <typename T>
T Take(store::Outcome<T> outcome)
{
    if (!outcome)
        throw store::Failure(outcome.trouble(), "the list's door failed");
    return std::move(*outcome);
}

// Builds a Shipment of three parallel lists: index i in customers, numbers and orders is the same
// row. It throws through Take, so it has to run inside store::Attempt, as ShipmentOf does.
Shipment ReadShipment(store::CustomerList &list, const store::OrderFilter &filter, const std::vector<qint64> &chosen,
                      bool openOnly)
{
    std::vector<store::Order> orders = Take(list.ReadOrders(filter, chosen));
    // Shipped orders go before the ids are gathered, so that no customer is read for them alone.
    if (openOnly)
        orders.erase(std::remove_if(orders.begin(), orders.end(), [](const store::Order &o) { return !o.open(); }),
                     orders.end());
    // Each customer read once, however many orders it has.
    std::vector<qint64> ids;
    QSet<qint64> seen;
    for (const store::Order &order : orders)
        if (!seen.contains(order.customer)) {
            // Orders of customers 7, 3 and 7 give the ids 7 and 3, in order of first appearance.
            seen.insert(order.customer);
            ids.push_back(order.customer);
        }
    QHash<qint64, CustomerRecord> byId;
    const std::vector<CustomerRecord> records = Take(list.ReadCustomers(ids));
    // Records carry over to ids by position, which is only possible when there are as many of
    // both.
    if (records.size() == ids.size()) {
        for (std::size_t i = 0; i < ids.size(); ++i)
            byId.insert(ids[i], records[i]);
    } else {
        // A customer went meanwhile; which one, only reading each tells.
        for (qint64 id : ids)
            if (std::optional<CustomerRecord> one = Take(list.ReadCustomer(id)))
                byId.insert(id, std::move(*one));
    }
    Shipment shipment;
    for (store::Order &order : orders) {
        const auto it = byId.constFind(order.customer);
        // An order whose customer was not found is left out of all three lists, which keeps the
        // rows aligned.
        if (it == byId.constEnd())
            continue;
        shipment.customers.push_back(*it);
        shipment.numbers.push_back(order.orderNumber);
        shipment.orders.push_back(std::move(order));
    }
    return shipment;
}

// Formats one end of a period, with besides as the other end. 2025/3/1 beside 2025/3/5 gives 3/1,
// while 2024/12/30 beside 2025/1/3 keeps its year, and so does the other end.
QString ShortDate(QDate date, QDate besides)
{
    // The year only where the period's dates are of different years.
    return date.year() == besides.year() ? date.toString(QStringLiteral("M/d"))
                                         : date.toString(QStringLiteral("yyyy/M/d"));
}

}  // namespace

QString ViewTitle(const ViewChoice &choice)
{
    switch (choice.view) {
    case View::Today:
        return QStringLiteral("今日の注文");
    case View::Unshipped:
        return QStringLiteral("未発送");
    case View::Period:
        if (choice.first == choice.last)
            return QStringLiteral("%1の注文").arg(choice.first.toString(QStringLiteral("yyyy/M/d")));
        return QStringLiteral("%1〜%2の注文")
            .arg(ShortDate(choice.first, choice.last), ShortDate(choice.last, choice.first));
    }
    return {};
}

ViewChoice PeriodOf(QDate first, QDate last)
{
    // The ends may come in either order; ViewTitle and the filter then get the earlier date first.
    if (last < first)
        std::swap(first, last);
    return {View::Period, first, last};
}

QString SummaryText(View view, const store::OrderSummary &summary)
{
    if (view == View::Unshipped)
        return QStringLiteral("未発送 %1件").arg(summary.open);
    if (summary.open == 0)
        return QStringLiteral("注文 %1件・発送済み").arg(summary.orders);
    return QStringLiteral("注文 %1件・未発送 %2件").arg(summary.orders).arg(summary.open);
}

QString ReceivedText(const QDateTime &received)
{
    return received.isValid() ? received.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm")) : QString();
}

store::Outcome<Shipment> ShipmentOf(store::CustomerList &list, const store::OrderFilter &filter,
                                    const std::vector<qint64> &chosen, bool openOnly)
{
    return store::Attempt([&] { return ReadShipment(list, filter, chosen, openOnly); });
}

// Turns the rows that were written into the ids to mark. Rows outside the shipment and orders not
// open are passed over, and a row named twice counts once: with three open orders, rows 2, 0, 2
// and 9 give the ids of rows 0 and 2, sorted by id.
std::vector<store::OrderId> OpenOrdersWritten(const Shipment &shipment, const std::vector<qsizetype> &written)
{
    std::vector<store::OrderId> ids;
    for (qsizetype row : written)
        if (row >= 0 && std::size_t(row) < shipment.orders.size() && shipment.orders[std::size_t(row)].open())
            ids.push_back(shipment.orders[std::size_t(row)].id);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

QString MarkQuestionText(std::size_t orders, QDate date)
{
    return QStringLiteral("%1件の注文を、%2の発送済みにします。")
        .arg(orders)
        .arg(date.toString(QStringLiteral("M月d日")));
}

store::Outcome<Marking> MarkShipped(store::CustomerList &list, const std::vector<store::OrderId> &ids, QDate date)
{
    store::Outcome<std::vector<store::OrderId>> marked = list.MarkShipped(ids, date);
    if (!marked)
        return marked.trouble();
    Marking marking;
    marking.date = date;
    marking.marked = std::move(*marked);
    // Of the orders asked for, those already shipped were marked by another
    // desktop (or by hand) since they were read.
    QSet<store::OrderId> asked(ids.begin(), ids.end());
    // Counting distinct ids keeps a repeated one from looking like an order marked elsewhere. Five
    // asked for and three marked leave 2. The subtraction is unsigned, so it relies on marked
    // holding no more ids than were asked for.
    marking.markedElsewhere = std::size_t(asked.size()) - marking.marked.size();
    return marking;
}

// Reopens just the orders this marking itself marked, not those counted in markedElsewhere, and
// passes its date along with them. An empty marking gives 0 without a call to the list.
store::Outcome<std::size_t> UndoMarking(store::CustomerList &list, const Marking &marking)
{
    if (marking.empty())
        return std::size_t(0);
    store::Outcome<std::vector<store::OrderId>> opened = list.MarkOpen(marking.marked, marking.date);
    if (!opened)
        return opened.trouble();
    return opened->size();
}

QString MarkedText(const Marking &marking)
{
    QString text = QStringLiteral("%1件の注文を発送済みにしました。").arg(marking.marked.size());
    if (marking.markedElsewhere > 0)
        text += QStringLiteral("%1件はすでに発送済みでした。").arg(marking.markedElsewhere);
    return text;
}

// An invalid date means the order is to be open again. The result is true when the list reports
// the order as changed; false is no trouble, only that nothing changed.
store::Outcome<bool> SetShipped(store::CustomerList &list, store::OrderId id, QDate date)
{
    store::Outcome<std::vector<store::OrderId>> changed = date.isValid() ? list.MarkShipped({id}, date)
                                                                         : list.MarkOpen({id});
    if (!changed)
        return changed.trouble();
    return !changed->empty();
}

}  // namespace shipping
