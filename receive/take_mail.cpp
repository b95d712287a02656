#include "receive/take_mail.h"

#include "intake/mail_batch.h"

namespace receive {

recognise::OrderKeys DefaultKeys()
{
    return {QStringLiteral("申込者名 = "), QStringLiteral("郵便番号 = "), QStringLiteral("都道府県 = "),
            QStringLiteral("ご 住 所 = "), QStringLiteral("電話番号 = ")};
}

namespace {

Taken TakenOf(const intake::MailOutcome &outcome)
{
    switch (outcome.result) {
    case intake::MailResult::Stored:
        return {Outcome::Stored, store::Trouble::Unknown};
    case intake::MailResult::AlreadyStored:
        return {Outcome::AlreadyStored, store::Trouble::Unknown};
    case intake::MailResult::NoCustomer:
        return {Outcome::NoCustomer, outcome.trouble};
    case intake::MailResult::NotStored:
        return {Outcome::Failed, outcome.trouble};
    }
    // A kind of outcome this does not know yet stored nothing that the
    // server could be told of: the mail stays unread in the mailbox, for a
    // look, and the fetch goes on.
    return {Outcome::Unsure, store::Trouble::Unknown};
}

}  // namespace

std::vector<Taken> TakeMails(std::span<const mail::Message> mails, const recognise::OrderKeys &keys,
                             const intake::Shop &shop, Source source)
{
    // Each mail's order tells how it came.
    const store::OrderSource came =
        source == Source::Mailbox ? store::OrderSource::Mailbox : store::OrderSource::HandedOver;
    const std::vector<intake::MailOutcome> outcomes = intake::TakeMails(mails, keys, shop, std::nullopt, came);
    std::vector<Taken> out;
    out.reserve(outcomes.size());
    for (const intake::MailOutcome &outcome : outcomes)
        out.push_back(TakenOf(outcome));
    return out;
}

Consumer MailConsumer(recognise::OrderKeys keys, intake::Shop shop, Source source)
{
    return [keys = std::move(keys), shop = std::move(shop), source](std::span<const mail::Message> mails) {
        return TakeMails(mails, keys, shop, source);
    };
}

}  // namespace receive
