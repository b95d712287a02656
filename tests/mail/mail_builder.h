#pragma once

// Builds mail files in memory for tests: text in a Japanese charset, base64
// and quoted-printable bodies, headers, mailboxes. Every customer in them is
// invented.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <unicode/ucnv.h>

#include <stdexcept>
#include <string>

namespace mailtest {

// text in the ICU charset name; throws when a character has no code there.
inline QByteArray Encode(const QString &text, const char *charset)
{
    UErrorCode err = U_ZERO_ERROR;
    UConverter *cnv = ucnv_open(charset, &err);
    ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    QByteArray out(text.size() * 4 + 16, Qt::Uninitialized);
    const int n = ucnv_fromUChars(cnv, out.data(), int(out.size()), reinterpret_cast<const UChar *>(text.utf16()),
                                  int(text.size()), &err);
    ucnv_close(cnv);
    if (U_FAILURE(err))
        throw std::runtime_error(std::string("cannot encode in ") + charset + ": " + u_errorName(err));
    out.truncate(n);
    return out;
}

inline QByteArray Sjis(const QString &text)
{
    return Encode(text, "ibm-943_P15A-2003");
}

// ISO-2022-JP as Windows writes it: CP932 double bytes moved to JIS rows, IBM
// extension characters by their NEC-selected codes, half-width kana in ESC ( I.
inline QByteArray Jis(const QString &text)
{
    const QByteArray sjis = Sjis(text);
    QByteArray out;
    enum { Ascii, Kanji, Kana } mode = Ascii;
    auto shift = [&](decltype(mode) to) {
        if (mode == to)
            return;
        out += to == Kanji ? "\x1b$B" : to == Kana ? "\x1b(I" : "\x1b(B";
        mode = to;
    };
    for (qsizetype i = 0; i < sjis.size(); ++i) {
        unsigned b1 = static_cast<unsigned char>(sjis[i]);
        if (b1 < 0x80) {
            shift(Ascii);
            out += char(b1);
            continue;
        }
        if (b1 >= 0xA1 && b1 <= 0xDF) {
            shift(Kana);
            out += char(b1 - 0x80);
            continue;
        }
        unsigned b2 = static_cast<unsigned char>(sjis[++i]);
        if (b1 >= 0xFA) {  // IBM extension: the NEC-selected code of the same character
            const char ibm[2]{char(b1), char(b2)};
            UErrorCode err = U_ZERO_ERROR;
            UConverter *cnv = ucnv_open("ibm-943_P15A-2003", &err);
            UChar want[2];
            ucnv_toUChars(cnv, want, 2, ibm, 2, &err);
            bool found = false;
            for (unsigned hi = 0xED; hi <= 0xEE && !found; ++hi) {
                for (unsigned lo = 0x40; lo <= 0xFC && !found; ++lo) {
                    const char nec[2]{char(hi), char(lo)};
                    UChar got[2];
                    err = U_ZERO_ERROR;
                    if (ucnv_toUChars(cnv, got, 2, nec, 2, &err) == 1 && got[0] == want[0]) {
                        b1 = hi;
                        b2 = lo;
                        found = true;
                    }
                }
            }
            ucnv_close(cnv);
            if (!found)
                throw std::runtime_error("no NEC-selected code");
        }
        b1 -= b1 >= 0xE0 ? 0xB0 : 0x70;
        b1 <<= 1;
        if (b2 >= 0x9F) {
            b2 -= 0x7E;
        } else {
            b1 -= 1;
            b2 -= b2 >= 0x80 ? 0x20 : 0x1F;
        }
        shift(Kanji);
        out += char(b1);
        out += char(b2);
    }
    shift(Ascii);
    return out;
}

inline QByteArray Base64(const QByteArray &bytes)
{
    const QByteArray flat = bytes.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < flat.size(); i += 76)
        out += flat.mid(i, 76) + "\n";
    return out;
}

// Quoted-printable; a line feed in bytes is a hard line break.
inline QByteArray Qp(const QByteArray &bytes)
{
    QByteArray out;
    int column = 0;
    auto put = [&](const QByteArray &piece) {
        if (column + piece.size() > 75) {
            out += "=\n";
            column = 0;
        }
        out += piece;
        column += int(piece.size());
    };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\n') {
            out += '\n';
            column = 0;
        } else if ((c >= 33 && c <= 126 && c != '=') || (c == ' ' && i + 1 < bytes.size() && bytes[i + 1] != '\n')) {
            put(QByteArray(1, char(c)));
        } else {
            put("=" + QByteArray::number(c, 16).toUpper().rightJustified(2, '0'));
        }
    }
    return out;
}

// A message: header lines, a blank line, the body.
inline QByteArray Message(const QStringList &headers, const QByteArray &body)
{
    QByteArray out;
    for (const QString &header : headers)
        out += header.toUtf8() + "\n";
    return out + "\n" + body;
}

// An order mail body in the five-key format.
inline QString OrderBody(const QString &name, const QString &postal, const QString &prefecture, const QString &address,
                         const QString &telephone)
{
    return QStringLiteral("ご注文ありがとうございます。\n申込者名 = %1\n郵便番号 = %2\n都道府県 = %3\n"
                          "ご 住 所 = %4\n電話番号 = %5\n以上\n")
        .arg(name, postal, prefecture, address, telephone);
}

// A plain text order mail in UTF-8 for the mailbox and window tests.
inline QByteArray Utf8Order(const QString &name, const QString &telephone, int n = 1)
{
    return Message({QStringLiteral("From: shop-form@example.jp"), QStringLiteral("Subject: order %1").arg(n),
                    QStringLiteral("MIME-Version: 1.0"), QStringLiteral("Content-Type: text/plain; charset=UTF-8"),
                    QStringLiteral("Content-Transfer-Encoding: 8bit")},
                   OrderBody(name, QStringLiteral("100-0001"), QStringLiteral("東京都"),
                             QStringLiteral("千代田区千代田1-1"), telephone)
                       .toUtf8());
}

// Messages joined into one mbox file.
inline QByteArray Mbox(const QList<QByteArray> &messages)
{
    QByteArray out;
    for (const QByteArray &message : messages) {
        out += "From shop-form@example.jp Sat Dec 19 10:00:00 2026\n";
        out += message;
        if (!out.endsWith('\n'))
            out += '\n';
        out += '\n';
    }
    return out;
}

}  // namespace mailtest
