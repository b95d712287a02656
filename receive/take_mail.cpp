#include "receive/take_mail.h"

namespace receive {

recognise::OrderKeys DefaultKeys()
{
    return {QStringLiteral("申込者名 = "), QStringLiteral("郵便番号 = "), QStringLiteral("都道府県 = "),
            QStringLiteral("ご 住 所 = "), QStringLiteral("電話番号 = ")};
}

std::vector<Taken> TakeMails(std::span<const mail::Message> mails, const recognise::OrderKeys &keys,
                             const intake::Shop &shop, Source)
{
    std::vector<QString> texts;
    texts.reserve(mails.size());
    for (const mail::Message &message : mails)
        texts.push_back(message.readable ? message.body : QString());
    const std::vector<std::optional<intake::Taken>> taken = intake::TakeOrders(texts, keys, shop);
    std::vector<Taken> out;
    out.reserve(taken.size());
    for (const std::optional<intake::Taken> &one : taken) {
        if (!one || !one->read.record) {
            out.push_back({Outcome::NoCustomer, store::Trouble::Unknown});
            continue;
        }
        switch (one->registration.result) {
        case store::Registration::Result::Stored:
            out.push_back({Outcome::Stored, store::Trouble::Unknown});
            break;
        case store::Registration::Result::AlreadyStored:
            out.push_back({Outcome::AlreadyStored, store::Trouble::Unknown});
            break;
        case store::Registration::Result::Failed:
            // A customer the list can never hold is this mail's fault, not the
            // list's: it is not tried again and again.
            if (one->registration.reason == store::Trouble::ValueTooLong ||
                one->registration.reason == store::Trouble::UnstorableText)
                out.push_back({Outcome::NoCustomer, one->registration.reason});
            else
                out.push_back({Outcome::Failed, one->registration.reason});
            break;
        }
    }
    return out;
}

Consumer MailConsumer(recognise::OrderKeys keys, intake::Shop shop, Source source)
{
    return [keys = std::move(keys), shop = std::move(shop), source](std::span<const mail::Message> mails) {
        return TakeMails(mails, keys, shop, source);
    };
}

}  // namespace receive
