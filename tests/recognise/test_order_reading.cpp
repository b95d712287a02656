// Reading by content and checking with the postal data: refusals, labels
// known only by their words, values that do not fit, the shop's own data,
// English and Western-order address blocks.

#include "phone/phone.h"
#include "postal/postal.h"
#include "recognise/order_recogniser.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using recognise::ReadingContext;

namespace {

// As the main window reads: the build's postal table and the telephone library.
ReadingContext Context()
{
    ReadingContext c;
    c.lookup = &postal::Lookup;
    c.formatTelephone = &phone::FormatJapanese;
    return c;
}

const QString kRest = u"\n電話番号：03-1234-5678\n"_s;

struct Case {
    const char *name;
    QString mail;
    QString refusal = {};  // empty: read
    QString address = {};  // when read
    QString prefecture = {};
    QString doubt = {};  // the postal code's, when read; empty: sure
};

TEST(OrderReadingTest, CheckedAgainstThePostalData)
{
    const std::vector<Case> cases{
        {"agrees",
         u"お名前：山田 太郎\n郵便番号：100-0001\n住所：東京都千代田区千代田1-1"_s + kRest,
         {},
         u"千代田区千代田1-1"_s,
         u"東京都"_s},
        // A code that contradicts the address says where the code is, and nothing is stored unseen.
        {.name = "other prefecture",
         .mail = u"お名前：山田 太郎\n郵便番号：100-0001\n住所：大阪府大阪市北区梅田1-1"_s + kRest,
         .address = u"大阪市北区梅田1-1"_s,
         .prefecture = u"大阪府"_s,
         .doubt = u"郵便番号 100-0001 は東京都千代田区の番号です。"_s},
        {.name = "other municipality",
         .mail = u"お名前：山田 太郎\n郵便番号：100-0001\n住所：東京都港区芝公園4-2"_s + kRest,
         .address = u"港区芝公園4-2"_s,
         .prefecture = u"東京都"_s,
         .doubt = u"郵便番号 100-0001 は東京都千代田区の番号です。"_s},
        {.name = "town without its municipality",
         .mail = u"お名前：山田 太郎\n郵便番号：100-0001\n住所：東京都千代田1-1"_s + kRest,
         .address = u"千代田1-1"_s,
         .prefecture = u"東京都"_s,
         .doubt = u"郵便番号 100-0001 は東京都千代田区の番号です。"_s},
        {"prefecture from the code",
         u"お名前：山田 太郎\n郵便番号：530-0001\n住所：大阪市北区梅田1-1"_s + kRest,
         {},
         u"大阪市北区梅田1-1"_s,
         u"大阪府"_s},
        {"a 郡 left out",
         u"お名前：山田 太郎\n郵便番号：046-0003\n住所：北海道余市町黒川町1-1"_s + kRest,
         {},
         u"余市町黒川町1-1"_s,
         u"北海道"_s},
        // 950-1132 is shared by two wards: the second is as good as the first.
        {"code shared by municipalities",
         u"お名前：山田 太郎\n郵便番号：950-1132\n住所：新潟県新潟市江南区丸潟新田1"_s + kRest,
         {},
         u"新潟市江南区丸潟新田1"_s,
         u"新潟県"_s},
        {"a Kyoto street before the town",
         u"お名前：山田 太郎\n郵便番号：604-8005\n住所：京都府京都市中京区河原町通三条上る恵比須町1"_s + kRest,
         {},
         u"京都市中京区河原町通三条上る恵比須町1"_s,
         u"京都府"_s},
        // A code newer than the table passes when its area lies where the address says.
        {"newer code, known area",
         u"お名前：山田 太郎\n郵便番号：100-0099\n住所：東京都千代田区千代田9-9"_s + kRest,
         {},
         u"千代田区千代田9-9"_s,
         u"東京都"_s},
        {.name = "newer code, other area",
         .mail = u"お名前：山田 太郎\n郵便番号：100-0099\n住所：大阪府大阪市北区梅田1-1"_s + kRest,
         .address = u"大阪市北区梅田1-1"_s,
         .prefecture = u"大阪府"_s,
         .doubt = u"郵便番号 100-0099 は郵便番号データにありません。"_s},
        {.name = "unknown code",
         .mail = u"お名前：山田 太郎\n郵便番号：999-9999\n住所：東京都千代田区千代田1-1"_s + kRest,
         .address = u"千代田区千代田1-1"_s,
         .prefecture = u"東京都"_s,
         .doubt = u"郵便番号 999-9999 は郵便番号データにありません。"_s},
        // The street line under a label nobody names so is read by its content
        // (it begins with the code's municipality, or with a prefecture) and
        // joined with the building line; the building line alone is never the address.
        {"street line under an unknown label",
         u"お名前：山田 太郎\n郵便番号：100-0001\n都道府県：東京都\nご自宅：千代田区千代田1-1\n"
         u"建物名：千代田ハイツ101"_s +
             kRest,
         {},
         u"千代田区千代田1-1 千代田ハイツ101"_s,
         u"東京都"_s},
        {"unknown label, the line from the prefecture",
         u"お名前：山田 太郎\n郵便番号：100-0001\nご自宅：東京都千代田区千代田1-1\n建物名：千代田ハイツ101"_s + kRest,
         {},
         u"千代田区千代田1-1 千代田ハイツ101"_s,
         u"東京都"_s},
        {"unknown label alone, its value below",
         u"お名前：山田 太郎\n郵便番号：100-0001\n■ご自宅\n千代田区千代田1-1\n建物名：千代田ハイツ101"_s + kRest,
         {},
         u"千代田区千代田1-1 千代田ハイツ101"_s,
         u"東京都"_s},
        {"a labelled street wins over an unknown line",
         u"お名前：山田 太郎\n郵便番号：100-0001\nご自宅：千代田区丸の内1-1\n住所：東京都千代田区千代田1-1"_s + kRest,
         {},
         u"千代田区千代田1-1"_s,
         u"東京都"_s},
        {"unknown line in another municipality",
         u"お名前：山田 太郎\n郵便番号：100-0001\nご自宅：港区芝公園4-2\n建物名：千代田ハイツ101"_s + kRest,
         u"住所が見つかりません。"_s},
        {.name = "unknown line from another prefecture",
         .mail = u"お名前：山田 太郎\n郵便番号：100-0001\nご自宅：大阪府大阪市北区梅田1-1\n建物名：梅田ハイツ101"_s + kRest,
         .address = u"大阪市北区梅田1-1 梅田ハイツ101"_s,
         .prefecture = u"大阪府"_s,
         .doubt = u"郵便番号 100-0001 は東京都千代田区の番号です。"_s},
        {"a label its words exclude", u"お名前：山田 太郎\n郵便番号：100-0001\n勤務先：千代田区千代田1-1\n建物名：千代田ハイツ101"_s + kRest,
         u"住所が見つかりません。"_s},
        {"building line only", u"お名前：山田 太郎\n郵便番号：100-0001\n都道府県：東京都\n建物名：千代田ハイツ101"_s + kRest,
         u"住所が見つかりません。"_s},
        {"no telephone", u"お名前：山田 太郎\n郵便番号：100-0001\n住所：東京都千代田区千代田1-1\n"_s,
         u"電話番号が見つかりません。"_s},
    };
    for (const Case &c : cases) {
        const auto got = recognise::Recognise(c.mail, Context());
        if (!c.refusal.isEmpty()) {
            EXPECT_FALSE(got.order) << c.name;
            EXPECT_EQ(got.refusal, c.refusal) << c.name;
            continue;
        }
        ASSERT_TRUE(got.order) << c.name << ": " << got.refusal.toStdString();
        EXPECT_EQ(got.order->record[3], c.address) << c.name;
        EXPECT_EQ(got.order->record[2], c.prefecture) << c.name;
        const std::vector<recognise::Doubt> doubts =
            c.doubt.isEmpty() ? std::vector<recognise::Doubt>{}
                              : std::vector<recognise::Doubt>{{CustomerRecord::PostalCode, c.doubt}};
        EXPECT_EQ(got.order->doubts, doubts) << c.name;
    }
}

TEST(OrderReadingTest, LabelsByTheirWordsAndValuesThatDoNotFit)
{
    const QString head = u"お名前：山田 太郎\n郵便番号：100-0001\n住所：東京都千代田区千代田1-1\n"_s;
    const std::vector<std::pair<QString, QString>> cases{
        {u"お電話：03-1234-5678"_s, u"03-1234-5678"_s},
        {u"ご連絡先電話：03-1234-5678"_s, u"03-1234-5678"_s},
        {u"Phone number: 03-1234-5678"_s, u"03-1234-5678"_s},
        {u"denwa=03-1234-5678"_s, u"03-1234-5678"_s},
        // Digits alone are grouped by the area code, whatever its length.
        {u"電話番号：0467123456"_s, u"0467-12-3456"_s},
        {u"電話番号：０９８２１２３４５６"_s, u"0982-12-3456"_s},
        // An e-mail address under a label that may mean telephone is passed over.
        {u"連絡先：taro@example.jp\n携帯：090-1234-5678"_s, u"090-1234-5678"_s},
        {u"電話番号：taro@example.jp\nTEL：03-1234-5678"_s, u"03-1234-5678"_s},
        // An exact label beats one known by its words, wherever it stands.
        {u"お電話：03-1111-2222\n電話番号：03-1234-5678"_s, u"03-1234-5678"_s},
        // Fax and company numbers are no customer's telephone, also when a telephone word follows.
        {u"会社 Tel：03-8888-8888\nお電話：03-1234-5678"_s, u"03-1234-5678"_s},
        {u"FAX番号：03-9999-9999\n会社電話：03-8888-8888\nTel：03-1234-5678"_s, u"03-1234-5678"_s},
    };
    for (const auto &[lines, telephone] : cases) {
        const auto got = recognise::Recognise(head + lines + u'\n', Context());
        ASSERT_TRUE(got.order) << lines.toStdString() << ": " << got.refusal.toStdString();
        EXPECT_EQ(got.order->record[4], telephone) << lines.toStdString();
    }
    // Other fields named by their words.
    const auto got = recognise::Recognise(u"ご氏名（漢字）：山田 太郎\nご住所の郵便番号：100-0001\n"
                                          u"所在地（都道府県から）：東京都千代田区千代田1-1\nTEL：03-1234-5678\n"_s,
                                          Context());
    ASSERT_TRUE(got.order) << got.refusal.toStdString();
    EXPECT_EQ(got.order->record, (CustomerRecord{{u"山田 太郎"_s, u"100-0001"_s, u"東京都"_s, u"千代田区千代田1-1"_s,
                                                  u"03-1234-5678"_s}}));
}

TEST(OrderReadingTest, TheShopsOwnDataIsNeverTheCustomers)
{
    ReadingContext context = Context();
    context.shopPostalCode = u"600-8216"_s;
    context.shopTelephone = u"075-000-1111"_s;
    // The shop's number under a customer's label is passed over; here nothing else is left.
    const auto alone = recognise::Recognise(
        u"お名前：山田 太郎\n郵便番号：100-0001\n住所：東京都千代田区千代田1-1\n電話番号：075-000-1111\n"_s, context);
    EXPECT_FALSE(alone.order);
    EXPECT_EQ(alone.refusal, u"電話番号が見つかりません。"_s);
    // Its address block is not the customer, however complete.
    const auto block = recognise::Recognise(u"ご注文ありがとうございます。\n\nてぬぐい工房\n〒600-8216\n"
                                            u"京都府京都市下京区東塩小路町1\n075-000-1111\n\n山田 太郎\n〒100-0001\n"
                                            u"東京都千代田区千代田1-1\n03-1234-5678\n"_s,
                                            context);
    ASSERT_TRUE(block.order) << block.refusal.toStdString();
    EXPECT_EQ(block.order->record[0], u"山田 太郎"_s);
    EXPECT_EQ(block.order->record[4], u"03-1234-5678"_s);
}

TEST(OrderReadingTest, EnglishLabelsAndWesternOrder)
{
    const std::vector<std::pair<QString, QString>> cases{
        {u"Name: 山田 太郎\nZip: 100-0001\nAddress: 千代田1-1, 千代田区, 東京都, Japan\nPhone: 03-1234-5678\n"_s,
         u"千代田区 千代田1-1"_s},
        {u"Bill to:\n山田 太郎\n千代田1-1\nサンプルビル5F\n千代田区,  東京都, 100-0001\nJapan\nT: 03-1234-5678\n"_s,
         u"千代田区 千代田1-1 サンプルビル5F"_s},
        {u"Billing address\n山田 太郎\n千代田1-1\n100-0001 千代田区\n東京都\nJapan\n03-1234-5678\n"_s,
         u"千代田区 千代田1-1"_s},
        // Delivery first, the billing block below: the orderer is taken.
        {u"Shipping address\n山田 花子\n梅田1-1\n大阪市北区, 大阪府 530-0001\n06-6123-4567\n\nBilling address\n"
         u"山田 太郎\n千代田1-1\n千代田区, 東京都 100-0001\n03-1234-5678\n"_s,
         u"千代田区 千代田1-1"_s},
    };
    for (const auto &[mail, address] : cases) {
        const auto got = recognise::Recognise(mail, Context());
        ASSERT_TRUE(got.order) << mail.toStdString() << ": " << got.refusal.toStdString();
        EXPECT_EQ(got.order->record,
                  (CustomerRecord{{u"山田 太郎"_s, u"100-0001"_s, u"東京都"_s, address, u"03-1234-5678"_s}}))
            << mail.toStdString();
    }
}

}  // namespace
