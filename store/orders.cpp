#include "store/orders.h"

#include "store/schema.h"

#include <QByteArray>
#include <QUuid>

#include <algorithm>

#include <memory>
#include <new>

#include <openssl/evp.h>

namespace store {

namespace {

bool IsTrailingBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\u3000';
}

// A text a server can hold: U+0000 ends a C string there, and would fail the
// whole registration for a subject.
QString Storable(const QString &text)
{
    if (!text.contains(QChar(0)))
        return text;
    QString kept = text;
    kept.replace(QChar(0), QChar(0xFFFD));
    return kept;
}

}  // namespace

QString NormalisedMessageId(QStringView messageId)
{
    QStringView id = messageId.trimmed();
    if (id.startsWith(u'<') && id.endsWith(u'>') && id.size() >= 2)
        id = id.sliced(1, id.size() - 2).trimmed();
    if (id.isEmpty())
        return {};
    return u'<' + Storable(id.toString()) + u'>';
}

QString MailKey(QStringView messageId, QStringView mailText)
{
    if (QString id = NormalisedMessageId(messageId); !id.isEmpty())
        return id;
    // LF-ended lines without their trailing blanks, hashed some thousand
    // characters at a time: a paste pays for it every time, and a paste of
    // a hundred megabytes makes no copy of its size.
    constexpr qsizetype kChunk = 16384;
    // OpenSSL's SHA-256 uses the processor's own instructions where it has
    // them: several times quicker than Qt's, a megabyte's paste in a millisecond.
    // The algorithm looked up once for the process, not once a mail.
    static EVP_MD *const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> hash(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!sha256 || !hash || EVP_DigestInit_ex2(hash.get(), sha256, nullptr) != 1)
        throw std::bad_alloc();
    QString lines;
    lines.reserve(std::min(mailText.size(), kChunk) + 1);
    const auto flush = [&] {
        const QByteArray utf8 = lines.toUtf8();
        EVP_DigestUpdate(hash.get(), utf8.constData(), std::size_t(utf8.size()));
        lines.clear();
    };
    qsizetype start = 0;
    const qsizetype size = mailText.size();
    while (start <= size) {
        qsizetype end = start;
        while (end < size && mailText[end] != u'\r' && mailText[end] != u'\n')
            ++end;
        qsizetype kept = end;
        while (kept > start && IsTrailingBlank(mailText[kept - 1]))
            --kept;
        for (qsizetype at = start; at < kept;) {
            qsizetype n = std::min(kChunk, kept - at);
            if (n < kept - at && mailText[at + n - 1].isHighSurrogate())
                --n;  // a pair stays whole, so every cut of the text hashes alike
            lines.append(mailText.sliced(at, n));
            at += n;
            if (lines.size() >= kChunk)
                flush();
        }
        if (end == size)
            break;
        lines.append(u'\n');
        // CR LF is one line end, as are a lone CR and a lone LF.
        start = end + (mailText[end] == u'\r' && end + 1 < size && mailText[end + 1] == u'\n' ? 2 : 1);
    }
    flush();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(hash.get(), digest, &length);
    return QStringLiteral("sha256:") +
           QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}

OrderNote OrderNote::OfMail(QStringView text, OrderSource source, const QString &messageId, const QString &subject,
                            const QString &orderNumber)
{
    OrderNote note;
    note.mailKey = MailKey(messageId, text);
    note.messageId = NormalisedMessageId(messageId);
    note.subject = Storable(subject.trimmed());
    note.orderNumber = Storable(orderNumber.trimmed());
    note.source = source;
    return note;
}

OrderNote OrderNote::ByHand(const QString &orderNumber)
{
    OrderNote note;
    note.mailKey = QStringLiteral("by-hand:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    note.orderNumber = Storable(orderNumber.trimmed());
    note.source = OrderSource::ByHand;
    return note;
}

QDateTime Now()
{
    // The one clock of the tables' stamps, and its one seam (testing::utcNow).
    return TimeFromStored(UtcNowText());
}

QDate Today()
{
    return Now().toLocalTime().date();
}

OrderFilter OrderFilter::ReceivedOn(QDate first, QDate last)
{
    OrderFilter filter;
    filter.kind = Kind::Received;
    // Local midnights, so a day is the user's day wherever the clock's zone is.
    filter.from = first.startOfDay(Qt::LocalTime).toUTC();
    filter.until = last.addDays(1).startOfDay(Qt::LocalTime).toUTC();
    return filter;
}

QString StoredTime(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

QDateTime TimeFromStored(QStringView text)
{
    QDateTime time = QDateTime::fromString(text.toString(), QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
    if (!time.isValid())
        return {};
    time.setTimeSpec(Qt::UTC);
    return time;
}

}  // namespace store
