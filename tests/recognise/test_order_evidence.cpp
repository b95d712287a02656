// The causes of wrong customers, each as an invented mail: where an address
// ends, who the orderer is, what of a value is the name, and what a person
// reads at a glance. Each mail gives its customer sure, or with the fields
// it doubts, or nothing; never a wrong customer stored unseen.

#include "phone/phone.h"
#include "postal/postal.h"
#include "recognise/order_recogniser.h"
#include "support/qt_printers.h"

#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A names dictionary of a few names, as the program's would answer.
const QSet<QString> kFamilyNames{u"佐藤"_s, u"橋本"_s, u"山田"_s, u"佐々木"_s, u"田中"_s, u"鈴木"_s, u"松田"_s};
// Asked only for the first word of a name, to confirm that it is a given name standing before a
// family name. The two sets share no word.
const QSet<QString> kGivenNames{u"沙織"_s, u"花子"_s, u"太郎"_s, u"奈々"_s, u"一郎"_s, u"杏"_s, u"美咲"_s};

// Pairs the real postal and telephone functions with the small dictionary above, so the name cases
// do not hang on the content of the program's names table. checkAddress stays unset.
recognise::ReadingContext Context()
{
    recognise::ReadingContext c;
    c.lookup = &postal::Lookup;
    c.formatTelephone = &phone::FormatJapanese;
    c.isFamilyName = [](QStringView w) { return kFamilyNames.contains(w.toString()); };
    // Gives true, false or undecided. 佐々木 奈々 is true at the first test, whatever the second word;
    // 沙織 橋本 is false, as both sets agree on it; two words unknown to the sets give nullopt.
    c.familyNameFirst = [](QStringView a, QStringView b) -> std::optional<bool> {
        if (kFamilyNames.contains(a.toString()))
            return true;
        // Both words must be known before the order is called reversed. An unknown word before 山田
        // stays undecided rather than being turned round.
        if (kFamilyNames.contains(b.toString()) && kGivenNames.contains(a.toString()))
            return false;
        return std::nullopt;
    };
    return c;
}

// One mail and the exact outcome it must give. The name also becomes part of the test's name, so
// it must stay distinct after the replacement done where the suite is instantiated. Mails are
// written with \n; the test makes the \r\n form itself.
struct Case {
    const char *name;
    QString mail;
    // The five values, then "?fields" doubted; or "!" and the refusal.
    QStringList expected;
};

// The lines of a complete order except the name, so a case need only put its name lines in front.
// Text placed before it must end with a line break, or the postal code's label would not start a
// line.
const QString kRest = u"郵便番号：100-0001\n住所：東京都千代田区千代田1-1\n電話番号：03-1234-5678\n"_s;
// What kRest gives together with the name 山田 太郎. The prefecture is split off the address, and the
// order of the values is the order of the record's fields.
const QStringList kTaro{u"山田 太郎"_s, u"100-0001"_s, u"東京都"_s, u"千代田区千代田1-1"_s, u"03-1234-5678"_s};

// Works on a copy, so kTaro stays as it is for the other cases. The field is an index into the
// five values: 0 is the name, 3 the address.
QStringList With(QStringList values, int field, const QString &value)
{
    values[field] = value;
    return values;
}

std::vector<Case> Cases()
{
    // A case expecting plain kTaro demands that there be no doubt at all. Where nothing tells
    // which of two people ordered, the first in the mail is expected with its doubts: 田中 一郎 with
    // ?name,telephone for the repeated labels, ?name for the bare blocks. A heading or greeting
    // that decides gives 山田 太郎 sure, even when he comes second. A value the postal data
    // contradicts is kept as written and doubted, as 530-0001 with a Tokyo address is.
    return {
        // Where an address ends: its building line, also after a blank line; never a remark.
        {"building line below the address",
         u"お名前：山田 太郎\n郵便番号：100-0001\n住所：東京都千代田区千代田1-1\nグリーンハイツ201\n"
         u"電話番号：03-1234-5678\n"_s,
         With(kTaro, 3, u"千代田区千代田1-1 グリーンハイツ201"_s)},
        {"building line after a blank line",
         u"お名前：山田 太郎\n郵便番号：100-0001\n住所：東京都千代田区千代田1-1\n\n千代田ハイツ 305号室\n\n"
         u"電話番号：03-1234-5678\n"_s,
         With(kTaro, 3, u"千代田区千代田1-1 千代田ハイツ 305号室"_s)},
        {"room number alone below the address value",
         u"■お名前\n山田 太郎\n■ご住所\n〒100-0001\n東京都千代田区千代田1-1\n\n201\n■電話番号\n03-1234-5678\n"_s,
         With(kTaro, 3, u"千代田区千代田1-1 201"_s)},
        {"a remark after the address is not glued on",
         u"■お名前\n山田 太郎\n■ご住所\n〒100-0001\n東京都千代田区千代田1-1\nギフト包装あり\n"
         u"■電話番号\n03-1234-5678\n"_s,
         kTaro},
        {"the details of another field after a labelled address",
         u"お名前：山田 太郎\n郵便番号：100-0001\n住所：東京都千代田区千代田1-1\n配送の詳細はメールで\n"
         u"電話番号：03-1234-5678\n"_s,
         kTaro},
        {"a sentence after a blank line is no building",
         u"お名前：山田 太郎\n郵便番号：100-0001\n住所：東京都千代田区千代田1-1\n\n不在の場合は宅配ボックスへ。\n"
         u"電話番号：03-1234-5678\n"_s,
         kTaro},

        // Who the orderer is: the headings are weighed, whatever their order.
        {"delivery before billing under the same labels",
         u"■配送方法・お届け先\n配送方法：宅配便\nお名前：田中 一郎\n郵便番号：530-0001\n住所：大阪府大阪市北区梅田1-1\n"
         u"電話番号：06-6123-4567\n\n■支払方法・請求先\n支払方法：代金引換\nお名前：山田 太郎\n"_s +
             kRest,
         kTaro},
        {"ご注文者 after お届け先",
         u"[お届け先]\nお名前：田中 一郎\n郵便番号：530-0001\n住所：大阪府大阪市北区梅田1-1\n"
         u"電話番号：06-6123-4567\n[ご注文者]\nお名前：山田 太郎\n"_s +
             kRest,
         kTaro},
        {"the same labels twice with no heading to tell",
         u"お名前：田中 一郎\n郵便番号：530-0001\n住所：大阪府大阪市北区梅田1-1\n電話番号：06-6123-4567\n"
         u"----\nお名前：山田 太郎\n"_s +
             kRest,
         {u"田中 一郎"_s, u"530-0001"_s, u"大阪府"_s, u"大阪市北区梅田1-1"_s, u"06-6123-4567"_s, u"?name,telephone"_s}},
        {"two address blocks and no greeting",
         u"ご注文ありがとうございます。\n\n田中 一郎\n〒530-0001\n大阪府大阪市北区梅田1-1\n06-6123-4567\n\n"
         u"山田 太郎\n〒100-0001\n東京都千代田区千代田1-1\n03-1234-5678\n"_s,
         {u"田中 一郎"_s, u"530-0001"_s, u"大阪府"_s, u"大阪市北区梅田1-1"_s, u"06-6123-4567"_s, u"?name"_s}},
        {"the greeting names the orderer's block",
         u"山田 太郎 様\n\nご注文ありがとうございます。\n\n田中 一郎\n〒530-0001\n大阪府大阪市北区梅田1-1\n"
         u"06-6123-4567\n\n山田 太郎\n〒100-0001\n東京都千代田区千代田1-1\n03-1234-5678\n"_s,
         kTaro},

        // Names: sub-labels, honorifics and readings out; family name first.
        {"sub-labels in a name",
         u"お名前：[姓] 佐々木 [名] 奈々\n"_s + kRest,
         With(kTaro, 0, u"佐々木 奈々"_s)},
        {"sub-labels with separators",
         u"氏名：姓：佐々木　名：奈々 様\n"_s + kRest,
         With(kTaro, 0, u"佐々木 奈々"_s)},
        {"given name first",
         u"お名前：沙織 橋本\n"_s + kRest,
         {u"橋本 沙織"_s, u"100-0001"_s, u"東京都"_s, u"千代田区千代田1-1"_s, u"03-1234-5678"_s, u"?name"_s}},
        {"labels of the two parts settle the order",
         u"名：沙織\n姓：橋本\n"_s + kRest,
         With(kTaro, 0, u"橋本 沙織"_s)},
        {"a near-miss first label, 以上 at the end",
         u"申込者名 山田太郎\n郵便番号 = 100-0001\n都道府県 = 東京都\nご 住 所 = 千代田区千代田1-1\n"
         u"電話番号 = 03-1234-5678\n\n以上\n"_s,
         With(kTaro, 0, u"山田太郎"_s)},
        {"以上 is never a name",
         u"申込者名\n\n以上\n"_s + kRest,
         {u"!名前が見つかりません。"_s}},
        {"a greeting under the name's label is no name",
         u"お名前：いつもお世話になっております。\n"_s + kRest,
         {u"!名前が見つかりません。"_s}},

        // What a person reads at a glance.
        {"担当者名", u"会社名：架空商事\nご担当者名：山田 太郎 様\n"_s + kRest, kTaro},
        {"a list mark and the value on the next line",
         u"- お名前\n山田 太郎\n- 郵便番号\n100-0001\n- ご住所\n東京都千代田区千代田1-1\n- 電話番号\n03-1234-5678\n"_s,
         kTaro},
        {"numbered labels",
         u"1. お名前：山田 太郎\n2. 郵便番号：100-0001\n3. ご住所：東京都千代田区千代田1-1\n4. 電話番号：03-1234-5678\n"_s,
         kTaro},
        {"labels parted from their values by blanks",
         u"お名前　　山田 太郎\n郵便番号　　100-0001\nご住所　　東京都千代田区千代田1-1\n電話番号　　03-1234-5678\n"_s,
         kTaro},

        // What the postal data says against a code is a doubt, never a silent row.
        {"a code of another prefecture",
         u"お名前：山田 太郎\n郵便番号：530-0001\n住所：東京都千代田区千代田1-1\n電話番号：03-1234-5678\n"_s,
         {u"山田 太郎"_s, u"530-0001"_s, u"東京都"_s, u"千代田区千代田1-1"_s, u"03-1234-5678"_s, u"?postal_code"_s}},
        {"two telephones as sure as each other",
         u"お名前：山田 太郎\n郵便番号：100-0001\n住所：東京都千代田区千代田1-1\n電話番号：03-1234-5678\n"
         u"TEL：03-9999-0000\n"_s,
         {u"山田 太郎"_s, u"100-0001"_s, u"東京都"_s, u"千代田区千代田1-1"_s, u"03-1234-5678"_s, u"?telephone"_s}},
    };
}

// Puts a result into the form of Case::expected: a refusal is a single entry, an order its five
// values with one more entry only if something is doubted. A doubt nobody expected therefore makes
// the lists differ in length and fails the case.
QStringList Outcome(const recognise::Recognition &got)
{
    if (!got.order)
        return {u'!' + got.refusal};
    QStringList out(got.order->record.fields.begin(), got.order->record.fields.end());
    // Indexed by the doubt's field number, so the order must stay that of the record's fields.
    static const char *const keys[] = {"name", "postal_code", "prefecture", "address", "telephone"};
    QStringList doubted;
    // A field doubted for two reasons is named once. Names keep the order in which the doubts were
    // raised, so ?name,telephone would not match telephone raised first.
    for (const recognise::Doubt &d : got.order->doubts)
        if (!doubted.contains(QLatin1String(keys[d.field])))
            doubted << QLatin1String(keys[d.field]);
    if (!doubted.isEmpty())
        out << u'?' + doubted.join(u',');
    return out;
}

// Each Case becomes a test of its own under Causes/OrderEvidenceTest, apart from the plain tests
// further down that use the same suite name without the prefix.
class OrderEvidenceTest : public ::testing::TestWithParam<Case> {};

TEST_P(OrderEvidenceTest, GivesItsCustomerOrSaysWhatItDoubts)
{
    const Case &c = GetParam();
    // Mail may come with either line end, and both must give the same customer. A \r left on a
    // value, or a blank line no longer seen as blank, would show up in the second round.
    for (const QString &end : {u"\n"_s, u"\r\n"_s}) {
        QString mail = c.mail;
        mail.replace(u'\n', end);
        const recognise::Recognition got = recognise::Recognise(mail, Context());
        // Gathered only for the failure message; the comparison itself looks at which fields are
        // doubted, not why.
        QStringList reasons;
        if (got.order)
            for (const recognise::Doubt &d : got.order->doubts)
                reasons << d.reason;
        EXPECT_EQ(Outcome(got), c.expected) << reasons.join(u' ').toStdString();
    }
}

// GoogleTest accepts only ASCII letters, digits and underscores in these names, and they must
// differ within the suite. Every other byte becomes an underscore, so 担当者名, four characters of
// three UTF-8 bytes, turns into twelve of them; a second name of twelve such bytes would clash
// with it.
INSTANTIATE_TEST_SUITE_P(Causes, OrderEvidenceTest, ::testing::ValuesIn(Cases()), [](const auto &test) {
    std::string name;
    for (char ch : std::string(test.param.name))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

// The doubts' sentences say what is doubted and why.
TEST(OrderEvidenceTest, DoubtsSayWhy)
{
    const auto reordered = recognise::Recognise(u"お名前：沙織 橋本\n"_s + kRest, Context());
    // Stops the test here on a refusal, since the next line reads through the optional.
    ASSERT_TRUE(reordered.order);
    // Compares the whole list, so the field, the exact sentence and the absence of further doubts
    // are all checked. The sentence quotes the name as the mail had it, 沙織 橋本, so a person can
    // undo the turn.
    EXPECT_EQ(reordered.order->doubts, (std::vector<recognise::Doubt>{
                                           {CustomerRecord::Name, u"姓と名の順を入れ替えました（メールでは「沙織 橋本」）。"_s}}));
    const auto contradicted = recognise::Recognise(
        u"お名前：山田 太郎\n郵便番号：150-0001\n住所：大阪府大阪市北区梅田1-1\n電話番号：06-6123-4567\n"_s, Context());
    ASSERT_TRUE(contradicted.order);
    // The address is in Osaka and the code in Tokyo, yet only the code is doubted; the sentence
    // names the place the code belongs to.
    EXPECT_EQ(contradicted.order->doubts,
              (std::vector<recognise::Doubt>{{CustomerRecord::PostalCode, u"郵便番号 150-0001 は東京都渋谷区の番号です。"_s}}));
}

// The reading and the order's number, as the mail gives them.
TEST(OrderEvidenceTest, ReadingAndOrderNumber)
{
    struct {
        QString lines;
        // The whole reading first, then its two parts, which are filled only in the case whose
        // mail labels them separately as セイ and メイ.
        recognise::NameReading reading;
        // Expected in plain half-width characters: ２０２６－０００１ in the mail becomes 2026-0001. Empty
        // where the mail gives no number.
        QString order;
    } cases[] = {
        {u"ご注文番号：1024\nお名前：山田 太郎\nフリガナ：ヤマダ タロウ\n"_s, {u"ヤマダ タロウ"_s, {}, {}}, u"1024"_s},
        {u"注文 #A-77 を承りました\nお名前：山田 太郎（やまだ たろう）様\n"_s, {u"やまだ たろう"_s, {}, {}}, u"A-77"_s},
        {u"受付番号：２０２６－０００１\nお名前(姓)：山田\nお名前(名)：太郎\nセイ：ヤマダ\nメイ：タロウ\n"_s,
         {u"ヤマダ タロウ"_s, u"ヤマダ"_s, u"タロウ"_s},
         u"2026-0001"_s},
        {u"お名前：太郎 山田\nお名前(カナ)：タロウ ヤマダ\n"_s, {u"ヤマダ タロウ"_s, {}, {}}, {}},
    };
    for (const auto &c : cases) {
        const auto got = recognise::Recognise(c.lines + kRest, Context());
        ASSERT_TRUE(got.order) << c.lines.toStdString();
        // In the last case the name is turned from 太郎 山田, and the reading must turn with it, from
        // タロウ ヤマダ to ヤマダ タロウ.
        EXPECT_EQ(got.order->reading, c.reading) << c.lines.toStdString();
        EXPECT_EQ(got.order->orderNumber, c.order) << c.lines.toStdString();
        // Each form of the name ends as the same value: the reading in brackets and 様 are dropped,
        // separately labelled parts are joined with a blank, and a reversed name is put family
        // name first.
        EXPECT_EQ(got.order->record[0], u"山田 太郎"_s) << c.lines.toStdString();
    }
}

}  // namespace
