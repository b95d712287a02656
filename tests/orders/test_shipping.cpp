// The list's views of orders and the shipping decisions, without a window:
// what each view holds, what a label sheet or a file of a view covers, and
// marking it shipped, undone, by hand.
#include "support/outcome.h"
#include "support/customers.h"
#include "support/temp_dir.h"

#include "orders/shipping.h"
#include "store/registration.h"
#include "store/testing.h"

#include <cstdlib>
#include <ctime>

using namespace Qt::StringLiterals;
using shipping::View;

namespace {

class ShippingTest : public support::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        qputenv("TZ", "Asia/Tokyo");
        tzset();
        At(QDate(2026, 3, 10), QTime(9, 0));
    }
    void TearDown() override
    {
        store::testing::utcNow = nullptr;
        TempDirTest::TearDown();
    }
    // Now is that local time in Tokyo.
    void At(QDate date, QTime time)
    {
        now_ = QDateTime(date, time, Qt::LocalTime).toUTC();
        store::testing::utcNow = [this] { return store::StoredTime(now_); };
    }
    static void Take(const CustomerRecord &c, const QString &mail, const QString &number = {})
    {
        ASSERT_NE(store::RegisterCustomer(
                      c, store::OrderNote::OfMail(mail, store::OrderSource::Paste, {}, {}, number))
                      .result,
                  store::Registration::Result::Failed);
    }
    // The names a view lists, each with what it says beside the line.
    static QStringList Listed(const shipping::ViewChoice &choice)
    {
        store::CustomerList list = support::Ok(store::OpenCustomerList(store::Purpose::List));
        QStringList lines;
        const std::vector<std::uint32_t> order = support::Ok(list.ReadOrderRows(
            shipping::FilterOf(choice, store::Today()),
            [&](const store::CustomerView &c, qint64, const store::OrderSummary &summary) {
                lines << c.ToRecord()[CustomerRecord::Name] + u' ' + shipping::SummaryText(choice.view, summary);
            }));
        QStringList sorted;
        for (std::uint32_t i : order)
            sorted << lines[qsizetype(i)];
        return sorted;
    }

    QDateTime now_;
};

CustomerRecord customer(const QString &name)
{
    return support::Customer(name, u"100-0001"_s, u"東京都"_s, u"千代田区千代田1-1"_s, u"03-1234-5678"_s);
}

const shipping::ViewChoice kToday{View::Today, {}, {}};
const shipping::ViewChoice kUnshipped{View::Unshipped, {}, {}};

}  // namespace

TEST(ShippingTexts, ViewsAndWhatTheySayOfACustomer)
{
    EXPECT_EQ(shipping::ViewTitle(kToday), u"今日の注文"_s);
    EXPECT_EQ(shipping::ViewTitle(kUnshipped), u"未発送"_s);
    EXPECT_EQ(shipping::ViewTitle(shipping::PeriodOf(QDate(2026, 3, 31), QDate(2026, 3, 1))), u"3/1〜3/31の注文"_s);
    EXPECT_EQ(shipping::ViewTitle(shipping::PeriodOf(QDate(2025, 12, 20), QDate(2026, 1, 5))),
              u"2025/12/20〜2026/1/5の注文"_s);
    EXPECT_EQ(shipping::ViewTitle(shipping::PeriodOf(QDate(2026, 3, 1), QDate(2026, 3, 1))), u"2026/3/1の注文"_s);
    EXPECT_EQ(shipping::PeriodOf(QDate(2026, 3, 31), QDate(2026, 3, 1)).first, QDate(2026, 3, 1));

    const struct {
        View view;
        store::OrderSummary summary;
        QString text;
    } cases[] = {
        {View::Unshipped, {2, 2, {}, {}}, u"未発送 2件"_s},
        {View::Today, {3, 1, {}, {}}, u"注文 3件・未発送 1件"_s},
        {View::Period, {1, 0, {}, {}}, u"注文 1件・発送済み"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(shipping::SummaryText(c.view, c.summary), c.text);
    EXPECT_EQ(shipping::MarkQuestionText(3, QDate(2026, 3, 10)), u"3件の注文を、3月10日の発送済みにします。"_s);
    shipping::Marking marking{{1, 2}, QDate(2026, 3, 10), 1};
    EXPECT_EQ(shipping::MarkedText(marking), u"2件の注文を発送済みにしました。1件はすでに発送済みでした。"_s);
}

// A day's work: three mails today (one of a customer who ordered before),
// labels for them, marked shipped; tomorrow the repeat customer's new mail
// is to ship again, and an undo opens only what that marking marked.
TEST_F(ShippingTest, ADaysOrdersAreShippedAndTheNextDaysComeBack)
{
    At(QDate(2026, 3, 2), QTime(18, 0));
    Take(customer(u"山田"_s), u"old mail"_s, u"A-0"_s);
    {
        store::CustomerList list = support::Ok(store::OpenCustomerList(store::Purpose::Edit));
        support::Ok(shipping::MarkShipped(list, {support::Ok(list.ReadOrders(store::OrderFilter::Unshipped())).at(0).id}, QDate(2026, 3, 3)));
    }
    At(QDate(2026, 3, 10), QTime(8, 0));
    Take(customer(u"鈴木"_s), u"mail 1"_s, u"A-1"_s);
    Take(customer(u"山田"_s), u"mail 2"_s, u"A-2"_s);
    At(QDate(2026, 3, 10), QTime(23, 59));
    Take(customer(u"佐藤"_s), u"mail 3"_s);
    Take(customer(u"佐藤"_s), u"mail 3"_s);  // pasted twice: one order
    EXPECT_EQ(Listed(kToday), (QStringList{u"佐藤 注文 1件・未発送 1件"_s, u"山田 注文 1件・未発送 1件"_s,
                                           u"鈴木 注文 1件・未発送 1件"_s}));
    EXPECT_EQ(Listed(kUnshipped), (QStringList{u"佐藤 未発送 1件"_s, u"山田 未発送 1件"_s, u"鈴木 未発送 1件"_s}));

    // Labels for all three (nothing chosen): one row an order, oldest first.
    store::CustomerList list = support::Ok(store::OpenCustomerList(store::Purpose::Edit));
    const shipping::Shipment shipment =
        support::Ok(shipping::ShipmentOf(list, shipping::FilterOf(kToday, store::Today()), {}, false));
    ASSERT_EQ(shipment.orders.size(), 3u);
    EXPECT_EQ(shipment.numbers, (std::vector<QString>{u"A-1"_s, u"A-2"_s, QString()}));
    EXPECT_EQ(shipment.customers[1], customer(u"山田"_s));
    // What was not written is not asked about.
    EXPECT_EQ(shipping::OpenOrdersWritten(shipment, {0, 2}).size(), 2u);
    const std::vector<store::OrderId> written = shipping::OpenOrdersWritten(shipment, {0, 1, 2});
    ASSERT_EQ(written.size(), 3u);
    const shipping::Marking marking = support::Ok(shipping::MarkShipped(list, written, store::Today()));
    EXPECT_EQ(marking.marked, written);
    EXPECT_EQ(marking.markedElsewhere, 0u);
    list.Close();
    EXPECT_EQ(Listed(kUnshipped), QStringList());
    EXPECT_EQ(Listed(kToday).front(), u"佐藤 注文 1件・発送済み"_s);

    // Tomorrow the repeat customer writes again.
    At(QDate(2026, 3, 11), QTime(7, 30));
    Take(customer(u"山田"_s), u"mail 4"_s, u"A-4"_s);
    EXPECT_EQ(Listed(kUnshipped), QStringList{u"山田 未発送 1件"_s});
    EXPECT_EQ(Listed(kToday), QStringList{u"山田 注文 1件・未発送 1件"_s});
    EXPECT_EQ(Listed(shipping::PeriodOf(QDate(2026, 3, 1), QDate(2026, 3, 10))),
              (QStringList{u"佐藤 注文 1件・発送済み"_s, u"山田 注文 2件・発送済み"_s, u"鈴木 注文 1件・発送済み"_s}));

    // The marking undone: the three open again, but one marked by hand on
    // another day since stays shipped.
    list = support::Ok(store::OpenCustomerList(store::Purpose::Edit));
    EXPECT_EQ(shipping::SetShipped(list, written[0], QDate()), true);
    EXPECT_EQ(shipping::SetShipped(list, written[0], QDate(2026, 3, 11)), true);
    EXPECT_EQ(shipping::SetShipped(list, written[0], QDate(2026, 3, 12)), false);  // shipped already
    EXPECT_EQ(shipping::UndoMarking(list, marking), std::size_t(2));
    list.Close();
    EXPECT_EQ(Listed(kUnshipped), (QStringList{u"佐藤 未発送 1件"_s, u"山田 未発送 2件"_s}));

    // A carrier file of 未発送 for one chosen customer: only its open orders.
    list = support::Ok(store::OpenCustomerList(store::Purpose::Edit));
    const store::RowId yamada = shipment.orders[1].customer;
    const shipping::Shipment open = support::Ok(shipping::ShipmentOf(list, store::OrderFilter::Unshipped(), {yamada}, true));
    EXPECT_EQ(open.numbers, (std::vector<QString>{u"A-2"_s, u"A-4"_s}));
    // Marked meanwhile by another desktop: asked about, marked by nobody here.
    support::Ok(list.MarkShipped({open.orders[0].id}, QDate(2026, 3, 11)));
    const shipping::Marking late = support::Ok(shipping::MarkShipped(list, shipping::OpenOrdersWritten(open, {0, 1}), QDate(2026, 3, 11)));
    EXPECT_EQ(late.marked, std::vector<store::OrderId>{open.orders[1].id});
    EXPECT_EQ(late.markedElsewhere, 1u);
}
