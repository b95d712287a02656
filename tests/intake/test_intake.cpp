// The one way from a mail's text to a stored customer, without a window.

#include "intake/intake.h"
#include "intake/mail_batch.h"
#include "store/registration.h"
#include "support/customers.h"
#include "support/qt_printers.h"
#include "support/raw_sqlite.h"
#include "support/temp_dir.h"
#include "toolkit/toolkit.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Result = store::Registration::Result;

const recognise::OrderKeys kKeys{u"申込者名 = "_s, u"郵便番号 = "_s, u"都道府県 = "_s, u"ご 住 所 = "_s,
                                 u"電話番号 = "_s};
const CustomerRecord kSuzuki =
    support::Customer(u"鈴木花子"_s, u"530-0001"_s, u"大阪府"_s, u"北区梅田1-1"_s, u"06-1111-2222"_s);

// What the paste box hands over for a text set into it.
QString ThroughPasteBox(const QString &text)
{
    toolkit::MultiLineTextBox box;
    box.SetText(text);
    return box.Text();
}

// A mail read from a file comes with the line breaks it was written with; a
// paste comes through the box. Both must be cut alike, so the intake breaks
// lines exactly where the box does.
TEST(IntakeLineBreaks, AsThePasteBoxHandsThemOver)
{
    const QString cases[] = {
        u""_s,
        u"a\r\nb"_s,
        u"a\nb\rc\r\n"_s,
        u"\r\r\n\n\r"_s,
        u"a\u2029b\u2028c"_s,
        u"\r"_s,
        u"x\u000Bx\u000Cx\u0085x"_s,
        u"\uFDD0\uFDD1\uFEFF\u00A0\u3000\t"_s,
    };
    for (const QString &text : cases)
        EXPECT_EQ(intake::WithCrLf(text), ThroughPasteBox(text)) << text.toStdString();

    // Every other UTF-16 unit between two letters, in one text.
    QString all;
    for (char32_t u = 0; u <= 0xFFFF; ++u)
        all += u"x"_s + QChar(char16_t(u));
    EXPECT_EQ(intake::WithCrLf(all), ThroughPasteBox(all));
}

TEST(IntakeRead, LineBreaksSurrogatesAndFailures)
{
    support::MailLayout lf;
    lf.lineBreak = u"\n";
    support::MailLayout cr;
    cr.lineBreak = u"\r";
    for (const QString &mail :
         {support::OrderMail(kSuzuki), support::OrderMail(kSuzuki, lf), support::OrderMail(kSuzuki, cr)}) {
        const intake::Read read = intake::ReadOrder(mail, kKeys);
        EXPECT_EQ(read.record, kSuzuki);
        EXPECT_TRUE(read.readFrom.isEmpty());
    }
    // What the file cannot hold is replaced before it is shown or stored.
    CustomerRecord half = kSuzuki;
    half[CustomerRecord::Name] = u"鈴木"_s + QChar(0xD842) + u"花子"_s;
    CustomerRecord replaced = kSuzuki;
    replaced[CustomerRecord::Name] = u"鈴木\uFFFD花子"_s;
    EXPECT_EQ(intake::ReadOrder(support::OrderMail(half), kKeys).record, replaced);

    // Key 0 without the others; no customer at all.
    EXPECT_FALSE(intake::ReadOrder(u"申込者名 = 誰か\r\n"_s, kKeys).record);
    EXPECT_FALSE(intake::ReadOrder(u"お世話になっております。\n"_s, kKeys).record);
    // A shop's mail says which part was read.
    const intake::Read shop = intake::ReadOrder(u"ご注文者情報\nお名前：鈴木 花子 様\n郵便番号：〒5300001\n"
                                                u"住所：大阪府北区梅田1-1\n電話番号：06-1111-2222\n"_s,
                                                kKeys);
    ASSERT_TRUE(shop.record);
    EXPECT_EQ((*shop.record)[CustomerRecord::Address], u"北区梅田1-1"_s);
    EXPECT_FALSE(shop.readFrom.isEmpty());
    EXPECT_TRUE(shop.refusal.isEmpty());
    // Checked against the postal table: 530-0001 is 大阪市北区, not 京都; read with that doubt.
    const intake::Read wrong = intake::ReadOrder(u"ご注文者情報\nお名前：鈴木 花子 様\n郵便番号：〒5300001\n"
                                                 u"住所：京都府京都市中京区河原町通1-2\n電話番号：06-1111-2222\n"_s,
                                                 kKeys);
    ASSERT_TRUE(wrong.Unsure());
    EXPECT_EQ(wrong.doubts, (std::vector<recognise::Doubt>{
                                {CustomerRecord::PostalCode, u"郵便番号 530-0001 は大阪府大阪市北区の番号です。"_s}}));
    EXPECT_TRUE(wrong.refusal.isEmpty());
    // The keys' cut is stored as cut; the contradiction is only said.
    const intake::Read cut = intake::ReadOrder(support::OrderMail(support::Customer(
                                                   u"鈴木花子"_s, u"530-0001"_s, u"京都府"_s, u"京都市中京区1"_s,
                                                   u"06-1111-2222"_s)),
                                               kKeys);
    EXPECT_FALSE(cut.Unsure());
    EXPECT_EQ(cut.postalNote, u"郵便番号 530-0001 は大阪府大阪市北区の番号です。"_s);
    // The shop's own code and number are no customer's, whatever their label.
    const intake::Shop ours{u"530-0001"_s, u"06-1111-2222"_s};
    EXPECT_FALSE(intake::ReadOrder(u"ご注文者情報\nお名前：鈴木 花子 様\n郵便番号：〒5300001\n"
                                   u"住所：大阪府北区梅田1-1\n電話番号：06-1111-2222\n"_s,
                                   kKeys, ours)
                     .record);
}

class IntakeTakeTest : public support::TempDirTest {};

TEST_F(IntakeTakeTest, StoredAlreadyStoredAndNothingToStore)
{
    EXPECT_FALSE(intake::TakeOrder(QString(), kKeys));
    const std::optional<intake::Taken> unread = intake::TakeOrder(u"こんにちは\r\n"_s, kKeys);
    ASSERT_TRUE(unread);
    EXPECT_FALSE(unread->read.record);
    EXPECT_EQ(unread->registration, (store::Registration{Result::Failed, store::Trouble::Unknown}));
    EXPECT_FALSE(QFile::exists(File()));  // nothing read, nothing made

    support::MailLayout lf;
    lf.lineBreak = u"\n";
    EXPECT_EQ(intake::TakeOrder(support::OrderMail(kSuzuki, lf), kKeys)->registration.result, Result::Stored);
    EXPECT_EQ(intake::TakeOrder(support::OrderMail(kSuzuki), kKeys)->registration.result, Result::AlreadyStored);
    CustomerRecord tooLong = kSuzuki;
    tooLong[CustomerRecord::Address] = QString(101, u'町');
    const std::optional<intake::Taken> refused = intake::TakeOrder(support::OrderMail(tooLong), kKeys);
    EXPECT_EQ(refused->read.record, tooLong);  // read, but not stored
    EXPECT_EQ(refused->registration, (store::Registration{Result::Failed, store::Trouble::ValueTooLong}));
}

// A customer the evidence does not settle is read with its doubts and never stored unseen, alone or in a batch.
TEST_F(IntakeTakeTest, UnsureCustomersAreNotStored)
{
    const QString unsure = u"お名前：林 三郎\n郵便番号：060-0001\n住所：東京都千代田区千代田1-1\n電話番号：011-222-3333\n"_s;
    const std::optional<intake::Taken> one = intake::TakeOrder(unsure, kKeys);
    ASSERT_TRUE(one && one->Unsure());
    EXPECT_EQ(one->registration, (store::Registration{Result::Failed, store::Trouble::Unknown}));
    EXPECT_FALSE(QFile::exists(File()));
    const QString texts[] = {unsure, support::OrderMail(kSuzuki)};
    const std::vector<std::optional<intake::Taken>> taken = intake::TakeOrders(texts, kKeys);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_TRUE(taken[0]->Unsure());
    EXPECT_EQ(taken[1]->registration.result, Result::Stored);
    EXPECT_EQ(support::StoredCustomers(File()), std::vector<CustomerRecord>{kSuzuki});

    // In a batch it is counted apart: neither stored nor a mail without a
    // customer. Where the list cannot be written it is kept nowhere either,
    // and so counted not stored, like the customers.
    const mail::Message mails[] = {{true, unsure}, {true, support::OrderMail(kSuzuki)}, {true, u"こんにちは\n"_s}};
    for (const std::optional<store::Trouble> notStoring :
         {std::optional<store::Trouble>(), std::optional(store::Trouble::NotACustomerList)}) {
        const std::vector<intake::MailOutcome> outcomes = intake::TakeMails(mails, kKeys, {}, notStoring);
        ASSERT_EQ(outcomes.size(), 3u);
        EXPECT_FALSE(outcomes[0].taken->read.doubts.empty());
        intake::BatchCounts counts;
        for (const intake::MailOutcome &outcome : outcomes)
            counts.Count(outcome);
        EXPECT_EQ(counts.noCustomer, 1);
        if (notStoring) {
            EXPECT_EQ(outcomes[0].result, intake::MailResult::NotStored);
            EXPECT_EQ(counts.notStored, 2);
        } else {
            EXPECT_EQ(outcomes[0].result, intake::MailResult::Unsure);
            EXPECT_EQ(counts.alreadyStored, 1);
            EXPECT_EQ(intake::BatchPhrases(counts).join(QString()),
                      u"3件を読み込みました（登録 0件・登録済 1件・要確認 1件・抽出不可 1件）"_s);
        }
    }
    EXPECT_EQ(support::StoredCustomers(File()), std::vector<CustomerRecord>{kSuzuki});
}

// Several mails at once: each read as one is, the customers stored together,
// one entry per text in its order.
TEST_F(IntakeTakeTest, SeveralMailsStoredTogether)
{
    const CustomerRecord other =
        support::Customer(u"林三郎"_s, u"060-0001"_s, u"北海道"_s, u"中央区北一条1"_s, u"011-222-3333"_s);
    const QString texts[] = {support::OrderMail(kSuzuki), QString(), u"お問い合わせです。\n"_s,
                             support::OrderMail(kSuzuki), support::OrderMail(other)};
    const std::vector<std::optional<intake::Taken>> taken = intake::TakeOrders(texts, kKeys);
    ASSERT_EQ(taken.size(), std::size(texts));
    EXPECT_FALSE(taken[1]);
    std::vector<Result> results;
    for (const auto &t : taken)
        if (t)
            results.push_back(t->registration.result);
    EXPECT_EQ(results, (std::vector<Result>{Result::Stored, Result::Failed, Result::AlreadyStored, Result::Stored}));
    EXPECT_EQ(taken[4]->read.record, other);
}

// A batch whose list fails tells each mail's customer not stored, apart from
// the mails without one; after a failure that the next batch would meet
// again (meibo.mdb is no customer list), the rest is read and counted, not tried.
TEST_F(IntakeTakeTest, AListThatFailsLeavesTheCustomersNotStoredAndIsNotTriedAgain)
{
    QStringList paths;
    QByteArray mbox;
    for (std::size_t i = 0; i < 2 * store::kBatchSize + 1; ++i) {
        CustomerRecord c = support::NumberedCustomer(u"客"_s, int(i));
        mbox += "From shop@example.jp\n\n" + support::OrderMail(c, {u"\n"}).toUtf8() + "\n";
    }
    mbox += "From shop@example.jp\n\nお問い合わせです。\n";
    QFile file(dirPath() + u"/Inbox"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(mbox);
    file.close();
    QFile list(File());
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("not a customer list\n");
    list.close();
    int batchesTried = 0;
    store::testing::beforeRegistrationStep = [&](store::RegistrationStep step) {
        batchesTried += step == store::kTakeWorkspace;
    };
    intake::MailFiles files({file.fileName()});
    ASSERT_EQ(files.kind(), intake::MailFiles::Kind::Batch);
    std::vector<intake::LastMail> shown;
    const intake::BatchCounts counts =
        files.Run(kKeys, {}, {{}, [&](const intake::LastMail &last) { shown.push_back(last); }});
    store::testing::beforeRegistrationStep = nullptr;
    EXPECT_EQ(batchesTried, 1);
    EXPECT_EQ(counts.read, int(2 * store::kBatchSize + 2));
    EXPECT_EQ(counts.notStored, int(2 * store::kBatchSize + 1));
    EXPECT_EQ(counts.notStoredWhy, store::Trouble::NotACustomerList);
    EXPECT_EQ(counts.noCustomer, 1);
    EXPECT_EQ(counts.stored + counts.alreadyStored, 0);
    ASSERT_EQ(shown.size(), 3u);  // after each batch, its last mail
    EXPECT_EQ(shown.back().text, u"お問い合わせです。\n"_s);
    EXPECT_EQ(shown.back().lastRead->read.record, support::NumberedCustomer(u"客"_s, int(2 * store::kBatchSize)));
    EXPECT_EQ(intake::BatchPhrases(counts),
              (QStringList{u"1001件を登録できませんでした。"_s, u"meibo.mdb が名簿のファイルではありません。"_s}));
}

// Where a mail came from decides its order's key: a Message-ID however it
// came (read apart, or in a pasted header), else the text, with a subject
// read apart from it. Every door gets the source it says.
TEST(IntakeNote, TheKeyOfEachDoorsMail)
{
    const QString body = support::OrderMail(kSuzuki);
    intake::Read read{kSuzuki, {}, {}};
    read.orderNumber = u"A-1"_s;
    const QString header = u"Message-ID: <m1@shop.example>\r\nSubject: ご注文\r\n\r\n"_s;
    const struct {
        const char *what;
        QString text;
        intake::Origin origin;
        QString key, messageId, subject;
    } cases[] = {
        {"a paste", body, {}, store::MailKey({}, body), {}, {}},
        {"a paste with its header", header + body, {}, u"<m1@shop.example>"_s, u"<m1@shop.example>"_s, u"ご注文"_s},
        {"a file with a Message-ID", body, {store::OrderSource::MailFile, u"m1@shop.example"_s, u"ご注文"_s},
         u"<m1@shop.example>"_s, u"<m1@shop.example>"_s, u"ご注文"_s},
        {"a file without one", body, {store::OrderSource::MailFile, {}, u"ご注文"_s},
         store::MailKey({}, u"Subject: ご注文\n\n"_s + body), {}, u"ご注文"_s},
        {"received", body, {store::OrderSource::Mailbox, u"<m2@shop.example>"_s, {}}, u"<m2@shop.example>"_s,
         u"<m2@shop.example>"_s, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const store::OrderNote note = intake::NoteOf(c.text, read, c.origin);
        EXPECT_EQ(note.mailKey, c.key);
        EXPECT_EQ(note.messageId, c.messageId);
        EXPECT_EQ(note.subject, c.subject);
        EXPECT_EQ(note.orderNumber, u"A-1"_s);
        EXPECT_EQ(note.source, c.origin.source);
    }
}

}  // namespace
