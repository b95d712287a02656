// A customer pasted while the server is away waits in this PC's outbox and is
// stored once when the server is back, also after Velmiro was closed and
// started again. The server goes away and comes back as the socket the
// settings name: a link to the tests' PostgreSQL, taken away and put back.
#include "support/customers.h"
#include "support/pg_server.h"
#include "support/raw_sqlite.h"
#include "support/temp_dir.h"
#include "support/windows.h"

#include "mainwin/main_window.h"
#include "mainwin/outbox_sender.h"
#include "pgstore/server_engine.h"
#include "store/location.h"
#include "store/outbox.h"
#include "store/registration.h"

#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using Result = store::Registration::Result;

namespace {

const CustomerRecord kAoi{{u"青井 葵"_s, u"100-0001"_s, u"東京都"_s, u"千代田区千代田1-1"_s, u"03-1111-2222"_s}};
const CustomerRecord kKai{{u"甲斐 海"_s, u"530-0001"_s, u"大阪府"_s, u"大阪市北区梅田2-2"_s, u"06-3333-4444"_s}};
const CustomerRecord kSora{{u"空野 空"_s, u"060-0001"_s, u"北海道"_s, u"札幌市中央区3-3"_s, u"011-555-6666"_s}};

QString Row(const CustomerRecord &c)
{
    return QStringList(c.fields.begin(), c.fields.end()).join(u'\t');
}

class OutboxTest : public support::TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        ASSERT_TRUE(config_.isValid() && sockets_.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config_.path());
        pgstore::Install();
        ASSERT_FALSE(support::PgSocketDir().isEmpty()) << "the tests' PostgreSQL is not running";
        server_ = std::make_unique<support::PgDatabase>();
        ASSERT_TRUE(store::SetListConnection(
            u"host='%1' dbname=%2 user=postgres connect_timeout=2"_s.arg(sockets_.path(), server_->name())));
        OutboxSender::retryMs = 50;
    }
    void TearDown() override
    {
        main_.reset();
        pgstore::Disconnect();
        store::SetListConnection(QString());
        server_.reset();
        TempDirTest::TearDown();
    }
    // The server as the settings reach it: there, or gone with every
    // connection the program had.
    void ServerBack() { ASSERT_TRUE(QFile::link(support::PgSocketDir() + u"/.s.PGSQL.5432"_s, Socket())); }
    void ServerAway()
    {
        QFile::remove(Socket());
        server_->EndConnections();
        pgstore::Disconnect();
    }
    QString Socket() const { return sockets_.filePath(u".s.PGSQL.5432"_s); }

    QString Paste(const CustomerRecord &c)
    {
        if (!main_)
            main_ = std::make_unique<MainWindow>();
        support::MainWindowControls(*main_).pasteBox->SetText(support::OrderMail(c));
        return Status();
    }
    QString Status() const { return support::MainWindowControls(*main_).statusLabel->text(); }
    // The outbox as sqlite3 reads it.
    std::string Held() const
    {
        return support::RawDb(store::OutboxPath())
            .scalar("SELECT count(*) || ':' || coalesce(group_concat(name, ','), '') FROM (SELECT name FROM held ORDER "
                    "BY id)");
    }

    QTemporaryDir config_;
    QTemporaryDir sockets_;
    std::unique_ptr<support::PgDatabase> server_;
    std::unique_ptr<MainWindow> main_;
};

// Through the real main window: pasted while the server is away, each
// customer is kept once; closed and started again, Velmiro sends them when
// the server answers, and the server then has each exactly once.
TEST_F(OutboxTest, PastedWhileTheServerIsAwayStoredOnceWhenItIsBack)
{
    EXPECT_EQ(Paste(kAoi), u"サーバーにつながらないため、この PC に保留しました。\n送信待ち：1件"_s);
    EXPECT_EQ(Paste(kAoi), u"サーバーにつながらないため、この PC に保留しました。\n送信待ち：1件"_s);
    EXPECT_EQ(Paste(kKai), u"サーバーにつながらないため、この PC に保留しました。\n送信待ち：2件"_s);
    EXPECT_EQ(Held(), "2:青井 葵,甲斐 海");

    // Closed and started again; the server is still away, and tries change nothing.
    main_.reset();
    main_ = std::make_unique<MainWindow>();
    QTest::qWait(300);
    EXPECT_EQ(Held(), "2:青井 葵,甲斐 海");

    ServerBack();
    QTRY_COMPARE_WITH_TIMEOUT(Status(), u"保留していた2件をサーバーに送りました。"_s, 15000);
    EXPECT_EQ(server_->Rows(), (QStringList{Row(kAoi), Row(kKai)}));
    EXPECT_EQ(Held(), "0:");
    EXPECT_EQ(store::HeldCustomers(), 0u);
    EXPECT_EQ(Paste(kAoi), u"既に登録済です。"_s);
    QTest::qWait(200);
    EXPECT_EQ(server_->Rows().size(), 2);
}

// A held customer that reaches the server some other way meanwhile is not
// stored again; one held while a paste succeeds goes with that paste; a
// customer the server would refuse is never held.
TEST_F(OutboxTest, NothingIsStoredTwiceAndNothingWaitsForEver)
{
    EXPECT_FALSE(store::ServerAnswers(store::ListConnection()));
    EXPECT_EQ(store::RegisterCustomer(kAoi), (store::Registration{Result::Held, store::Trouble::ServerUnreachable}));
    CustomerRecord tooLong = kSora;
    tooLong[CustomerRecord::Name] = QString(41, u'長');
    EXPECT_EQ(store::RegisterCustomer(tooLong).result, Result::Failed);
    EXPECT_EQ(store::HeldCustomers(), 1u);

    ServerBack();
    EXPECT_TRUE(store::ServerAnswers(store::ListConnection()));
    // Stored by another desktop, as after a crash between the server's
    // commit and the outbox's: sent again, it is already there.
    ASSERT_EQ(store::RegisterCustomer(kAoi).result, Result::Stored);
    const store::Delivery first = store::SendHeldCustomers();
    EXPECT_EQ(first.stored, 0u);
    EXPECT_EQ(first.alreadyStored, 1u);
    EXPECT_EQ(first.left, 0u);
    EXPECT_EQ(server_->Rows(), QStringList{Row(kAoi)});

    ServerAway();
    EXPECT_EQ(Paste(kKai), u"サーバーにつながらないため、この PC に保留しました。\n送信待ち：1件"_s);
    ServerBack();
    EXPECT_EQ(Paste(kSora), u"名簿登録終了しました。\n保留していた1件も送りました。"_s);
    EXPECT_EQ(server_->Rows(), (QStringList{Row(kAoi), Row(kSora), Row(kKai)}));
    EXPECT_EQ(Held(), "0:");

    // Held for another server: that one's, not this one's to send.
    ASSERT_TRUE(store::HoldCustomer(u"host=/nonexistent dbname=other"_s, kKai));
    EXPECT_EQ(store::HeldCustomers(), 0u);
    EXPECT_EQ(store::SendHeldCustomers().left, 0u);
    EXPECT_EQ(Held(), "1:甲斐 海");
}

}  // namespace
