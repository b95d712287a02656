#include "store/orders.h"

#include "store/testing.h"

#include <QCryptographicHash>
#include <QUuid>

namespace store {

namespace testing {
std::function<QDateTime()> now;
}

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
    // Hashed a line at a time, as LF-ended lines without their trailing blanks.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qsizetype start = 0;
    const qsizetype size = mailText.size();
    while (start <= size) {
        qsizetype end = start;
        while (end < size && mailText[end] != u'\r' && mailText[end] != u'\n')
            ++end;
        qsizetype kept = end;
        while (kept > start && IsTrailingBlank(mailText[kept - 1]))
            --kept;
        hash.addData(mailText.sliced(start, kept - start).toUtf8());
        if (end == size)
            break;
        hash.addData(QByteArrayView("\n", 1));
        // CR LF is one line end, as are a lone CR and a lone LF.
        start = end + (mailText[end] == u'\r' && end + 1 < size && mailText[end + 1] == u'\n' ? 2 : 1);
    }
    return QStringLiteral("sha256:") + QString::fromLatin1(hash.result().toHex());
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
    const QDateTime now = testing::now ? testing::now() : QDateTime::currentDateTimeUtc();
    return now.toUTC();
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
