// Orders: the key of "the same mail", recording an order with its customer,
// the lists of orders and marking them shipped, the same on both engines.
#include "engine_fixture.h"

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
    store::testing::now = [] { return QDateTime(QDate(2026, 3, 9), QTime(23, 30), Qt::UTC); };
    EXPECT_EQ(store::Today(), QDate(2026, 3, 10));
    EXPECT_EQ(store::StoredTime(store::Now()), u"2026-03-09T23:30:00Z"_s);
    store::testing::now = nullptr;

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
