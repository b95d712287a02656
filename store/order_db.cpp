#include "store/order_db.h"

#include "dao/dao.h"
#include "store/customer_db.h"

#include <QSet>
#include <QStringBuilder>

namespace store {

namespace {

using dao::QuotedIdentifier;

QString ColumnOf(CustomerRecord::Index field)
{
    return QuotedIdentifier(kColumns[field].name);
}

// The columns an order is read with, in Order's order.
const QString kOrderColumns = QStringLiteral(
    "id, customer, received, mail_key, message_id, subject, order_number, source, shipped FROM orders ");

const QString kInsertOrder =
    QStringLiteral("INSERT INTO orders (customer, received, mail_key, message_id, subject, order_number, source) ");
// The note's values from ?first on; an empty text is NULL: not said.
QString NoteValues(int first)
{
    return QStringLiteral("?%1, ?%2, NULLIF(?%3, ''), NULLIF(?%4, ''), NULLIF(?%5, ''), CAST(?%6 AS INTEGER) ")
        .arg(first)
        .arg(first + 1)
        .arg(first + 2)
        .arg(first + 3)
        .arg(first + 4)
        .arg(first + 5);
}

QStringList NoteParameters(const OrderNote &note, const QDateTime &received)
{
    return {StoredTime(note.received.isValid() ? note.received : received),
            note.mailKey,
            note.messageId,
            note.subject,
            note.orderNumber,
            QString::number(int(note.source))};
}

QString IdArray(const std::vector<qint64> &ids)
{
    QStringList numbers;
    numbers.reserve(qsizetype(ids.size()));
    for (qint64 id : ids)
        numbers << QString::number(id);
    return u'[' + numbers.join(u',') + u']';
}

Order CurrentOrder(dao::Recordset &rs)
{
    Order order;
    order.id = rs.Fields(u"id").Int64Value();
    order.customer = rs.Fields(u"customer").Int64Value();
    order.received = TimeFromStored(rs.Fields(u"received").Value());
    order.mailKey = rs.Fields(u"mail_key").Value();
    order.messageId = rs.Fields(u"message_id").Value();
    order.subject = rs.Fields(u"subject").Value();
    order.orderNumber = rs.Fields(u"order_number").Value();
    order.source = OrderSource(int(rs.Fields(u"source").Int64Value()));
    order.shipped = QDate::fromString(rs.Fields(u"shipped").Value(), Qt::ISODate);
    return order;
}

std::vector<Order> ReadOrderList(dao::Database &db, const QString &query, const QStringList &params)
{
    std::vector<Order> orders;
    dao::Recordset rs = db.OpenRecordset(query, params);
    for (; !rs.Eof(); rs.MoveNext())
        orders.push_back(CurrentOrder(rs));
    rs.Close();
    return orders;
}

}  // namespace

const QString kDuplicateWithOrderQuery = []() -> QString {
    QString select = QStringLiteral(R"(SELECT rowid AS "rowid")");
    for (const Column &column : kColumns)
        select += QStringLiteral(", ") % QuotedIdentifier(column.name);
    return select %
           QStringLiteral(", EXISTS (SELECT 1 FROM orders WHERE mail_key = ?4) AS recorded FROM %1 "
                          "WHERE %2 = ?1 AND %3 = ?2 AND %4 = ?3 ORDER BY rowid")
               .arg(QuotedIdentifier(kTableName), ColumnOf(CustomerRecord::Name), ColumnOf(CustomerRecord::Address),
                    ColumnOf(CustomerRecord::Telephone));
}();

// Plain values: a paste prepares it anew each time, and this is the
// quickest form to prepare.
const QString kRecordOrderOf = kInsertOrder % QStringLiteral("VALUES (CAST(?1 AS INTEGER), ") % NoteValues(2).trimmed() %
                             QStringLiteral(") ON CONFLICT (mail_key) DO NOTHING");

const QString kRecordOrderById = kInsertOrder % QStringLiteral("SELECT rowid, ") % NoteValues(2) %
                                 QStringLiteral("FROM ") % QuotedIdentifier(kTableName) %
                                 QStringLiteral(" WHERE rowid = CAST(?1 AS INTEGER) ON CONFLICT (mail_key) DO NOTHING");

QStringList RecordOrderParameters(qint64 customer, const OrderNote &note, const QDateTime &received)
{
    return QStringList{QString::number(customer)} + NoteParameters(note, received);
}

QString OrderRowsQuery(OrderFilter::Kind kind)
{
    // Each customer's orders of the filter counted first, then joined to the
    // customer: the open ones through the index of open orders alone. The
    // latest's number comes from the row max() picks (SQLite's rule for a
    // bare column beside one max()); its time and id together pick one row,
    // the last to come, as on a server.
    const QString kLatest = QStringLiteral("substr(max(received || printf('%019d', id)), 1, 20) AS latest_received, "
                                           "order_number AS latest_number ");
    const QString orders =
        kind == OrderFilter::Kind::Open
            ? QString(QStringLiteral("SELECT customer, count(*) AS orders_in, count(*) AS orders_open, ") % kLatest %
                      QStringLiteral("FROM orders WHERE shipped IS NULL GROUP BY customer"))
            : QString(QStringLiteral("SELECT customer, count(*) AS orders_in, sum(shipped IS NULL) AS orders_open, ") %
                      kLatest % QStringLiteral("FROM orders WHERE received >= ?1 AND received < ?2 GROUP BY customer"));
    QString select = QStringLiteral(R"(SELECT m.rowid AS "rowid")");
    for (const Column &column : kColumns)
        select += QStringLiteral(", m.") % QuotedIdentifier(column.name);
    return select % QStringLiteral(", o.orders_in, o.orders_open, o.latest_received, o.latest_number FROM (") %
           orders % QStringLiteral(") AS o JOIN ") % QuotedIdentifier(kTableName) %
           QStringLiteral(" AS m ON m.rowid = o.customer ORDER BY m.rowid");
}

QStringList OrderRowsParameters(const OrderFilter &filter)
{
    if (filter.kind == OrderFilter::Kind::Open)
        return {};
    return {StoredTime(filter.from), StoredTime(filter.until)};
}

std::vector<std::uint32_t> ReadOrderRows(dao::Database &db, const OrderFilter &filter, const TakeOrderCustomer &take)
{
    ListOrder order;
    dao::Recordset rs = db.OpenRecordset(OrderRowsQuery(filter.kind), OrderRowsParameters(filter));
    std::vector<dao::Recordset::FieldRef> fields;
    for (const Column &column : kColumns)
        fields.push_back(rs.Fields(column.name));
    const dao::Recordset::FieldRef rowId = rs.Fields(u"rowid");
    const dao::Recordset::FieldRef ordersIn = rs.Fields(u"orders_in");
    const dao::Recordset::FieldRef ordersOpen = rs.Fields(u"orders_open");
    const dao::Recordset::FieldRef latestReceived = rs.Fields(u"latest_received");
    const dao::Recordset::FieldRef latestNumber = rs.Fields(u"latest_number");
    CustomerView customer;
    OrderSummary summary;
    for (; !rs.Eof(); rs.MoveNext()) {
        for (std::size_t i = 0; i < fields.size(); ++i)
            customer.fields[i] = fields[i].Utf8();
        if (!fields[CustomerRecord::Name].IsNull())
            db.AppendSortKey(customer[CustomerRecord::Name], order.Keys());
        order.Add();
        summary.orders = int(ordersIn.Int64Value());
        summary.open = int(ordersOpen.Int64Value());
        summary.latestReceived = TimeFromStored(dao::TextFromUtf8(latestReceived.Utf8()));
        summary.latestNumber = dao::TextFromUtf8(latestNumber.Utf8());
        take(customer, rowId.Int64Value(), summary);
    }
    rs.Close();
    return order.Take();
}

std::vector<Order> ReadOrders(dao::Database &db, const OrderFilter &filter, const std::vector<qint64> &customers)
{
    const QString where = filter.kind == OrderFilter::Kind::Open ? QStringLiteral("WHERE shipped IS NULL ")
                                                                 : QStringLiteral("WHERE received >= ?1 AND received < ?2 ");
    QStringList params = OrderRowsParameters(filter);
    QString query = QStringLiteral("SELECT ") % kOrderColumns % where;
    if (!customers.empty()) {
        query += QStringLiteral("AND customer IN (SELECT value FROM json_each(?%1)) ").arg(params.size() + 1);
        params << IdArray(customers);
    }
    return ReadOrderList(db, query + QStringLiteral("ORDER BY received, id"), params);
}

std::vector<Order> CustomerOrders(dao::Database &db, qint64 customer)
{
    return ReadOrderList(db,
                         QStringLiteral("SELECT ") % kOrderColumns %
                             QStringLiteral("WHERE customer = CAST(?1 AS INTEGER) ORDER BY received DESC, id DESC"),
                         {QString::number(customer)});
}

namespace {

// The ids among ids that pass where, read under the write lock.
std::vector<OrderId> IdsWhere(dao::Database &db, const QString &where, const std::vector<OrderId> &ids,
                              const QStringList &more)
{
    std::vector<OrderId> found;
    dao::Recordset rs = db.OpenRecordset(
        QStringLiteral("SELECT id FROM orders WHERE id IN (SELECT value FROM json_each(?1)) AND ") % where %
            QStringLiteral(" ORDER BY id"),
        QStringList{IdArray(ids)} + more);
    const dao::Recordset::FieldRef id = rs.Fields(u"id");
    for (; !rs.Eof(); rs.MoveNext())
        found.push_back(id.Int64Value());
    rs.Close();
    return found;
}

}  // namespace

std::vector<OrderId> MarkShipped(dao::Database &db, const std::vector<OrderId> &ids, QDate date)
{
    if (ids.empty())
        return {};
    dao::Transaction write(db);
    std::vector<OrderId> marked = IdsWhere(db, QStringLiteral("shipped IS NULL"), ids, {});
    if (!marked.empty())
        db.Execute(QStringLiteral("UPDATE orders SET shipped = ?1 WHERE id IN (SELECT value FROM json_each(?2))"),
                   {date.toString(Qt::ISODate), IdArray(marked)});
    write.Commit();
    return marked;
}

std::vector<OrderId> MarkOpen(dao::Database &db, const std::vector<OrderId> &ids, QDate on)
{
    if (ids.empty())
        return {};
    dao::Transaction write(db);
    std::vector<OrderId> opened =
        on.isValid() ? IdsWhere(db, QStringLiteral("shipped = ?2"), ids, {on.toString(Qt::ISODate)})
                     : IdsWhere(db, QStringLiteral("shipped IS NOT NULL"), ids, {});
    if (!opened.empty())
        db.Execute(QStringLiteral("UPDATE orders SET shipped = NULL WHERE id IN (SELECT value FROM json_each(?1))"),
                   {IdArray(opened)});
    write.Commit();
    return opened;
}

bool RecordOrder(dao::Database &db, qint64 customer, const OrderNote &note)
{
    dao::Transaction write(db);
    const bool recorded =
        db.Execute(kRecordOrderById, QStringList{QString::number(customer)} + NoteParameters(note, Now())) != 0;
    write.Commit();
    return recorded;
}

}  // namespace store
