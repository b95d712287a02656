// Orders: the key of "the same mail", recording an order with its customer,
// the lists of orders and marking them shipped, the same on both engines.
#include "engine_fixture.h"

#include "support/outcome.h"
#include "support/customers.h"

#include "store/orders.h"
#include "store/registration.h"
#include "store/testing.h"

#include <QCryptographicHash>

#include <cstdlib>
#include <ctime>

using namespace Qt::StringLiterals;

namespace {

// The tests' days are Tokyo's, whatever zone the machine is in.
void InTokyo()
{
    static const bool set = [] {
        qputenv("TZ", "Asia/Tokyo");
        tzset();
        return true;
    }();
    (void)set;
}

}  // namespace

TEST(MailKey, TheSameMailGivesTheSameKeyFromAnyDoor)
{
    const QString mail = u"申込者名 = 山田\r\n住所 = 東京 \r\n\r\n以上\u3000\t"_s;
    const QString key = store::MailKey({}, mail);
    EXPECT_TRUE(key.startsWith(u"sha256:"_s));
    EXPECT_EQ(key.size(), 7 + 64);
    // What stays the same mail: line ends of any kind, blanks at the end of lines.
    for (const QString &same : {u"申込者名 = 山田\n住所 = 東京\n\n以上"_s, u"申込者名 = 山田 \r住所 = 東京\t\r\r以上   "_s}) {
        SCOPED_TRACE(same.toStdString());
        EXPECT_EQ(store::MailKey({}, same), key);
    }
    // What is another mail: blanks inside or before a line, another line, a final line end.
    for (const QString &other : {u"申込者名 =  山田\n住所 = 東京\n\n以上"_s, u" 申込者名 = 山田\n住所 = 東京\n\n以上"_s,
                                 u"申込者名 = 山田\n住所 = 東京\n以上"_s, u"申込者名 = 山田\n住所 = 東京\n\n以上\n"_s}) {
        SCOPED_TRACE(other.toStdString());
        EXPECT_NE(store::MailKey({}, other), key);
    }
    // The key is SHA-256 of the UTF-8 text with LF ends ("a\nb"), in lower-case hex.
    EXPECT_EQ(store::MailKey({}, u"a \r\nb"_s),
              u"sha256:"_s + QString::fromLatin1(QCryptographicHash::hash("a\nb", QCryptographicHash::Sha256).toHex()));

    // A Message-ID is the key, however it was written; the text then does not count.
    for (const QString &id : {u"<x1@shop.example.jp>"_s, u"x1@shop.example.jp"_s, u"  < x1@shop.example.jp > "_s}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(store::MailKey(id, mail), u"<x1@shop.example.jp>"_s);
    }
    EXPECT_EQ(store::MailKey(u" <> "_s, mail), key);
    EXPECT_NE(store::MailKey(u"<X1@shop.example.jp>"_s, mail), u"<x1@shop.example.jp>"_s);
}

TEST(MailKey, NotesOfMailsAndOfHandEntries)
{
    const store::OrderNote note =
        store::OrderNote::OfMail(u"body"_s, store::OrderSource::MailFile, u"a@b"_s, u" 件名\0x "_s, u" A-1 "_s);
    EXPECT_EQ(note.mailKey, u"<a@b>"_s);
    EXPECT_EQ(note.messageId, u"<a@b>"_s);
    EXPECT_EQ(note.subject, u"件名\uFFFDx"_s);  // U+0000 cannot reach a server
    EXPECT_EQ(note.orderNumber, u"A-1"_s);
    EXPECT_EQ(note.source, store::OrderSource::MailFile);
    EXPECT_FALSE(note.received.isValid());

    const store::OrderNote a = store::OrderNote::ByHand(), b = store::OrderNote::ByHand();
    EXPECT_TRUE(a.mailKey.startsWith(u"by-hand:"_s));
    EXPECT_NE(a.mailKey, b.mailKey);
    EXPECT_EQ(a.source, store::OrderSource::ByHand);
}

TEST(OrderDays, TodayAndAPeriodAreTheUsersLocalDays)
{
    InTokyo();
    // 23:30 UTC is half past eight the next morning in Tokyo.
    store::testing::utcNow = [] { return u"2026-03-09T23:30:00Z"_s; };
    EXPECT_EQ(store::Today(), QDate(2026, 3, 10));
    EXPECT_EQ(store::StoredTime(store::Now()), u"2026-03-09T23:30:00Z"_s);
    store::testing::utcNow = nullptr;

    const store::OrderFilter day = store::OrderFilter::ReceivedOn(QDate(2026, 3, 10), QDate(2026, 3, 10));
    EXPECT_EQ(day.kind, store::OrderFilter::Kind::Received);
    EXPECT_EQ(store::StoredTime(day.from), u"2026-03-09T15:00:00Z"_s);
    EXPECT_EQ(store::StoredTime(day.until), u"2026-03-10T15:00:00Z"_s);
    const store::OrderFilter month = store::OrderFilter::ReceivedOn(QDate(2026, 2, 1), QDate(2026, 2, 28));
    EXPECT_EQ(store::StoredTime(month.until), u"2026-02-28T15:00:00Z"_s);

    EXPECT_EQ(store::TimeFromStored(u"2026-03-09T23:30:00Z"_s), QDateTime(QDate(2026, 3, 9), QTime(23, 30), Qt::UTC));
    for (const QString &bad : {u""_s, u"2026-03-09 23:30:00"_s, u"2026-02-30T00:00:00Z"_s})
        EXPECT_FALSE(store::TimeFromStored(bad).isValid()) << bad.toStdString();
}

namespace {

using Result = store::Registration::Result;
using Recorded = store::Registration::Order;

class OrdersOnEngine : public support::EngineTest {
protected:
    void SetUp() override
    {
        support::EngineTest::SetUp();
        InTokyo();
        At(QDateTime(QDate(2026, 3, 10), QTime(1, 0), Qt::UTC));  // 10:00 in Tokyo
    }
    void TearDown() override
    {
        store::testing::utcNow = nullptr;
        support::EngineTest::TearDown();
    }
    void At(const QDateTime &now)
    {
        now_ = now;
        store::testing::utcNow = [this] { return store::StoredTime(now_); };
    }

    QDateTime now_;
};

CustomerRecord customer(const QString &name, const QString &telephone = u"03-1234-5678"_s)
{
    return support::Customer(name, u"100-0001"_s, u"東京都"_s, u"千代田区千代田1-1"_s, telephone);
}

store::OrderNote mail(const QString &text, const QString &number = {})
{
    return store::OrderNote::OfMail(text, store::OrderSource::Paste, {}, {}, number);
}

std::vector<store::Order> ordersOf(store::RowId customer)
{
    store::CustomerList list = support::Ok(store::OpenCustomerList(store::Purpose::Edit));
    return support::Ok(list.CustomerOrders(customer));
}

store::RowId idOf(const QString &name)
{
    std::vector<store::RowId> ids;
    const QStringList lines = support::ListLines(store::ListFilter::All, {}, &ids);
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].section(u'|', 0, 0) == name)
            return ids[std::size_t(i)];
    return -1;
}

// Each customer of a list of orders as "name: orders/open latest-number".
QStringList orderLines(const store::OrderFilter &filter)
{
    store::CustomerList list = support::Ok(store::OpenCustomerList(store::Purpose::List));
    QStringList lines;
    const std::vector<std::uint32_t> order =
        support::Ok(list.ReadOrderRows(filter, [&](const store::CustomerView &c, qint64, const store::OrderSummary &s) {
            lines << u"%1: %2/%3 %4"_s.arg(QString::fromUtf8(c[CustomerRecord::Name].data(), c[0].size()))
                         .arg(s.orders)
                         .arg(s.open)
                         .arg(s.latestNumber);
        }));
    QStringList sorted;
    for (std::uint32_t i : order)
        sorted << lines[qsizetype(i)];
    return sorted;
}

}  // namespace

// A mail that names a customer is one order, whether the customer is stored
// now or was before; the same mail again is no second order, and the
// customer's values never change for it.
TEST_P(OrdersOnEngine, EachMailIsOneOrderOfItsCustomer)
{
    const CustomerRecord yamada = customer(u"山田太郎"_s);
    const struct {
        const char *what;
        CustomerRecord customer;
        std::optional<store::OrderNote> note;
        store::Registration expected;
    } cases[] = {
        {"a new customer's mail", yamada, mail(u"mail 1"_s, u"A-1"_s), {Result::Stored, {}, Recorded::Recorded}},
        {"the same mail again", yamada, mail(u"mail 1"_s, u"A-1"_s), {Result::AlreadyStored, {}, Recorded::AlreadyRecorded}},
        {"a new mail of a stored customer", yamada, mail(u"mail 2"_s), {Result::AlreadyStored, {}, Recorded::Recorded}},
        {"no note: hand entry, an import", customer(u"手入力"_s), std::nullopt, {Result::Stored}},
        {"the same mail read as another customer", customer(u"鈴木"_s), mail(u"mail 2"_s),
         {Result::Stored, {}, Recorded::AlreadyRecorded}},
        {"a value too long", customer(QString(41, u'長')), mail(u"mail 3"_s), {Result::Failed, store::Trouble::ValueTooLong}},
        {"a note without a key", customer(u"佐藤"_s), store::OrderNote{}, {Result::Failed}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(store::RegisterCustomer(c.customer, c.note), c.expected);
    }
    const std::vector<store::Order> orders = ordersOf(idOf(u"山田太郎"_s));
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_EQ(orders[0].mailKey, mail(u"mail 2"_s).mailKey);  // newest first; equal times by id
    EXPECT_EQ(orders[1].orderNumber, u"A-1"_s);
    EXPECT_TRUE(orders[0].orderNumber.isEmpty());
    EXPECT_EQ(orders[1].received, now_);
    EXPECT_TRUE(orders[1].open());
    EXPECT_TRUE(ordersOf(idOf(u"鈴木"_s)).empty());
    EXPECT_TRUE(ordersOf(idOf(u"手入力"_s)).empty());
    EXPECT_EQ(idOf(u"佐藤"_s), -1);  // a refused note stores nothing
    EXPECT_EQ(support::ListLines().size(), 3);
    {
        store::CustomerList list = support::Ok(store::OpenCustomerList(store::Purpose::Edit));
        EXPECT_EQ(list.ReadCustomer(idOf(u"山田太郎"_s)), yamada);
    }

    // What the mail says of itself comes back as it was given; "not said" stays empty.
    store::OrderNote said = store::OrderNote::OfMail(u"x"_s, store::OrderSource::Review, u"<m1@shop.example>"_s,
                                                     u"【ご注文】O'Brien \"様\""_s, u"受付-0001"_s);
    said.received = QDateTime(QDate(2026, 3, 1), QTime(23, 59, 59), Qt::UTC);
    EXPECT_EQ(store::RegisterCustomer(customer(u"O'Brien"_s), said).order, Recorded::Recorded);
    const std::vector<store::Order> brien = ordersOf(idOf(u"O'Brien"_s));
    ASSERT_EQ(brien.size(), 1u);
    EXPECT_EQ(brien[0].mailKey, u"<m1@shop.example>"_s);
    EXPECT_EQ(brien[0].messageId, u"<m1@shop.example>"_s);
    EXPECT_EQ(brien[0].subject, said.subject);
    EXPECT_EQ(brien[0].orderNumber, said.orderNumber);
    EXPECT_EQ(brien[0].source, store::OrderSource::Review);
    EXPECT_EQ(brien[0].received, said.received);
    EXPECT_EQ(brien[0].customer, idOf(u"O'Brien"_s));
}

// A batch records each mail's order with its customer; a mail twice in one
// batch is one order, a customer left out takes its order with it, and a
// batch that fails keeps none of its orders.
TEST_P(OrdersOnEngine, ABatchRecordsEachMailOnceAndAllOrNothing)
{
    ASSERT_EQ(store::RegisterCustomer(customer(u"先客"_s), mail(u"old"_s)).order, Recorded::Recorded);
    const std::vector<CustomerRecord> customers = {customer(u"一"_s), customer(u"先客"_s), customer(u"二"_s),
                                                   customer(u"一"_s), customer(QString(41, u'長')),
                                                   customer(u"三"_s)};
    const std::vector<std::optional<store::OrderNote>> notes = {mail(u"a"_s), mail(u"b"_s), mail(u"a"_s),
                                                                std::nullopt,  mail(u"c"_s), mail(u"old"_s)};
    const std::vector<store::Registration> outcomes = store::RegisterCustomers(customers, notes);
    EXPECT_EQ(outcomes, (std::vector<store::Registration>{{Result::Stored, {}, Recorded::Recorded},
                                                          {Result::AlreadyStored, {}, Recorded::Recorded},
                                                          {Result::Stored, {}, Recorded::AlreadyRecorded},
                                                          {Result::AlreadyStored},
                                                          {Result::Failed, store::Trouble::ValueTooLong},
                                                          {Result::Stored, {}, Recorded::AlreadyRecorded}}));
    EXPECT_EQ(ordersOf(idOf(u"一"_s)).size(), 1u);
    EXPECT_EQ(ordersOf(idOf(u"先客"_s)).size(), 2u);
    EXPECT_TRUE(ordersOf(idOf(u"二"_s)).empty());
    EXPECT_EQ(orderLines(store::OrderFilter::Unshipped()), (QStringList{u"一: 1/1 "_s, u"先客: 2/2 "_s}));

    // Notes that do not pair with the customers store nothing.
    EXPECT_EQ(store::RegisterCustomers(customers, std::vector<std::optional<store::OrderNote>>(2)),
              std::vector<store::Registration>(customers.size(), store::Registration{}));
    if (OnServer())
        return;
    // The file: a failure before the commit leaves neither customers nor orders.
    store::testing::beforeRegistrationStep = [](store::RegistrationStep step) {
        if (step == store::kCommitBatch)
            throw std::runtime_error("injected");
    };
    const std::vector<store::Registration> failed =
        store::RegisterCustomers(std::vector<CustomerRecord>{customer(u"四"_s), customer(u"先客"_s)},
                                 std::vector<std::optional<store::OrderNote>>{mail(u"d"_s), mail(u"e"_s)});
    store::testing::beforeRegistrationStep = nullptr;
    EXPECT_EQ(failed[0].result, Result::Failed);
    EXPECT_EQ(idOf(u"四"_s), -1);
    EXPECT_EQ(ordersOf(idOf(u"先客"_s)).size(), 2u);
}

// 未発送 lists every customer with an open order, 今日の注文 and a period those
// whose orders came on those local days, each with its counts and latest
// number, in the list's Japanese order (kanji in JIS order); marking and opening again change
// each order once.
TEST_P(OrdersOnEngine, ListsOfOrdersAndMarkingThemShipped)
{
    const auto take = [this](const QDateTime &at, const CustomerRecord &c, const QString &text,
                             const QString &number = {}) {
        At(at);
        ASSERT_NE(store::RegisterCustomer(c, mail(text, number)).result, Result::Failed);
    };
    const QDateTime day9Late(QDate(2026, 3, 9), QTime(14, 59, 59), Qt::UTC);  // 23:59:59 on the 9th in Tokyo
    const QDateTime day10Early(QDate(2026, 3, 9), QTime(15, 0), Qt::UTC);     // 00:00 on the 10th
    const QDateTime day10(QDate(2026, 3, 10), QTime(3, 0), Qt::UTC);
    take(day9Late, customer(u"渡辺"_s), u"w1"_s, u"W-1"_s);
    take(day10Early, customer(u"渡辺"_s), u"w2"_s, u"W-2"_s);
    take(day10, customer(u"阿部"_s), u"a1"_s);
    take(day10, customer(u"かとう"_s), u"k1"_s, u"K-1"_s);
    take(day9Late, customer(u"佐藤"_s), u"s1"_s);

    const store::OrderFilter day10Only = store::OrderFilter::ReceivedOn(QDate(2026, 3, 10), QDate(2026, 3, 10));
    const store::OrderFilter both = store::OrderFilter::ReceivedOn(QDate(2026, 3, 9), QDate(2026, 3, 10));
    EXPECT_EQ(orderLines(day10Only), (QStringList{u"かとう: 1/1 K-1"_s, u"阿部: 1/1 "_s, u"渡辺: 1/1 W-2"_s}));
    EXPECT_EQ(orderLines(both),
              (QStringList{u"かとう: 1/1 K-1"_s, u"阿部: 1/1 "_s, u"佐藤: 1/1 "_s, u"渡辺: 2/2 W-2"_s}));
    EXPECT_EQ(orderLines(store::OrderFilter::ReceivedOn(QDate(2026, 3, 11), QDate(2026, 3, 31))), QStringList());

    store::CustomerList list = support::Ok(store::OpenCustomerList(store::Purpose::Edit));
    const std::vector<store::Order> watanabe = support::Ok(list.ReadOrders(both, {idOf(u"渡辺"_s)}));
    ASSERT_EQ(watanabe.size(), 2u);
    EXPECT_EQ(watanabe[0].orderNumber, u"W-1"_s);  // oldest first
    const QDate shipped(2026, 3, 10);
    EXPECT_EQ(list.MarkShipped({watanabe[0].id, watanabe[1].id, 987654}, shipped),
              (std::vector<store::OrderId>{watanabe[0].id, watanabe[1].id}));
    EXPECT_TRUE(support::Ok(list.MarkShipped({watanabe[0].id}, shipped.addDays(1))).empty());  // marked once
    EXPECT_EQ(support::Ok(list.ReadOrders(store::OrderFilter::Unshipped())).size(), 3u);
    EXPECT_EQ(support::Ok(list.CustomerOrders(idOf(u"渡辺"_s))).front().shipped, shipped);
    list.Close();
    EXPECT_EQ(orderLines(store::OrderFilter::Unshipped()), (QStringList{u"かとう: 1/1 K-1"_s, u"阿部: 1/1 "_s, u"佐藤: 1/1 "_s}));
    EXPECT_EQ(orderLines(both), (QStringList{u"かとう: 1/1 K-1"_s, u"阿部: 1/1 "_s, u"佐藤: 1/1 "_s, u"渡辺: 2/0 W-2"_s}));

    // Opened again only where shipped on the day given; any day without one.
    list = support::Ok(store::OpenCustomerList(store::Purpose::Edit));
    EXPECT_TRUE(support::Ok(list.MarkOpen({watanabe[0].id}, shipped.addDays(1))).empty());
    EXPECT_EQ(list.MarkOpen({watanabe[0].id}, shipped), std::vector<store::OrderId>{watanabe[0].id});
    EXPECT_EQ(list.MarkOpen({watanabe[0].id, watanabe[1].id}), std::vector<store::OrderId>{watanabe[1].id});
    EXPECT_EQ(support::Ok(list.ReadOrders(store::OrderFilter::Unshipped())).size(), 5u);

    // An order by hand for a stored customer; a customer removed takes its orders.
    At(day10.addSecs(60));
    EXPECT_EQ(list.RecordOrder(idOf(u"阿部"_s), store::OrderNote::ByHand(u"電話-1"_s)), true);
    EXPECT_EQ(list.RecordOrder(987654, store::OrderNote::ByHand()), false);
    EXPECT_EQ(list.RemoveCustomers({idOf(u"渡辺"_s)}, [](std::size_t, const CustomerRecord &) { return true; }), 1);
    list.Close();
    EXPECT_EQ(orderLines(store::OrderFilter::Unshipped()),
              (QStringList{u"かとう: 1/1 K-1"_s, u"阿部: 2/2 電話-1"_s, u"佐藤: 1/1 "_s}));
    // The removed customer's orders are gone with it, not left to a later row.
    list = support::Ok(store::OpenCustomerList(store::Purpose::Edit));
    EXPECT_EQ(support::Ok(list.ReadOrders(both)).size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(BothEngines, OrdersOnEngine,
                         ::testing::Values(support::Engine::Folder, support::Engine::Server), support::EngineName);
