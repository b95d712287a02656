// A day's orders through the real windows: mails pasted into the main
// window, 今日の注文 and 未発送 from the list, labels and a carrier file made
// for them, 発送済みにしますか？, and the next day's mail; the history in 修正….
#include "list_fixture.h"

#include "listwin/order_history.h"
#include "mainwin/main_window.h"
#include "orders/shipping.h"
#include "store/orders.h"
#include "store/registration.h"
#include "store/testing.h"
#include "support/example_shop.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStringDecoder>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <ctime>

using namespace Qt::StringLiterals;
using listwin_test::Answer;
using listwin_test::Customer;
using support::Ui;

namespace {

const CustomerRecord kYamada =
    Customer(u"山田太郎"_s, u"100-0001"_s, u"東京都"_s, u"千代田区千代田1-1"_s, u"03-1234-5678"_s);
const CustomerRecord kSuzuki =
    Customer(u"鈴木花子"_s, u"530-0001"_s, u"大阪府"_s, u"大阪市北区梅田1-1"_s, u"06-1111-2222"_s);
const CustomerRecord kSato =
    Customer(u"佐藤一郎"_s, u"060-0001"_s, u"北海道"_s, u"札幌市中央区北一条西2-1"_s, u"011-222-3333"_s);

// The orders window's rows: name, then what the view says of the customer.
QStringList Rows(QDialog &d)
{
    auto *table = d.findChild<QTableWidget *>(u"OrderTable"_s);
    QStringList rows;
    for (int row = 0; table && row < table->rowCount(); ++row)
        rows << table->item(row, 0)->text() + u" /"_s + table->item(row, table->columnCount() - 1)->text();
    return rows;
}

Answer Informed()
{
    return [](QDialog &d) {
        EXPECT_EQ(d.objectName(), u"InformationBox"_s);
        return d.result();
    };
}

QString Result(QDialog &d)
{
    return d.findChild<QLabel *>(u"OrdersResult"_s)->text();
}

void Click(QDialog &d, const QString &button)
{
    auto *b = d.findChild<QPushButton *>(button);
    ASSERT_NE(b, nullptr) << button.toStdString();
    b->click();
}

class OrderViewsTest : public listwin_test::DialogAnswersTest {
protected:
    void SetUp() override
    {
        DialogAnswersTest::SetUp();
        qputenv("TZ", "Asia/Tokyo");
        tzset();
        ASSERT_TRUE(config_.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config_.path());
        At(QDate(2026, 3, 10), QTime(9, 0));
        paste_ = std::make_unique<MainWindow>();
    }
    void TearDown() override
    {
        paste_.reset();
        store::testing::utcNow = nullptr;
        DialogAnswersTest::TearDown();
    }
    // Now is that time in Tokyo, for the store and the windows.
    void At(QDate date, QTime time)
    {
        const QString now = store::StoredTime(QDateTime(date, time, Qt::LocalTime));
        store::testing::utcNow = [now] { return now; };
    }
    // c's mail pasted into the main window; what its status line says.
    QString Paste(const CustomerRecord &c, const QString &greeting = {})
    {
        Ui(*paste_).pasteBox->SetText(greeting + support::OrderMail(c));
        return Ui(*paste_).statusLabel->text();
    }
    QAction *Action(const char *name) const
    {
        return Ui(*form_).customerList->findChild<QMenu *>(u"ListMenu"_s)->findChild<QAction *>(QLatin1String(name));
    }
    // The list's menu item opens the orders window; act is what the user does in it.
    void InOrders(const char *action, std::function<void(QDialog &)> act)
    {
        answers_.push_back([act = std::move(act)](QDialog &d) {
            EXPECT_EQ(d.objectName(), u"OrdersWindow"_s);
            act(d);
            return int(QDialog::Rejected);
        });
        Action(action)->trigger();
    }
    // What sqlite3 reads of the orders: customer's name, shipped date or -.
    static QString Orders()
    {
        QProcess cli;
        cli.start(u"sqlite3"_s, {store::kFileName, u"SELECT m.\"申込者名\", coalesce(o.shipped, '-') FROM orders o "
                                                   u"JOIN meibo m ON m.rowid = o.customer ORDER BY o.id;"_s});
        if (!cli.waitForFinished(30000) || cli.exitCode() != 0)
            return u"sqlite3 failed"_s;
        return QString::fromUtf8(cli.readAllStandardOutput());
    }

    QTemporaryDir config_;
    std::unique_ptr<MainWindow> paste_;
};

TEST_F(OrderViewsTest, TodaysOrdersAreShippedAndTomorrowsComeBack)
{
    // Yamada ordered last week, and that order went out.
    At(QDate(2026, 3, 3), QTime(20, 0));
    ASSERT_EQ(Paste(kYamada, u"先週のご注文です。\r\n"_s), u"名簿登録終了しました。"_s);
    Show();
    InOrders("UnshippedAction", [](QDialog &d) { Click(d, u"MarkShipped"_s); });
    EXPECT_EQ(Orders(), u"山田太郎|2026-03-03\n"_s);

    // Today three mails, his among them; one pasted twice.
    At(QDate(2026, 3, 10), QTime(8, 5));
    EXPECT_EQ(Paste(kSuzuki), u"名簿登録終了しました。"_s);
    EXPECT_EQ(Paste(kYamada), u"既に登録済です。"_s);
    EXPECT_EQ(Paste(kSato), u"名簿登録終了しました。"_s);
    EXPECT_EQ(Paste(kSato), u"既に登録済です。"_s);  // the same mail twice: one order

    QString question;
    InOrders("TodaysOrdersAction", [&](QDialog &d) {
        EXPECT_EQ(Result(d), u"今日の注文：3件"_s);
        EXPECT_EQ(Rows(d), (QStringList{u"佐藤一郎 /注文 1件・未発送 1件"_s, u"山田太郎 /注文 1件・未発送 1件"_s,
                                        u"鈴木花子 /注文 1件・未発送 1件"_s}));
        Click(d, u"Unshipped"_s);
        EXPECT_EQ(Result(d), u"未発送：3件"_s);
        Click(d, u"TodaysOrders"_s);
        // Labels for all three, printed, then marked.
        answers_.push_back(listwin_test::PressIn(u"LabelDialog"_s, u"PreviewButton"_s));
        answers_.push_back([](QDialog &preview) {
            EXPECT_EQ(preview.objectName(), u"LabelPreview"_s);
            return int(QDialog::Accepted);  // printed
        });
        answers_.push_back(listwin_test::PressIn(u"YesNoBox"_s, u"Yes"_s, &question));
        Click(d, u"OrderLabels"_s);
        EXPECT_EQ(Rows(d).front(), u"佐藤一郎 /注文 1件・発送済み"_s);
        Click(d, u"Unshipped"_s);
        EXPECT_EQ(Rows(d), QStringList{});
        // Undone, the three are to ship again; marked again by hand.
        Click(d, u"UndoShipped"_s);
        EXPECT_EQ(Rows(d).size(), 3);
        EXPECT_FALSE(d.findChild<QPushButton *>(u"UndoShipped"_s)->isEnabled());
        Click(d, u"MarkShipped"_s);
        EXPECT_EQ(Rows(d), QStringList{});
    });
    EXPECT_EQ(question, u"発送済みにしますか？\n3件の注文を、3月10日の発送済みにします。"_s);
    EXPECT_EQ(Orders(), u"山田太郎|2026-03-03\n鈴木花子|2026-03-10\n山田太郎|2026-03-10\n佐藤一郎|2026-03-10\n"_s);

    // Tomorrow Yamada writes again: he is to ship again, and only he.
    At(QDate(2026, 3, 11), QTime(7, 30));
    EXPECT_EQ(Paste(kYamada, u"追加のご注文です。\r\n"_s), u"既に登録済です。"_s);
    InOrders("UnshippedAction", [](QDialog &d) {
        EXPECT_EQ(Result(d), u"未発送：1件"_s);
        EXPECT_EQ(Rows(d), QStringList{u"山田太郎 /未発送 1件"_s});
    });
    InOrders("TodaysOrdersAction", [](QDialog &d) { EXPECT_EQ(Rows(d), QStringList{u"山田太郎 /注文 1件・未発送 1件"_s}); });
}

// A B2クラウド file of 未発送: the chosen customer's orders, one row each with
// its number in お客様管理番号, then 発送済みにしますか？; いいえ keeps them open.
TEST_F(OrderViewsTest, ACarrierFileOfUnshippedCarriesTheOrderNumbers)
{
    for (const auto &[customer, number] : {std::pair{kSuzuki, u"B-1"_s}, {kYamada, u"B-2"_s}, {kSuzuki, u"B-3"_s}})
        ASSERT_EQ(store::RegisterCustomer(customer, store::OrderNote::OfMail(number, store::OrderSource::Mailbox, {},
                                                                             {}, number))
                      .order,
                  store::Registration::Order::Recorded);
    exporting::SaveSender(support::ExampleShop());
    const QString path = dir_.filePath(u"b2.csv"_s);
    const auto exportB2 = [](QDialog &d) {
        d.findChild<QAction *>(u"OrderExport%1"_s.arg(int(exporting::Format::YamatoB2)))->trigger();
    };
    Show();
    InOrders("UnshippedAction", [&](QDialog &d) {
        ASSERT_EQ(Rows(d), (QStringList{u"山田太郎 /未発送 1件"_s, u"鈴木花子 /未発送 2件"_s}));
        answers_.push_back(listwin_test::ChooseFile(path));
        answers_.push_back(Informed());
        answers_.push_back(listwin_test::PressIn(u"YesNoBox"_s, u"No"_s));
        exportB2(d);
        EXPECT_EQ(Rows(d).size(), 2);  // いいえ: still to ship
    });
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringDecoder cp932("windows-31j");
    const QStringList rows = QString(cp932(file.readAll())).split(u"\r\n"_s, Qt::SkipEmptyParts);
    file.close();
    ASSERT_EQ(rows.size(), 4);  // the header and three orders, oldest first
    EXPECT_EQ(rows[1].section(u',', 0, 0), u"B-1"_s);
    EXPECT_EQ(rows[2].section(u',', 0, 0), u"B-2"_s);
    EXPECT_EQ(rows[3].section(u',', 0, 0), u"B-3"_s);
    EXPECT_EQ(rows[1].section(u',', 5, 5), QString());  // お届け予定日: none set

    // One customer chosen: its orders only; はい marks them.
    InOrders("UnshippedAction", [&](QDialog &d) {
        d.findChild<QTableWidget *>(u"OrderTable"_s)->selectRow(1);
        answers_.push_back(listwin_test::ChooseFile(dir_.filePath(u"b2-suzuki.csv"_s)));
        answers_.push_back(Informed());
        answers_.push_back(listwin_test::PressIn(u"YesNoBox"_s, u"Yes"_s));
        exportB2(d);
        EXPECT_EQ(Rows(d), QStringList{u"山田太郎 /未発送 1件"_s});
    });
    EXPECT_EQ(Orders(), u"鈴木花子|2026-03-10\n山田太郎|-\n鈴木花子|2026-03-10\n"_s);
}

// 修正… shows the customer's orders, newest first, and marks one by hand.
TEST_F(OrderViewsTest, TheHistoryInCorrectMarksAnOrderByHand)
{
    Paste(kSuzuki);
    At(QDate(2026, 3, 11), QTime(10, 15));
    Paste(kSuzuki, u"二度目のご注文です。\r\n"_s);
    Show();
    Ui(*form_).customerList->setCurrentIndex(Ui(*form_).customerList->model()->index(0, 0));
    answers_.push_back([](QDialog &d) {
        EXPECT_EQ(d.objectName(), u"CustomerDialog"_s);
        auto *history = d.findChild<OrderHistory *>(u"OrderHistory"_s);
        EXPECT_NE(history, nullptr);
        if (!history)
            return int(QDialog::Rejected);
        EXPECT_EQ(history->RowTexts(0), (QStringList{u"2026/03/11 10:15"_s, QString(), QString(), u"未発送"_s,
                                                     u"貼り付け"_s}));
        EXPECT_EQ(history->RowTexts(1).value(0), u"2026/03/10 09:00"_s);
        d.findChild<QTableWidget *>(u"OrderTable"_s)->selectRow(1);
        d.findChild<QPushButton *>(u"MarkShipped"_s)->click();
        EXPECT_EQ(history->RowTexts(1).value(3), u"発送済み（2026/03/11）"_s);
        EXPECT_TRUE(d.findChild<QPushButton *>(u"MarkOpen"_s)->isEnabled());
        d.findChild<QPushButton *>(u"Cancel"_s)->click();
        return d.result();
    });
    Action("CorrectAction")->trigger();
    EXPECT_EQ(Orders(), u"鈴木花子|2026-03-11\n鈴木花子|-\n"_s);
}

}  // namespace
