#include "recognise/order_recogniser.h"

#include "recognise/address.h"
#include "recognise/candidates.h"
#include "recognise/characters.h"
#include "recognise/person_names.h"
#include "recognise/values.h"
#include "recognise/verification.h"

namespace recognise {

namespace {

Recognition Make(const Candidate &c, const Candidate &described, const ReadingContext &context)
{
    Completed done = Complete(c, context);
    if (!done.record) {
        // A name or a number alone is no customer found, and nothing more is said.
        const int kinds = int(c.HasName()) + int(c.Has(Role::PostalCode)) + int(c.HasAddress()) +
                          int(c.Has(Role::Telephone) || c.Has(Role::Mobile));
        return {std::nullopt, kinds >= 2 ? done.missing : QString()};
    }
    if (QString refusal = Verify(*done.record, context); !refusal.isEmpty())
        return {std::nullopt, refusal};
    return {RecognisedOrder{std::move(*done.record), described.heading.toString(), described.fromBlock}, {}};
}

}  // namespace

QString RecognisedOrder::Description() const
{
    if (heading.isEmpty())
        return QStringLiteral("項目名のついた行から読み取りました。");
    if (addressBlock)
        return QStringLiteral("「%1」の住所欄から読み取りました。").arg(heading);
    return QStringLiteral("「%1」の項目から読み取りました。").arg(heading);
}

Recognition Recognise(QStringView text, const ReadingContext &context)
{
    CandidateReader reader(context);
    ForEachLine(text, [&reader](QStringView line) { reader.Line(line); });
    const CandidateReader::Chosen chosen = reader.Finish();
    if (!chosen.any)
        return {};
    return Make(chosen.customer, chosen.described, context);
}

std::optional<RecognisedOrder> RecogniseOrder(QStringView text)
{
    return Recognise(text, ReadingContext()).order;
}

ReadOrder ReadOrderFields(const QString &text, const OrderKeys &keys, const ReadingContext &context)
{
    if (SearchFrom(1, text, keys[0]) != 0)
        return {CutOrderFields(text, keys), QString()};
    Recognition recognised = Recognise(text, context);
    if (!recognised.order) {
        if (!recognised.refusal.isEmpty())
            throw RecognitionRefused(recognised.refusal);
        throw ExtractionError("no customer recognised in the mail");
    }
    return {recognised.order->record, recognised.order->Description()};
}

QString NormaliseName(QStringView value)
{
    return NameIn(value).toString();
}

QString NormalisePostalCode(QStringView value)
{
    const auto lead = LeadingPostalCode(value);
    return lead && lead->second.isEmpty() ? lead->first : QString();
}

QString NormaliseTelephone(QStringView value)
{
    return LeadingTelephone(value, ReadingContext());
}

std::pair<QString, QString> SplitPrefecture(QStringView address)
{
    address = Trim(address);
    const QStringView prefecture = LeadingPrefecture(address);
    return {prefecture.toString(), Trim(address.sliced(prefecture.size())).toString()};
}

}  // namespace recognise
