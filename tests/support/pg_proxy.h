#pragma once

// A server that misbehaves, for the tests: a listener on a free loopback port
// in front of the tests' PostgreSQL that passes every byte on both ways,
// until the program sends a statement whose text holds a trigger. That
// statement it then answers as asked: never, keeping it from the server (a
// sink, as a backend that stopped), never, the server doing it (mute, as a
// reply lost on its way), its true reply a byte at a time (a trickle), or
// rows without end (a flood). Each connection has a
// thread of its own; all stop with the object.

#include "support/pg_server.h"

#include <QByteArray>
#include <QString>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace support {

class PgProxy {
public:
    enum class Mode { Sink, Mute, Trickle, Flood };

    PgProxy(Mode mode, QByteArray trigger, int trickleMs = 1000)
        : mode_(mode), trigger_(std::move(trigger)), trickleMs_(trickleMs)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(listener_, 8) != 0)
            throw std::runtime_error("the proxy cannot listen");
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
        port_ = ntohs(address.sin_port);
        accepting_ = std::thread([this] { Accept(); });
    }
    ~PgProxy()
    {
        stop_ = true;
        accepting_.join();
        const std::lock_guard lock(mutex_);
        for (std::thread &t : connections_)
            t.join();
        ::close(listener_);
    }
    PgProxy(const PgProxy &) = delete;
    PgProxy &operator=(const PgProxy &) = delete;

    // A connection string that reaches database through the proxy.
    QString Connection(const QString &database) const
    {
        return QStringLiteral("host=127.0.0.1 port=%1 dbname=%2 user=postgres sslmode=disable gssencmode=disable")
            .arg(port_)
            .arg(database);
    }
    bool Triggered() const { return triggered_; }
    // Bytes of rows a flood has sent.
    long long Flooded() const { return flooded_; }

private:
    void Accept()
    {
        while (!stop_) {
            pollfd fd{listener_, POLLIN, 0};
            if (::poll(&fd, 1, 50) <= 0)
                continue;
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            const std::lock_guard lock(mutex_);
            connections_.emplace_back([this, client] { Serve(client); });
        }
    }

    static int ConnectToServer()
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = PgSocketDir().toUtf8() + "/.s.PGSQL.5432";
        std::memcpy(address.sun_path, path.constData(),
                    std::min<std::size_t>(path.size(), sizeof address.sun_path - 1));
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // All of bytes to fd, unless the proxy stops or the other end goes.
    bool SendAll(int fd, const char *bytes, std::size_t size)
    {
        while (size > 0 && !stop_) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            bytes += n;
            size -= std::size_t(n);
        }
        return size == 0;
    }

    static void Put32(QByteArray &out, quint32 v)
    {
        const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        out.append(b, 4);
    }
    static void Put16(QByteArray &out, quint16 v)
    {
        const char b[2] = {char(v >> 8), char(v)};
        out.append(b, 2);
    }
    // A message of the protocol: its type, its length, its body.
    static QByteArray Message(char type, const QByteArray &body)
    {
        QByteArray m(1, type);
        Put32(m, quint32(body.size() + 4));
        return m + body;
    }

    // The reply to a list's SELECT that never ends: six text columns, rows of customers.
    void Flood(int client)
    {
        QByteArray head = Message('1', {}) + Message('2', {});
        QByteArray description;
        Put16(description, 6);
        for (const char *name : {"id", "a", "b", "c", "d", "e"}) {
            description.append(name, qsizetype(std::strlen(name)) + 1);
            Put32(description, 0);
            Put16(description, 0);
            Put32(description, 25);  // text
            Put16(description, quint16(-1));
            Put32(description, quint32(-1));
            Put16(description, 0);
        }
        head += Message('T', description);
        if (!SendAll(client, head.constData(), std::size_t(head.size())))
            return;
        QByteArray rows;
        for (int i = 0; i < 512; ++i) {
            QByteArray row;
            Put16(row, 6);
            const QByteArray values[] = {QByteArray::number(i + 1),    "洪水太郎",    "100-0001", "東京都",
                                         "千代田区千代田1-1 洪水ビル", "03-1234-5678"};
            for (const QByteArray &v : values) {
                Put32(row, quint32(v.size()));
                row += v;
            }
            rows += Message('D', row);
        }
        while (!stop_ && SendAll(client, rows.constData(), std::size_t(rows.size())))
            flooded_ += rows.size();
    }

    void Serve(int client)
    {
        const int server = ConnectToServer();
        if (server < 0) {
            ::close(client);
            return;
        }
        QByteArray fromClient;  // not yet a whole message
        bool started = false;   // past the startup packets, which have no type byte
        bool triggered = false;
        QByteArray held;  // a trickle's reply not yet sent
        auto lastByte = std::chrono::steady_clock::now();
        char buffer[65536];
        while (!stop_) {
            pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            const int n = ::poll(fds, 2, triggered && mode_ == Mode::Trickle ? 20 : 50);
            if (n < 0 && errno != EINTR)
                break;
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                fromClient.append(buffer, got);
                // Whole messages looked at for the statement's text, and
                // passed on; a sink keeps the statement and what follows, as
                // a backend that stopped before reading it.
                bool lost = false;
                for (;;) {
                    const qsizetype lengthAt = started ? 1 : 0;
                    if (fromClient.size() < lengthAt + 4)
                        break;
                    const auto *p = reinterpret_cast<const unsigned char *>(fromClient.constData() + lengthAt);
                    const qsizetype length = qsizetype(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
                    if (fromClient.size() < lengthAt + length)
                        break;
                    const QByteArray message = fromClient.left(lengthAt + length);
                    fromClient.remove(0, lengthAt + length);
                    if (!started) {
                        // SSLRequest and GSSENCRequest come before the startup message.
                        const QByteArray code = message.mid(4, 4);
                        started =
                            code != QByteArray("\x04\xd2\x16\x2f", 4) && code != QByteArray("\x04\xd2\x16\x30", 4);
                    } else if ((message[0] == 'P' || message[0] == 'Q') && message.contains(trigger_)) {
                        triggered = true;
                        triggered_ = true;
                    }
                    if (triggered && mode_ == Mode::Sink)
                        continue;
                    if (!SendAll(server, message.constData(), std::size_t(message.size()))) {
                        lost = true;
                        break;
                    }
                }
                if (lost)
                    break;
            }
            if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t got = ::recv(server, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                if (!triggered) {
                    if (!SendAll(client, buffer, std::size_t(got)))
                        break;
                } else if (mode_ == Mode::Trickle) {
                    held.append(buffer, got);
                } else if (mode_ == Mode::Flood) {
                    Flood(client);
                    break;
                }  // mute keeps it
            }
            if (triggered && mode_ == Mode::Trickle && !held.isEmpty() &&
                std::chrono::steady_clock::now() - lastByte >= std::chrono::milliseconds(trickleMs_)) {
                if (!SendAll(client, held.constData(), 1))
                    break;
                held.remove(0, 1);
                lastByte = std::chrono::steady_clock::now();
            }
        }
        ::close(server);
        ::close(client);
    }

    Mode mode_;
    QByteArray trigger_;
    int trickleMs_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<bool> triggered_{false};
    std::atomic<long long> flooded_{0};
    std::thread accepting_;
    std::mutex mutex_;
    std::vector<std::thread> connections_;
};

}  // namespace support
