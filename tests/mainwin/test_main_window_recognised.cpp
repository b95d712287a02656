// Shop-system mails pasted into the real main window: read without the key
// boxes, registered as any other paste.

#include "export/export_formats.h"
#include "listwin/dialogs.h"
#include "listwin/edit_dialog.h"
#include "mainwin/main_window.h"
#include "store/customer_record.h"
#include "support/customers.h"
#include "support/main_window_test.h"
#include "support/qt_printers.h"
#include "support/raw_sqlite.h"
#include "support/windows.h"
#include "toolkit/toolkit.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using support::Ui;

namespace {

const QString kStored = u"名簿登録終了しました。"_s;
const QString kDuplicate = u"既に登録済です。"_s;
const QString kFailed = u"抽出できませんでした。"_s;

// An EC-CUBE style mail: the orderer, then a delivery address.
const QString kShopMail = u"佐藤 花子 様\r\n\r\n"
                          u"************************************************\r\n"
                          u"　ご注文者情報\r\n"
                          u"************************************************\r\n"
                          u"　お名前　：佐藤 花子　様\r\n"
                          u"　郵便番号：〒6048001\r\n"
                          u"　住所　　：京都府京都市中京区河原町通1-2\r\n"
                          u"　電話番号：０７５－１２３－４５６７\r\n\r\n"
                          u"◎お届け先\r\n"
                          u"　お名前　：佐藤 一郎　様\r\n"
                          u"　郵便番号：〒100-0001\r\n"
                          u"　住所　　：東京都千代田区千代田1-1\r\n"
                          u"　電話番号：03-1234-5678\r\n"_s;

const CustomerRecord kSato =
    support::Customer(u"佐藤 花子"_s, u"604-8001"_s, u"京都府"_s, u"京都市中京区河原町通1-2"_s, u"075-123-4567"_s);

class MainWindowRecognisedTest : public support::MainWindowFixture {
protected:
    // A dialog no test expects fails the test instead of waiting for a person.
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        listwin::SetDialogHook([](QDialog &d) {
            ADD_FAILURE() << "a dialog opened: " << d.objectName().toStdString();
            return int(QDialog::Rejected);
        });
    }
    void TearDown() override
    {
        listwin::SetDialogHook(nullptr);
        toolkit::SetMessageBoxHook(nullptr);
        MainWindowFixture::TearDown();
    }
    void Paste(const QString &text)
    {
        Ui(*form_).pasteBox->SetText(QString());  // as a click into the box does
        Ui(*form_).pasteBox->SetText(text);
    }
    CustomerRecord Shown() const
    {
        CustomerRecord r;
        for (int i = 0; i < 5; ++i)
            r[std::size_t(i)] = Ui(*form_).valueBoxes[i]->text();
        return r;
    }
    std::vector<CustomerRecord> Rows() const { return support::StoredCustomers(File()); }
};

TEST_F(MainWindowRecognisedTest, ShopMailIsStoredNormalisedOnce)
{
    Paste(kShopMail);
    EXPECT_EQ(Ui(*form_).statusLabel->text(), kStored);
    EXPECT_EQ(Ui(*form_).statusLabel->toolTip(), u"「ご注文者情報」の項目から読み取りました。"_s);
    EXPECT_EQ(Shown(), kSato);
    EXPECT_EQ(Rows(), std::vector<CustomerRecord>{kSato});

    Paste(kShopMail);
    EXPECT_EQ(Ui(*form_).statusLabel->text(), kDuplicate);
    EXPECT_EQ(Rows(), std::vector<CustomerRecord>{kSato});
}

TEST_F(MainWindowRecognisedTest, KeyZeroPresentKeepsTheStrictCut)
{
    Paste(kShopMail);
    ASSERT_EQ(Shown(), kSato);
    // Key 0 is there, the address key is not: the key boxes' failure stands,
    // although the recogniser could read every line.
    Paste(u"申込者名 = 鈴木 一郎\r\n郵便番号 = 100-0001\r\n都道府県 = 東京都\r\n住所 = 千代田区千代田1-1\r\n"
          u"電話番号 = 03-1234-5678\r\n"_s);
    EXPECT_EQ(Ui(*form_).statusLabel->text(), kFailed);
    EXPECT_TRUE(Ui(*form_).statusLabel->toolTip().isEmpty());
    EXPECT_EQ(Shown(), kSato);
    EXPECT_EQ(Rows(), std::vector<CustomerRecord>{kSato});

    // With every key present the values are cut as written, not normalised.
    Paste(u"申込者名 =  鈴木 一郎 様\r\n郵便番号 = 〒1000001\r\n都道府県 = 東京都\r\n"
          u"ご 住 所 = 東京都千代田区千代田1-1\r\n電話番号 = 0312345678\r\n"_s);
    EXPECT_EQ(Ui(*form_).statusLabel->text(), kStored);
    EXPECT_TRUE(Ui(*form_).statusLabel->toolTip().isEmpty());
    EXPECT_EQ(Shown(), support::Customer(u" 鈴木 一郎 様"_s, u"〒1000001"_s, u"東京都"_s, u"東京都千代田区千代田1-1"_s,
                                         u"0312345678"_s));
}

TEST_F(MainWindowRecognisedTest, MalformedNameLineIsReadWithoutTheKeys)
{
    // No key 0 in the text, so the labelled lines are recognised instead.
    for (const QString &nameLine :
         {u"申込者名 =佐藤 花子"_s, u"申込者名 ＝ 佐藤 花子"_s, u"申込者名\u3000=\u3000佐藤 花子"_s}) {
        QDir(dir_.path()).remove(u"meibo.mdb"_s);
        Paste(nameLine +
              u"\r\n郵便番号 = 604-8001\r\n都道府県 = 京都府\r\nご\u3000住\u3000所 = 京都市中京区河原町通1-2\r\n"
              u"電話番号 = 075-123-4567\r\n"_s);
        EXPECT_EQ(Ui(*form_).statusLabel->text(), kStored) << nameLine.toStdString();
        EXPECT_EQ(Rows(), std::vector<CustomerRecord>{kSato}) << nameLine.toStdString();
    }
}

TEST_F(MainWindowRecognisedTest, UnreadableMailFailsAsBefore)
{
    Paste(kShopMail);
    ASSERT_EQ(Shown(), kSato);
    const std::vector<std::pair<QString, QString>> cases{
        {u"ご注文ありがとうございます。\r\n合計：￥3,300\r\n"_s, kFailed},
        {u" \r\n\u3000\r\n"_s, kFailed},
        // A customer without a telephone: the second line says what is missing.
        {u"お名前：鈴木 一郎\r\n郵便番号：100-0001\r\n住所：東京都千代田区千代田1-1\r\n"_s,
         kFailed + u"\n電話番号が見つかりません。"_s},
    };
    for (const auto &[text, status] : cases) {
        Paste(text);
        EXPECT_EQ(Ui(*form_).statusLabel->text(), status);
        EXPECT_TRUE(Ui(*form_).statusLabel->toolTip().isEmpty());
        EXPECT_EQ(Shown(), kSato);
    }
    EXPECT_EQ(Rows(), std::vector<CustomerRecord>{kSato});
}

// A mail the evidence does not settle is never stored unseen: the customer
// dialog opens filled with what was read, the doubtful field marked and why;
// Esc stores nothing and says so, OK stores what the dialog shows.
TEST_F(MainWindowRecognisedTest, UnsureMailOpensTheDialogFilledAndMarked)
{
    const QString mail =
        u"【購入者】\r\n松田 杏 様\r\n〒100-0001\r\n大阪府大阪市北区梅田1-1-1\r\nTEL：06-6123-4567\r\n"_s;
    const CustomerRecord read = support::Customer(u"松田 杏"_s, u"100-0001"_s, u"大阪府"_s, u"大阪市北区梅田1-1-1"_s,
                                                  u"06-6123-4567"_s);
    int opened = 0;
    int answer = QDialog::Rejected;
    std::function<void(CustomerDialog &)> edit;
    listwin::SetDialogHook([&](QDialog &d) {
        auto *dialog = qobject_cast<CustomerDialog *>(&d);
        if (!dialog)
            return int(QDialog::Rejected);
        ++opened;
        EXPECT_EQ(dialog->Value(), read);
        // The postal code's box is marked, with the place the code stands for; no other is.
        const auto *why = dialog->findChild<QLabel *>(u"Mark1"_s);
        EXPECT_TRUE(why && why->text().contains(u"郵便番号 100-0001 は東京都千代田区の番号です。"_s));
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(dialog->findChild<QLineEdit *>(u"Value%1"_s.arg(i))->property("doubted").toBool(), i == 1) << i;
        EXPECT_TRUE(dialog->findChild<QLabel *>(u"MarksNote"_s));
        if (edit)
            edit(*dialog);
        return answer;
    });
    int questions = 0;
    toolkit::SetMessageBoxHook([&](const toolkit::MessageBoxRequest &) { ++questions; });

    Paste(mail);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(Ui(*form_).statusLabel->text(), u"名簿に登録しませんでした。"_s);
    EXPECT_FALSE(QFile::exists(File()));  // nothing stored, not even the file made

    // OK stores it as shown, the contradiction it was told of not asked about again.
    answer = QDialog::Accepted;
    Paste(mail);
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(Ui(*form_).statusLabel->text(), kStored);
    EXPECT_EQ(Shown(), read);
    EXPECT_EQ(Rows(), std::vector<CustomerRecord>{read});

    // Corrected in the dialog, the corrected customer is stored.
    edit = [](CustomerDialog &dialog) {
        dialog.findChild<QLineEdit *>(u"Value2"_s)->setText(u"東京都"_s);
        dialog.findChild<QLineEdit *>(u"Value3"_s)->setText(u"千代田区千代田1-1"_s);
    };
    Paste(mail);
    const CustomerRecord corrected = support::Customer(u"松田 杏"_s, u"100-0001"_s, u"東京都"_s,
                                                       u"千代田区千代田1-1"_s, u"06-6123-4567"_s);
    EXPECT_EQ(Ui(*form_).statusLabel->text(), kStored);
    EXPECT_EQ(Rows(), (std::vector<CustomerRecord>{read, corrected}));
    EXPECT_EQ(questions, 0);
}

// The key texts' cut is stored exactly as cut; a postal code that
// contradicts its address is said on the status line's second line.
TEST_F(MainWindowRecognisedTest, KeyCutWithAContradictingCodeIsStoredAndSaid)
{
    Paste(u"申込者名 = 松田 杏\r\n郵便番号 = 100-0001\r\n都道府県 = 大阪府\r\nご 住 所 = 大阪市北区梅田1-1-1\r\n"
          u"電話番号 = 06-6123-4567\r\n"_s);
    EXPECT_EQ(Ui(*form_).statusLabel->text(), kStored + u"\n郵便番号 100-0001 は東京都千代田区の番号です。"_s);
    EXPECT_EQ(Rows(), (std::vector<CustomerRecord>{support::Customer(u"松田 杏"_s, u"100-0001"_s, u"大阪府"_s,
                                                                     u"大阪市北区梅田1-1-1"_s, u"06-6123-4567"_s)}));
}

TEST_F(MainWindowRecognisedTest, BuildingLineIsNeverStoredAsTheAddress)
{
    // The municipality-and-street field carries a label nobody names so: it
    // is read by its content (the postal code's municipality) and joined with
    // the building field, never left out.
    const CustomerRecord whole = support::Customer(u"鈴木 一郎"_s, u"100-0001"_s, u"東京都"_s,
                                                   u"千代田区千代田1-1 千代田ハイツ101"_s, u"03-1234-5678"_s);
    Paste(u"お名前：鈴木 一郎\r\n郵便番号：100-0001\r\n都道府県：東京都\r\nご自宅：千代田区千代田1-1\r\n"
          u"建物名：千代田ハイツ101\r\n電話番号：03-1234-5678\r\n"_s);
    EXPECT_EQ(Ui(*form_).statusLabel->text(), kStored);
    EXPECT_EQ(Rows(), std::vector<CustomerRecord>{whole});
    // Named by its words, the same field gives the same customer.
    Paste(u"お名前：鈴木 "
          u"一郎\r\n郵便番号：100-0001\r\n都道府県：東京都\r\nご住所（市区町村・番地）：千代田区千代田1-1\r\n"
          u"建物名：千代田ハイツ101\r\n電話番号：03-1234-5678\r\n"_s);
    EXPECT_EQ(Ui(*form_).statusLabel->text(), kDuplicate);
    // A street line of another municipality is none of this code's: without
    // it the building field alone is refused, and nothing is stored.
    Paste(u"お名前：鈴木 二郎\r\n郵便番号：100-0001\r\n都道府県：東京都\r\nご自宅：港区芝公園4-2\r\n"
          u"建物名：千代田ハイツ101\r\n電話番号：03-1234-5678\r\n"_s);
    EXPECT_EQ(Ui(*form_).statusLabel->text(), kFailed + u"\n住所が見つかりません。"_s);
    EXPECT_EQ(Rows(), std::vector<CustomerRecord>{whole});
}

TEST_F(MainWindowRecognisedTest, TheShopInItsSenderSettingsIsNeverTheCustomer)
{
    // The shop's own block stands first and looks like any customer's.
    const QString mail = u"ご注文ありがとうございます。\r\n\r\nてぬぐい工房\r\n〒600-8216\r\n"
                         u"京都府京都市下京区東塩小路町1\r\n075-000-1111\r\n\r\n松田 杏\r\n〒100-0001\r\n"
                         u"東京都千代田区千代田1-1\r\n03-1234-5678\r\n"_s;
    exporting::Sender shop;
    shop.name = u"てぬぐい工房"_s;
    shop.postalCode = u"600-8216"_s;
    shop.telephone = u"075-000-1111"_s;
    exporting::SaveSender(shop);
    form_ = std::make_unique<MainWindow>();  // reads 発送元の設定 as it starts
    // Without a names dictionary that knows 松田, a name read from unlabelled
    // lines alone is shown for a look first; either way it is the customer's.
    listwin::SetDialogHook([](QDialog &d) {
        auto *dialog = qobject_cast<CustomerDialog *>(&d);
        EXPECT_TRUE(dialog && dialog->Value()[CustomerRecord::Name] == u"松田 杏"_s);
        return int(QDialog::Accepted);
    });
    Paste(mail);
    EXPECT_EQ(Ui(*form_).statusLabel->text(), kStored);
    EXPECT_EQ(Rows(), (std::vector<CustomerRecord>{support::Customer(u"松田 杏"_s, u"100-0001"_s, u"東京都"_s,
                                                                     u"千代田区千代田1-1"_s, u"03-1234-5678"_s)}));
}

}  // namespace
