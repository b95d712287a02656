/*
 * Runs one libcurl handle as a logged-in mail connection and turns its results into received bytes
 * or a thrown LinkError. The constructor sets what holds for the whole session, and Perform then
 * changes only the URL, the command and the no-body flag before each transfer. During a transfer
 * libcurl calls back into Write, which collects the answer under a size limit, and Progress, which
 * asks whether to go on. Both reach the object through its address, so it must stay in place while
 * the handle lives. The functions at the end encode folder names for IMAP commands and for URLs.
 */
#include "receive/curl_link.h"

#include <curl/curl.h>

#include <mutex>

namespace receive::detail {

namespace {

CURL *Handle(void *p)
{
    return static_cast<CURL *>(p);
}

// How long a silent server is waited for: connecting, and a transfer that
// moves nothing (a server stopped without closing the connection).
constexpr long kConnectSeconds = 15;
constexpr long kSilentSeconds = 30;

// Codes not named here count as the server refusing the request. ImapSession::Begin relies on
// that: it reads ServerRefused from its STATUS command as a missing folder.
Problem ProblemOf(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
        return Problem::Unreachable;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return Problem::Certificate;
    case CURLE_USE_SSL_FAILED:
        return Problem::NoTls;
    case CURLE_LOGIN_DENIED:
        return Problem::LoginRefused;
    case CURLE_ABORTED_BY_CALLBACK:
        return Problem::Cancelled;
    default:
        return Problem::ServerRefused;
    }
}

}  // namespace

// Nothing connects here. The first Perform opens the connection and logs in, so a wrong password
// shows up there as LoginRefused.
CurlLink::CurlLink(const MailboxSettings &settings, const QByteArray &password, std::function<bool()> keepGoing)
    : user_(settings.user.toUtf8()), password_(password), caFile_(settings.caFile.toLocal8Bit()),
      keepGoing_(std::move(keepGoing))
{
    // libcurl's global setup belongs to the process, not to a handle. The flag keeps it to one run
    // even when links are created on several threads.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    const bool implicit = settings.security == Security::Implicit;
    const char *scheme = settings.protocol == Protocol::Imap ? (implicit ? "imaps" : "imap")
                                                            : (implicit ? "pop3s" : "pop3");
    base_ = QByteArray(scheme) + "://" + settings.host.toLatin1() + ':' +
            QByteArray::number(settings.EffectivePort());
    starttls_ = !implicit;
    curl_ = curl_easy_init();
    CURL *c = Handle(curl_);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_);
    // Keeps libcurl from using signals for its timeouts, which matters when a transfer runs
    // outside the main thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "imap,imaps,pop3,pop3s");
    curl_easy_setopt(c, CURLOPT_USERNAME, user_.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password_.constData());
    // STARTTLS must succeed: never a login in clear.
    curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    // Without a file of its own the link keeps libcurl's default certificate authorities.
    if (!caFile_.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, caFile_.constData());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kSilentSeconds);
    curl_easy_setopt(c, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &CurlLink::Write);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &CurlLink::Progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
    // libcurl leaves the progress callback uncalled unless this is switched off, and then
    // keepGoing_ would not be asked.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
}

CurlLink::~CurlLink()
{
    // Ends the session politely (LOGOUT / QUIT, which makes POP3's deletions
    // take effect).
    curl_easy_cleanup(Handle(curl_));
    password_.fill('\0');
}

std::size_t CurlLink::Write(char *data, std::size_t size, std::size_t count, void *self)
{
    auto *link = static_cast<CurlLink *>(self);
    const std::size_t n = size * count;
    // Checked before appending, so received_ stays within the limit. With a limit of 1000 and 900
    // bytes held, a block of 100 is accepted and one of 101 aborts.
    if (link->received_.size() + qint64(n) > link->limit_) {
        link->tooLarge_ = true;
        return 0;  // aborts the transfer
    }
    link->received_.append(data, qsizetype(n));
    return n;
}

int CurlLink::Progress(void *self, long long, long long, long long, long long)
{
    auto *link = static_cast<CurlLink *>(self);
    // A nonzero result makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, which ProblemOf turns
    // into Cancelled. An empty keepGoing_ lets the transfer run.
    return link->keepGoing_ && !link->keepGoing_() ? 1 : 0;
}

QByteArray CurlLink::Perform(const QByteArray &path, const QByteArray &command, bool noBody, qint64 limit)
{
    CURL *c = Handle(curl_);
    const QByteArray url = base_ + '/' + path;
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    // Options stay on the handle between requests, so a null pointer is needed to drop the
    // previous command and return to the protocol's own.
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, command.isEmpty() ? nullptr : command.constData());
    curl_easy_setopt(c, CURLOPT_NOBODY, noBody ? 1L : 0L);
    received_.clear();
    limit_ = limit;
    tooLarge_ = false;
    // Cleared so that a failure for which libcurl writes no text falls back to curl_easy_strerror
    // instead of repeating an older message.
    error_[0] = '\0';
    const CURLcode code = curl_easy_perform(c);
    if (code == CURLE_OK)
        return std::exchange(received_, {});
    received_.clear();
    // Asked before the code is looked at: libcurl sees only a failed write, which ProblemOf would
    // report as ServerRefused.
    if (tooLarge_)
        throw LinkError{Problem::TooLarge, {}};
    QString detail = QString::fromUtf8(error_[0] ? error_ : curl_easy_strerror(code));
    // A fetch whose folder changed its UIDVALIDITY under it, or a mail no
    // longer there.
    const Problem problem = code == CURLE_REMOTE_FILE_NOT_FOUND ? Problem::NoFolder : ProblemOf(code);
    throw LinkError{problem, detail};
}

// Printable ASCII is copied and each run of other characters becomes one base64 section between &
// and -. For example é is U+00E9, bytes 00 E9, base64 AOk, written &AOk-, while R&D becomes R&-D.
QByteArray ImapFolderName(const QString &folder)
{
    QByteArray out;
    QString pending;  // characters waiting to be written in base64
    auto flush = [&] {
        if (pending.isEmpty())
            return;
        QByteArray utf16;
        for (QChar c : std::as_const(pending)) {
            utf16.append(char(c.unicode() >> 8));
            utf16.append(char(c.unicode() & 0xFF));
        }
        QByteArray b64 = utf16.toBase64(QByteArray::OmitTrailingEquals);
        // Modified UTF-7 uses a comma here, since a slash often separates folder levels.
        b64.replace('/', ',');
        out += '&' + b64 + '-';
        pending.clear();
    };
    for (QChar c : folder) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u <= 0x7E) {
            flush();
            out += u == u'&' ? QByteArray("&-") : QByteArray(1, char(u));
        } else {
            pending += c;
        }
    }
    // A name that ends in non-ASCII characters still has its last run waiting.
    flush();
    return out;
}

QByteArray ImapQuoted(const QByteArray &name)
{
    QByteArray out = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

// Slashes and ampersands are escaped too, so the name stays one segment: &AOk- becomes %26AOk-.
QByteArray UrlSegment(const QByteArray &name)
{
    return name.toPercentEncoding();
}

}  // namespace receive::detail
