#include "mail/mail_builder.h"
#include "listwin/edit_dialog.h"
#include "listwin/dialogs.h"
#include "mainwin/main_window.h"
#include "store/customer_db.h"
#include "store/registration.h"
#include "support/main_window_test.h"
#include "support/qt_printers.h"
#include "support/raw_sqlite.h"
#include "support/windows.h"
#include "toolkit/toolkit.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using namespace mailtest;
using support::Ui;

namespace {

class MailDropTest : public support::MainWindowFixture {
protected:
    QString Write(const QString &name, const QByteArray &bytes)
    {
        QFile f(dir_.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }

    // Drops the files on target (the paste box by default) as a file manager
    // does, and lets the window read them.
    void Drop(const QStringList &paths, QWidget *target = nullptr)
    {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString &path : paths)
            urls.append(QUrl::fromLocalFile(path));
        mime.setUrls(urls);
        DropMime(mime, target);
    }
    void DropMime(const QMimeData &mime, QWidget *target = nullptr)
    {
        SendDrop(mime, target);
        QApplication::processEvents();
    }
    void SendDrop(const QMimeData &mime, QWidget *target = nullptr)
    {
        if (!target)
            target = Ui(*form_).pasteBox->viewport();
        const QPointF at(10, 10);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
    }

    // Names of the stored customers in storing order.
    QStringList StoredNames()
    {
        QStringList names;
        if (!QFile::exists(store::kFileName))
            return names;
        dao::Database db = store::OpenCustomerFile(store::Purpose::List);
        dao::Recordset rows = db.OpenRecordset(store::kTableName);
        for (; !rows.Eof(); rows.MoveNext())
            names.append(rows.Fields(u"申込者名"_s).Value());
        rows.Close();
        db.Close();
        return names;
    }

    // The orders recorded, each as "subject/source" in the order taken.
    QStringList Orders()
    {
        QStringList orders;
        dao::Database db = store::OpenCustomerFile(store::Purpose::List);
        dao::Recordset rows = db.OpenRecordset(u"SELECT coalesce(subject, '-') AS s, source FROM orders ORDER BY id"_s);
        for (; !rows.Eof(); rows.MoveNext())
            orders << rows.Fields(u"s").Value() + u'/' + rows.Fields(u"source").Value();
        rows.Close();
        return orders;
    }

    // What the status label says; where it breaks its lines is tested apart.
    QString Status() const { return Ui(*form_).statusLabel->text().remove(u'\n'); }
    // The label's lines end only between two of these phrases (never inside a
    // word or a number), each fits the label's width, and all fit its three lines.
    void ExpectLinesBrokenBetween(const QStringList &phrases) const
    {
        QLabel *label = Ui(*form_).statusLabel;
        const QStringList lines = label->text().split(u'\n');
        EXPECT_LE(lines.size(), 3) << label->text().toStdString();
        qsizetype next = 0;
        for (const QString &line : lines) {
            QString joined;
            while (next < phrases.size() && joined.size() < line.size())
                joined += phrases[next++];
            EXPECT_EQ(line, joined) << "a line that ends inside a phrase";
            EXPECT_LE(label->fontMetrics().horizontalAdvance(line), label->contentsRect().width())
                << line.toStdString();
        }
        EXPECT_EQ(next, phrases.size());
        EXPECT_GT(lines.size(), 1);  // the label is too narrow for one line
    }
};

QByteArray JisOrder(const QString &name, const QString &telephone)
{
    return Message({u"From: order@example.jp"_s, u"Subject: order"_s, u"MIME-Version: 1.0"_s,
                    u"Content-Type: text/plain; charset=ISO-2022-JP"_s, u"Content-Transfer-Encoding: 7bit"_s},
                   Jis(OrderBody(name, u"105-0011"_s, u"東京都"_s, u"港区芝公園4-2-8 ㈱みなと商会"_s, telephone)));
}

TEST_F(MailDropTest, OneSavedMailIsReadAsAPaste)
{
    Drop({Write(u"order.eml"_s, JisOrder(u"髙橋 ①子"_s, u"03-5555-0101"_s))});
    EXPECT_EQ(StoredNames(), QStringList{u"髙橋 ①子"_s});
    EXPECT_EQ(Status(), u"名簿登録終了しました。"_s);
    EXPECT_EQ(Ui(*form_).valueBoxes[3]->text(), u"港区芝公園4-2-8 ㈱みなと商会"_s);
    EXPECT_TRUE(Ui(*form_).pasteBox->Text().contains(u"申込者名 = 髙橋 ①子\r\n"_s));
    // The same mail again, dropped anywhere on the window, is a duplicate, as
    // a second paste is.
    for (QWidget *target :
         std::initializer_list<QWidget *>{form_.get(), Ui(*form_).keyBoxes[0], Ui(*form_).valueBoxes[2]}) {
        Ui(*form_).statusLabel->clear();
        Drop({dir_.filePath(u"order.eml"_s)}, target);
        EXPECT_EQ(Status(), u"既に登録済です。"_s) << target->objectName().toStdString();
        EXPECT_EQ(Ui(*form_).keyBoxes[0]->text(), u"申込者名 = "_s);  // no path dropped into a key box
    }
    EXPECT_EQ(StoredNames().size(), 1);
    EXPECT_EQ(Orders(), QStringList{u"order/2"_s});  // one mail, dropped four times
}

TEST_F(MailDropTest, MailboxStoresEachNewCustomerOnce)
{
    const QString mbox = Write(
        u"Inbox"_s,
        Mbox({Utf8Order(u"山田 一郎"_s, u"03-5555-0001"_s, 1), Utf8Order(u"山田 一郎"_s, u"03-5555-0001"_s, 2),
              JisOrder(u"髙橋 ①子"_s, u"03-5555-0101"_s), Message({u"Subject: question"_s}, "Do you ship abroad?\n"),
              Utf8Order(u"林 三郎"_s, u"03-5555-0003"_s, 5)}));
    Drop({mbox});
    EXPECT_EQ(StoredNames(), (QStringList{u"山田 一郎"_s, u"髙橋 ①子"_s, u"林 三郎"_s}));
    EXPECT_EQ(Status(), u"5件を読み込みました（登録 3件・登録済 1件・抽出不可 1件）"_s);
    EXPECT_EQ(Ui(*form_).valueBoxes[0]->text(), u"林 三郎"_s);  // the paste box shows the last one
    EXPECT_TRUE(Ui(*form_).pasteBox->Text().contains(u"林 三郎"_s));
    EXPECT_EQ(toolkit::MousePointer(), toolkit::Pointer::Default);

    // Dropped on the window itself, the same mailbox brings nothing new.
    // Two mails of one customer alike but in their subject are two orders.
    const QStringList orders{u"order 1/2"_s, u"order 2/2"_s, u"order/2"_s, u"order 5/2"_s};
    EXPECT_EQ(Orders(), orders);
    Drop({mbox}, form_.get());
    EXPECT_EQ(StoredNames().size(), 3);
    EXPECT_EQ(Status(), u"5件を読み込みました（登録 0件・登録済 4件・抽出不可 1件）"_s);
    EXPECT_EQ(Orders(), orders);
}

// More mails than one batch takes: each stored once, also when the same
// customer comes twice within a batch or in two of them, and a bar shows how
// far the reading has come while it runs.
TEST_F(MailDropTest, AMailboxLargerThanABatch)
{
    const int count = int(store::kBatchSize) + 20;
    QList<QByteArray> messages;
    for (int i = 0; i < count; ++i)
        messages.append(
            Utf8Order(QStringLiteral("顧客 %1").arg(i), QStringLiteral("03-5555-%1").arg(i, 4, 10, QChar(u'0'))));
    messages[5] = messages[4];          // within the first batch
    messages[count - 1] = messages[1];  // in the second, of one stored by the first
    messages[count - 2] = Message({u"Subject: question"_s}, "Do you ship abroad?\n");
    const QString mbox = Write(u"Inbox"_s, Mbox(messages));

    QProgressBar *bar = Ui(*form_).statusLabel->findChild<QProgressBar *>(u"progressBar"_s);
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isHidden());
    std::vector<int> values;  // the bar while the mailbox is read
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!bar->isHidden())
            values.push_back(bar->value());
    });
    watch.start(0);
    Drop({mbox});
    watch.stop();

    EXPECT_EQ(StoredNames().size(), count - 3);
    EXPECT_EQ(StoredNames().count(u"顧客 4"_s), 1);
    EXPECT_EQ(StoredNames().count(u"顧客 1"_s), 1);
    EXPECT_EQ(Status(),
              QStringLiteral("%1件を読み込みました（登録 %2件・登録済 2件・抽出不可 1件）").arg(count).arg(count - 3));
    EXPECT_EQ(Ui(*form_).valueBoxes[0]->text(), u"顧客 1"_s);  // the last mail, a customer stored already
    EXPECT_TRUE(bar->isHidden());
    ASSERT_FALSE(values.empty());
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_GT(values.back(), bar->minimum());
}

// Unsure mails of a mailbox are kept in 確認が必要な注文 (F6), never stored
// unseen: each opens the customer dialog filled and marked; OK stores it and
// it leaves the list, 破棄 lets it go, and the list outlives the window.
TEST_F(MailDropTest, UnsureMailsOfAMailboxWaitInTheReviewList)
{
    // Read without the key boxes and checked against the postal data: 100-0001 is in 千代田区, not in 大阪.
    const auto shopMail = [](const QString &name, const QString &telephone) {
        return Message({u"Subject: ご注文"_s, u"MIME-Version: 1.0"_s, u"Content-Type: text/plain; charset=UTF-8"_s},
                       (u"【購入者】\n"_s + name + u" 様\n〒100-0001\n大阪府大阪市北区梅田1-1-1\nTEL："_s + telephone +
                        u"\n"_s)
                           .toUtf8());
    };
    const QString mbox = Write(u"Inbox"_s, Mbox({Utf8Order(u"山田 一郎"_s, u"03-5555-0001"_s),
                                                 shopMail(u"松田 杏"_s, u"06-6123-4567"_s),
                                                 shopMail(u"松田 蓮"_s, u"06-6123-4568"_s)}));
    Drop({mbox});
    EXPECT_EQ(StoredNames(), QStringList{u"山田 一郎"_s});
    // Counted as waiting for a look, not as a mail without a customer.
    EXPECT_EQ(Status(), u"3件を読み込みました（登録 1件・登録済 0件・要確認 2件・抽出不可 0件）"_s);
    EXPECT_TRUE(Ui(*form_).statusLabel->toolTip().contains(u"F6"_s));
    Drop({mbox});  // the same mails again: kept once
    form_.reset();
    form_ = std::make_unique<MainWindow>();  // as after a restart
    form_->show();
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));  // F6 is the window's shortcut

    int customerDialogs = 0;
    int answer = QDialog::Accepted;
    QStringList listed;
    std::function<void(QDialog &)> inReview;
    listwin::SetDialogHook([&](QDialog &d) {
        if (auto *customer = qobject_cast<CustomerDialog *>(&d)) {
            ++customerDialogs;
            EXPECT_EQ(customer->Value()[CustomerRecord::PostalCode], u"100-0001"_s);
            const auto *why = customer->findChild<QLabel *>(u"Mark1"_s);
            EXPECT_TRUE(why && why->text().contains(u"郵便番号 100-0001 は東京都千代田区の番号です。"_s));
            return answer;
        }
        if (d.objectName() == u"YesNoBox"_s) {
            d.findChild<QPushButton *>(u"Yes"_s)->click();
            return int(QDialog::Accepted);
        }
        EXPECT_EQ(d.objectName(), u"reviewDialog"_s);
        auto *list = d.findChild<QTableWidget *>(u"reviewList"_s);
        listed.clear();
        for (int row = 0; row < list->rowCount(); ++row)
            listed << list->item(row, 1)->text();
        if (inReview)
            inReview(d);
        return int(QDialog::Rejected);
    });
    const auto click = [](QDialog &d, const QString &button) { d.findChild<QPushButton *>(button)->click(); };

    // Esc in the customer dialog: nothing stored, the mail stays.
    answer = QDialog::Rejected;
    inReview = [&](QDialog &d) { click(d, u"reviewOpenButton"_s); };
    QTest::keyClick(form_.get(), Qt::Key_F6);
    EXPECT_EQ(listed, (QStringList{u"松田 杏"_s, u"松田 蓮"_s}));
    EXPECT_EQ(customerDialogs, 1);
    EXPECT_EQ(StoredNames(), QStringList{u"山田 一郎"_s});
    EXPECT_EQ(Ui(*form_).statusLabel->text(), u"名簿に登録しませんでした。"_s);

    // OK: stored as shown, and it leaves the list; the other is dismissed.
    answer = QDialog::Accepted;
    QStringList after;
    inReview = [&](QDialog &d) {
        click(d, u"reviewOpenButton"_s);
        click(d, u"reviewDismissButton"_s);
        EXPECT_EQ(d.findChild<QTableWidget *>(u"reviewList"_s)->rowCount(), 0);
        EXPECT_EQ(d.findChild<QLabel *>(u"reviewNote"_s)->text(), u"確認が必要な注文はありません。"_s);
    };
    QTest::keyClick(form_.get(), Qt::Key_F6);
    EXPECT_EQ(customerDialogs, 2);
    EXPECT_EQ(StoredNames(), (QStringList{u"山田 一郎"_s, u"松田 杏"_s}));
    EXPECT_EQ(Ui(*form_).statusLabel->text(), u"確認が必要な注文を1件破棄しました。"_s);
    listwin::SetDialogHook(nullptr);
}

// A list held by another program takes none of the mailbox's customers: the
// window says so, with the reason and how many were not stored, and never
// counts them among the mails without a customer (抽出不可). Dropped again
// once the list is free, they are stored.
TEST_F(MailDropTest, AMailboxDroppedOnABusyListIsToldNotStoredWithItsReason)
{
    store::CreateCustomerDatabase();
    const QString mbox = Write(u"Inbox"_s, Mbox({Utf8Order(u"山田 一郎"_s, u"03-5555-0001"_s),
                                                 Message({u"Subject: question"_s}, "Do you ship abroad?\n"),
                                                 Utf8Order(u"林 三郎"_s, u"03-5555-0003"_s),
                                                 Utf8Order(u"鈴木 次郎"_s, u"03-5555-0004"_s)}));
    std::vector<toolkit::MessageBoxRequest> boxes;
    toolkit::SetMessageBoxHook([&](const toolkit::MessageBoxRequest &r) { boxes.push_back(r); });
    {
        support::RawDb other(store::kFileName);  // another program's write lock
        ASSERT_EQ(other.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
        dao::DBEngine::Workspaces(0).SetBusyTimeout(50);
        Drop({mbox});
        other.exec("ROLLBACK");
    }
    toolkit::SetMessageBoxHook(nullptr);
    EXPECT_EQ(StoredNames(), QStringList());
    EXPECT_EQ(Status(), u"3件を登録できませんでした。名簿ファイルが使用中です。"_s);
    const QString account = u"3件を登録できませんでした。\n名簿ファイルが使用中です。\n"
                            u"4件を読み込みました（登録 0件・登録済 0件・抽出不可 1件・未登録 3件）\n"
                            u"同じファイルをもう一度ドロップすると、未登録の顧客を登録します。"_s;
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, account);
    EXPECT_EQ(Ui(*form_).statusLabel->toolTip(), account);
    EXPECT_EQ(toolkit::MousePointer(), toolkit::Pointer::Default);

    Drop({mbox});
    EXPECT_EQ(StoredNames(), (QStringList{u"山田 一郎"_s, u"林 三郎"_s, u"鈴木 次郎"_s}));
    EXPECT_EQ(Status(), u"4件を読み込みました（登録 3件・登録済 0件・抽出不可 1件）"_s);
}

TEST_F(MailDropTest, SeveralFilesAtOnce)
{
    const QStringList files{Write(u"a.eml"_s, Utf8Order(u"山田 一郎"_s, u"03-5555-0001"_s)),
                            Write(u"photo.png"_s, QByteArray("\x89PNG\r\n\x1a\n", 8)),
                            Write(u"b.mbox"_s, Mbox({Utf8Order(u"林 三郎"_s, u"03-5555-0003"_s),
                                                     Utf8Order(u"山田 一郎"_s, u"03-5555-0001"_s)}))};
    Drop(files);
    EXPECT_EQ(StoredNames(), (QStringList{u"山田 一郎"_s, u"林 三郎"_s}));
    EXPECT_EQ(Status(), u"3件を読み込みました（登録 2件・登録済 1件・抽出不可 0件・読めないファイル 1件）"_s);
    ExpectLinesBrokenBetween({u"3件を読み込みました"_s, u"（登録 2件・"_s, u"登録済 1件・"_s, u"抽出不可 0件・"_s,
                              u"読めないファイル 1件）"_s});
    Drop({files[1], dir_.path()});
    EXPECT_EQ(Status(), u"ドロップされた2個のファイルは、どれもメールとして読めませんでした。"_s);
    ExpectLinesBrokenBetween({u"ドロップされた2個のファイルは、"_s, u"どれもメールとして"_s, u"読めませんでした。"_s});
    EXPECT_EQ(StoredNames().size(), 2);
}

TEST_F(MailDropTest, FilesThatAreNoMailChangeNothing)
{
    QDir(dir_.path()).mkdir(u"mails"_s);
    QFile big(Write(u"big.mbox"_s, "From x\n"));
    ASSERT_TRUE(big.resize(51LL * 1024 * 1024));
    struct Case {
        QString path;
        QString status;
    };
    const Case cases[] = {
        {Write(u"photo.jpg"_s, QByteArray("\xff\xd8\xff\xe0\0\x10JFIF", 10)),
         u"「photo.jpg」はメールのファイルではありません。"_s},
        {Write(u"order.pdf"_s, "%PDF-1.4\n"), u"「order.pdf」はメールのファイルではありません。"_s},
        {dir_.filePath(u"mails"_s), u"「mails」はフォルダーです。メールのファイルをドロップしてください。"_s},
        {Write(u"empty.eml"_s, {}), u"「empty.eml」は空のファイルです。"_s},
        {big.fileName(), u"「big.mbox」は50MBを超えるため読み込めません。"_s},
        {Write(u"nobody.eml"_s, Message({u"Content-Type: image/png"_s}, "iVBORw0KGgo=\n")),
         u"「nobody.eml」にメールの本文が見つかりませんでした。"_s},
    };
    Ui(*form_).pasteBox->SetText(u"前の本文"_s);
    for (const Case &c : cases) {
        Drop({c.path});
        EXPECT_EQ(Status(), c.status);
        EXPECT_EQ(Ui(*form_).pasteBox->Text(), u"前の本文"_s);
    }
    EXPECT_FALSE(QFile::exists(store::kFileName));
}

TEST_F(MailDropTest, OtherDropsKeepTheirMeaning)
{
    QMimeData web;
    web.setUrls({QUrl(u"https://example.jp/order.eml"_s)});
    web.setText(u"https://example.jp/order.eml"_s);
    DropMime(web);  // no local file: dropped as its text
    EXPECT_EQ(Ui(*form_).pasteBox->Text(), u"https://example.jp/order.eml"_s);

    // Dropped text goes into the paste box as typed text does, and is extracted.
    QMimeData text;
    text.setText(OrderBody(u"林 三郎"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s));
    DropMime(text);
    EXPECT_EQ(StoredNames(), QStringList{u"林 三郎"_s});
}

TEST_F(MailDropTest, EscapeStopsABatchKeepingWhatIsStored)
{
    const QString mbox = Write(u"Inbox"_s, Mbox({Utf8Order(u"山田 一郎"_s, u"1"_s), Utf8Order(u"林 三郎"_s, u"2"_s),
                                                 Utf8Order(u"鈴木 次郎"_s, u"3"_s)}));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(mbox)});
    SendDrop(mime);
    // Escape arrives while the first message is read; other keys wait.
    QApplication::postEvent(Ui(*form_).pasteBox, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, u"x"_s));
    QApplication::postEvent(Ui(*form_).pasteBox, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    QApplication::processEvents();
    EXPECT_EQ(StoredNames(), QStringList{u"山田 一郎"_s});
    EXPECT_EQ(Status(), u"中止しました。1件を読み込みました（登録 1件・登録済 0件・抽出不可 0件）"_s);
    EXPECT_FALSE(Ui(*form_).pasteBox->Text().contains(u'x'));
    EXPECT_EQ(toolkit::MousePointer(), toolkit::Pointer::Default);
}

TEST_F(MailDropTest, ClosingTheWindowStopsABatchFirst)
{
    const QString mbox = Write(u"Inbox"_s, Mbox({Utf8Order(u"山田 一郎"_s, u"1"_s), Utf8Order(u"林 三郎"_s, u"2"_s),
                                                 Utf8Order(u"鈴木 次郎"_s, u"3"_s)}));
    form_->show();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(mbox)});
    SendDrop(mime);
    QMetaObject::invokeMethod(form_.get(), &QWidget::close, Qt::QueuedConnection);
    QApplication::processEvents();
    EXPECT_EQ(StoredNames(), QStringList{u"山田 一郎"_s});
    EXPECT_TRUE(Status().startsWith(u"中止しました。"_s));
    QApplication::processEvents();  // the close comes after the batch
    EXPECT_FALSE(form_->isVisible());
}

}  // namespace
