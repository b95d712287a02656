// Mail structure and transfer encodings come from GMime; charsets are decoded
// with ICU, since GMime's own conversion (iconv) loses NEC and IBM extension
// characters such as ① and 髙 in Japanese mails.

#include "mail/mail_file.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <gmime/gmime.h>
#include <unicode/ucnv.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <mutex>
#include <string_view>

namespace mail {

namespace {

void InitGMime()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// GObject references released on every path.
template <typename T> struct Unref {
    void operator()(T *p) const
    {
        if (p)
            g_object_unref(p);
    }
};
template <typename T> using GPtr = std::unique_ptr<T, Unref<T>>;

// ---- charsets ------------------------------------------------------------

// CP932 with NEC row 13 (①, ㈱), NEC-selected and IBM extensions (髙): what
// Windows mail programs write when they say Shift_JIS.
constexpr const char *kCp932 = "ibm-943_P15A-2003";
// ISO-2022-JP as Windows writes it, NEC and NEC-selected rows included; the
// version with JIS X 0212 also reads plain ISO-2022-JP.
constexpr const char *kIso2022Jp = "ISO_2022,locale=ja,version=1";
constexpr const char *kEucJp = "euc-jp-2007";

struct Alias {
    std::string_view label;  // lower case
    const char *icu;
};
constexpr std::array kAliases{
    Alias{"iso-2022-jp", kIso2022Jp},
    Alias{"iso-2022-jp-ms", kIso2022Jp},
    Alias{"iso-2022-jp-1", kIso2022Jp},
    Alias{"iso-2022-jp-3", kIso2022Jp},
    Alias{"iso-2022-jp-2004", kIso2022Jp},
    Alias{"cp50220", kIso2022Jp},
    Alias{"cp50221", kIso2022Jp},
    Alias{"cp50222", kIso2022Jp},
    Alias{"csiso2022jp", kIso2022Jp},
    Alias{"x-windows-iso2022jp", kIso2022Jp},
    Alias{"shift_jis", kCp932},
    Alias{"shift-jis", kCp932},
    Alias{"x-sjis", kCp932},
    Alias{"sjis", kCp932},
    Alias{"windows-31j", kCp932},
    Alias{"cp932", kCp932},
    Alias{"ms932", kCp932},
    Alias{"ms_kanji", kCp932},
    Alias{"csshiftjis", kCp932},
    Alias{"cswindows31j", kCp932},
    Alias{"x-ms-cp932", kCp932},
    Alias{"sjis-win", kCp932},
    Alias{"sjis-open", kCp932},
    Alias{"shift_jis-2004", kCp932},
    Alias{"shift_jisx0213", kCp932},
    Alias{"euc-jp", kEucJp},
    Alias{"x-euc-jp", kEucJp},
    Alias{"eucjp-ms", kEucJp},
    Alias{"eucjp-win", kEucJp},
    Alias{"cp51932", kEucJp},
    Alias{"euc-jis-2004", kEucJp},
    Alias{"utf-8", "UTF-8"},
    Alias{"utf8", "UTF-8"},
    Alias{"x-unicode20utf8", "UTF-8"},
};

// Labels that say nothing about 8-bit bytes: the bytes decide.
constexpr std::array<std::string_view, 6> kNoCharset{"", "us-ascii", "ascii", "unknown-8bit", "x-unknown", "unknown"};

// Decodes with the named ICU converter; false when it cannot be opened or,
// when strict, when the bytes are not valid in it.
bool ToUnicode(const char *name, const QByteArray &bytes, bool strict, QString &out)
{
    UErrorCode err = U_ZERO_ERROR;
    UConverter *cnv = ucnv_open(name, &err);
    if (U_FAILURE(err))
        return false;
    if (strict)
        ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    // One code unit per byte is enough for every charset but a few; grow once if not.
    QString text(bytes.size() + 1, Qt::Uninitialized);
    int n = ucnv_toUChars(cnv, reinterpret_cast<UChar *>(text.data()), int(text.size()), bytes.constData(),
                          int(bytes.size()), &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
        err = U_ZERO_ERROR;
        ucnv_resetToUnicode(cnv);
        text.resize(n + 1);
        n = ucnv_toUChars(cnv, reinterpret_cast<UChar *>(text.data()), int(text.size()), bytes.constData(),
                          int(bytes.size()), &err);
    }
    ucnv_close(cnv);
    if (U_FAILURE(err))
        return false;
    text.truncate(n);
    out = std::move(text);
    return true;
}

// Windows' CP50222 shifts to half-width kana with SO and back with SI, which
// ICU does not read: each becomes the escape sequence that means the same.
QByteArray ShiftsToEscapes(const QByteArray &bytes)
{
    if (!bytes.contains('\x0e'))
        return bytes;
    QByteArray out;
    out.reserve(bytes.size() + 16);
    QByteArray designation = "\x1b(B";  // what SI goes back to
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\x1b' && i + 2 < bytes.size()) {
            const qsizetype length = (bytes[i + 1] == '$' && bytes[i + 2] == '(') ? 4 : 3;
            designation = bytes.mid(i, length);
        }
        if (c == '\x0e')
            out += "\x1b(I";
        else if (c == '\x0f')
            out += designation;
        else
            out += c;
    }
    return out;
}

QString Guess(const QByteArray &bytes)
{
    // JIS escapes are valid UTF-8 too, so they are looked for first.
    QString text;
    if (bytes.contains("\x1b$B") || bytes.contains("\x1b$@"))
        ToUnicode(kIso2022Jp, ShiftsToEscapes(bytes), false, text);
    else if (!ToUnicode("UTF-8", bytes, true, text))
        ToUnicode(kCp932, bytes, false, text);
    return text;
}

// ---- body text -----------------------------------------------------------

bool IsSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

QString NormaliseLineEnds(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

// format=flowed: a line ending in a blank goes on in the next line.
QString Unflow(const QString &text, bool delsp)
{
    QStringList lines = text.split(u'\n');
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.startsWith(u' '))
            line.remove(0, 1);  // space stuffing
        const bool soft = line.endsWith(u' ') && line != QStringLiteral("-- ") && i + 1 < lines.size();
        if (soft && delsp)
            line.chop(1);
        out += line;
        if (!soft && i + 1 < lines.size())
            out += u'\n';
    }
    return out;
}

// An mbox writer put ">" before body lines that began with "From ".
QString UnescapeFromLines(QString text)
{
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype i = at;
        while (i < text.size() && text[i] == u'>')
            ++i;
        if (i > at && QStringView(text).mid(i).startsWith(u"From "))
            text.remove(at, 1);
        const qsizetype end = text.indexOf(u'\n', at);
        if (end < 0)
            break;
        at = end + 1;
    }
    return text;
}

bool HasType(GMimeObject *object, const char *type, const char *subtype)
{
    GMimeContentType *ct = g_mime_object_get_content_type(object);
    return ct && g_mime_content_type_is_type(ct, type, subtype);
}

bool IsAttachment(GMimeObject *object)
{
    const char *disposition = g_mime_object_get_disposition(object);
    return disposition && g_ascii_strcasecmp(disposition, "attachment") == 0;
}

bool IsBodyText(GMimeObject *object)
{
    return GMIME_IS_PART(object) && !IsAttachment(object) &&
           (HasType(object, "text", "plain") || HasType(object, "text", "html"));
}

// The charset an HTML body names in its head, for a part whose header names none.
QByteArray MetaCharset(const QByteArray &bytes)
{
    static const QRegularExpression kCharset(QStringLiteral(R"(<meta[^>]*charset\s*=\s*["']?([A-Za-z0-9_.:-]+))"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = kCharset.match(QString::fromLatin1(bytes.left(2048)));
    return match.hasMatch() ? match.captured(1).toLatin1() : QByteArray();
}

QString PartText(GMimePart *part, bool mbox)
{
    GMimeObject *object = GMIME_OBJECT(part);
    QByteArray bytes;
    if (GMimeDataWrapper *content = g_mime_part_get_content(part)) {
        GPtr<GMimeStream> memory(g_mime_stream_mem_new());
        g_mime_data_wrapper_write_to_stream(content, memory.get());  // undoes base64 and quoted-printable
        GByteArray *array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory.get()));
        bytes = QByteArray(reinterpret_cast<const char *>(array->data), qsizetype(array->len));
    }
    const bool html = HasType(object, "text", "html");
    QByteArray charset = g_mime_object_get_content_type_parameter(object, "charset");
    if (charset.isEmpty() && html)
        charset = MetaCharset(bytes);
    QString text = NormaliseLineEnds(DecodeCharset(bytes, charset));
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    if (mbox && g_mime_part_get_content_encoding(part) != GMIME_CONTENT_ENCODING_BASE64)
        text = UnescapeFromLines(std::move(text));
    if (html)
        return HtmlToText(text);
    const char *format = g_mime_object_get_content_type_parameter(object, "format");
    if (format && g_ascii_strcasecmp(format, "flowed") == 0) {
        const char *delsp = g_mime_object_get_content_type_parameter(object, "delsp");
        text = Unflow(text, delsp && g_ascii_strcasecmp(delsp, "yes") == 0);
    }
    return text;
}

// What a reader of a message sees: its own text, then the text of each mail
// forwarded inside it, in order.
struct Collected {
    std::optional<QString> text;
    QStringList forwarded;
};

std::optional<QString> MessageText(GMimeMessage *message, bool mbox);

void Walk(GMimeObject *object, Collected &into, bool mbox)
{
    if (!object)
        return;
    if (GMIME_IS_MESSAGE_PART(object)) {
        if (GMimeMessage *inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object)))
            if (std::optional<QString> text = MessageText(inner, mbox))
                into.forwarded.append(*text);
        return;
    }
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart *multipart = GMIME_MULTIPART(object);
        const int count = g_mime_multipart_get_count(multipart);
        if (HasType(object, "multipart", "alternative")) {
            // The plain version a person would read; HTML only when it is all there is.
            GMimeObject *best = nullptr;
            for (const char *subtype : {"plain", "html"}) {
                for (int i = 0; i < count && !best; ++i) {
                    GMimeObject *child = g_mime_multipart_get_part(multipart, i);
                    if (IsBodyText(child) && HasType(child, "text", subtype))
                        best = child;
                }
            }
            Walk(best ? best : (count > 0 ? g_mime_multipart_get_part(multipart, 0) : nullptr), into, mbox);
            return;
        }
        for (int i = 0; i < count; ++i)
            Walk(g_mime_multipart_get_part(multipart, i), into, mbox);
        return;
    }
    if (IsBodyText(object) && !into.text)
        into.text = PartText(GMIME_PART(object), mbox);
}

std::optional<QString> MessageText(GMimeMessage *message, bool mbox)
{
    Collected parts;
    Walk(g_mime_message_get_mime_part(message), parts, mbox);
    if (!parts.text && parts.forwarded.isEmpty())
        return std::nullopt;
    QString text = parts.text.value_or(QString());
    for (const QString &forwarded : std::as_const(parts.forwarded)) {
        if (!text.isEmpty() && !text.endsWith(u'\n'))
            text += u'\n';
        text += forwarded;
    }
    return text;
}

// Who sent it, for a fetch that takes only the shop system's mails.
void ReadSenders(GMimeMessage *message, Message &out)
{
    if (InternetAddressList *from = g_mime_message_get_from(message)) {
        const int count = internet_address_list_length(from);
        for (int i = 0; i < count; ++i) {
            InternetAddress *address = internet_address_list_get_address(from, i);
            if (INTERNET_ADDRESS_IS_MAILBOX(address))
                out.from << QString::fromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address)))
                                .toLower();
        }
    }
}

class GMimeReader : public Reader {
public:
    GMimeReader(GMimeStream *stream, bool mbox) : stream_(stream), mbox_(mbox)
    {
        parser_.reset(g_mime_parser_new_with_stream(stream_.get()));
        g_mime_parser_set_format(parser_.get(), mbox ? GMIME_FORMAT_MBOX : GMIME_FORMAT_MESSAGE);
    }

    std::optional<Message> Next() override
    {
        if (done_)
            return std::nullopt;
        GPtr<GMimeMessage> message(g_mime_parser_construct_message(parser_.get(), nullptr));
        if (!message || !mbox_)
            done_ = true;
        if (!message)
            return std::nullopt;
        Message out;
        ReadSenders(message.get(), out);
        if (std::optional<QString> text = MessageText(message.get(), mbox_)) {
            out.readable = true;
            out.body = std::move(*text);
        }
        if (const char *id = g_mime_message_get_message_id(message.get()))
            out.messageId = QString::fromUtf8(id);
        if (const char *subject = g_mime_message_get_subject(message.get()))
            out.subject = QString::fromUtf8(subject);
        return out;
    }

    qint64 Position() const override { return qint64(g_mime_parser_tell(parser_.get())); }

private:
    GPtr<GMimeStream> stream_;
    GPtr<GMimeParser> parser_;
    bool mbox_;
    bool done_ = false;
};

bool IsMboxStart(const QByteArray &head)
{
    return head.startsWith("From ");
}

}  // namespace

bool LooksLikeMail(const QByteArray &head)
{
    if (IsMboxStart(head))
        return true;
    // A header field: a name of visible ASCII without ':' then ':', on the first line.
    qsizetype i = 0;
    while (i < head.size()) {
        const unsigned char c = static_cast<unsigned char>(head[i]);
        if (c == ':')
            return i > 0;
        if (c < 33 || c > 126)
            return false;
        ++i;
    }
    return false;
}

FileProblem CheckFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return FileProblem::Missing;
    if (info.isDir())
        return FileProblem::Directory;
    if (!info.isFile())
        return FileProblem::NotMail;
    if (info.size() == 0)
        return FileProblem::Empty;
    if (info.size() > kMaxFileBytes)
        return FileProblem::TooLarge;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return FileProblem::Unreadable;
    const QByteArray head = file.read(4096);
    if (head.contains('\0') || !LooksLikeMail(head))
        return FileProblem::NotMail;
    return FileProblem::None;
}

std::unique_ptr<Reader> Reader::OpenFile(const QString &path)
{
    InitGMime();
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly))
        return nullptr;
    const bool mbox = IsMboxStart(probe.read(5));
    probe.close();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::make_unique<GMimeReader>(g_mime_stream_fs_new(fd), mbox);  // the stream closes fd
}

std::unique_ptr<Reader> Reader::OpenBytes(const QByteArray &bytes)
{
    InitGMime();
    GMimeStream *stream = g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size()));
    return std::make_unique<GMimeReader>(stream, IsMboxStart(bytes));
}

std::vector<Message> ReadAll(const QByteArray &bytes)
{
    std::vector<Message> messages;
    std::unique_ptr<Reader> reader = Reader::OpenBytes(bytes);
    while (std::optional<Message> message = reader->Next())
        messages.push_back(std::move(*message));
    return messages;
}

QString DecodeCharset(const QByteArray &bytes, const QByteArray &label)
{
    const QByteArray lower = label.trimmed().toLower();
    const std::string_view key(lower.constData(), size_t(lower.size()));
    for (std::string_view none : kNoCharset)
        if (key == none)
            return Guess(bytes);
    const char *name = lower.constData();
    for (const Alias &alias : kAliases)
        if (key == alias.label)
            name = alias.icu;
    const QByteArray input = name == kIso2022Jp ? ShiftsToEscapes(bytes) : bytes;
    QString text;
    if (ToUnicode(name, input, true, text))
        return text;
    // Mailers now and then name one charset and write another: bytes that are
    // wrong in the named one but whole UTF-8 or CP932 are read as such. Not for
    // a UTF-8 label: its Japanese text with one broken byte is mostly whole
    // CP932 too, and would come out garbled.
    if (std::strcmp(name, "UTF-8") != 0 && std::strcmp(name, "utf-8") != 0)
        for (const char *other : {"UTF-8", kCp932})
            if (std::strcmp(name, other) != 0 && ToUnicode(other, bytes, true, text))
                return text;
    return ToUnicode(name, input, false, text) ? text : Guess(bytes);
}

// ---- HTML ----------------------------------------------------------------

namespace {

constexpr std::array<std::string_view, 33> kBlockTags{
    "address", "article", "aside", "blockquote", "center",  "dd",    "div",   "dl",     "dt",    "fieldset", "footer",
    "form",    "h1",      "h2",    "h3",         "h4",      "h5",    "h6",    "header", "hr",    "li",       "main",
    "nav",     "ol",      "p",     "pre",        "section", "table", "tbody", "tfoot",  "thead", "tr",       "ul"};

struct Entity {
    std::u16string_view name;
    char16_t ch;
};
constexpr std::array kEntities{
    Entity{u"amp", u'&'},    Entity{u"lt", u'<'},    Entity{u"gt", u'>'},     Entity{u"quot", u'"'},
    Entity{u"apos", u'\''},  Entity{u"nbsp", u' '},  Entity{u"yen", u'¥'},    Entity{u"copy", u'©'},
    Entity{u"reg", u'®'},    Entity{u"times", u'×'}, Entity{u"divide", u'÷'}, Entity{u"middot", u'·'},
    Entity{u"hellip", u'…'}, Entity{u"mdash", u'—'}, Entity{u"ndash", u'–'},  Entity{u"laquo", u'«'},
    Entity{u"raquo", u'»'},  Entity{u"minus", u'−'}, Entity{u"trade", u'™'},  Entity{u"deg", u'°'},
    Entity{u"plusmn", u'±'}, Entity{u"sect", u'§'},  Entity{u"para", u'¶'},   Entity{u"lsquo", u'‘'},
    Entity{u"rsquo", u'’'},  Entity{u"ldquo", u'“'}, Entity{u"rdquo", u'”'},  Entity{u"bull", u'•'},
};

// Decodes the entity at text[at] ('&'); gives the characters and how many
// code units it spans, or 0 when it is no entity.
qsizetype DecodeEntity(QStringView text, qsizetype at, QString &out)
{
    const qsizetype semi = text.indexOf(u';', at + 1);
    if (semi < 0 || semi - at > 12)
        return 0;
    const QStringView name = text.mid(at + 1, semi - at - 1);
    if (name.startsWith(u'#')) {
        bool ok = false;
        const uint code = (name.size() > 1 && (name[1] == u'x' || name[1] == u'X')) ? name.mid(2).toUInt(&ok, 16)
                                                                                    : name.mid(1).toUInt(&ok, 10);
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000))
            return 0;
        out = code == 0xA0 ? QStringLiteral(" ") : QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
        return semi - at + 1;
    }
    for (const auto &entity : kEntities) {
        if (name == QStringView(entity.name)) {
            out = QChar(entity.ch);
            return semi - at + 1;
        }
    }
    return 0;
}

}  // namespace

QString HtmlToText(const QString &html)
{
    QString out;
    out.reserve(html.size());
    bool pre = false;
    auto lineBreak = [&out] {
        while (out.endsWith(u' '))
            out.chop(1);
        out += u'\n';
    };
    auto blockBreak = [&] {
        if (!out.isEmpty() && !out.endsWith(u'\n'))
            lineBreak();
    };
    const QStringView text(html);
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == u'<') {
            if (text.mid(i).startsWith(u"<!--")) {
                const qsizetype end = text.indexOf(u"-->", i + 4);
                i = end < 0 ? text.size() : end + 3;
                continue;
            }
            const qsizetype end = text.indexOf(u'>', i + 1);
            if (end < 0)
                break;  // a tag cut off at the end shows nothing
            QStringView tag = text.mid(i + 1, end - i - 1).trimmed();
            const bool closing = tag.startsWith(u'/');
            if (closing)
                tag = tag.mid(1);
            qsizetype n = 0;
            while (n < tag.size() && (tag[n].isLetterOrNumber()))
                ++n;
            const QString name = tag.left(n).toString().toLower();
            i = end + 1;
            if (!closing && (name == u"script" || name == u"style" || name == u"title")) {
                const qsizetype close = text.indexOf(QStringLiteral("</") + name, i, Qt::CaseInsensitive);
                i = close < 0 ? text.size() : close;
                continue;
            }
            if (name == u"br") {
                lineBreak();
            } else if (name == u"td" || name == u"th") {
                if (closing && !out.isEmpty() && !out.endsWith(u' ') && !out.endsWith(u'\n'))
                    out += u' ';
            } else {
                // Kept in a variable: a view of the temporary would dangle at once.
                const std::string key = name.toStdString();
                for (std::string_view block : kBlockTags) {
                    if (key == block) {
                        blockBreak();
                        break;
                    }
                }
                if (name == u"pre")
                    pre = !closing;
            }
            continue;
        }
        if (c == u'&') {
            QString decoded;
            if (const qsizetype used = DecodeEntity(text, i, decoded)) {
                out += decoded;
                i += used;
                continue;
            }
        }
        if (IsSpace(c) && !pre) {
            // Runs of white space show as one blank, and none at a line start.
            if (!out.isEmpty() && !out.endsWith(u' ') && !out.endsWith(u'\n'))
                out += u' ';
            ++i;
            continue;
        }
        out += c;
        ++i;
    }
    while (out.endsWith(u' '))
        out.chop(1);
    return out;
}

}  // namespace mail
