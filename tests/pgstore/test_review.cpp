// 確認が必要な注文 on both engines: mails kept once each, read back whole,
// let go when stored or dismissed; a batch keeps its unsure mails and stores
// only its sure customers.
#include "engine_fixture.h"

#include "support/customers.h"

#include "intake/intake.h"
#include "intake/mail_batch.h"
#include "store/customer_db.h"
#include "store/orders.h"
#include "store/registration.h"
#include "store/review.h"

#include <QFile>

using namespace Qt::StringLiterals;
using support::EngineTest;
using Result = store::Registration::Result;

namespace {

const recognise::OrderKeys kKeys{u"申込者名 = "_s, u"郵便番号 = "_s, u"都道府県 = "_s, u"ご 住 所 = "_s,
                                 u"電話番号 = "_s};

// 060-0001 is in 札幌市中央区: the address contradicts it.
const QString kUnsure = u"お名前：林 三郎\n郵便番号：060-0001\n住所：東京都千代田区千代田1-1\n電話番号：011-222-3333\n"_s;

store::ReviewItem Item(const QString &name, const QString &mail)
{
    store::ReviewItem item;
    item.received = QDateTime(QDate(2027, 1, 5), QTime(3, 0), Qt::UTC);
    item.source = 3;
    item.messageId = u"<a@example.jp>"_s;
    item.subject = u"ご注文ありがとうございます"_s;
    item.orderNumber = u"A-1001"_s;
    item.mail = mail;
    item.customer = support::Customer(name, u"060-0001"_s, u"東京都"_s, u"千代田区千代田1-1"_s, u"011-222-3333"_s);
    item.reading = u"ハヤシ サブロウ"_s;
    item.readingFamily = u"ハヤシ"_s;
    item.readingGiven = u"サブロウ"_s;
    item.doubts = {{CustomerRecord::PostalCode, u"郵便番号 060-0001 は北海道札幌市中央区の番号です。"_s}};
    return item;
}

std::vector<store::ReviewItem> Kept()
{
    store::Outcome<std::vector<store::ReviewItem>> kept = store::ReadReview();
    if (!kept)
        throw store::Failure(kept.trouble(), "the kept mails were not read");
    return *kept;
}

}  // namespace

TEST_P(EngineTest, KeptMailsComeBackWholeOncePerMail)
{
    EXPECT_EQ(store::ReviewCount(), 0);
    if (!OnServer())
        EXPECT_EQ(store::ReadReview(), std::vector<store::ReviewItem>{});  // no list yet: nothing kept, none made
    // Texts reach the tables only as values.
    store::ReviewItem first = Item(u"林 三郎'); DROP TABLE review; --"_s, u"一通目\n"_s);
    store::ReviewItem second = Item(u"林 四郎"_s, u"二通目\r\n  \r\n"_s);
    second.received = second.received.addSecs(60);
    second.messageId.clear();
    second.subject.clear();
    second.orderNumber.clear();
    second.reading.clear();
    second.doubts.push_back({CustomerRecord::Name, u"名前の並びを入れ替えました。"_s});
    const store::ReviewItem items[] = {first, second};
    EXPECT_EQ(store::KeepForReview(items), (std::vector<bool>{true, true}));
    if (!OnServer())
        EXPECT_TRUE(QFile::exists(u"meibo.mdb"_s));  // made for them, as a first registration makes it

    std::vector<store::ReviewItem> kept = Kept();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_GT(kept[0].id, 0);
    EXPECT_NE(kept[0].id, kept[1].id);
    EXPECT_EQ(kept[1].mailKey, store::MailKey({}, u"二通目\n\n"_s));
    for (std::size_t i = 0; i < kept.size(); ++i) {
        store::ReviewItem expected = items[i];
        expected.id = kept[i].id;
        expected.mailKey = kept[i].mailKey;
        EXPECT_EQ(kept[i], expected) << i;
    }

    // The same mail again, by its text or its key, from another door: kept already.
    store::ReviewItem again = second;
    again.mail = u"二通目\n\n"_s;
    again.source = 2;
    store::ReviewItem third = Item(u"林 五郎"_s, u"三通目"_s);
    third.messageId = u"<c@example.jp>"_s;
    const store::ReviewItem more[] = {again, third};
    EXPECT_EQ(store::KeepForReview(more), (std::vector<bool>{false, true}));
    EXPECT_EQ(store::ReviewCount(), 3);

    EXPECT_EQ(store::DropFromReview(kept[0].id), true);
    EXPECT_EQ(store::DropFromReview(kept[0].id), false);  // another desktop took it first
    EXPECT_EQ(store::ReviewCount(), 2);
}

TEST_P(EngineTest, AKeptMailLeavesWhenItsCustomerIsStored)
{
    const store::ReviewItem one[] = {Item(u"林 三郎"_s, kUnsure)};
    ASSERT_EQ(store::KeepForReview(one), std::vector<bool>{true});
    const store::ReviewItem item = Kept().front();
    CustomerRecord confirmed = item.customer;
    confirmed[CustomerRecord::Prefecture] = u"北海道"_s;
    confirmed[CustomerRecord::Address] = u"札幌市中央区北一条西1-1"_s;
    EXPECT_EQ(intake::StoreFromReview(item, confirmed).result, Result::Stored);
    EXPECT_EQ(store::ReviewCount(), 0);
    EXPECT_EQ(support::ListLines().size(), 1);
    // A second desktop confirming the same mail finds it stored.
    EXPECT_EQ(intake::StoreFromReview(item, confirmed).result, Result::AlreadyStored);
    EXPECT_EQ(support::ListLines().size(), 1);
}

TEST_P(EngineTest, ABatchKeepsItsUnsureMailsAndStoresOnlyTheSureOnes)
{
    const CustomerRecord sure =
        support::Customer(u"鈴木花子"_s, u"530-0001"_s, u"大阪府"_s, u"北区梅田1-1"_s, u"06-1111-2222"_s);
    const mail::Message mails[] = {{true, kUnsure}, {true, support::OrderMail(sure)}, {true, u"こんにちは\n"_s}};
    for (int round = 0; round < 2; ++round) {
        const std::vector<intake::MailOutcome> outcomes =
            intake::TakeMails(mails, kKeys, {}, std::nullopt, store::OrderSource::Mailbox);
        ASSERT_EQ(outcomes.size(), 3u);
        EXPECT_EQ(outcomes[0].result, intake::MailResult::Unsure) << round;
        EXPECT_EQ(outcomes[1].result, round == 0 ? intake::MailResult::Stored : intake::MailResult::AlreadyStored);
        EXPECT_EQ(outcomes[2].result, intake::MailResult::NoCustomer);
    }
    const std::vector<store::ReviewItem> kept = Kept();
    ASSERT_EQ(kept.size(), 1u);  // the second round's copy is the same mail
    EXPECT_EQ(kept[0].mail, kUnsure);
    EXPECT_EQ(kept[0].source, 3);
    EXPECT_EQ(kept[0].customer[CustomerRecord::Name], u"林 三郎"_s);
    ASSERT_EQ(kept[0].doubts.size(), 1u);
    EXPECT_EQ(kept[0].doubts[0].field, std::size_t(CustomerRecord::PostalCode));
    EXPECT_EQ(support::ListLines().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(BothEngines, EngineTest, ::testing::Values(support::Engine::Folder, support::Engine::Server),
                         support::EngineName);
