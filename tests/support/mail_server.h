#pragma once

// The tests' own Dovecot (tests/support/dovecot.sh): the shared one of
// ctest's dovecot fixture, whose state file VELMIRO_TEST_DOVECOT names, or
// one of a test's own that it may stop or start with another certificate.
// Each mailbox user is new (the password database takes any name with the
// one password), so every test begins with an empty maildir; mails are
// delivered as Maildir files and their flags read back from the file names,
// as Dovecot keeps them.

#include "receive/mailbox_settings.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>


#include <atomic>
#include <grp.h>
#include <pwd.h>
#include <stdexcept>
#include <unistd.h>

namespace support {

class MailServer {
public:
    // The shared server of the fixture.
    static MailServer &Shared()
    {
        static MailServer server(qEnvironmentVariable("VELMIRO_TEST_DOVECOT"), false);
        return server;
    }

    // A server of this object's own, stopped with it. cert: "server" (made
    // by the run's CA) or "wrong" (self-signed).
    static std::unique_ptr<MailServer> Start(const char *cert = "server")
    {
        auto dir = std::make_unique<QTemporaryDir>();
        const QString state = dir->filePath(QStringLiteral("dovecot.state"));
        QProcess script;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELMIRO_DOVECOT_CERT"), QString::fromLatin1(cert));
        script.setProcessEnvironment(env);
        script.start(Script(), {QStringLiteral("start"), state});
        if (!script.waitForFinished(120000) || script.exitCode() != 0)
            throw std::runtime_error("dovecot.sh start: " + script.readAllStandardError().toStdString());
        auto server = std::unique_ptr<MailServer>(new MailServer(state, true));
        server->stateDir_ = std::move(dir);
        return server;
    }

    ~MailServer()
    {
        if (own_)
            Stop();
    }
    MailServer(const MailServer &) = delete;
    MailServer &operator=(const MailServer &) = delete;

    // Stops the server (its processes end, the directory is removed).
    void Stop()
    {
        if (stopped_)
            return;
        stopped_ = true;
        QProcess::execute(Script(), {QStringLiteral("stop"), state_});
    }

    // Stops the server at once, as a crash would, keeping its mail; and again.
    void Halt() { QProcess::execute(Script(), {QStringLiteral("halt"), state_}); }
    void Resume() { QProcess::execute(Script(), {QStringLiteral("resume"), state_}); }

    // A mailbox user no test has used yet.
    QString NewUser()
    {
        static std::atomic<int> counter{0};
        const QString user = QStringLiteral("shop%1x%2").arg(::getpid()).arg(counter++);
        for (const char *sub : {"", "/new", "/cur", "/tmp"})
            MakeDir(Maildir(user) + QLatin1String(sub));
        return user;
    }

    // Settings that reach this server as user, the run's CA trusted.
    receive::MailboxSettings Settings(const QString &user, receive::Protocol protocol = receive::Protocol::Imap,
                                      receive::Security security = receive::Security::Implicit) const
    {
        receive::MailboxSettings s;
        s.protocol = protocol;
        s.security = security;
        s.host = QStringLiteral("localhost");
        const bool implicit = security == receive::Security::Implicit;
        s.port = protocol == receive::Protocol::Imap ? (implicit ? imaps_ : imap_) : (implicit ? pop3s_ : pop3_);
        s.user = user;
        s.caFile = ca_;
        return s;
    }

    QByteArray Password() const { return password_.toUtf8(); }

    // Delivers mail into folder ("" for INBOX), unread unless seen.
    void Deliver(const QString &user, const QByteArray &mail, bool seen = false, const QString &folder = {})
    {
        static std::atomic<int> counter{0};
        const QString dir = FolderDir(user, folder);
        for (const char *sub : {"", "/new", "/cur", "/tmp"})
            MakeDir(dir + QLatin1String(sub));
        const QString name = QStringLiteral("%1.M%2P%3.velmiro").arg(1700000000 + counter).arg(counter).arg(::getpid());
        ++counter;
        const QString tmp = dir + QStringLiteral("/tmp/") + name;
        QFile file(tmp);
        if (!file.open(QIODevice::WriteOnly) || file.write(mail) != mail.size())
            throw std::runtime_error("cannot write a mail");
        file.close();
        Own(tmp);
        const QString final = seen ? dir + QStringLiteral("/cur/") + name + QStringLiteral(":2,S")
                                   : dir + QStringLiteral("/new/") + name;
        if (!QFile::rename(tmp, final))
            throw std::runtime_error("cannot deliver a mail");
    }

    struct Counts {
        int unread = 0, read = 0;
        int all() const { return unread + read; }
    };
    // How many mails folder holds, read and unread, as its files say.
    Counts Count(const QString &user, const QString &folder = {}) const
    {
        Counts c;
        const QString dir = FolderDir(user, folder);
        c.unread += int(QDir(dir + QStringLiteral("/new")).entryList(QDir::Files).size());
        for (const QString &name : QDir(dir + QStringLiteral("/cur")).entryList(QDir::Files)) {
            const QString flags = name.section(QStringLiteral(":2,"), 1);
            if (!flags.contains(u'T'))  // T: deleted, awaiting expunge
                (flags.contains(u'S') ? c.read : c.unread) += 1;
        }
        return c;
    }

    // Removes a folder behind the server's back, as another mail program may.
    void RemoveFolder(const QString &user, const QString &folder) const
    {
        QDir(FolderDir(user, folder)).removeRecursively();
    }

    QString Maildir(const QString &user) const { return maildirRoot_ + u'/' + user; }
    QString FolderDir(const QString &user, const QString &folder) const
    {
        return folder.isEmpty() ? Maildir(user) : Maildir(user) + QStringLiteral("/.") + folder;
    }
    int ImapPort() const { return imap_; }

private:
    MailServer(const QString &state, bool own) : state_(state), own_(own)
    {
        QFile file(state);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("no Dovecot state file (VELMIRO_TEST_DOVECOT): " + state.toStdString());
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QString text = QString::fromUtf8(line);
            const QString key = text.section(u'=', 0, 0);
            const QString value = text.section(u'=', 1);
            if (key == u"imap")
                imap_ = value.toInt();
            else if (key == u"imaps")
                imaps_ = value.toInt();
            else if (key == u"pop3")
                pop3_ = value.toInt();
            else if (key == u"pop3s")
                pop3s_ = value.toInt();
            else if (key == u"password")
                password_ = value;
            else if (key == u"ca")
                ca_ = value;
            else if (key == u"dir")
                maildirRoot_ = value + QStringLiteral("/mail");
            else if (key == u"runas")
                runas_ = value;
        }
    }

    static QString Script() { return QStringLiteral(VELMIRO_SOURCE_DIR "/tests/support/dovecot.sh"); }

    void MakeDir(const QString &path) const
    {
        QDir().mkpath(path);
        Own(path);
    }

    // Files the server's own user can rename, as it does when it reads them.
    void Own(const QString &path) const
    {
        if (::getuid() != 0)
            return;
        const passwd *pw = ::getpwnam(runas_.toLocal8Bit().constData());
        if (pw && ::chown(QFile::encodeName(path).constData(), pw->pw_uid, pw->pw_gid) != 0)
            throw std::runtime_error("cannot chown for the mail server");
    }

    QString state_;
    bool own_ = false;
    bool stopped_ = false;
    std::unique_ptr<QTemporaryDir> stateDir_;
    int imap_ = 0, imaps_ = 0, pop3_ = 0, pop3s_ = 0;
    QString password_, ca_, maildirRoot_, runas_;
};

}  // namespace support
