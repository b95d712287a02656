// The store's behaviour, the same on both engines: the same rows, the same
// list order, the same filter results and the same failures.
#include "engine_fixture.h"

#include "support/customers.h"
#include "support/files.h"
#include "support/raw_sqlite.h"

#include "store/backup.h"
#include "store/customer_db.h"
#include "store/engine.h"
#include "store/registration.h"
#include "store/trouble.h"

#include <QFile>

using support::Customer;
using support::EngineTest;
using support::ListLines;
using Result = store::Registration::Result;

namespace {

CustomerRecord customer(const QString &name, const QString &address = QStringLiteral("千代田区千代田1-1"),
                        const QString &telephone = QStringLiteral("03-1234-5678"),
                        const QString &prefecture = QStringLiteral("東京都"),
                        const QString &postalCode = QStringLiteral("100-0001"))
{
    return Customer(name, postalCode, prefecture, address, telephone);
}

QString line(const CustomerRecord &c)
{
    return QStringList(c.fields.begin(), c.fields.end()).join(u'|');
}

QStringList namesOf(const QStringList &lines)
{
    QStringList names;
    for (const QString &l : lines)
        names << l.section(u'|', 0, 0);
    return names;
}

void registerAll(const std::vector<CustomerRecord> &customers)
{
    for (const CustomerRecord &c : customers)
        ASSERT_EQ(store::RegisterCustomer(c).result, Result::Stored) << line(c).toStdString();
}

}  // namespace

TEST_P(EngineTest, RegistrationStoresEachCustomerOnceByExactNameAddressAndTelephone)
{
    const CustomerRecord first = customer(QStringLiteral("ヤマダ Taro"));
    const struct {
        const char *what;
        CustomerRecord customer;
        Result expected;
        QString stored = {};  // what the list holds of it, when not the customer itself
    } cases[] = {
        {"new", first, Result::Stored},
        {"again", first, Result::AlreadyStored},
        {"other postal code and prefecture",
         customer(QStringLiteral("ヤマダ Taro"), QStringLiteral("千代田区千代田1-1"), QStringLiteral("03-1234-5678"),
                  QStringLiteral("大阪府"), QStringLiteral("530-0001")),
         Result::AlreadyStored},
        {"other address", customer(QStringLiteral("ヤマダ Taro"), QStringLiteral("千代田区千代田1-2")), Result::Stored},
        {"letter case", customer(QStringLiteral("ヤマダ taro")), Result::Stored},
        {"half width", customer(QStringLiteral("ﾔﾏﾀﾞ Taro")), Result::Stored},
        {"trailing blank", customer(QStringLiteral("ヤマダ Taro ")), Result::Stored},
        {"quotes and patterns", customer(QStringLiteral("O'Brien \"%_\\\"")), Result::Stored},
        {"quotes again", customer(QStringLiteral("O'Brien \"%_\\\"")), Result::AlreadyStored},
        {"empty values", Customer({}, {}, {}, {}, {}), Result::Stored},
        {"empty again", Customer({}, {}, {}, {}, {}), Result::AlreadyStored},
        {"forty kanji beyond the BMP", customer(QString(40, QChar(u'x')).replace(u'x', QStringLiteral("𠮷"))),
         Result::Stored},
        {"half a surrogate pair", customer(QStringLiteral("山田") + QChar(0xD842)), Result::Stored,
         line(customer(QStringLiteral("山田\uFFFD")))},
        {"the same as U+FFFD", customer(QStringLiteral("山田\uFFFD")), Result::AlreadyStored},
    };
    std::vector<QString> stored;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(store::RegisterCustomer(c.customer), (store::Registration{c.expected}));
        if (c.expected == Result::Stored)
            stored.push_back(c.stored.isEmpty() ? line(c.customer) : c.stored);
    }
    QStringList expected(stored.begin(), stored.end());
    QStringList listed = ListLines();
    std::sort(expected.begin(), expected.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, expected);
}

TEST_P(EngineTest, ValuesLongerThanTheirColumnsAreRefusedAndNothingIsStored)
{
    registerAll({customer(QStringLiteral("先客"))});
    const struct {
        const char *what;
        CustomerRecord customer;
    } cases[] = {
        {"name of 41", customer(QString(41, u'山'))},
        {"postal code of 11", Customer(QStringLiteral("a"), QString(11, u'1'), {}, {}, {})},
        {"prefecture of 13", Customer(QStringLiteral("b"), {}, QString(13, u'都'), {}, {})},
        {"address of 101", customer(QStringLiteral("c"), QString(101, u'丁'))},
        {"telephone of 21", customer(QStringLiteral("d"), {}, QString(21, u'0'))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(store::RegisterCustomer(c.customer),
                  (store::Registration{Result::Failed, store::Trouble::ValueTooLong}));
    }
    EXPECT_EQ(namesOf(ListLines()), QStringList{QStringLiteral("先客")});
}

TEST_P(EngineTest, TheListIsInJapaneseOrderWithEqualNamesInRegistrationOrder)
{
    // Registered out of order; カトウ and かとう sort equal, as do the two 佐藤.
    const char *registered[][2] = {
        {"佐藤", "2"},   {"わたなべ", "1"}, {"阿部", "1"}, {"カトウ", "1"}, {"abe", "1"}, {"ＡＢＥ", "2"},
        {"いとう", "1"}, {"かとう", "2"},   {"佐藤", "1"}, {"あべ", "1"},   {"", "1"},
    };
    for (const auto &r : registered)
        registerAll({customer(QString::fromUtf8(r[0]), QString::fromUtf8(r[1]))});
    const QStringList expected = {"@1",       "abe@1",  "ＡＢＥ@2", "あべ@1", "いとう@1", "カトウ@1",
                                  "かとう@2", "わたなべ@1", "阿部@1", "佐藤@2", "佐藤@1"};
    QStringList labels;
    std::vector<store::RowId> ids;
    for (const QString &l : ListLines(store::ListFilter::All, {}, &ids))
        labels << l.section(u'|', 0, 0) + u'@' + l.section(u'|', 3, 3);
    EXPECT_EQ(labels, expected);
    // Each line's id reads back the customer on that line.
    store::Outcome<store::CustomerList> list = store::OpenCustomerList(store::Purpose::Edit);
    ASSERT_TRUE(list);
    ASSERT_EQ(ids.size(), std::size_t(expected.size()));
    EXPECT_EQ(list->ReadCustomer(ids[1]), customer(QStringLiteral("abe"), QStringLiteral("1")));
    EXPECT_EQ(list->ReadCustomers({ids[10], ids[0]}),
              (std::vector<CustomerRecord>{customer(QStringLiteral("佐藤"), QStringLiteral("1")),
                                           customer(QString(), QStringLiteral("1"))}));
}

TEST_P(EngineTest, FiltersFindTheTextLiterallyAnywhereIgnoringCaseAndWidth)
{
    const struct {
        QString name, prefecture;
    } customers[] = {
        {QStringLiteral("山田太郎"), QStringLiteral("東京都")},     {QStringLiteral("カタカナ商店"), QStringLiteral("京都府")},
        {QStringLiteral("abc商会"), QStringLiteral("大阪府")},      {QStringLiteral("100%天然"), QStringLiteral("北海道")},
        {QStringLiteral("a_b"), QStringLiteral("沖縄県")},          {QStringLiteral("O'Brien \"Bob\""), QStringLiteral("沖縄県")},
        {QStringLiteral("back\\slash"), QStringLiteral("沖縄県")}, {QStringLiteral("axb"), QStringLiteral("沖縄県")},
        {QStringLiteral("Straße"), QStringLiteral("ｵｵｻｶ")},       {QStringLiteral("佐藤　花子"), QStringLiteral("東京都")},
        {QStringLiteral("髙橋一郎"), QStringLiteral("東京都")},
    };
    for (const auto &c : customers)
        registerAll({customer(c.name, QStringLiteral("住所"), QStringLiteral("0"), c.prefecture)});

    using F = store::ListFilter;
    const struct {
        F filter;
        QString text;
        QStringList found;
    } cases[] = {
        {F::Name, QStringLiteral("田太"), {"山田太郎"}},
        {F::Name, QStringLiteral("ｶﾀｶﾅ"), {"カタカナ商店"}},
        {F::Name, QStringLiteral("ＡＢＣ"), {"abc商会"}},
        {F::Name, QStringLiteral("%"), {"100%天然"}},
        {F::Name, QStringLiteral("a_b"), {"a_b"}},
        {F::Name, QStringLiteral("'"), {"O'Brien \"Bob\""}},
        {F::Name, QStringLiteral("\\"), {"back\\slash"}},
        {F::Name, QStringLiteral(" "), {"O'Brien \"Bob\"", "佐藤　花子"}},
        {F::Name, QStringLiteral("STRASSE"), {"Straße"}},
        {F::Name, QStringLiteral("東京"), {}},
        {F::Name, QStringLiteral("佐藤花子"), {"佐藤　花子"}},
        {F::Name, QStringLiteral("高橋"), {"髙橋一郎"}},
        {F::Name, QStringLiteral("髙橋 一"), {"髙橋一郎"}},
        {F::Name, QStringLiteral("\u00AD"), {}},
        {F::Name, QStringLiteral("山\u00AD田"), {"山田太郎"}},
        {F::Prefecture, QStringLiteral("京都"), {"カタカナ商店", "佐藤　花子", "山田太郎", "髙橋一郎"}},
        {F::Prefecture, QStringLiteral("府"), {"abc商会", "カタカナ商店"}},
        {F::Prefecture, QStringLiteral("オオサカ"), {"Straße"}},
        {F::Prefecture, QStringLiteral("\u00AD\u200B"), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.filter == F::Name ? "name: " : "prefecture: ") + c.text.toStdString());
        EXPECT_EQ(namesOf(ListLines(c.filter, c.text)), c.found);
    }
}

TEST_P(EngineTest, TheDoubtfulRowsAreThoseWhosePostalCodeContradictsTheAddress)
{
    registerAll({Customer(QStringLiteral("合う"), QStringLiteral("100-0001"), QStringLiteral("東京都"),
                          QStringLiteral("千代田区千代田1-1"), QStringLiteral("03-1")),
                 Customer(QStringLiteral("他県"), QStringLiteral("530-0001"), QStringLiteral("東京都"),
                          QStringLiteral("千代田区千代田1-1"), QStringLiteral("03-2")),
                 Customer(QStringLiteral("他市"), QStringLiteral("100-0001"), QStringLiteral("東京都"),
                          QStringLiteral("八王子市元本郷町1-1"), QStringLiteral("03-3"))});
    EXPECT_EQ(namesOf(ListLines(store::ListFilter::PostalMismatch)), (QStringList{"他県", "他市"}));
}

TEST_P(EngineTest, ABatchStoresEachNewCustomerOnceAndLeavesOutOnlyWhatItsColumnsRefuse)
{
    registerAll({customer(QStringLiteral("先客"))});
    const std::vector<CustomerRecord> batch = {
        customer(QStringLiteral("一")), customer(QStringLiteral("先客")), customer(QStringLiteral("二")),
        customer(QStringLiteral("一")), customer(QString(41, u'長')), customer(QStringLiteral("三")),
    };
    const std::vector<store::Registration> outcomes = store::CurrentEngine().Register(batch, {}, true);
    EXPECT_EQ(outcomes, (std::vector<store::Registration>{{Result::Stored},
                                                          {Result::AlreadyStored},
                                                          {Result::Stored},
                                                          {Result::AlreadyStored},
                                                          {Result::Failed, store::Trouble::ValueTooLong},
                                                          {Result::Stored}}));
    QStringList names = namesOf(ListLines());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (QStringList{"一", "三", "二", "先客"}));
}

TEST_P(EngineTest, CorrectionsAndRemovalsChangeOnlyRowsThatStillHoldWhatWasSeen)
{
    registerAll({customer(QStringLiteral("甲")), customer(QStringLiteral("乙")), customer(QStringLiteral("丙"))});
    std::vector<store::RowId> ids;
    ListLines(store::ListFilter::All, {}, &ids);  // 乙, 甲, 丙
    ASSERT_EQ(ids.size(), 3u);
    const store::RowId otsu = ids[0], ko = ids[1], hei = ids[2];
    store::Outcome<store::CustomerList> list = store::OpenCustomerList(store::Purpose::Edit);
    ASSERT_TRUE(list);
    using C = store::Correction;
    EXPECT_EQ(list->CorrectCustomer(ko, customer(QStringLiteral("甲")), customer(QStringLiteral("甲二"))), C::Stored);
    EXPECT_EQ(list->CorrectCustomer(ko, customer(QStringLiteral("甲")), customer(QStringLiteral("甲三"))),
              C::ChangedElsewhere);
    EXPECT_EQ(list->CorrectCustomer(ko, customer(QStringLiteral("甲二")), customer(QStringLiteral("乙"))),
              C::Duplicate);
    // Another postal code is no new duplicate.
    EXPECT_EQ(list->CorrectCustomer(otsu, customer(QStringLiteral("乙")),
                                   customer(QStringLiteral("乙"), QStringLiteral("千代田区千代田1-1"),
                                            QStringLiteral("03-1234-5678"), QStringLiteral("東京都"),
                                            QStringLiteral("100-0002"))),
              C::Stored);
    EXPECT_EQ(list->CorrectCustomer(987654, customer(QStringLiteral("丙")), customer(QStringLiteral("丁"))),
              C::ChangedElsewhere);

    // Removed only as shown: 丙 as it is, 甲二 as it was before the correction.
    const std::vector<CustomerRecord> shown = {customer(QStringLiteral("丙")), customer(QStringLiteral("甲"))};
    EXPECT_EQ(list->RemoveCustomers({hei, ko, 987654}, [&](std::size_t i, const CustomerRecord &now) {
        return i < shown.size() && now == shown[i];
    }),
              1L);
    list->Close();
    EXPECT_EQ(namesOf(ListLines()), (QStringList{"乙", "甲二"}));
}

TEST_P(EngineTest, ABackupIsACustomerFileOfTheListInItsOrderThatPutsTheSameListBack)
{
    registerAll({customer(QStringLiteral("佐藤")), customer(QStringLiteral("阿部")),
                 customer(QStringLiteral("佐藤"), QStringLiteral("2")), customer(QStringLiteral("O'Brien"))});
    const QStringList before = ListLines();
    const QString backup = dir_.filePath(QStringLiteral("backup.mdb"));
    ASSERT_TRUE(store::BackUpCustomerList(backup));

    // Read by SQLite itself: the customers in registration order.
    support::RawDb raw(backup);
    EXPECT_EQ(raw.scalar("SELECT group_concat(\"申込者名\", ',') FROM (SELECT * FROM meibo ORDER BY rowid)"),
              "佐藤,阿部,佐藤,O'Brien");
    EXPECT_EQ(raw.scalar("PRAGMA integrity_check"), "ok");

    // Put back into a folder of its own, it lists the same lines.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    ASSERT_TRUE(store::SetListConnection(QString()));
    ASSERT_TRUE(store::RestoreCustomerList(backup));
    EXPECT_EQ(ListLines(), before);
    ASSERT_TRUE(QDir::setCurrent(dirPath()));
}

TEST_P(EngineTest, AListThatIsNoCustomerListTakesNothingAndSaysSo)
{
    if (OnServer())
        server_->Admin(QStringLiteral("CREATE TABLE orders (id int)"));
    else
        support::WriteBytes(store::kFileName, "not a database");
    const store::Registration outcome = store::RegisterCustomer(customer(QStringLiteral("山田")));
    EXPECT_EQ(outcome.result, Result::Failed);
    EXPECT_EQ(outcome.reason, OnServer() ? store::Trouble::NotAServerList : store::Trouble::NotACustomerList);
    EXPECT_THROW(ListLines(), std::exception);
    if (OnServer()) {
        EXPECT_EQ(server_->Admin(QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = 'meibo'")), "0");
    }
}

INSTANTIATE_TEST_SUITE_P(BothEngines, EngineTest,
                         ::testing::Values(support::Engine::Folder, support::Engine::Server), support::EngineName);
