// The mailbox password in the desktop's keyring, or held in memory where
// there is none; never in the settings.

#include "receive/password.h"
#include "support/private_keyring.h"
#include "support/temp_dir.h"

#include <QDirIterator>
#include <QSettings>

using namespace Qt::StringLiterals;

namespace {

// Checks where a mailbox password goes, with and without a keyring, and that no settings file ever
// contains it. Each test starts with saved settings for one account in a fresh directory. The
// memory-only test must come before the one that starts a private keyring, because the process may
// not have reached a bus yet.
class Password : public support::TempDirTest {
protected:
    void SetUp() override
    {
        support::TempDirTest::SetUp();
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dirPath() + u"/config"_s);
        settings.host = u"mail.shop.example"_s;
        settings.user = u"orders@shop.example"_s;
        ASSERT_TRUE(receive::SaveMailboxSettings(settings));
    }
    // No file of the settings holds it.
    void ExpectNotInSettings(const QByteArray &password)
    {
        QDirIterator files(dirPath() + u"/config"_s, QDir::Files, QDirIterator::Subdirectories);
        int seen = 0;
        while (files.hasNext()) {
            QFile file(files.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_FALSE(file.readAll().contains(password)) << file.fileName().toStdString();
            // Counting the files keeps the check honest: with no file found, the loop would pass
            // without having looked at anything.
            ++seen;
        }
        EXPECT_GT(seen, 0);
    }
    receive::MailboxSettings settings;
};

// Runs first: the process has not reached any bus yet.
TEST_F(Password, WithoutAKeyringItIsHeldInMemoryOnly)
{
    support::UseNoSessionBus();
    EXPECT_FALSE(receive::KnownPassword(settings));
    // False means no keyring took the password, not that it is lost: the next line still gets it
    // back from memory.
    EXPECT_FALSE(receive::KeepPassword(settings, "in-memory-secret"));
    EXPECT_EQ(receive::KnownPassword(settings), QByteArray("in-memory-secret"));
    receive::MailboxSettings other = settings;
    // A password belongs to its account, so changing the user alone must find none.
    other.user = u"someone-else"_s;
    EXPECT_FALSE(receive::KnownPassword(other));
    ExpectNotInSettings("in-memory-secret");
    receive::ForgetPassword(settings);  // a refused login
    EXPECT_FALSE(receive::KnownPassword(settings));
}

TEST_F(Password, InTheDesktopsKeyring)
{
    support::PrivateKeyring keyring;
    EXPECT_TRUE(receive::KeepPassword(settings, "keyring-secret"));
    EXPECT_EQ(receive::KnownPassword(settings), QByteArray("keyring-secret"));
    // The fixture never sets a protocol, so "imap" here is the default of MailboxSettings.
    const QStringList attributes{u"protocol"_s, u"imap"_s, u"server"_s, u"mail.shop.example"_s,
                                 u"user"_s,     u"orders@shop.example"_s};
    EXPECT_EQ(keyring.Lookup(attributes), QByteArray("keyring-secret"));  // as another program reads it
    ExpectNotInSettings("keyring-secret");
    receive::ForgetPassword(settings);
    EXPECT_FALSE(receive::KnownPassword(settings));
    EXPECT_TRUE(keyring.Lookup(attributes).isEmpty());
}

}  // namespace
