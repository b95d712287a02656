#include "pgstore/server_engine.h"

#include "pgstore/pg_session.h"
#include "pgstore/server_schema.h"

#include "dao/dao.h"
#include "dao/text_rules.h"
#include "store/columns.h"
#include "store/engine.h"
#include "store/list_types.h"
#include "store/orders.h"
#include "store/review.h"
#include "store/schema.h"
#include "store/trouble.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <libpq-fe.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <memory>
#include <thread>
#include <utility>

namespace pgstore {
namespace {

using store::Failure;
using store::Registration;
using store::RowId;
using store::Trouble;

// Tries of work that met a deadlock before it says so.
constexpr int kDeadlockAttempts = 4;

PasswordPrompt &Prompt()
{
    static PasswordPrompt prompt;
    return prompt;
}

// The columns quoted, in the table's order.
constexpr char kColumnList[] = R"("申込者名", "郵便番号", "都道府県", "住所", "電話番号")";

// One customer and its facts in one statement: the facts row only for a
// customer the insert stored. $6 when it came.
const QByteArray kInsert = QByteArray(R"(WITH stored AS (INSERT INTO meibo ()") + kColumnList +
                           R"() VALUES ($1, $2, $3, $4, $5) ON CONFLICT ("申込者名", "住所", "電話番号") DO NOTHING
                              RETURNING id)
                              INSERT INTO customer_facts (customer, first_stored) SELECT id, $6::timestamptz FROM stored)";
// A batch as one statement, in its order; what comes back is what was stored.
const QByteArray kInsertBatch =
    QByteArray(R"(WITH stored AS (INSERT INTO meibo ()") + kColumnList +
    R"() SELECT n, p, f, a, t FROM unnest($1::text[], $2::text[], $3::text[], $4::text[], $5::text[])
         WITH ORDINALITY AS c (n, p, f, a, t, i) ORDER BY i
         ON CONFLICT ("申込者名", "住所", "電話番号") DO NOTHING RETURNING id, "申込者名", "住所", "電話番号"),
       facts AS (INSERT INTO customer_facts (customer, first_stored) SELECT id, $6::timestamptz FROM stored)
       SELECT "申込者名", "住所", "電話番号" FROM stored)";
const QByteArray kSelectAll = QByteArray("SELECT id, ") + kColumnList + " FROM meibo ORDER BY id";
const QByteArray kSelectById = QByteArray("SELECT ") + kColumnList + " FROM meibo WHERE id = $1";
const QByteArray kSelectByIds = QByteArray("SELECT id, ") + kColumnList + " FROM meibo WHERE id = ANY ($1::bigint[])";
const QByteArray kLockByIds = kSelectByIds + " FOR UPDATE";
const QByteArray kUpdate = R"(UPDATE meibo SET "申込者名" = $1, "郵便番号" = $2, "都道府県" = $3, "住所" = $4,
                              "電話番号" = $5 WHERE id = $6)";
// A customer's facts and orders go with it (ON DELETE CASCADE).
const QByteArray kDelete = "DELETE FROM meibo WHERE id = ANY ($1::bigint[])";
// $1 the customer, $2 when it was corrected.
const QByteArray kChanged = R"(INSERT INTO customer_facts (customer, last_changed) VALUES ($1, $2::timestamptz)
                               ON CONFLICT (customer) DO UPDATE SET last_changed = excluded.last_changed)";

// A paste with its order, in one statement: the customer stored unless it
// is, then the order of the customer stored now or found. The customer is
// missing from `who` only when another desktop stored it after this
// statement's snapshot began (found by the index, not yet seen): the
// statement then did nothing, and runs again.
const QByteArray kInsertWithOrder = QByteArray(R"(WITH new AS (
    INSERT INTO meibo ()") + kColumnList + R"() VALUES ($1, $2, $3, $4, $5)
      ON CONFLICT ("申込者名", "住所", "電話番号") DO NOTHING RETURNING id),
  facts AS (INSERT INTO customer_facts (customer, first_stored) SELECT id, $12::timestamptz FROM new),
  who AS (SELECT id, true AS stored FROM new
          UNION ALL (SELECT id, false FROM meibo WHERE "申込者名" = $1 AND "住所" = $4 AND "電話番号" = $5)
          LIMIT 1),
  ord AS (INSERT INTO orders (customer, received, mail_key, message_id, subject, order_number, source)
          SELECT id, $6::timestamptz, $7, NULLIF($8, ''), NULLIF($9, ''), NULLIF($10, ''), $11::smallint FROM who
          ON CONFLICT (mail_key) DO NOTHING RETURNING id)
  SELECT (SELECT stored FROM who), (SELECT count(*) FROM ord))";
// A batch's orders, after its customers, in the same transaction: each
// customer found by its three values; the first of a mail key recorded.
const QByteArray kInsertOrders = R"(INSERT INTO orders (customer, received, mail_key, message_id, subject, order_number, source)
    SELECT m.id, c.r::timestamptz, c.k, NULLIF(c.mid, ''), NULLIF(c.s, ''), NULLIF(c.num, ''), c.src::smallint
    FROM unnest($1::text[], $2::text[], $3::text[], $4::text[], $5::text[], $6::text[], $7::text[], $8::text[],
                $9::text[]) WITH ORDINALITY AS c (n, a, t, r, k, mid, s, num, src, i)
    JOIN meibo m ON m."申込者名" = c.n AND m."住所" = c.a AND m."電話番号" = c.t
    ORDER BY c.i
    ON CONFLICT (mail_key) DO NOTHING RETURNING mail_key)";
const QByteArray kRecordOrderById = R"(INSERT INTO orders (customer, received, mail_key, message_id, subject, order_number, source)
    SELECT id, $2::timestamptz, $3, NULLIF($4, ''), NULLIF($5, ''), NULLIF($6, ''), $7::smallint FROM meibo WHERE id = $1
    ON CONFLICT (mail_key) DO NOTHING)";
// An order's columns as Order holds them; times as the file writes them.
constexpr char kOrderColumns[] = R"(id, customer, to_char(received AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS"Z"'),
    mail_key, message_id, subject, order_number, source, to_char(shipped, 'YYYY-MM-DD') FROM orders )";
// Each customer's orders of a filter, then the customer; latest_number is
// the number of the order that came last.
constexpr char kOrderRowsSelect[] = R"(SELECT m.id, m."申込者名", m."郵便番号", m."都道府県", m."住所", m."電話番号",
    o.orders_in, o.orders_open, to_char(o.latest AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS"Z"'), o.latest_number
    FROM (SELECT customer, count(*) AS orders_in, count(*) FILTER (WHERE shipped IS NULL) AS orders_open,
                 max(received) AS latest, (array_agg(order_number ORDER BY received DESC, id DESC))[1] AS latest_number
          FROM orders )";
constexpr char kOrderRowsJoin[] = " GROUP BY customer) AS o JOIN meibo m ON m.id = o.customer ORDER BY m.id";
constexpr char kMarkShipped[] =
    "UPDATE orders SET shipped = $1::date WHERE id = ANY ($2::bigint[]) AND shipped IS NULL RETURNING id";
constexpr char kMarkOpen[] = R"(UPDATE orders SET shipped = NULL WHERE id = ANY ($1::bigint[]) AND shipped IS NOT NULL
    AND ($2 = '' OR shipped = NULLIF($2, '')::date) RETURNING id)";

// 確認が必要な注文: a mail kept once (its key unique), read back oldest first.
const QByteArray kKeepReview = R"(INSERT INTO review (received, mail_key, source, message_id, subject, order_number,
                                    mail, name, postal_code, prefecture, address, telephone, reading, reading_family,
                                    reading_given, doubts)
                                  VALUES ($1::timestamptz, $2, $3::smallint, NULLIF($4, ''), NULLIF($5, ''),
                                    NULLIF($6, ''), $7, $8, $9, $10, $11, $12, NULLIF($13, ''), NULLIF($14, ''),
                                    NULLIF($15, ''), $16)
                                  ON CONFLICT (mail_key) DO NOTHING)";
const QByteArray kReadReview =
    R"(SELECT id, to_char(received AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS"Z"'), mail_key, source, message_id,
              subject, order_number, mail, name, postal_code, prefecture, address, telephone, reading, reading_family,
              reading_given, doubts::text
       FROM review ORDER BY received, id)";
const QByteArray kCountReview = "SELECT count(*) FROM review";
const QByteArray kDropReview = "DELETE FROM review WHERE id = $1::bigint";

// A text a server holds: U+0000 ends a C string there, and would fail the
// whole batch for one mail's stray byte.
QByteArray ServerText(const QString &text)
{
    QByteArray utf8 = dao::StoredUtf8(text);
    utf8.replace(QByteArrayView("\0", 1), QByteArrayView("\xEF\xBF\xBD"));
    return utf8;
}

// An array literal of texts, each quoted: a value's quotes and backslashes
// are escaped, so a value never becomes two elements or ends the array.
QByteArray TextArray(const std::vector<const QByteArray *> &values)
{
    QByteArray array = "{";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i)
            array += ',';
        array += '"';
        for (char c : *values[i]) {
            if (c == '"' || c == '\\')
                array += '\\';
            array += c;
        }
        array += '"';
    }
    array += '}';
    return array;
}

QByteArray IdArray(const std::vector<RowId> &ids)
{
    QByteArray array = "{";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i)
            array += ',';
        array += QByteArray::number(ids[i]);
    }
    return array + '}';
}

// What a value holds that the table refuses before the server sees it: the
// same limits as the file's columns, and U+0000, which no server text holds.
std::optional<Trouble> Refused(const std::array<QByteArray, CustomerRecord::kFieldCount> &values)
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i].contains('\0'))
            return Trouble::UnstorableText;
        // Characters, counted on the UTF-8: every byte but a continuation byte.
        qsizetype characters = 0;
        for (char c : values[i])
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
                ++characters;
        if (characters > store::kColumns[i].size)
            return Trouble::ValueTooLong;
    }
    return std::nullopt;
}

std::array<QByteArray, CustomerRecord::kFieldCount> Values(const CustomerRecord &customer)
{
    std::array<QByteArray, CustomerRecord::kFieldCount> values;
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = dao::StoredUtf8(customer[i]);
    return values;
}

// A note's values as the order statements take them, received first; a
// note without a time of its own takes received.
std::array<QByteArray, 6> NoteValues(const store::OrderNote &note, const QDateTime &received)
{
    return {store::StoredTime(note.received.isValid() ? note.received : received).toUtf8(),
            dao::StoredUtf8(note.mailKey),
            dao::StoredUtf8(note.messageId),
            dao::StoredUtf8(note.subject),
            dao::StoredUtf8(note.orderNumber),
            QByteArray::number(int(note.source))};
}

bool HoldsNul(const std::array<QByteArray, 6> &values)
{
    return std::any_of(values.begin(), values.end(), [](const QByteArray &v) { return v.contains('\0'); });
}

QString Text(const Result &rows, int row, int column)
{
    const char *value = rows.Value(row, column);
    return value ? dao::TextFromUtf8(QByteArrayView(value, rows.Length(row, column))) : QString();
}

CustomerRecord RecordAt(const Result &rows, int row, int firstColumn)
{
    CustomerRecord customer;
    for (std::size_t i = 0; i < customer.fields.size(); ++i)
        customer[i] = Text(rows, row, firstColumn + int(i));
    return customer;
}

class Server;

class ServerSession final : public store::ListSession {
public:
    explicit ServerSession(Server &server) : server_(server) {}
    std::vector<std::uint32_t> ReadRows(store::ListFilter filter, const QString &text,
                                        const store::TakeCustomer &take) override;
    void Visit(const std::function<void(const store::CustomerView &)> &visit) override;
    std::optional<CustomerRecord> ReadCustomer(RowId id) override;
    std::vector<CustomerRecord> ReadCustomers(const std::vector<RowId> &ids) override;
    store::Correction Correct(RowId id, const CustomerRecord &before, const CustomerRecord &after) override;
    long Remove(const std::vector<RowId> &ids,
                const std::function<bool(std::size_t, const CustomerRecord &)> &asShown) override;
    std::vector<std::uint32_t> ReadOrderRows(const store::OrderFilter &filter,
                                             const store::TakeOrderCustomer &take) override;
    std::vector<store::Order> ReadOrders(const store::OrderFilter &filter, const std::vector<RowId> &customers) override;
    std::vector<store::Order> CustomerOrders(RowId customer) override;
    std::vector<store::OrderId> MarkShipped(const std::vector<store::OrderId> &ids, QDate date) override;
    std::vector<store::OrderId> MarkOpen(const std::vector<store::OrderId> &ids, QDate on) override;
    bool RecordOrder(RowId customer, const store::OrderNote &note) override;
    void Close() override {}

private:
    Server &server_;
};

class Server final : public store::Engine {
public:
    explicit Server(QString connection) : connection_(std::move(connection)) {}

    // The connection, made (and the list found or created) when there is
    // none or the last one broke.
    Session &Ready()
    {
        if (session_ && !session_->Healthy())
            session_.reset();
        if (!session_) {
            std::unique_ptr<Session> made = Connect();
            RequireCustomerList(*made);
            session_ = std::move(made);
        }
        return *session_;
    }
    dao::SortKeys &Keys()
    {
        if (!keys_)
            keys_ = std::make_unique<dao::SortKeys>(language_);
        return *keys_;
    }
    // The connection goes after a failure that may have left it unusable.
    // Work that met another desktop's transaction waiting for its own (two
    // batches storing the same customers in opposite orders) was undone
    // whole by the server and runs again, a few times.
    template <typename F>
    auto Guarded(F &&work) -> decltype(work(std::declval<Session &>()))
    {
        for (int attempt = 1;; ++attempt) {
            try {
                return work(Ready());
            } catch (const Failure &failure) {
                const Trouble trouble = failure.trouble();
                if (trouble == Trouble::ConnectionLost || trouble == Trouble::ServerSilent ||
                    trouble == Trouble::ServerTimeout || trouble == Trouble::ReplyTooLarge)
                    session_.reset();
                if (trouble != Trouble::ServerDeadlock || attempt == kDeadlockAttempts)
                    throw;
            }
            // The other one goes on meanwhile; a moment apart, two that keep
            // meeting stop meeting.
            std::this_thread::sleep_for(std::chrono::milliseconds(50 * attempt + std::rand() % 50));
        }
    }

    std::vector<Registration> Register(std::span<const CustomerRecord> customers,
                                       std::span<const std::optional<store::OrderNote>> orders, bool batch) override
    {
        std::vector<Registration> outcomes(customers.size());
        try {
            if (batch)
                RegisterBatch(customers, orders, outcomes);
            else
                for (std::size_t i = 0; i < customers.size(); ++i)
                    outcomes[i] = orders.empty() || !orders[i] ? RegisterOne(customers[i])
                                                               : RegisterWithOrder(customers[i], *orders[i]);
        } catch (const std::exception &failure) {
            // Nothing of the batch was stored: its transaction is all or nothing.
            const Registration failed{Registration::Result::Failed, store::Diagnose(failure)};
            for (Registration &outcome : outcomes)
                if (!batch || outcome.reason == Trouble::Unknown)
                    outcome = failed;
        }
        return outcomes;
    }

    std::unique_ptr<store::ListSession> Open(store::Purpose) override
    {
        Guarded([](Session &) { return 0; });  // connects now, so opening says what fails
        return std::make_unique<ServerSession>(*this);
    }

    std::vector<bool> KeepForReview(std::span<const store::ReviewItem> items) override
    {
        return Guarded([&](Session &s) {
            std::vector<bool> kept;
            kept.reserve(items.size());
            Transaction keep(s);
            for (const store::ReviewItem &item : items) {
                const CustomerRecord &c = item.customer;
                const QByteArray received =
                    item.received.isValid()
                        ? item.received.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")).toUtf8()
                        : store::UtcNowText().toUtf8();
                const Result done = s.Exec(
                    kKeepReview.constData(),
                    {received, ServerText(item.mailKey), QByteArray::number(item.source), ServerText(item.messageId),
                     ServerText(item.subject), ServerText(item.orderNumber), ServerText(item.mail), ServerText(c[0]),
                     ServerText(c[1]), ServerText(c[2]), ServerText(c[3]), ServerText(c[4]), ServerText(item.reading),
                     ServerText(item.readingFamily), ServerText(item.readingGiven),
                     ServerText(store::DoubtsJson(item.doubts))});
                kept.push_back(done.Affected() == 1);
            }
            keep.Commit();
            return kept;
        });
    }

    std::vector<store::ReviewItem> ReadReview() override
    {
        const Result rows = Guarded([](Session &s) { return s.Exec(kReadReview.constData()); });
        std::vector<store::ReviewItem> items;
        items.reserve(std::size_t(rows.Rows()));
        for (int row = 0; row < rows.Rows(); ++row) {
            store::ReviewItem item;
            item.id = std::atoll(rows.Value(row, 0));
            item.received = QDateTime::fromString(Text(rows, row, 1), Qt::ISODate).toUTC();
            item.mailKey = Text(rows, row, 2);
            item.source = std::atoi(rows.Value(row, 3));
            item.messageId = Text(rows, row, 4);
            item.subject = Text(rows, row, 5);
            item.orderNumber = Text(rows, row, 6);
            item.mail = Text(rows, row, 7);
            item.customer = RecordAt(rows, row, 8);
            item.reading = Text(rows, row, 13);
            item.readingFamily = Text(rows, row, 14);
            item.readingGiven = Text(rows, row, 15);
            item.doubts = store::DoubtsFromJson(Text(rows, row, 16));
            items.push_back(std::move(item));
        }
        return items;
    }

    int ReviewCount() override
    {
        const Result rows = Guarded([](Session &s) { return s.Exec(kCountReview.constData()); });
        return rows.Rows() > 0 ? std::atoi(rows.Value(0, 0)) : 0;
    }

    bool DropFromReview(store::ReviewId id) override
    {
        return Guarded([id](Session &s) {
            return s.Exec(kDropReview.constData(), {QByteArray::number(id)}).Affected() == 1;
        });
    }

    void BackUp(const QString &target) override
    {
        // One statement sees one moment of the list, however others write.
        Result rows = Guarded([](Session &s) { return s.Exec(kSelectAll.constData()); });
        store::BackUpCustomers(target, [&rows](const store::CustomerSink &add) {
            for (int row = 0; row < rows.Rows(); ++row)
                add(RecordAt(rows, row, 1));
        });
    }

    QString Restore(const QString &) override
    {
        throw Failure(Trouble::Unknown, "a backup is put back into meibo.mdb of a folder, not onto the server");
    }

    void Forget()
    {
        session_.reset();
        password_.reset();
    }

private:
    Registration RegisterOne(const CustomerRecord &customer)
    {
        const auto values = Values(customer);
        if (const std::optional<Trouble> refused = Refused(values))
            return {Registration::Result::Failed, *refused};
        // One statement: the unique index decides, so two desktops storing the
        // same customer at once store it once.
        const Result done = Guarded([&values](Session &s) {
            return s.Exec(kInsert.constData(),
                          {values[0], values[1], values[2], values[3], values[4], store::UtcNowText().toUtf8()});
        });
        return {done.Affected() == 1 ? Registration::Result::Stored : Registration::Result::AlreadyStored};
    }

    Registration RegisterWithOrder(const CustomerRecord &customer, const store::OrderNote &note)
    {
        const auto values = Values(customer);
        if (const std::optional<Trouble> refused = Refused(values))
            return {Registration::Result::Failed, *refused};
        const auto noted = NoteValues(note, store::Now());
        if (HoldsNul(noted))
            return {Registration::Result::Failed, Trouble::UnstorableText};
        const std::vector<QByteArray> params{values[0], values[1], values[2], values[3], values[4],
                                             noted[0],  noted[1],  noted[2],  noted[3],  noted[4],
                                             noted[5],  store::UtcNowText().toUtf8()};
        // Runs again while another desktop's customer is found but not yet
        // seen; a few times are plenty, as that desktop has committed by then.
        for (int attempt = 0; attempt < 5; ++attempt) {
            const Result done = Guarded([&params](Session &s) { return s.Exec(kInsertWithOrder.constData(), params); });
            const char *stored = done.Rows() == 1 ? done.Value(0, 0) : nullptr;
            if (!stored)
                continue;
            const bool recorded = std::atoll(done.Value(0, 1)) > 0;
            return {*stored == 't' ? Registration::Result::Stored : Registration::Result::AlreadyStored,
                    Trouble::Unknown,
                    recorded ? Registration::Order::Recorded : Registration::Order::AlreadyRecorded};
        }
        throw Failure(Trouble::ServerBusy, "the customer is stored by another desktop and not yet seen");
    }

    void RegisterBatch(std::span<const CustomerRecord> customers,
                       std::span<const std::optional<store::OrderNote>> orders, std::vector<Registration> &outcomes)
    {
        std::vector<std::array<QByteArray, CustomerRecord::kFieldCount>> values;
        values.reserve(customers.size());
        std::vector<std::size_t> sent;
        std::array<std::vector<const QByteArray *>, CustomerRecord::kFieldCount> columns;
        for (std::size_t i = 0; i < customers.size(); ++i)
            values.push_back(Values(customers[i]));
        for (std::size_t i = 0; i < customers.size(); ++i) {
            if (const std::optional<Trouble> refused = Refused(values[i])) {
                outcomes[i] = {Registration::Result::Failed, *refused};
                continue;
            }
            sent.push_back(i);
            for (std::size_t c = 0; c < columns.size(); ++c)
                columns[c].push_back(&values[i][c]);
        }
        if (sent.empty())
            return;
        std::vector<QByteArray> params;
        for (const auto &column : columns)
            params.push_back(TextArray(column));
        // The orders of the customers sent: name, address, telephone, then the note's values.
        params.push_back(store::UtcNowText().toUtf8());
        const QDateTime received = store::TimeFromStored(QString::fromUtf8(params.back()));
        std::vector<std::array<QByteArray, 6>> notes;
        std::vector<std::size_t> noted;  // the customer of each note
        std::array<std::vector<const QByteArray *>, 9> orderColumns;
        for (std::size_t i : sent) {
            if (orders.empty() || !orders[i])
                continue;
            notes.push_back(NoteValues(*orders[i], received));
            if (HoldsNul(notes.back()))
                throw Failure(Trouble::UnstorableText, "an order note holds U+0000");
            noted.push_back(i);
        }
        for (std::size_t n = 0; n < noted.size(); ++n) {
            const auto &v = values[noted[n]];
            orderColumns[0].push_back(&v[CustomerRecord::Name]);
            orderColumns[1].push_back(&v[CustomerRecord::Address]);
            orderColumns[2].push_back(&v[CustomerRecord::Telephone]);
            for (std::size_t c = 0; c < notes[n].size(); ++c)
                orderColumns[3 + c].push_back(&notes[n][c]);
        }
        std::vector<QByteArray> orderParams;
        for (const auto &column : orderColumns)
            orderParams.push_back(TextArray(column));
        QSet<QByteArray> recordedKeys;
        // Customers and orders in one transaction: all of the batch or none,
        // also when its reply never came (a server given up, a connection
        // lost), which the server undoes as the connection ends.
        const Result stored = Guarded([&](Session &s) {
            Transaction batch(s);
            Result rows = s.Exec(kInsertBatch.constData(), params);
            if (!noted.empty()) {
                const Result recorded = s.Exec(kInsertOrders.constData(), orderParams);
                for (int row = 0; row < recorded.Rows(); ++row)
                    recordedKeys.insert(QByteArray(recorded.Value(row, 0), recorded.Length(row, 0)));
            }
            batch.Commit();
            return rows;
        });
        for (std::size_t n = 0; n < noted.size(); ++n)
            outcomes[noted[n]].order = recordedKeys.remove(notes[n][1]) ? Registration::Order::Recorded
                                                                        : Registration::Order::AlreadyRecorded;
        // Each stored key was the first of its kind in the batch.
        QSet<QByteArray> storedKeys;
        const auto key = [](const QByteArray &name, const QByteArray &address, const QByteArray &telephone) {
            return name + '\0' + address + '\0' + telephone;
        };
        for (int row = 0; row < stored.Rows(); ++row)
            storedKeys.insert(key(QByteArray(stored.Value(row, 0), stored.Length(row, 0)),
                                  QByteArray(stored.Value(row, 1), stored.Length(row, 1)),
                                  QByteArray(stored.Value(row, 2), stored.Length(row, 2))));
        for (std::size_t i : sent) {
            const auto &v = values[i];
            outcomes[i].result = storedKeys.remove(key(v[CustomerRecord::Name], v[CustomerRecord::Address],
                                                       v[CustomerRecord::Telephone]))
                                     ? Registration::Result::Stored
                                     : Registration::Result::AlreadyStored;
        }
    }

    std::unique_ptr<Session> Connect()
    {
        bool needsPassword = false;
        try {
            return std::make_unique<Session>(connection_, password_, &needsPassword);
        } catch (const Failure &failure) {
            if (failure.trouble() == Trouble::WrongPassword)
                password_.reset();  // asked again next time
            if (!needsPassword || !Prompt())
                throw;
        }
        const std::optional<QString> given = Prompt()(Describe(connection_).value_or(QString()));
        if (!given)
            throw Failure(Trouble::WrongPassword, "no password given");
        password_ = given;
        try {
            return std::make_unique<Session>(connection_, password_, &needsPassword);
        } catch (const Failure &failure) {
            if (failure.trouble() == Trouble::WrongPassword)
                password_.reset();
            throw;
        }
    }

    // The database holds our customer list of this version, made or upgraded
    // here; anything else is another's database.
    void RequireCustomerList(Session &s)
    {
        language_ = PrepareCustomerList(s);
        s.Exec((QByteArray("SELECT id, ") + kColumnList + " FROM meibo LIMIT 0").constData());
    }

    friend class ServerSession;
    QString connection_;
    std::optional<QString> password_;  // asked once a session; only ever in memory
    std::unique_ptr<Session> session_;
    std::uint32_t language_ = 0x0411;
    std::unique_ptr<dao::SortKeys> keys_;
};

std::vector<std::uint32_t> ServerSession::ReadRows(store::ListFilter filter, const QString &text,
                                                   const store::TakeCustomer &take)
{
    const Result rows = server_.Guarded([](Session &s) { return s.Exec(kSelectAll.constData()); });
    // Rows in registration order, filtered and ordered here by the rules the
    // file's queries use, so that both engines list the same lines.
    std::optional<dao::TextFilter> pass;
    int filtered = -1;
    if (filter == store::ListFilter::Prefecture) {
        pass.emplace(dao::TextFilter::Rule::Folded, text);
        filtered = 1 + CustomerRecord::Prefecture;
    } else if (filter == store::ListFilter::Name) {
        pass.emplace(dao::TextFilter::Rule::Name, text);
        filtered = 1 + CustomerRecord::Name;
    }
    dao::SortKeys &keys = server_.Keys();
    store::ListOrder order;
    store::CustomerView customer;
    for (int row = 0; row < rows.Rows(); ++row) {
        if (pass) {
            const char *value = rows.Value(row, filtered);
            if (!pass->Passes(value ? QByteArrayView(value, rows.Length(row, filtered)) : QByteArrayView()))
                continue;
        }
        for (std::size_t i = 0; i < customer.fields.size(); ++i)
            customer.fields[i] = QByteArrayView(rows.Value(row, 1 + int(i)), rows.Length(row, 1 + int(i)));
        if (filter == store::ListFilter::PostalMismatch && !store::PostalMismatch(customer))
            continue;
        if (rows.Value(row, 1 + CustomerRecord::Name))
            keys.Append(customer[CustomerRecord::Name], order.Keys());
        order.Add();
        take(customer, std::atoll(rows.Value(row, 0)));
    }
    return order.Take();
}

void ServerSession::Visit(const std::function<void(const store::CustomerView &)> &visit)
{
    const Result rows = server_.Guarded([](Session &s) { return s.Exec(kSelectAll.constData()); });
    store::CustomerView customer;
    for (int row = 0; row < rows.Rows(); ++row) {
        for (std::size_t i = 0; i < customer.fields.size(); ++i)
            customer.fields[i] = QByteArrayView(rows.Value(row, 1 + int(i)), rows.Length(row, 1 + int(i)));
        visit(customer);
    }
}

std::optional<CustomerRecord> ServerSession::ReadCustomer(RowId id)
{
    const Result rows =
        server_.Guarded([id](Session &s) { return s.Exec(kSelectById.constData(), {QByteArray::number(id)}); });
    if (rows.Rows() == 0)
        return std::nullopt;
    return RecordAt(rows, 0, 0);
}

std::vector<CustomerRecord> ServerSession::ReadCustomers(const std::vector<RowId> &ids)
{
    const Result rows = server_.Guarded([&ids](Session &s) { return s.Exec(kSelectByIds.constData(), {IdArray(ids)}); });
    QHash<RowId, int> at;
    for (int row = 0; row < rows.Rows(); ++row)
        at.insert(std::atoll(rows.Value(row, 0)), row);
    std::vector<CustomerRecord> customers;
    customers.reserve(ids.size());
    for (RowId id : ids)
        if (const auto it = at.constFind(id); it != at.constEnd())
            customers.push_back(RecordAt(rows, *it, 1));
    return customers;
}

store::Correction ServerSession::Correct(RowId id, const CustomerRecord &before, const CustomerRecord &after)
{
    const auto values = Values(after);
    if (const std::optional<Trouble> refused = Refused(values))
        throw Failure(*refused, "a value the list cannot hold");
    return server_.Guarded([&](Session &s) {
        Transaction change(s);
        const Result now = s.Exec((kSelectById + " FOR UPDATE").constData(), {QByteArray::number(id)});
        if (now.Rows() == 0 || RecordAt(now, 0, 0) != before)
            return store::Correction::ChangedElsewhere;
        try {
            s.Exec(kUpdate.constData(), {values[0], values[1], values[2], values[3], values[4], QByteArray::number(id)});
            if (after != before)
                s.Exec(kChanged.constData(), {QByteArray::number(id), store::UtcNowText().toUtf8()});
        } catch (const Failure &) {
            // Another row holds the new name, address and telephone.
            if (s.UniqueViolation())
                return store::Correction::Duplicate;
            throw;
        }
        change.Commit();
        return store::Correction::Stored;
    });
}

long ServerSession::Remove(const std::vector<RowId> &ids,
                           const std::function<bool(std::size_t, const CustomerRecord &)> &asShown)
{
    return server_.Guarded([&](Session &s) {
        Transaction removal(s);
        // Locked: the rows read are the rows deleted.
        const Result rows = s.Exec(kLockByIds.constData(), {IdArray(ids)});
        QHash<RowId, int> at;
        for (int row = 0; row < rows.Rows(); ++row)
            at.insert(std::atoll(rows.Value(row, 0)), row);
        std::vector<RowId> going;
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (const auto it = at.constFind(ids[i]); it != at.constEnd() && asShown(i, RecordAt(rows, *it, 1)))
                going.push_back(ids[i]);
        const long removed = going.empty() ? 0 : long(s.Exec(kDelete.constData(), {IdArray(going)}).Affected());
        removal.Commit();
        return removed;
    });
}

namespace {

// The filter's WHERE and its parameters, numbered from $first.
QByteArray OrderWhere(const store::OrderFilter &filter, int first, std::vector<QByteArray> &params)
{
    if (filter.kind == store::OrderFilter::Kind::Open)
        return "WHERE shipped IS NULL";
    params.push_back(store::StoredTime(filter.from).toUtf8());
    params.push_back(store::StoredTime(filter.until).toUtf8());
    return "WHERE received >= $" + QByteArray::number(first) + "::timestamptz AND received < $" +
           QByteArray::number(first + 1) + "::timestamptz";
}

std::vector<store::Order> OrdersOf(const Result &rows)
{
    std::vector<store::Order> orders;
    orders.reserve(std::size_t(rows.Rows()));
    for (int row = 0; row < rows.Rows(); ++row) {
        store::Order order;
        order.id = std::atoll(rows.Value(row, 0));
        order.customer = std::atoll(rows.Value(row, 1));
        order.received = store::TimeFromStored(Text(rows, row, 2));
        order.mailKey = Text(rows, row, 3);
        order.messageId = Text(rows, row, 4);
        order.subject = Text(rows, row, 5);
        order.orderNumber = Text(rows, row, 6);
        order.source = store::OrderSource(std::atoi(rows.Value(row, 7)));
        order.shipped = QDate::fromString(Text(rows, row, 8), Qt::ISODate);
        orders.push_back(std::move(order));
    }
    return orders;
}

std::vector<store::OrderId> IdsOf(const Result &rows)
{
    std::vector<store::OrderId> ids;
    for (int row = 0; row < rows.Rows(); ++row)
        ids.push_back(std::atoll(rows.Value(row, 0)));
    std::sort(ids.begin(), ids.end());
    return ids;
}

}  // namespace

std::vector<std::uint32_t> ServerSession::ReadOrderRows(const store::OrderFilter &filter,
                                                        const store::TakeOrderCustomer &take)
{
    std::vector<QByteArray> params;
    const QByteArray sql = kOrderRowsSelect + OrderWhere(filter, 1, params) + kOrderRowsJoin;
    const Result rows = server_.Guarded([&](Session &s) { return s.Exec(sql.constData(), params); });
    dao::SortKeys &keys = server_.Keys();
    store::ListOrder order;
    store::CustomerView customer;
    store::OrderSummary summary;
    for (int row = 0; row < rows.Rows(); ++row) {
        for (std::size_t i = 0; i < customer.fields.size(); ++i)
            customer.fields[i] = QByteArrayView(rows.Value(row, 1 + int(i)), rows.Length(row, 1 + int(i)));
        if (rows.Value(row, 1 + CustomerRecord::Name))
            keys.Append(customer[CustomerRecord::Name], order.Keys());
        order.Add();
        summary.orders = std::atoi(rows.Value(row, 6));
        summary.open = std::atoi(rows.Value(row, 7));
        summary.latestReceived = store::TimeFromStored(Text(rows, row, 8));
        summary.latestNumber = Text(rows, row, 9);
        take(customer, std::atoll(rows.Value(row, 0)), summary);
    }
    return order.Take();
}

std::vector<store::Order> ServerSession::ReadOrders(const store::OrderFilter &filter, const std::vector<RowId> &customers)
{
    std::vector<QByteArray> params;
    QByteArray sql = QByteArray("SELECT ") + kOrderColumns + OrderWhere(filter, 1, params);
    if (!customers.empty()) {
        params.push_back(IdArray(customers));
        sql += " AND customer = ANY ($" + QByteArray::number(params.size()) + "::bigint[])";
    }
    sql += " ORDER BY received, id";
    return OrdersOf(server_.Guarded([&](Session &s) { return s.Exec(sql.constData(), params); }));
}

std::vector<store::Order> ServerSession::CustomerOrders(RowId customer)
{
    const QByteArray sql =
        QByteArray("SELECT ") + kOrderColumns + "WHERE customer = $1 ORDER BY received DESC, id DESC";
    return OrdersOf(
        server_.Guarded([&](Session &s) { return s.Exec(sql.constData(), {QByteArray::number(customer)}); }));
}

std::vector<store::OrderId> ServerSession::MarkShipped(const std::vector<store::OrderId> &ids, QDate date)
{
    if (ids.empty())
        return {};
    // One statement: of two desktops marking the same orders, each order is
    // marked by the first, and only it hears so.
    return IdsOf(server_.Guarded([&](Session &s) {
        return s.Exec(kMarkShipped, {date.toString(Qt::ISODate).toUtf8(), IdArray(ids)});
    }));
}

std::vector<store::OrderId> ServerSession::MarkOpen(const std::vector<store::OrderId> &ids, QDate on)
{
    if (ids.empty())
        return {};
    return IdsOf(server_.Guarded([&](Session &s) {
        return s.Exec(kMarkOpen, {IdArray(ids), on.isValid() ? on.toString(Qt::ISODate).toUtf8() : QByteArray()});
    }));
}

bool ServerSession::RecordOrder(RowId customer, const store::OrderNote &note)
{
    const auto noted = NoteValues(note, store::Now());
    if (HoldsNul(noted))
        throw Failure(Trouble::UnstorableText, "an order note holds U+0000");
    return server_
               .Guarded([&](Session &s) {
                   return s.Exec(kRecordOrderById.constData(), {QByteArray::number(customer), noted[0], noted[1],
                                                                noted[2], noted[3], noted[4], noted[5]});
               })
               .Affected() == 1;
}

Server *&Current()
{
    static Server *current = nullptr;
    return current;
}

}  // namespace

void Install()
{
    store::InstallConnectionParser(ParseConnection);
    store::InstallServerEngine([](const QString &connection) {
        auto server = std::make_unique<Server>(connection);
        Current() = server.get();
        return server;
    });
    store::InstallServerProbe([](const QString &connection) {
        // libpq's ping starts a connection and stops before the login, on
        // a connection of its own: nothing here is shared with the engine.
        const QByteArray expanded = connection.toUtf8();
        // Five seconds unless the string says otherwise: its keys come last and win.
        const char *keywords[] = {"connect_timeout", "dbname", nullptr};
        const char *values[] = {"5", expanded.constData(), nullptr};
        return PQpingParams(keywords, values, 1) == PQPING_OK;
    });
}

void SetPasswordPrompt(PasswordPrompt prompt)
{
    Prompt() = std::move(prompt);
}

void Disconnect()
{
    if (Current())
        Current()->Forget();
}

}  // namespace pgstore
