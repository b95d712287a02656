#pragma once

// A Secret Service of the test's own: a D-Bus session bus and GNOME Keyring's
// daemon, both in a temporary directory, with an unlocked keyring made there.
// The test's process talks to that bus only; a real user's keyring is never
// reached. Both are stopped with the object.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <stdexcept>

namespace support {

// Points the process at a bus where nothing answers: no keyring at all.
inline void UseNoSessionBus()
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmiro-test-bus");
}

class PrivateKeyring {
public:
    PrivateKeyring()
    {
        if (!dir_.isValid())
            throw std::runtime_error("no temporary directory");
        bus_.setProgram(QStringLiteral("dbus-daemon"));
        bus_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                           QStringLiteral("--address=unix:dir=") + dir_.path()});
        bus_.start();
        if (!bus_.waitForStarted() || !bus_.waitForReadyRead(10000))
            throw std::runtime_error("dbus-daemon did not start");
        address_ = bus_.readLine().trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address_));
        env.insert(QStringLiteral("HOME"), dir_.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir_.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
        environment_ = env;
        keyring_.setProcessEnvironment(env);
        // The new login keyring's password on its standard input, through a
        // pipe as the daemon expects it; exec keeps the daemon this process.
        keyring_.setProgram(QStringLiteral("sh"));
        keyring_.setArguments({QStringLiteral("-c"), QStringLiteral("printf velmiro-test | exec gnome-keyring-daemon "
                                                                    "--foreground --unlock --components=secrets")});
        keyring_.start();
        if (!keyring_.waitForStarted())
            throw std::runtime_error("gnome-keyring-daemon did not start");
        // Ready once it has taken its name on the bus.
        for (int i = 0; i < 100 && !Has(QStringLiteral("org.freedesktop.secrets")); ++i)
            QThread::msleep(50);
    }
    ~PrivateKeyring()
    {
        keyring_.kill();
        keyring_.waitForFinished();
        bus_.kill();
        bus_.waitForFinished();
    }
    PrivateKeyring(const PrivateKeyring &) = delete;
    PrivateKeyring &operator=(const PrivateKeyring &) = delete;

    // What another program reads with secret-tool from the keyring.
    QByteArray Lookup(const QStringList &attributes) const
    {
        QProcess tool;
        tool.setProcessEnvironment(environment_);
        tool.start(QStringLiteral("secret-tool"), QStringList{QStringLiteral("lookup")} + attributes);
        tool.waitForFinished(10000);
        return tool.readAllStandardOutput();
    }

private:
    bool Has(const QString &name) const
    {
        QProcess send;
        send.setProcessEnvironment(environment_);
        send.start(QStringLiteral("dbus-send"),
                   {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=org.freedesktop.DBus"),
                    QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                    QStringLiteral("string:") + name});
        send.waitForFinished(5000);
        return send.readAllStandardOutput().contains("boolean true");
    }

    QTemporaryDir dir_;
    QProcess bus_, keyring_;
    QByteArray address_;
    QProcessEnvironment environment_;
};

}  // namespace support
