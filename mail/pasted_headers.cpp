// The header of a mail pasted whole, as a mail program's "show source" gives it.

#include "mail/mail_file.h"

#include <gmime/gmime.h>

#include <mutex>

namespace mail {

namespace {

// A header field's name: visible ASCII but the colon (RFC 5322 ftext).
qsizetype FieldNameLength(QStringView line)
{
    qsizetype i = 0;
    while (i < line.size() && line[i].unicode() >= 33 && line[i].unicode() <= 126 && line[i] != u':')
        ++i;
    return i < line.size() && line[i] == u':' ? i : 0;
}

QString Decoded(const QString &value)
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
    const QByteArray utf8 = value.toUtf8();
    char *decoded = g_mime_utils_header_decode_text(nullptr, utf8.constData());
    if (!decoded)
        return value;
    QString text = QString::fromUtf8(decoded);
    g_free(decoded);
    return text;
}

}  // namespace

Headers HeadersOfText(QStringView text)
{
    // A header is short; a pasted body that only looks like one for its
    // first lines ends long before this.
    constexpr qsizetype kMostLines = 500;
    Headers headers;
    QString *current = nullptr;  // the field being continued, when it is one of ours
    bool any = false, ended = false;
    qsizetype start = 0;
    for (qsizetype lines = 0; start < text.size() && lines < kMostLines; ++lines) {
        qsizetype end = start;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        const QStringView line = text.sliced(start, end - start);
        start = end + (end + 1 < text.size() && text[end] == u'\r' && text[end + 1] == u'\n' ? 2 : 1);
        if (line.isEmpty()) {
            ended = true;
            break;
        }
        if (line.front() == u' ' || line.front() == u'\t') {
            if (lines == 0)
                return {};
            if (current)
                *current += line.toString();  // unfolded: the break goes, the blank stays
            continue;
        }
        const qsizetype name = FieldNameLength(line);
        if (name == 0)
            return {};
        const QStringView field = line.first(name);
        const QString value = line.sliced(name + 1).toString();
        current = nullptr;
        if (field.compare(u"Message-ID", Qt::CaseInsensitive) == 0 && headers.messageId.isEmpty())
            current = &(headers.messageId = value);
        else if (field.compare(u"Subject", Qt::CaseInsensitive) == 0 && headers.subject.isEmpty())
            current = &(headers.subject = value);
        any = true;
    }
    if (!ended || !any)
        return {};
    headers.messageId = headers.messageId.trimmed();
    headers.subject = Decoded(headers.subject.trimmed());
    return headers;
}

}  // namespace mail
