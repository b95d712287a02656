// A mailbox dropped on the real main window while the list is on the tests'
// PostgreSQL and the server fails: the customers not stored are counted as
// such, with the reason, never as mails without a customer; dropped again
// they are stored.
#include "mail/mail_builder.h"
#include "pgstore/pg_session.h"
#include "pgstore/server_engine.h"
#include "store/location.h"
#include "store/registration.h"
#include "support/customers.h"
#include "support/main_window_test.h"
#include "support/pg_proxy.h"
#include "support/pg_server.h"
#include "support/qt_printers.h"
#include "support/windows.h"
#include "toolkit/toolkit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <atomic>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace mailtest;
using support::Ui;

namespace {

class ServerMailDropTest : public support::MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        pgstore::Install();
        ASSERT_FALSE(support::PgSocketDir().isEmpty()) << "the tests' PostgreSQL is not running";
        server_ = std::make_unique<support::PgDatabase>();
        toolkit::SetMessageBoxHook([this](const toolkit::MessageBoxRequest &r) { boxes_.push_back(r.text); });
    }
    void TearDown() override
    {
        pgstore::testing::beforeStatement = nullptr;
        pgstore::testing::silenceMs = 15000;
        toolkit::SetMessageBoxHook(nullptr);
        MainWindowFixture::TearDown();
        pgstore::Disconnect();
        store::SetListConnection(QString());
        server_.reset();
    }
    void UseServer(const QString &connection) { ASSERT_TRUE(store::SetListConnection(connection)); }
    QString TestServer() const
    {
        return u"host=%1 dbname=%2 user=postgres"_s.arg(support::PgSocketDir(), server_->name());
    }
    void Drop(const QString &path)
    {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        QWidget *target = Ui(*form_).pasteBox->viewport();
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QApplication::processEvents();
    }
    // A mailbox of count orders of new customers and one mail without a customer.
    QString Mailbox(int count)
    {
        QList<QByteArray> messages;
        for (int i = 0; i < count; ++i)
            messages.append(Utf8Order(u"顧客 %1"_s.arg(i), u"03-5555-%1"_s.arg(i, 4, 10, QChar(u'0'))));
        messages.append(Message({u"Subject: question"_s}, "Do you ship abroad?\n"));
        const QString path = dir_.filePath(u"Inbox"_s);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Mbox(messages));
        return path;
    }
    QString Status() const { return Ui(*form_).statusLabel->text().remove(u'\n'); }

    std::unique_ptr<support::PgDatabase> server_;
    QStringList boxes_;
};

// The server's backend killed while the first batch is on its way: that
// batch is not stored and is said so; the next batch connects again.
TEST_F(ServerMailDropTest, ABackendKilledDuringABatchLeavesItNotStoredAndSaysWhy)
{
    UseServer(TestServer());
    ASSERT_EQ(store::RegisterCustomer(support::NumberedCustomer(u"前"_s, 0)).result,
              store::Registration::Result::Stored);
    bool killed = false;
    pgstore::testing::beforeStatement = [&](const char *sql) {
        if (!killed && QByteArray(sql).startsWith("INSERT")) {
            killed = true;
            server_->EndConnections();
        }
    };
    const int count = int(store::kBatchSize) + 2;
    const QString mbox = Mailbox(count);
    Drop(mbox);
    pgstore::testing::beforeStatement = nullptr;
    EXPECT_TRUE(killed);
    EXPECT_EQ(server_->Rows().size(), 3);  // the one before and the second batch
    EXPECT_EQ(Status(), u"500件を登録できませんでした。名簿のサーバーとの接続が切れました。"_s);
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_TRUE(boxes_[0].contains(
        u"%1件を読み込みました（登録 2件・登録済 0件・抽出不可 1件・未登録 500件）"_s.arg(count + 1)))
        << boxes_[0].toStdString();

    Drop(mbox);
    EXPECT_EQ(server_->Rows().size(), count + 1);
    EXPECT_EQ(Status(), u"%1件を読み込みました（登録 500件・登録済 2件・抽出不可 1件）"_s.arg(count + 1));
    EXPECT_EQ(boxes_.size(), 1);
}

// No server answers: every customer read is told not stored, with the reason.
TEST_F(ServerMailDropTest, AServerThatCannotBeReachedStoresNothingAndSaysWhy)
{
    UseServer(u"host=/nonexistent/velmiro dbname=shop"_s);
    Drop(Mailbox(3));
    EXPECT_EQ(Status(), u"3件を登録できませんでした。名簿のサーバーにつながりません。"_s);
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_TRUE(boxes_[0].contains(u"4件を読み込みました（登録 0件・登録済 0件・抽出不可 1件・未登録 3件）"_s))
        << boxes_[0].toStdString();
}

// A server that keeps a batch waiting (the statement sent, no answer): the
// window paints and reads Escape meanwhile, and the drop stops once that
// batch has come to its end, the mails after it left for the next drop.
TEST_F(ServerMailDropTest, TheWindowAnswersWhileTheServerHoldsABatchAndEscapeStopsAfterIt)
{
    UseServer(TestServer());
    ASSERT_EQ(store::RegisterCustomer(support::NumberedCustomer(u"前"_s, 0)).result,
              store::Registration::Result::Stored);
    pgstore::Disconnect();
    constexpr int kSilenceMs = 5000;
    pgstore::testing::silenceMs = kSilenceMs;
    support::PgProxy sink(support::PgProxy::Mode::Sink, "INSERT INTO meibo");
    UseServer(sink.Connection(server_->name()));

    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> sentAt = -1;  // set beside the window's thread
    pgstore::testing::beforeStatement = [&](const char *sql) {
        if (QByteArray(sql).contains("INSERT INTO meibo") && sentAt < 0)
            sentAt = clock.elapsed();
    };
    qint64 answeredAt = -1;
    QString shown;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (sentAt < 0)
            return;
        if (answeredAt < 0) {
            answeredAt = clock.elapsed();
            QTest::keyClick(Ui(*form_).pasteBox, Qt::Key_Escape);
        } else if (shown.isEmpty() && Status().startsWith(u"中止"_s)) {
            shown = Status();
        }
    });
    watch.start(20);
    Drop(Mailbox(2 * int(store::kBatchSize)));
    watch.stop();
    pgstore::testing::beforeStatement = nullptr;

    ASSERT_TRUE(sink.Triggered());
    ASSERT_GE(answeredAt, 0) << "the window never ran while the drop went on";
    EXPECT_LT(answeredAt - sentAt, kSilenceMs) << "the window was held until the server was given up";
    EXPECT_EQ(shown, u"中止します。登録中のメールを登録し終えるまでお待ちください。"_s);
    EXPECT_EQ(Status(), u"中止しました。500件を登録できませんでした。名簿のサーバーが応答しません。"_s);
    ASSERT_EQ(boxes_.size(), 1);
    EXPECT_TRUE(boxes_[0].contains(u"500件を読み込みました（登録 0件・登録済 0件・抽出不可 0件・未登録 500件）"_s))
        << boxes_[0].toStdString();
    EXPECT_EQ(server_->Rows().size(), 1);
}

}  // namespace
