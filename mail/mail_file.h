#pragma once

// Reading saved order mails: one message (.eml) or a mailbox (mbox) holding
// many. Each message gives the text a person would read, decoded from its
// transfer encoding and charset. Needs no window.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <optional>
#include <vector>

namespace mail {

// Files larger than this are not read.
constexpr qint64 kMaxFileBytes = 50LL * 1024 * 1024;

// Why a file is not read as mail.
enum class FileProblem { None, Missing, Directory, Empty, TooLarge, Unreadable, NotMail };

// Looks at the file without parsing it: kind, size and its first line.
FileProblem CheckFile(const QString &path);

// True when bytes look like the start of a mail file: an mbox "From " line or
// a header field.
bool LooksLikeMail(const QByteArray &head);

struct Message {
    bool readable = false;  // false when no text part was found
    QString body;           // line ends as line feeds
    QStringList from;       // the senders' addresses (From), in lower case; empty: none
    QString messageId;      // its Message-ID as the header gives it; empty: none
    QString subject;        // its Subject, decoded; empty: none
};

// Reads the messages of a mail file one at a time, so a mailbox of thousands
// never sits in memory whole.
class Reader {
public:
    // Reads from a file; check it with CheckFile first.
    static std::unique_ptr<Reader> OpenFile(const QString &path);
    // Reads from bytes in memory (tests, benchmarks).
    static std::unique_ptr<Reader> OpenBytes(const QByteArray &bytes);

    virtual ~Reader() = default;
    // The next message, or nothing at the end of the file.
    virtual std::optional<Message> Next() = 0;
    // How far into the file reading has come, in bytes.
    virtual qint64 Position() const = 0;
};

// All messages of bytes at once.
std::vector<Message> ReadAll(const QByteArray &bytes);

// Text of bytes in the charset a mail names; labels ICU does not know are
// mapped, and an empty or unknown label is guessed from the bytes.
QString DecodeCharset(const QByteArray &bytes, const QByteArray &label);

// What a mail says of itself in its header.
struct Headers {
    QString messageId;  // as the header gives it; empty: none
    QString subject;    // decoded (RFC 2047); empty: none
};

// The Message-ID and Subject of a mail pasted with its header: text that
// begins with header fields (Name: value, continued on lines that begin with
// a blank) up to an empty line, among them Message-ID or Subject. Nothing
// for a text that begins otherwise, as a mail's body does.
Headers HeadersOfText(QStringView text);

// The text an HTML body shows: block elements and <br> as line breaks,
// entities decoded, tags dropped.
QString HtmlToText(const QString &html);

}  // namespace mail
