// Receiving through the real main window: F5, the settings dialog, the
// password asked where no keyring answers, the status line's counts.

#include "listwin/dialogs.h"
#include "mail/mail_builder.h"
#include "mainwin/mail_settings_dialog.h"
#include "receive/mailbox_settings.h"
#include "support/mail_server.h"
#include "support/main_window_test.h"
#include "support/private_keyring.h"
#include "support/qt_printers.h"
#include "support/raw_sqlite.h"
#include "support/windows.h"
#include "toolkit/toolkit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Drives the main window against a mail server shared by the tests. SetUp gives each test a fresh
// mailbox user and saves that mailbox's settings, then installs one hook that answers dialogs and
// one that collects message texts. Tests deliver generated orders, press F5 or trigger an action,
// and compare the status line, the customers stored in the list file and the server's read and
// unread counts. The number passed in makes each order a customer of its own: 7 gives 窓口 花子7 with
// telephone 03-3210-0007.
QByteArray Order(int i)
{
    return mailtest::Message(
        {u"From: shop-form@example.jp"_s, u"Subject: order %1"_s.arg(i), u"Content-Type: text/plain; charset=UTF-8"_s},
        mailtest::OrderBody(u"窓口 花子%1"_s.arg(i), u"100-0001"_s, u"東京都"_s, u"千代田区千代田1-1"_s,
                            u"03-3210-%1"_s.arg(i, 4, 10, QChar(u'0')))
            .toUtf8());
}

class ReceiveWindow : public support::MainWindowFixture {
protected:
    void SetUp() override
    {
        support::UseNoSessionBus();  // no keyring: the password is asked and held in memory
        support::MainWindowFixture::SetUp();
        user = server.NewUser();
        ASSERT_TRUE(receive::SaveMailboxSettings(server.Settings(user)));
        // The password dialog is told from others by its mailPasswordBox child. Any other dialog
        // is rejected, so a test that needs one must set its own hook.
        listwin::SetDialogHook([this](QDialog &dialog) {
            if (auto *box = dialog.findChild<QLineEdit *>(u"mailPasswordBox"_s)) {
                ++passwordsAsked;
                // Takes the prepared answers from the front, one per dialog; once the list is
                // empty, the server's right password is typed.
                box->setText(QString::fromUtf8(answers.isEmpty() ? server.Password() : answers.takeFirst()));
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        });
        toolkit::SetMessageBoxHook([this](const toolkit::MessageBoxRequest &request) { messages << request.text; });
        form_->show();
        form_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));  // F5 is the window's shortcut
    }
    void TearDown() override
    {
        // Both hooks hold this fixture's address, so they are cleared before it goes away.
        listwin::SetDialogHook(nullptr);
        toolkit::SetMessageBoxHook(nullptr);
        support::MainWindowFixture::TearDown();
    }
    // Line breaks in the label are taken out, so tests can compare the text as one line.
    QString Status() const { return form_->findChild<QLabel *>(u"statusLabel"_s)->text().remove(u'\n'); }
    // Reads the names from the list file itself, not from the window. A list file that does not
    // exist yet counts as no customers, and sorting makes the comparison independent of the order
    // of storing.
    QStringList Stored() const
    {
        QStringList names;
        if (QFile::exists(File()))
            for (const CustomerRecord &c : support::StoredCustomers(File()))
                names << c[CustomerRecord::Name];
        names.sort();
        return names;
    }

    // One server serves several tests; the new user of each SetUp keeps their mailboxes and counts
    // apart.
    support::MailServer &server = support::MailServer::Shared();
    QString user;
    QList<QByteArray> answers;  // passwords to type, then the right one
    int passwordsAsked = 0;
    QStringList messages;
};

TEST_F(ReceiveWindow, F5FillsTheListAndCountsOnTheStatusLine)
{
    for (int i = 1; i <= 3; ++i)
        server.Deliver(user, Order(i));
    server.Deliver(user, Order(1));  // the same customer's second order
    server.Deliver(user, mailtest::Message({u"From: friend@example.jp"_s}, "Lunch on Friday?\n"));
    auto *pasteBox = form_->findChild<QPlainTextEdit *>(u"pasteBox"_s);

    QTest::keyClick(form_.get(), Qt::Key_F5);
    // The five mails split into three new customers, one already stored and one that is no order:
    // 3 + 1 + 0 + 1 = 5.
    EXPECT_EQ(Status(), u"受信 5通：登録 3・登録済 1・確認 0・読み取れず 1"_s);
    EXPECT_EQ(Stored(), (QStringList{u"窓口 花子1"_s, u"窓口 花子2"_s, u"窓口 花子3"_s}));
    EXPECT_EQ(passwordsAsked, 1);
    EXPECT_TRUE(pasteBox->toPlainText().isEmpty()) << "the paste box stays as the user left it";
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    // Only the mail from the friend stays unread; the four orders, the repeated customer's
    // included, are marked read.
    EXPECT_EQ(server.Count(user).unread, 1);

    // Again: nothing new, and the password is not asked twice in a session.
    QTest::keyClick(form_.get(), Qt::Key_F5);
    // The friend's mail is still unread on the server, yet it is not counted as received again.
    // The part for unreadable mails is absent when there are none.
    EXPECT_EQ(Status(), u"受信 0通：登録 0・登録済 0・確認 0"_s);
    EXPECT_EQ(passwordsAsked, 1);
}

TEST_F(ReceiveWindow, EscapeStopsBetweenTwoMailsKeepingWhatWasRead)
{
    constexpr int kMails = 300;
    for (int i = 1; i <= kMails; ++i)
        server.Deliver(user, Order(i));
    // Pressed once mails are coming in (the status line counts them).
    QTimer press;
    // Runs while the F5 click below is still being handled, so it depends on receiving letting
    // timer events through. The condition holds only once the count out of 300 has left zero,
    // which makes sure something was read before Escape.
    QObject::connect(&press, &QTimer::timeout, form_.get(), [&] {
        if (Status().contains(u"/300通"_s) && !Status().startsWith(u"受信 0/"_s)) {
            // Stopped first, so that Escape is sent only once.
            press.stop();
            QTest::keyClick(form_.get(), Qt::Key_Escape);
        }
    });
    // Must be running before F5 is pressed, because the checks after that click expect receiving
    // to have ended already.
    press.start(1);
    QTest::keyClick(form_.get(), Qt::Key_F5);
    EXPECT_TRUE(Status().startsWith(u"受信を中止しました。受信 "_s)) << Status().toStdString();
    const int stored = int(Stored().size());
    EXPECT_GT(stored, 0);
    EXPECT_LT(stored, kMails);
    // Every mail is a different customer, so stored and unread must add up to 300: 40 stored
    // leaves 260 unread. A mail marked read but not stored would be lost to the next F5 and break
    // the sum.
    EXPECT_EQ(server.Count(user).unread, kMails - stored);
    // The rest comes with the next F5.
    QTest::keyClick(form_.get(), Qt::Key_F5);
    EXPECT_EQ(Stored().size(), kMails);
    EXPECT_EQ(server.Count(user).read, kMails);
}

TEST_F(ReceiveWindow, ARefusedLoginSaysSoAndIsAskedAgain)
{
    server.Deliver(user, Order(1));
    // Only the first dialog gets this one; the next finds the list empty and types the right
    // password.
    answers = {"wrong-password"};
    QTest::keyClick(form_.get(), Qt::Key_F5);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(u"パスワードが違います"_s)) << messages[0].toStdString();
    EXPECT_TRUE(Stored().isEmpty());

    QTest::keyClick(form_.get(), Qt::Key_F5);  // the wrong one was forgotten: asked again
    EXPECT_EQ(passwordsAsked, 2);
    EXPECT_EQ(Stored(), QStringList{u"窓口 花子1"_s});
}

TEST_F(ReceiveWindow, ThePasteBoxMenuOffersReceivingAndItsSettings)
{
    auto *pasteBox = form_->findChild<QPlainTextEdit *>(u"pasteBox"_s);
    emit pasteBox->customContextMenuRequested(QPoint(10, 10));
    QMenu *menu = nullptr;
    // The menu may come up later than the signal, so this waits for it, found by name or else as
    // the active popup.
    QTRY_VERIFY((menu = pasteBox->findChild<QMenu *>(u"pasteBoxMenu"_s)) ||
                (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
    QStringList entries;
    for (QAction *action : menu->actions())
        entries << action->text();
    EXPECT_TRUE(entries.contains(u"メールを受信"_s)) << entries.join(u',').toStdString();
    EXPECT_TRUE(entries.contains(u"メールの受信設定…"_s));
    EXPECT_TRUE(entries.contains(QStringLiteral("貼り付け(&P)")) || entries.size() > 4) << "Qt's own entries stay";
    menu->close();
    auto *receive = form_->findChild<QAction *>(u"receiveMailAction"_s);
    EXPECT_EQ(receive->shortcut(), QKeySequence(Qt::Key_F5));
}

TEST_F(ReceiveWindow, TheSettingsDialogKeepsEverythingButThePasswordInTheSettings)
{
    support::PrivateKeyring keyring;
    // Replaces the fixture's hook, which would reject this dialog because it has no
    // mailPasswordBox.
    listwin::SetDialogHook([](QDialog &dialog) {
        if (!qobject_cast<mainwin::MailSettingsDialog *>(&dialog))
            return int(QDialog::Rejected);
        dialog.findChild<QComboBox *>(u"protocolBox"_s)->setCurrentIndex(1);  // POP3
        dialog.findChild<QComboBox *>(u"securityBox"_s)->setCurrentIndex(1);  // STARTTLS
        dialog.findChild<QLineEdit *>(u"hostBox"_s)->setText(u"pop.shop.example"_s);
        // With no port typed, the protocol and security decide it: POP3 with STARTTLS gives 110
        // below.
        dialog.findChild<QLineEdit *>(u"portBox"_s)->clear();
        dialog.findChild<QLineEdit *>(u"userBox"_s)->setText(u"orders"_s);
        dialog.findChild<QLineEdit *>(u"passwordBox"_s)->setText(u"typed-secret"_s);
        dialog.findChild<QLineEdit *>(u"sendersBox"_s)->setText(u"Orders@Shop.example, cart@shop.example"_s);
        dialog.findChild<QCheckBox *>(u"automaticBox"_s)->setChecked(true);
        // Goes through the dialog's own accept, as its OK would; returning Accepted alone would
        // not run it.
        dialog.accept();
        return dialog.result();
    });
    form_->findChild<QAction *>(u"mailSettingsAction"_s)->trigger();
    const receive::MailboxSettings s = receive::LoadMailboxSettings();
    EXPECT_EQ(s.protocol, receive::Protocol::Pop3);
    EXPECT_EQ(s.security, receive::Security::StartTls);
    EXPECT_EQ(s.EffectivePort(), 110);
    EXPECT_EQ(s.host, u"pop.shop.example"_s);
    // The addresses come back split at the comma, without the blank and in lower case.
    EXPECT_EQ(s.senders, (QStringList{u"orders@shop.example"_s, u"cart@shop.example"_s}));
    EXPECT_EQ(s.checkMinutes, 10);
    EXPECT_EQ(keyring.Lookup({u"protocol"_s, u"pop3"_s, u"server"_s, u"pop.shop.example"_s, u"user"_s, u"orders"_s}),
              QByteArray("typed-secret"));
    QFile ini(config_.filePath(u"velmiro/velmiro.ini"_s));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    // Searches the raw bytes of the whole file, so the password would be found under any key.
    EXPECT_FALSE(ini.readAll().contains("typed-secret"));
    EXPECT_TRUE(form_->findChild<QTimer *>(u"mailCheckTimer"_s)->isActive());
}

// Off until the user chooses it, also where the setting is damaged; when on,
// it takes new mail with no dialog of its own, only once a password is known.
TEST_F(ReceiveWindow, TheAutomaticCheckIsOffByDefaultAndAsksNothing)
{
    auto *timer = form_->findChild<QTimer *>(u"mailCheckTimer"_s);
    EXPECT_FALSE(timer->isActive());
    for (const char *damaged : {"", "ten", "-5", "0", "999999"}) {
        // Written past SaveMailboxSettings to get values a user's file might hold. The temporary
        // QSettings is destroyed at the end of the statement, which writes the value out before it
        // is loaded.
        QSettings(QSettings::IniFormat, QSettings::UserScope, u"velmiro"_s, u"velmiro"_s)
            .setValue(u"mailbox/checkMinutes"_s, QString::fromLatin1(damaged));
        EXPECT_EQ(receive::LoadMailboxSettings().checkMinutes, 0) << damaged;
    }

    receive::MailboxSettings settings = server.Settings(user);
    settings.checkMinutes = 5;
    ASSERT_TRUE(receive::SaveMailboxSettings(settings));
    server.Deliver(user, Order(1));
    timer->start(5);  // as if five minutes had gone by
    QTRY_VERIFY(Status().contains(u"パスワードが必要です"_s));
    // Stopped so that no further round runs during the checks and the F5 below.
    timer->stop();
    EXPECT_EQ(passwordsAsked, 0) << "nothing pops up by itself";
    EXPECT_TRUE(Stored().isEmpty());

    QTest::keyClick(form_.get(), Qt::Key_F5);  // the password, asked once
    EXPECT_EQ(Stored(), QStringList{u"窓口 花子1"_s});
    server.Deliver(user, Order(2));
    timer->start(5);
    QTRY_COMPARE(Stored().size(), 2);
    // A further round would find no new mail and could replace the counts checked next.
    timer->stop();
    EXPECT_EQ(Status(), u"受信 1通：登録 1・登録済 0・確認 0"_s);
    EXPECT_EQ(passwordsAsked, 1);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

}  // namespace
