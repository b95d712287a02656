#include "mail/mail_file.h"
#include "recognise/order_fields.h"
#include "mail/mail_builder.h"
#include "support/qt_printers.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace mailtest;
using mail::FileProblem;

namespace {

const recognise::OrderKeys kKeys{u"申込者名 = "_s, u"郵便番号 = "_s, u"都道府県 = "_s, u"ご 住 所 = "_s, u"電話番号 = "_s};

// The body as the paste box hands it to the extraction: every line break CR LF.
CustomerRecord Cut(const QString &body)
{
    QString pasted = body;
    pasted.replace(u"\n"_s, u"\r\n"_s);
    try {
        return recognise::CutOrderFields(pasted, kKeys);
    } catch (const recognise::ExtractionError &) {
        return {};  // a failed cut shows as empty values beside the body
    }
}

CustomerRecord Record(const QString &name, const QString &postal, const QString &prefecture, const QString &address,
                      const QString &telephone)
{
    return CustomerRecord{{name, postal, prefecture, address, telephone}};
}

// CP932-only characters: NEC row 13 (①, ㈱) and an IBM extension kanji (髙).
const QString kName = u"髙橋 ①子"_s;
const QString kAddress = u"港区芝公園4-2-8 ㈱みなと商会気付"_s;
const QString kBody = OrderBody(kName, u"105-0011"_s, u"東京都"_s, kAddress, u"03-5555-0101"_s);
const CustomerRecord kRecord = Record(kName, u"105-0011"_s, u"東京都"_s, kAddress, u"03-5555-0101"_s);

QStringList Headers(const QString &type, const QString &encoding)
{
    return {u"From: =?ISO-2022-JP?B?GyRCOzNFRBsoQg==?= <order@example.jp>"_s, u"Subject: order"_s,
            u"MIME-Version: 1.0"_s, u"Content-Type: "_s + type, u"Content-Transfer-Encoding: "_s + encoding};
}

QByteArray Alternative(const QByteArray &plainPart, const QByteArray &htmlPart)
{
    return Message(Headers(u"multipart/alternative; boundary=\"b1\""_s, u"7bit"_s),
                   "--b1\n" + plainPart + "\n--b1\n" + htmlPart + "\n--b1--\n");
}

const QString kHtml =
    u"<html><head><title>ご注文</title><style>p{color:red}</style></head><body>"
    u"<p>ご注文ありがとうございます。</p>\n<div>申込者名 = 髙橋&nbsp;①子</div>"
    u"<p>郵便番号 = 105-0011<br>都道府県 = 東京都<br/>\nご 住 所 = 港区芝公園4-2-8   ㈱みなと商会&amp;気付"
    u"<br>電話番号 = 03-5555-0101</p><!-- 送信フォーム v2 --></body></html>"_s;
const CustomerRecord kHtmlRecord =
    Record(u"髙橋 ①子"_s, u"105-0011"_s, u"東京都"_s, u"港区芝公園4-2-8 ㈱みなと商会&気付"_s, u"03-5555-0101"_s);

struct Case {
    const char *what;
    QByteArray file;
    CustomerRecord expected;
};

std::vector<Case> Cases()
{
    const QByteArray plainJis = Message({u"Content-Type: text/plain; charset=ISO-2022-JP"_s}, Jis(kBody));
    const QByteArray htmlUtf8 =
        Message({u"Content-Type: text/html; charset=UTF-8"_s, u"Content-Transfer-Encoding: quoted-printable"_s},
                Qp(u"<p>申込者名 = 別人</p>"_s.toUtf8()));
    return {
        {"ISO-2022-JP 7bit", Message(Headers(u"text/plain; charset=ISO-2022-JP"_s, u"7bit"_s), Jis(kBody)), kRecord},
        {"ISO-2022-JP labelled CP50220", Message(Headers(u"text/plain; charset=CP50220"_s, u"7bit"_s), Jis(kBody)),
         kRecord},
        {"Shift_JIS quoted-printable",
         Message(Headers(u"text/plain; charset=Shift_JIS"_s, u"quoted-printable"_s), Qp(Sjis(kBody))), kRecord},
        {"windows-31j base64, CR LF line ends",
         Message(Headers(u"text/plain; charset=\"windows-31j\""_s, u"base64"_s),
                 Base64(Sjis(QString(kBody).replace(u"\n"_s, u"\r\n"_s)))),
         kRecord},
        {"UTF-8 base64", Message(Headers(u"text/plain; charset=utf-8"_s, u"base64"_s), Base64(kBody.toUtf8())),
         kRecord},
        {"no charset, Shift_JIS bytes", Message(Headers(u"text/plain"_s, u"8bit"_s), Sjis(kBody)), kRecord},
        {"multipart/alternative takes the plain part", Alternative(plainJis, htmlUtf8), kRecord},
        {"multipart/alternative, plain part after the HTML", Alternative(htmlUtf8, plainJis), kRecord},
        {"HTML only", Message(Headers(u"text/html; charset=iso-2022-jp"_s, u"7bit"_s), Jis(kHtml)), kHtmlRecord},
        {"HTML without a charset in its header, EUC-JP by its meta tag",
         Message(Headers(u"text/html"_s, u"8bit"_s),
                 Encode(u"<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-JP\">"
                        u"</head><body>"_s +
                            kHtml.mid(kHtml.indexOf(u"<p>"_s)),
                        "euc-jp-2007")),
         kHtmlRecord},
        {"forwarded as message/rfc822",
         Message(Headers(u"multipart/mixed; boundary=\"fw\""_s, u"7bit"_s),
                 "--fw\nContent-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: 8bit\n\n" +
                     u"転送します。よろしくお願いします。"_s.toUtf8() + "\n--fw\nContent-Type: message/rfc822\n\n" +
                     Message(Headers(u"text/plain; charset=x-sjis"_s, u"quoted-printable"_s), Qp(Sjis(kBody))) +
                     "\n--fw--\n"),
         kRecord},
        {"text attachment is not the body",
         Message(Headers(u"multipart/mixed; boundary=\"mx\""_s, u"7bit"_s),
                 "--mx\nContent-Type: text/plain; charset=UTF-8\nContent-Disposition: attachment; "
                 "filename=\"old.txt\"\n\n" +
                     u"申込者名 = 古い人\n"_s.toUtf8() +
                     "\n--mx\nContent-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: base64\n\n" +
                     Base64(kBody.toUtf8()) + "--mx--\n"),
         kRecord},
        {"format=flowed joins soft line breaks",
         Message(Headers(u"text/plain; charset=UTF-8; format=flowed; delsp=yes"_s, u"8bit"_s),
                 QString(kBody).replace(u"㈱"_s, u" \n㈱"_s).toUtf8()),
         kRecord},
    };
}

TEST(MailFile, EachFormatGivesTheOrder)
{
    for (const Case &c : Cases()) {
        SCOPED_TRACE(c.what);
        const std::vector<mail::Message> messages = mail::ReadAll(c.file);
        ASSERT_EQ(messages.size(), 1u);
        ASSERT_TRUE(messages[0].readable);
        EXPECT_FALSE(messages[0].body.contains(u'\r'));
        EXPECT_EQ(Cut(messages[0].body), c.expected) << messages[0].body.toStdString();
    }
}

TEST(MailFile, PlainBodyComesThroughExactly)
{
    const auto messages =
        mail::ReadAll(Message(Headers(u"text/plain; charset=ISO-2022-JP"_s, u"7bit"_s), Jis(kBody)));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].body, kBody);
}

TEST(MailFile, MboxOfThreeWithEscapedFromLine)
{
    const QString second =
        OrderBody(u"鈴木 次郎"_s, u"060-0001"_s, u"北海道"_s, u"札幌市中央区北一条西2"_s, u"011-555-0202"_s) +
        u"From the shop: thank you\n>From 二重\n"_s;
    const QByteArray mbox = Mbox(
        {Utf8Order(u"山田 一郎"_s, u"03-5555-0001"_s),
         Message(Headers(u"text/plain; charset=ISO-2022-JP"_s, u"7bit"_s),
                 Jis(QString(second).replace(u"From the"_s, u">From the"_s).replace(u">From 二"_s, u">>From 二"_s))),
         Message(Headers(u"text/plain; charset=Shift_JIS"_s, u"quoted-printable"_s), Qp(Sjis(kBody)))});
    const auto messages = mail::ReadAll(mbox);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(Cut(messages[0].body)[0], u"山田 一郎"_s);
    EXPECT_EQ(messages[1].body.left(second.size()), second);
    EXPECT_EQ(Cut(messages[1].body)[3], u"札幌市中央区北一条西2"_s);
    EXPECT_EQ(Cut(messages[2].body), kRecord);
}

TEST(MailFile, MessageWithoutTextIsUnreadable)
{
    const auto messages = mail::ReadAll(
        Message(Headers(u"multipart/mixed; boundary=\"x\""_s, u"7bit"_s),
                "--x\nContent-Type: image/png\nContent-Transfer-Encoding: base64\n\niVBORw0KGgo=\n--x--\n"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_FALSE(messages[0].readable);
}

TEST(MailFile, CharsetLabels)
{
    struct Label {
        const char *label;
        QByteArray bytes;
    };
    const QString text = u"①㈱髙橋～ｱ"_s;
    const Label labels[] = {
        {"ISO-2022-JP", Jis(text)},
        {"iso-2022-jp-ms", Jis(text)},
        {"CP50221", Jis(text)},
        {"Shift_JIS", Sjis(text)},
        {"x-sjis", Sjis(text)},
        {"windows-31j", Sjis(text)},
        {"CP932", Sjis(text)},
        {"sjis-win", Sjis(text)},
        {"EUC-JP", Encode(text, "euc-jp-2007")},
        {"utf-8", text.toUtf8()},
        {"", text.toUtf8()},
        {"us-ascii", Sjis(text)},
        {"x-unknown", Jis(text)},
        {"no-such-charset", Sjis(text)},
        // Named wrongly: the bytes are whole in another charset.
        {"iso-2022-jp", Sjis(text)},
        {"Shift_JIS", text.toUtf8()},
    };
    for (const Label &l : labels)
        EXPECT_EQ(mail::DecodeCharset(l.bytes, l.label), text) << l.label;
    // A byte that is no character stands as U+FFFD; the rest still reads.
    EXPECT_EQ(mail::DecodeCharset("A\xff"
                                          "B",
                                          "utf-8"),
              u"A\uFFFDB"_s);
    // Half-width kana between SO and SI, as Windows' CP50222 writes them; SI
    // goes back to the set in use before SO.
    EXPECT_EQ(mail::DecodeCharset(Jis(u"髙橋"_s) + "\x1b(J\x0e\x31\x32\x0f!", "CP50222"), u"髙橋ｱｲ!"_s);
    EXPECT_EQ(mail::DecodeCharset("\x1b$B\x30\x21\x0e\x31\x0f\x30\x21\x1b(B", "iso-2022-jp"), u"亜ｱ亜"_s);
    // UTF-8 with a broken byte stays UTF-8, though its bytes pair up as CP932.
    EXPECT_EQ(mail::DecodeCharset(u"髙橋様"_s.toUtf8() + "\xe3", "UTF-8"), u"髙橋様\uFFFD"_s);
}

TEST(MailFile, HtmlToText)
{
    struct Html {
        QString html;
        QString text;
    };
    const Html cases[] = {
        {u"a<br>b<BR/>c"_s, u"a\nb\nc"_s},
        {u"<div>a</div><div>b</div>"_s, u"a\nb\n"_s},
        {u"<p>  a \n  b  </p>"_s, u"a b\n"_s},
        {u"&lt;&gt;&amp;&quot;&#x2460;&#12849;&yen;&nosuch;"_s, u"<>&\"①㈱¥&nosuch;"_s},
        {u"<script>申込者名 = x</script><table><tr><td>申込者名 =</td><td>林</td></tr></table>"_s,
         u"申込者名 = 林\n"_s},
        {u"<pre>a\n  b</pre>"_s, u"a\n  b\n"_s},
        {u"a <b>b</b> <!-- c --> d<"_s, u"a b d"_s},
    };
    for (const Html &h : cases)
        EXPECT_EQ(mail::HtmlToText(h.html), h.text) << h.html.toStdString();
}

TEST(MailFile, FilesThatAreNoMail)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    EXPECT_EQ(mail::CheckFile(write(u"order.eml"_s, Utf8Order(u"山田 一郎"_s, u"03"_s))), FileProblem::None);
    EXPECT_EQ(mail::CheckFile(write(u"inbox"_s, Mbox({Utf8Order(u"a"_s, u"1"_s)}))), FileProblem::None);
    EXPECT_EQ(mail::CheckFile(write(u"photo.eml"_s, QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16))),
              FileProblem::NotMail);
    EXPECT_EQ(mail::CheckFile(write(u"order.pdf"_s, "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n1 0 obj\n")),
              FileProblem::NotMail);
    EXPECT_EQ(mail::CheckFile(write(u"body.txt"_s, u"申込者名 = 山田\n"_s.toUtf8())), FileProblem::NotMail);
    EXPECT_EQ(mail::CheckFile(write(u"empty.eml"_s, {})), FileProblem::Empty);
    EXPECT_EQ(mail::CheckFile(dir.path()), FileProblem::Directory);
    EXPECT_EQ(mail::CheckFile(dir.filePath(u"gone.eml"_s)), FileProblem::Missing);
    QFile big(write(u"big.mbox"_s, "From x\n"));
    ASSERT_TRUE(big.resize(mail::kMaxFileBytes + 1));  // sparse: no 50 MB written
    EXPECT_EQ(mail::CheckFile(big.fileName()), FileProblem::TooLarge);
}

TEST(MailFile, ReadsFromAFile)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(u"inbox.mbox"_s));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Mbox({Utf8Order(u"山田 一郎"_s, u"03-5555-0001"_s), Utf8Order(u"林 三郎"_s, u"03-5555-0003"_s)}));
    f.close();
    std::unique_ptr<mail::Reader> reader = mail::Reader::OpenFile(f.fileName());
    ASSERT_TRUE(reader);
    std::vector<QString> names;
    while (auto message = reader->Next())
        names.push_back(Cut(message->body)[0]);
    EXPECT_EQ(names, (std::vector<QString>{u"山田 一郎"_s, u"林 三郎"_s}));
    EXPECT_FALSE(reader->Next());
}

}  // namespace

// What a mail says of itself: from a file through GMime, from a pasted text
// by its leading header. Bodies that only look like a header say nothing.
TEST(MailFile, MessageIdAndSubjectOfFilesAndPastedTexts)
{
    const QByteArray file =
        Message({u"Message-ID: <order-1@shop.example.jp>"_s, u"Subject: =?ISO-2022-JP?B?GyRCQ21KOBsoQg==?= 1"_s,
                 u"Content-Type: text/plain; charset=UTF-8"_s},
                kBody.toUtf8());
    const auto messages = mail::ReadAll(file);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].messageId, u"order-1@shop.example.jp"_s);  // GMime gives it without brackets
    EXPECT_EQ(messages[0].subject, u"注文 1"_s);
    EXPECT_TRUE(mail::ReadAll(Message({u"Content-Type: text/plain; charset=UTF-8"_s}, kBody.toUtf8()))[0]
                    .messageId.isEmpty());

    const struct {
        const char *what;
        QString text;
        QString messageId, subject;
    } cases[] = {
        {"a whole mail, CR LF, folded subject",
         u"Return-Path: <a@example.jp>\r\nMessage-Id:\r\n <x.1@example.jp>\r\nSubject: =?UTF-8?B?44GU5rOo5paH?=\r\n"
         u" =?UTF-8?B?44Gu56K66KqN?=\r\n\r\n"_s + kBody,
         u"<x.1@example.jp>"_s, u"ご注文の確認"_s},
        {"LF, subject only", u"From: shop@example.jp\nSubject:  ご注文  \n\n"_s + kBody, {}, u"ご注文"_s},
        {"the first of two", u"Subject: a\nSubject: b\nMessage-ID: <1@x>\nMessage-ID: <2@x>\n\nbody"_s, u"<1@x>"_s,
         u"a"_s},
        {"a body", kBody, {}, {}},
        {"a body with a colon in its first line", u"注文番号: 123\nSubject: x\n\nbody"_s, {}, {}},
        {"a header without its empty line", u"From: a@example.jp\nSubject: x"_s, {}, {}},
        {"starts folded", u" Subject: x\n\nbody"_s, {}, {}},
        {"a label line, then the mail", u"Name: Taro\n申込者名 = 山田\n\n"_s, {}, {}},
        {"empty", QString(), {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const mail::Headers headers = mail::HeadersOfText(c.text);
        EXPECT_EQ(headers.messageId, c.messageId);
        EXPECT_EQ(headers.subject, c.subject);
    }
}
