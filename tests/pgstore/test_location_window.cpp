// Through the real windows: choosing the server in 名簿の場所…, pasting into
// it, listing it, moving this folder's list there, and what the windows say
// when the server cannot be reached.
#include "listwin/list_fixture.h"
#include "support/pg_proxy.h"
#include "support/pg_server.h"

#include "listwin/location_dialog.h"
#include "mainwin/main_window.h"
#include "pgstore/pg_session.h"
#include "pgstore/server_engine.h"
#include "store/location.h"
#include "store/registration.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using listwin_test::Answer;
using listwin_test::Customer;
using listwin_test::Press;
using support::Ui;

namespace {

const CustomerRecord kAoi = Customer(u"青井"_s, u"100-0001"_s, u"東京都"_s, u"千代田区1"_s, u"03-1"_s);
const CustomerRecord kKai = Customer(u"甲斐"_s, u"530-0001"_s, u"大阪府"_s, u"北区2"_s, u"06-2"_s);
const CustomerRecord kSora = Customer(u"空野"_s, u"060-0001"_s, u"北海道"_s, u"中央区3"_s, u"011-3"_s);
const CustomerRecord kUmi = Customer(u"海原"_s, u"900-0001"_s, u"沖縄県"_s, u"那覇市4"_s, u"098-4"_s);

// 名簿の場所…'s dialog answered: the server by its boxes, or this folder.
Answer ChooseServer(const QString &host, const QString &database, const QString &user)
{
    return [=](QDialog &d) {
        d.findChild<QRadioButton *>(u"serverChoice"_s)->setChecked(true);
        d.findChild<QLineEdit *>(u"hostBox"_s)->setText(host);
        d.findChild<QLineEdit *>(u"databaseBox"_s)->setText(database);
        d.findChild<QLineEdit *>(u"userBox"_s)->setText(user);
        d.accept();
        return d.result();
    };
}

Answer Cancel(QString *problem = nullptr)
{
    return [problem](QDialog &d) {
        if (problem)
            *problem = d.findChild<QLabel *>(u"problemLabel"_s)->text();
        d.reject();
        return d.result();
    };
}

class LocationWindowTest : public listwin_test::DialogAnswersTest {
protected:
    void SetUp() override
    {
        DialogAnswersTest::SetUp();
        ASSERT_TRUE(config_.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config_.path());
        pgstore::Install();
        ASSERT_FALSE(support::PgSocketDir().isEmpty()) << "the tests' PostgreSQL is not running";
        server_ = std::make_unique<support::PgDatabase>();
    }
    void TearDown() override
    {
        main_.reset();
        DialogAnswersTest::TearDown();
        pgstore::Disconnect();
        store::SetListConnection(QString());
        server_.reset();
    }
    void Trigger(const char *action)
    {
        QAction *a =
            Ui(*form_).customerList->findChild<QMenu *>(u"ListMenu"_s)->findChild<QAction *>(QLatin1String(action));
        ASSERT_NE(a, nullptr) << action;
        Refresh();
        a->trigger();
    }
    // The entries as the menu shows them when it opens.
    void Refresh()
    {
        QMetaObject::invokeMethod(Ui(*form_).customerList->selectionModel(), "selectionChanged", Qt::DirectConnection,
                                  Q_ARG(QItemSelection, {}), Q_ARG(QItemSelection, {}));
    }
    bool Enabled(const char *action)
    {
        Refresh();
        QMenu *menu = Ui(*form_).customerList->findChild<QMenu *>(u"ListMenu"_s);
        return menu->findChild<QAction *>(QLatin1String(action))->isEnabled();
    }
    QString Paste(const CustomerRecord &c)
    {
        if (!main_)
            main_ = std::make_unique<MainWindow>();
        support::MainWindowControls(*main_).pasteBox->SetText(support::OrderMail(c));
        return support::MainWindowControls(*main_).statusLabel->text();
    }
    QStringList Names() const
    {
        QStringList names;
        for (int i = 0; i < support::LineCount(Ui(*form_).customerList); ++i)
            names << support::LineText(Ui(*form_).customerList, i).section(u" : "_s, 0, 0);
        return names;
    }

    QTemporaryDir config_;
    std::unique_ptr<support::PgDatabase> server_;
    std::unique_ptr<MainWindow> main_;
};

}  // namespace

TEST_F(LocationWindowTest, ChooseTheServerPasteListAndMoveThisFoldersListThere)
{
    listwin_test::StoreCustomers({kAoi, kKai, kSora});
    EXPECT_EQ(Paste(kUmi), u"名簿登録終了しました。"_s);  // into this folder's meibo.mdb
    ListWindow &list = Show();
    ASSERT_EQ(support::LineCount(list.findChild<QListView *>(u"customerList"_s)), 4);
    EXPECT_FALSE(Enabled("MoveToServerAction"));

    answers_ = {ChooseServer(support::PgSocketDir(), server_->name(), u"postgres"_s)};
    Trigger("LocationAction");
    EXPECT_EQ(dialogs_, QStringList{u"LocationDialog"_s});
    EXPECT_EQ(store::ListConnection(),
              u"host=%1 dbname=%2 user=postgres"_s.arg(support::PgSocketDir(), server_->name()));
    EXPECT_EQ(Ui(list).resultLabel->text(), u"検索結果：0件"_s);  // the server's empty list, made now

    // Pastes go to the server now; this folder's file stays as it was.
    const QByteArray folderFile = support::ReadBytes(u"meibo.mdb"_s);
    EXPECT_EQ(Paste(kKai), u"名簿登録終了しました。"_s);
    EXPECT_EQ(Paste(kKai), u"既に登録済です。"_s);
    EXPECT_EQ(server_->Rows(), QStringList{u"甲斐\t530-0001\t大阪府\t北区2\t06-2"_s});
    QTest::mouseClick(Ui(list).showAllButton, Qt::LeftButton);
    EXPECT_EQ(Names(), QStringList{u"甲斐"_s});
    EXPECT_FALSE(Enabled("RestoreAction"));

    // This folder's four, one of them there already.
    ASSERT_TRUE(Enabled("MoveToServerAction"));
    QString said;
    answers_ = {Press(u"Yes"_s), Press(u"OK"_s, &said)};
    Trigger("MoveToServerAction");
    EXPECT_TRUE(said.contains(u"4件を名簿のサーバーへ移しました"_s)) << said.toStdString();
    EXPECT_TRUE(said.contains(u"新しく登録 3件・登録済 1件"_s)) << said.toStdString();
    EXPECT_EQ(Names(), (QStringList{u"海原"_s, u"空野"_s, u"甲斐"_s, u"青井"_s}));  // the Japanese order
    EXPECT_EQ(server_->Rows().size(), 4);
    EXPECT_EQ(support::ReadBytes(u"meibo.mdb"_s), folderFile);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(ends_, 0);
}

TEST_F(LocationWindowTest, AServerThatCannotBeReachedIsSaidSoAndTheWindowsStay)
{
    store::RegisterCustomer(kAoi);  // this folder's list
    ListWindow &list = Show();
    // Not taken: the dialog says why, and the list stays where it was.
    QString problem;
    answers_ = {ChooseServer(u"/nonexistent/velmiro"_s, u"shop"_s, u"clerk"_s), Cancel(&problem)};
    Trigger("LocationAction");
    EXPECT_EQ(problem, u"つなげませんでした。名簿のサーバーにつながりません。"_s);
    EXPECT_EQ(store::ListConnection(), QString());

    // Set by an administrator, and the server then gone.
    QSettings(QSettings::IniFormat, QSettings::UserScope, u"velmiro"_s, u"velmiro"_s)
        .setValue(QLatin1String(store::kConnectionKey), u"host=/nonexistent/velmiro dbname=shop"_s);
    EXPECT_EQ(Paste(kKai), u"サーバーにつながらないため、この PC に保留しました。\n送信待ち：1件"_s);
    // The list read before stays in sight, under a line that says why.
    QTest::mouseClick(Ui(list).showAllButton, Qt::LeftButton);
    EXPECT_EQ(Ui(list).resultLabel->text(), u"検索結果：1件"_s);
    EXPECT_EQ(support::LineCount(Ui(list).customerList), 1);
    EXPECT_EQ(list.findChild<QLabel *>(u"placeLabel"_s)->text(),
              u"名簿のサーバーにつながりません。前に読んだ名簿を表示しています。"_s);
    EXPECT_TRUE(list.isVisible());
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(ends_, 0);
    EXPECT_EQ(support::StoredCustomers(u"meibo.mdb"_s), std::vector<CustomerRecord>{kAoi});
}

TEST_F(LocationWindowTest, AnAdministratorsCommaSendsPastesToTheServerOrSaysWhyNeverToThisFolder)
{
    store::RegisterCustomer(kAoi);  // this folder's list, which must stay as it is
    const QByteArray folderFile = support::ReadBytes(u"meibo.mdb"_s);
    const QString ini = QDir(config_.path()).filePath(u"velmiro/velmiro.ini"_s);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(ini).path()));
    const QByteArray socket = support::PgSocketDir().toUtf8();
    // libpq's list of hosts, unquoted, as the manual's example writes a line.
    support::OverwriteBytes(ini, "[store]\nconnection=host=" + socket + "," + socket +
                                     " dbname=" + server_->name().toUtf8() + " user=postgres\n");
    EXPECT_EQ(Paste(kKai), u"名簿登録終了しました。"_s);
    EXPECT_EQ(server_->Rows(), QStringList{u"甲斐\t530-0001\t大阪府\t北区2\t06-2"_s});
    // A list that cannot be told whole: refused with the reason.
    pgstore::Disconnect();
    support::OverwriteBytes(ini, "[store]\nconnection=host=" + socket + ",\"x\" dbname=shop\n");
    EXPECT_EQ(Paste(kSora), u"抽出できませんでした。\n設定ファイルの名簿の場所を読めません。"
                            u"「,」を含む値は全体を \"…\" で囲んでください。"_s);
    EXPECT_EQ(support::ReadBytes(u"meibo.mdb"_s), folderFile);
    EXPECT_EQ(server_->Rows().size(), 1);
}

// What the server did, on the second line under the paste and in the list's
// result line: a refusal of its own, a reply that does not end in time.
TEST_F(LocationWindowTest, WhatTheServerDidIsSaidUnderThePasteAndTheList)
{
    ASSERT_TRUE(store::SetListConnection(server_->Connection()));
    EXPECT_EQ(Paste(kAoi), u"名簿登録終了しました。"_s);
    server_->Admin(u"CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                   u"RAISE EXCEPTION 'closed'; END $$"_s);
    server_->Admin(u"CREATE TRIGGER refuse BEFORE INSERT ON meibo FOR EACH ROW EXECUTE FUNCTION refuse()"_s);
    EXPECT_EQ(Paste(kKai), u"抽出できませんでした。\n名簿のサーバーがエラーを返しました。"_s);

    // The list's statement answered a byte at a time, within the silence.
    support::PgProxy trickle(support::PgProxy::Mode::Trickle, "FROM meibo ORDER BY id", 200);
    pgstore::testing::deadlineMs = 1000;
    pgstore::Disconnect();
    ASSERT_TRUE(store::SetListConnection(trickle.Connection(server_->name())));
    ListWindow &list = Show();
    EXPECT_EQ(Ui(list).resultLabel->text(), u"検索できませんでした。"_s);
    EXPECT_EQ(Ui(list).resultLabel->toolTip(), u"名簿のサーバーの処理が時間内に終わりませんでした。"_s);
    EXPECT_TRUE(list.isVisible());
    pgstore::testing::deadlineMs = pgstore::kStatementDeadlineMs;
}
