// The mail reader on any bytes, as a dropped file would give them: every
// message of it, its body turned into text, then recognised.
#include "mail/mail_file.h"
#include "recognise/order_recogniser.h"

#include <QByteArray>

#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (!mail::LooksLikeMail(bytes.left(1024)))
        return 0;
    const recognise::OrderKeys keys = {QStringLiteral("申込者名 = "), QStringLiteral("郵便番号 = "),
                                       QStringLiteral("都道府県 = "), QStringLiteral("ご 住 所 = "),
                                       QStringLiteral("電話番号 = ")};
    for (const mail::Message &message : mail::ReadAll(bytes))
        if (message.readable) {
            try {
                recognise::ReadOrderFields(message.body, keys);
            } catch (const std::exception &) {
                // Not readable as an order: what the intake expects.
            }
        }
    mail::HtmlToText(QString::fromUtf8(bytes));
    return 0;
}
