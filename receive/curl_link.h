#pragma once

// One connection to the shop's mail server through libcurl's IMAP or POP3:
// logged in once and reused for every request of a fetch. TLS always, the
// certificate and the server's name verified. Private to this folder.

#include "receive/mailbox_settings.h"
#include "receive/receiver.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace receive::detail {

// A request that failed: what happened, and libcurl's own words for it.
struct LinkError {
    Problem problem;
    QString detail;
};

class CurlLink {
public:
    // keepGoing is asked while a request waits or transfers; false aborts it.
    CurlLink(const MailboxSettings &settings, const QByteArray &password, std::function<bool()> keepGoing);
    ~CurlLink();
    CurlLink(const CurlLink &) = delete;
    CurlLink &operator=(const CurlLink &) = delete;

    // The server's URL up to the path: imaps://host:993
    const QByteArray &Base() const { return base_; }

    // A request for url (the path after Base(), already escaped); command
    // replaces the protocol's own (libcurl's custom request), noBody asks for
    // no transfer (POP3 DELE). Gives what the server sent, at most limit
    // bytes (more aborts it: Problem::TooLarge). Throws LinkError.
    QByteArray Perform(const QByteArray &path, const QByteArray &command = {}, bool noBody = false,
                       qint64 limit = 64 * 1024 * 1024);

private:
    static std::size_t Write(char *data, std::size_t size, std::size_t count, void *self);
    static int Progress(void *self, long long, long long, long long, long long);

    void *curl_ = nullptr;
    QByteArray base_;
    QByteArray user_, password_, caFile_;
    QByteArray received_;
    qint64 limit_ = 0;
    bool tooLarge_ = false;
    bool starttls_ = false;
    std::function<bool()> keepGoing_;
    char error_[256] = {};
};

// Modified UTF-7 (RFC 3501 5.1.3), how IMAP names folders beyond ASCII.
QByteArray ImapFolderName(const QString &folder);
// folder as an IMAP quoted string, for a command of our own.
QByteArray ImapQuoted(const QByteArray &name);
// folder as a URL path segment.
QByteArray UrlSegment(const QByteArray &name);

}  // namespace receive::detail
