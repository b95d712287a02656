#include "intake/intake.h"

#include "mail/mail_file.h"
#include "names/names.h"
#include "phone/phone.h"
#include "postal/postal.h"
#include "recognise/order_recogniser.h"

namespace intake {

namespace {

// What QTextDocument starts a new block at, besides CR and LF.
constexpr char16_t kParagraphSeparator = 0x2029;
constexpr char16_t kBeginningOfFrame = 0xFDD0;
constexpr char16_t kEndOfFrame = 0xFDD1;

bool IsLoneBreak(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == kParagraphSeparator || c == kBeginningOfFrame || c == kEndOfFrame;
}

}  // namespace

QString WithCrLf(const QString &text)
{
    // Most texts come from the paste box with CR LF already: handed back as
    // they are, without a copy when they are one.
    qsizetype first = 0;
    for (; first < text.size(); ++first) {
        const char16_t c = text[first].unicode();
        if (c == u'\r' && first + 1 < text.size() && text[first + 1] == u'\n')
            ++first;
        else if (IsLoneBreak(c))
            break;
    }
    if (first == text.size())
        return text;  // shared, not copied: a paste may be 100 MB

    QString out;
    out.reserve(text.size() + (text.size() - first) / 8 + 2);
    out.append(QStringView(text).first(first));
    for (qsizetype i = first; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        else if (!IsLoneBreak(c)) {
            out.append(QChar(c));
            continue;
        }
        out.append(u"\r\n");
    }
    return out;
}

recognise::ReadingContext ReadingContextFor(const Shop &shop)
{
    recognise::ReadingContext context;
    // Without a table nothing can be checked, and nothing is refused for it.
    if (!postal::DataDate().isEmpty()) {
        context.lookup = &postal::Lookup;
        context.checkAddress = [](QStringView code, QStringView prefecture, QStringView address,
                                  QString *agreeingPrefecture) {
            return postal::CheckAddress(code, prefecture, address, agreeingPrefecture);
        };
    }
    context.formatTelephone = &phone::FormatJapanese;
    // Without a names table no name is put family name first, and none is supported by it.
    if (names::Available()) {
        context.familyNameFirst = &names::FamilyNameFirst;
        context.isFamilyName = &names::IsSurname;
    }
    context.shopPostalCode = recognise::NormalisePostalCode(shop.postalCode);
    context.shopTelephone = shop.telephone;
    return context;
}

namespace {

Read ReadWith(const QString &text, const recognise::OrderKeys &keys, const recognise::ReadingContext &context)
{
    try {
        const QString withCrLf = WithCrLf(text);
        const recognise::ReadOrder read = recognise::ReadOrderFields(withCrLf, keys, context);
        CustomerRecord record;
        for (std::size_t i = 0; i < CustomerRecord::kFieldCount; ++i)
            record[i] = recognise::WithoutLoneSurrogates(read.record[i]);
        const auto clean = [](const QString &s) { return recognise::WithoutLoneSurrogates(s); };
        Read out{std::move(record), read.readFrom, {}, read.doubts};
        out.reading = {clean(read.reading.whole), clean(read.reading.family), clean(read.reading.given)};
        out.orderNumber = read.orderNumber;
        out.postalNote = read.postalNote;
        return out;
    } catch (const recognise::RecognitionRefused &refused) {
        return {std::nullopt, {}, refused.reason(), {}};  // a customer found who would be stored wrong
    } catch (const std::exception &) {
        return {};  // whatever stopped the cut, nothing was read
    }
}

}  // namespace

Read ReadOrder(const QString &text, const recognise::OrderKeys &keys, const Shop &shop)
{
    return ReadWith(text, keys, ReadingContextFor(shop));
}

store::OrderNote NoteOf(const QString &text, const Read &read, const Origin &origin)
{
    if (!origin.messageId.isEmpty() || !origin.subject.isEmpty()) {
        store::OrderNote note =
            store::OrderNote::OfMail(text, origin.source, origin.messageId, origin.subject, read.orderNumber);
        if (origin.messageId.isEmpty())
            note.mailKey = store::MailKey({}, QStringLiteral("Subject: ") + origin.subject + QStringLiteral("\n\n") + text);
        return note;
    }
    const mail::Headers headers = mail::HeadersOfText(text);
    return store::OrderNote::OfMail(text, origin.source, headers.messageId, headers.subject, read.orderNumber);
}

std::optional<Taken> TakeOrder(const QString &text, const recognise::OrderKeys &keys, const Shop &shop,
                               const Origin &origin)
{
    if (text.isEmpty())
        return std::nullopt;
    Taken taken{ReadOrder(text, keys, shop), {}};
    if (taken.read.record && !taken.Unsure())
        taken.registration = store::RegisterCustomer(*taken.read.record, NoteOf(text, taken.read, origin));
    return taken;
}

store::Registration StoreConfirmed(const QString &text, const Read &read, const CustomerRecord &confirmed,
                                   const Origin &origin)
{
    return store::RegisterCustomer(confirmed, NoteOf(text, read, origin));
}

store::ReviewItem ReviewItemOf(const Read &read, const QString &mailText, const Origin &origin)
{
    // The same mail is the same order: the kept mail's key is its order's.
    const store::OrderNote note = NoteOf(mailText, read, origin);
    store::ReviewItem item;
    item.source = int(note.source);
    item.mail = mailText;
    item.mailKey = note.mailKey;
    item.messageId = note.messageId;
    item.subject = note.subject;
    item.orderNumber = note.orderNumber;
    if (read.record)
        item.customer = *read.record;
    item.reading = read.reading.whole;
    item.readingFamily = read.reading.family;
    item.readingGiven = read.reading.given;
    for (const recognise::Doubt &doubt : read.doubts)
        item.doubts.push_back({doubt.field, doubt.reason});
    return item;
}

store::Registration StoreFromReview(const store::ReviewItem &item, const CustomerRecord &confirmed)
{
    store::OrderNote note;
    note.mailKey = item.mailKey.isEmpty() ? store::MailKey(item.messageId, item.mail) : item.mailKey;
    note.messageId = item.messageId;
    note.subject = item.subject;
    note.orderNumber = item.orderNumber;
    note.source = store::OrderSource::Review;
    note.received = item.received;
    const store::Registration registration = store::RegisterCustomer(confirmed, note);
    // Stored first, then let go: a failure between the two leaves the mail
    // kept, and taking it again finds its customer stored already.
    if (registration.result != store::Registration::Result::Failed)
        (void)store::DropFromReview(item.id);
    return registration;
}

std::vector<std::optional<Taken>> TakeOrders(std::span<const QString> texts, const recognise::OrderKeys &keys,
                                             const Shop &shop, std::span<const Origin> origins)
{
    std::vector<std::optional<Taken>> taken(texts.size());
    const recognise::ReadingContext context = ReadingContextFor(shop);
    std::vector<CustomerRecord> customers;
    std::vector<std::optional<store::OrderNote>> orders;
    std::vector<std::size_t> from;  // the text each customer was read from
    const Origin dropped{store::OrderSource::MailFile, {}, {}};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (texts[i].isEmpty())
            continue;
        taken[i] = Taken{ReadWith(texts[i], keys, context), {}};
        if (taken[i]->read.record && !taken[i]->Unsure()) {
            customers.push_back(*taken[i]->read.record);
            orders.push_back(NoteOf(texts[i], taken[i]->read, origins.empty() ? dropped : origins[i]));
            from.push_back(i);
        }
    }
    const std::vector<store::Registration> outcomes = store::RegisterCustomers(customers, orders);
    for (std::size_t k = 0; k < outcomes.size(); ++k)
        taken[from[k]]->registration = outcomes[k];
    return taken;
}

}  // namespace intake
