// Order mails as form mailers send them, and the values the recogniser makes
// of what it reads; the shop systems' own mails are in the corpus
// (test_order_corpus), some of them read here with CR line ends as well.

#include "recognise/order_recogniser.h"
#include "support/qt_printers.h"

#include <QFile>

#include <gtest/gtest.h>

#include <optional>

using recognise::NormaliseName;
using recognise::NormalisePostalCode;
using recognise::NormaliseTelephone;
using recognise::RecogniseOrder;
using recognise::SplitPrefecture;

using namespace Qt::StringLiterals;

namespace {

using Values = std::array<const char16_t *, 5>;

struct MailCase {
    const char *name;
    const char16_t *mail;            // LF line ends; each case also runs with CR LF and CR
    std::optional<Values> expected;  // nullopt: no customer
    const char16_t *description = nullptr;
};

// A "[ 項目 ] 値" form mailer, full-width digits, reading in brackets.
constexpr char16_t kBracketForm[] = uR"(お問い合わせフォームから送信されました。

[ お名前 ] 渡辺 直子（ワタナベ ナオコ）
[ フリガナ ] ワタナベ ナオコ
[ 郵便番号 ] 〒０６０－０００１
[ 住所 ] 北海道札幌市中央区北一条西1-1
[ 電話番号 ] ０１１－１２３－４５６７
[ メールアドレス ] naoko@example.jp

--
送信日時 : 2024/05/01 10:00
)";

// A "項目 = 値" CGI form mailer with its own field names.
constexpr char16_t kCgiForm[] = uR"(-----------------------------------
姓 = 伊藤
名 = 光
zip = 7300011
都道府県 = 広島県
市区町村 = 広島市中区
番地 = 基町1-1
建物名 =
tel = 082-123-4567
-----------------------------------
)";

// Values under their labels, the address over two lines.
constexpr char16_t kValuesBelow[] = uR"(■お名前
加藤 優 様

■郵便番号
980-0811

■ご住所
宮城県仙台市青葉区一番町1-1
グリーンハイツ201

■電話番号
080-1234-5678
)";

// The key boxes' format with a malformed name line: no key 0, so read here.
constexpr char16_t kMalformedKeys[] = u"申込者名 =山田 花子\n郵便番号 = 100-0001\n都道府県 = 東京都\n"
                                      u"ご\u3000住\u3000所 = 千代田区千代田1-1\n電話番号 = 03-1234-5678\n";

std::vector<MailCase> Cases()
{
    return {
        {"bracket_form", kBracketForm,
         Values{u"渡辺 直子", u"060-0001", u"北海道", u"札幌市中央区北一条西1-1", u"011-123-4567"},
         u"項目名のついた行から読み取りました。"},
        {"cgi_form", kCgiForm, Values{u"伊藤 光", u"730-0011", u"広島県", u"広島市中区 基町1-1", u"082-123-4567"}},
        {"values_below", kValuesBelow,
         Values{u"加藤 優", u"980-0811", u"宮城県", u"仙台市青葉区一番町1-1 グリーンハイツ201", u"080-1234-5678"}},
        {"malformed_key_lines", kMalformedKeys,
         Values{u"山田 花子", u"100-0001", u"東京都", u"千代田区千代田1-1", u"03-1234-5678"}},

        // Labels that name the delivery go to it, wherever they stand.
        {"delivery_labels_first",
         u"お届け先お名前：佐藤 一郎\nお届け先住所：東京都千代田区千代田1-1\nお名前：佐藤 花子\n"
         u"住所：〒604-8001 京都府京都市中京区河原町通1-2\n電話番号：075-123-4567\nお届け先電話番号：03-1234-5678\n",
         Values{u"佐藤 花子", u"604-8001", u"京都府", u"京都市中京区河原町通1-2", u"075-123-4567"}},
        // The only person of a mail is its customer, even under お届け先.
        {"delivery_alone", u"【お届け先】\n〒100-0001\n東京都千代田区千代田1-1\n佐藤 一郎 様\nTEL 03-1234-5678\n",
         Values{u"佐藤 一郎", u"100-0001", u"東京都", u"千代田区千代田1-1", u"03-1234-5678"},
         u"「お届け先」の住所欄から読み取りました。"},

        {"no_customer", u"ご注文番号：1024\n商品名：手ぬぐい 藍\n数量：3\n合計：￥3,300\n", std::nullopt},
        {"shop_footer_alone",
         u"――――――――――\nてぬぐい屋（架空）\n〒600-0000 京都府京都市下京区架空町1\nTEL：075-000-0000\n"
         u"URL：https://shop.example.jp/\n",
         std::nullopt},
        {"four_fields", u"お名前：佐藤 花子\n郵便番号：604-8001\n住所：京都府京都市中京区河原町通1-2\n", std::nullopt},
        // The shop's TEL never stands in for the customer's missing one.
        {"footer_does_not_complete",
         u"お名前：佐藤 花子\n郵便番号：604-8001\n住所：京都府京都市中京区河原町通1-2\n"
         u"----------\nてぬぐい屋（架空）\nhttps://shop.example.jp/\nTEL：075-000-0000\n",
         std::nullopt},
        // The recipient is no customer of ours when the orderer is incomplete.
        {"delivery_never_stands_in",
         u"【ご注文者】\nお名前：佐藤 花子\n電話番号：075-123-4567\n\n【お届け先】\nお名前：佐藤 一郎\n"
         u"郵便番号：100-0001\n住所：東京都千代田区千代田1-1\n電話番号：03-1234-5678\n",
         std::nullopt},
        {"invalid_values", u"申込者名 =山田\n郵便番号 = 1\n都道府県 = 2\nご 住 所 = 3\n電話番号 = 4\n", std::nullopt},
        {"address_without_prefecture",
         u"お名前：佐藤 花子\n郵便番号：604-8001\n住所：京都市中京区河原町通1-2\n"
         u"電話番号：075-123-4567\n",
         std::nullopt},
    };
}

QString WithLineEnds(const char16_t *mail, const QString &end)
{
    QString text = QString::fromUtf16(mail);
    text.replace(u'\n', end);
    return text;
}

class RecogniseOrderTest : public ::testing::TestWithParam<MailCase> {};

TEST_P(RecogniseOrderTest, ReadsTheOrderer)
{
    const MailCase &c = GetParam();
    for (const QString &end : {u"\n"_s, u"\r\n"_s, u"\r"_s}) {
        const auto got = RecogniseOrder(WithLineEnds(c.mail, end));
        const std::string ends = end == u"\n"_s ? "LF" : end == u"\r"_s ? "CR" : "CR LF";
        if (!c.expected) {
            if (got)
                ADD_FAILURE() << ends << ": read " << got->record[0].toStdString();
            continue;
        }
        ASSERT_TRUE(got) << ends;
        for (std::size_t i = 0; i < 5; ++i)
            EXPECT_EQ(got->record[i], QString::fromUtf16((*c.expected)[i])) << ends << ", field " << i;
        if (c.description) {
            EXPECT_EQ(got->Description(), QString::fromUtf16(c.description));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Mails, RecogniseOrderTest, ::testing::ValuesIn(Cases()),
                         [](const auto &test) { return std::string(test.param.name); });

// Shop systems' mails of the corpus with lone CRs as line ends, and the
// sentence that says which part of them was read.
TEST(RecogniseOrderTest, CorpusMailsWithCarriageReturns)
{
    const std::pair<const char *, const char16_t *> cases[] = {
        {"eccube2_order_mail.txt", u"「ご注文者情報」の項目から読み取りました。"},
        {"woocommerce_new_order.txt", u"「請求先住所」の住所欄から読み取りました。"},
        {"zencart_ja_order.txt", u"「ご請求先」の住所欄から読み取りました。"},
        {"welcart_order_mail.txt", u"「ご注文者」の項目から読み取りました。"},
    };
    for (const auto &[file, description] : cases) {
        QFile f(QStringLiteral(VELMIRO_CORPUS_DIR "/") + QLatin1String(file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file;
        QString mail = QString::fromUtf8(f.readAll());
        const auto lf = RecogniseOrder(mail);
        mail.replace(u'\n', u'\r');
        const auto cr = RecogniseOrder(mail);
        ASSERT_TRUE(lf && cr) << file;
        EXPECT_EQ(cr->record, lf->record) << file;
        EXPECT_EQ(cr->Description(), QString::fromUtf16(description)) << file;
    }
}

TEST(RecogniserLabelsTest, OnlyWholeLabelsMatch)
{
    // お名前(カナ) and 電話番号2 are other fields; the reading never becomes the name.
    const auto got = RecogniseOrder(u"お名前(カナ)：サトウ ハナコ\nお名前：佐藤 花子\n郵便番号：604-8001\n"
                                    u"住所：京都府京都市中京区河原町通1-2\n電話番号2：090-0000-0000\n"
                                    u"FAX電話番号：075-999-9999\n電話番号：075-123-4567\n"_s);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->record[0], u"佐藤 花子"_s);
    EXPECT_EQ(got->record[4], u"075-123-4567"_s);
}

TEST(RecogniserLabelsTest, SeparatorsAndDecorations)
{
    const std::vector<QString> lines{
        u"お名前 = 佐藤 花子"_s,
        u"お名前=佐藤 花子"_s,
        u"お名前:佐藤 花子"_s,
        u"お名前 : 佐藤 花子"_s,
        u"お名前：佐藤 花子"_s,
        u"お名前\t佐藤 花子"_s,
        u"お 名 前\u3000：\u3000佐藤 花子"_s,
        u"[ お名前 ] 佐藤 花子"_s,
        u"【お名前】佐藤 花子"_s,
        u"■お名前：佐藤 花子"_s,
        u"◆お名前：佐藤 花子"_s,
        u"・お名前：佐藤 花子"_s,
        u"お名前（必須）：佐藤 花子"_s,
    };
    const QString rest = u"\n郵便番号：604-8001\n住所：京都府京都市中京区河原町通1-2\n電話番号：075-123-4567\n"_s;
    for (const QString &line : lines) {
        const auto got = RecogniseOrder(line + rest);
        ASSERT_TRUE(got) << line.toStdString();
        EXPECT_EQ(got->record[0], u"佐藤 花子"_s) << line.toStdString();
    }
}

TEST(RecogniserLabelsTest, ValueBelowStopsAtTheNextLabel)
{
    // An empty building line takes nothing from the telephone line below it.
    const auto got = RecogniseOrder(u"お名前：\n佐藤 花子\n郵便番号：\n604-8001\n都道府県：京都府\n市区町村：\n"
                                    u"京都市中京区\n番地：河原町通1-2\n建物名：\n電話番号：075-123-4567\n"_s);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->record, (CustomerRecord{{u"佐藤 花子"_s, u"604-8001"_s, u"京都府"_s, u"京都市中京区 河原町通1-2"_s,
                                            u"075-123-4567"_s}}));
}

TEST(RecogniserLabelsTest, LineEndsAtEveryPosition)
{
    // Lines are looked for several units at a time: a line end must be found
    // wherever it falls, beside tabs and characters above U+8000 alike.
    const std::array<QString, 5> lines{u"お名前：佐藤 花子"_s, u"郵便番号：604-8001"_s,
                                       u"住所：京都府京都市中京区河原町通1-2"_s, u"電話番号：075-123-4567"_s,
                                       u"\t龍\t"_s};
    for (int pad = 0; pad < 10; ++pad) {
        for (const QString &end : {u"\n"_s, u"\r\n"_s, u"\r"_s}) {
            QString text = QString(pad, u'龍') + end;
            for (const QString &line : lines)
                text += line + QString(pad, u' ') + end;
            const auto got = RecogniseOrder(text);
            ASSERT_TRUE(got) << pad;
            EXPECT_EQ(got->record[4], u"075-123-4567"_s) << pad;
        }
    }
}

TEST(RecogniserValuesTest, Names)
{
    const std::vector<std::pair<QString, QString>> cases{
        {u"  山田 太郎　様 "_s, u"山田 太郎"_s},
        {u"山田太郎殿"_s, u"山田太郎"_s},
        {u"山田 太郎（ヤマダ タロウ）"_s, u"山田 太郎"_s},
        {u"山田 太郎 様 (やまだ たろう)"_s, u"山田 太郎"_s},
        {u"山田 太郎（ヤマダ タロウ）様"_s, u"山田 太郎"_s},
        {u"山田\u3000太郎"_s, u"山田\u3000太郎"_s},      // inner blanks kept
        {u"山田 太郎 (本社)"_s, u"山田 太郎 (本社)"_s},  // not a reading
        {u"ヤマダ タロウ"_s, u"ヤマダ タロウ"_s},        // a name in katakana stays
        {u"様"_s, QString()},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(NormaliseName(in), out) << in.toStdString();
}

TEST(RecogniserValuesTest, PostalCodes)
{
    const std::vector<std::pair<QString, QString>> cases{
        {u"100-0001"_s, u"100-0001"_s},
        {u"〒100-0001"_s, u"100-0001"_s},
        {u"〒 1000001"_s, u"100-0001"_s},
        {u"１００－０００１"_s, u"100-0001"_s},
        {u"100ー0001"_s, u"100-0001"_s},
        {u"100-001"_s, QString()},
        {u"10000011"_s, QString()},
        {u"100-0001 東京都"_s, QString()},
        {u"abc"_s, QString()},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(NormalisePostalCode(in), out) << in.toStdString();
}

TEST(RecogniserValuesTest, Telephones)
{
    const std::vector<std::pair<QString, QString>> cases{
        {u"03-1234-5678"_s, u"03-1234-5678"_s},
        {u"０７５－１２３－４５６７"_s, u"075-123-4567"_s},
        {u"(03)1234-5678"_s, u"03-1234-5678"_s},
        {u"075 123 4567"_s, u"075-123-4567"_s},
        {u"+81 90-1234-5678"_s, u"090-1234-5678"_s},
        {u"03-1234-5678（自宅）"_s, u"03-1234-5678"_s},
        // Digits alone, hyphenated where the number's prefix settles the groups.
        {u"0312345678"_s, u"03-1234-5678"_s},
        {u"0661234567"_s, u"06-6123-4567"_s},
        {u"09012345678"_s, u"090-1234-5678"_s},
        {u"05012345678"_s, u"050-1234-5678"_s},
        {u"0120123456"_s, u"0120-123-456"_s},
        {u"08001234567"_s, u"0800-123-4567"_s},
        {u"0751234567"_s, u"0751234567"_s},  // the area code's length is not settled by its first digits
        {u"123-4567-8901"_s, QString()},     // not from 0
        {u"03-1234-567"_s, QString()},       // 9 digits
        {u"090-1234-56789"_s, QString()},    // 12 digits
        {u"03-1234-5678内線"_s, QString()},
        {u"TEL 03-1234-5678"_s, QString()},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(NormaliseTelephone(in), out) << in.toStdString();
}

TEST(RecogniserValuesTest, Prefectures)
{
    const std::vector<std::array<QString, 3>> cases{
        {u"東京都千代田区千代田1-1"_s, u"東京都"_s, u"千代田区千代田1-1"_s},
        {u"京都府京都市中京区1-2"_s, u"京都府"_s, u"京都市中京区1-2"_s},
        {u"京都市中京区1-2"_s, QString(), u"京都市中京区1-2"_s},  // a city, not 京都府
        {u"東京都 府中市1-1"_s, u"東京都"_s, u"府中市1-1"_s},
        {u"府中市1-1"_s, QString(), u"府中市1-1"_s},
        {u"北海道札幌市"_s, u"北海道"_s, u"札幌市"_s},
        {u"鹿児島県鹿児島市"_s, u"鹿児島県"_s, u"鹿児島市"_s},
        {u"大阪市北区"_s, QString(), u"大阪市北区"_s},
    };
    for (const auto &[in, prefecture, rest] : cases) {
        const auto [p, r] = SplitPrefecture(in);
        EXPECT_EQ(p, prefecture) << in.toStdString();
        EXPECT_EQ(r, rest) << in.toStdString();
    }
}

}  // namespace

namespace {

// Every row of the label tables can match: written as labels are compared,
// short enough to be read, and listed once.
TEST(RecogniserTables, EveryRowIsWellFormed)
{
    EXPECT_EQ(recognise::TableProblems(), QStringList());
    for (const char16_t *broken :
         {u"", u"お 名前", u"Name", u"ｔｅｌ", u"お名前(必須)", u"電話番号※", u"ご住所　", u"お名前･カナ"})
        EXPECT_FALSE(recognise::LabelProblem(QString::fromUtf16(broken)).isEmpty())
            << QString::fromUtf16(broken).toStdString();
    EXPECT_FALSE(recognise::LabelProblem(QString(41, u'名')).isEmpty());
    EXPECT_TRUE(recognise::LabelProblem(u"お名前(カナ)").isEmpty());
    EXPECT_TRUE(recognise::LabelProblem(u"zipcode").isEmpty());
}

}  // namespace
