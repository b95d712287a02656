#pragma once

// The orders of meibo.mdb (table orders): recording one with its customer,
// reading them for the list and a customer's history, and marking them
// shipped. The SQLite engine's side of orders.h.

#include "store/customer_record.h"
#include "store/orders.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace dao {
class Database;
}

namespace store {

// The duplicate query of a registration with an order: ?1 name, ?2
// address, ?3 telephone, ?4 the mail key; each row equal in the three, in
// stored order, with its "rowid" and "recorded", 1 when an order of that
// mail is recorded already (0 for the empty key).
extern const QString kDuplicateWithOrderQuery;

// Records the order of the customer at a row id; nothing when the mail key
// is recorded already. Parameters: RecordOrderParameters.
extern const QString kRecordOrderOf;
// The customer's row id, then note's values; received is the time of a
// note without one.
QStringList RecordOrderParameters(qint64 customer, const OrderNote &note, const QDateTime &received);

// The SQL of the list of orders of filter, one row per customer with its
// five values (after "rowid") and orders_in, orders_open, latest_received,
// latest_number, in the customers' stored order; its parameters.
QString OrderRowsQuery(OrderFilter::Kind kind);
QStringList OrderRowsParameters(const OrderFilter &filter);

// What ListSession does with orders, on an opened meibo.mdb. Each throws
// dao::Error; the writes are one transaction each.
std::vector<std::uint32_t> ReadOrderRows(dao::Database &db, const OrderFilter &filter, const TakeOrderCustomer &take);
std::vector<Order> ReadOrders(dao::Database &db, const OrderFilter &filter, const std::vector<qint64> &customers);
std::vector<Order> CustomerOrders(dao::Database &db, qint64 customer);
std::vector<OrderId> MarkShipped(dao::Database &db, const std::vector<OrderId> &ids, QDate date);
std::vector<OrderId> MarkOpen(dao::Database &db, const std::vector<OrderId> &ids, QDate on);
bool RecordOrder(dao::Database &db, qint64 customer, const OrderNote &note);

}  // namespace store
