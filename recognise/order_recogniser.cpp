#include "recognise/order_recogniser.h"

#include "recognise/address.h"
#include "recognise/candidates.h"
#include "recognise/characters.h"
#include "recognise/person_names.h"
#include "recognise/values.h"
#include "recognise/verification.h"

namespace recognise {

namespace {

void Doubt(RecognisedOrder &order, std::size_t field, QString reason)
{
    order.doubts.push_back({field, std::move(reason)});
}

QString Quoted(QStringView value)
{
    return QStringLiteral("「%1」").arg(value);
}

// The customer the evidence gives, with what it does not settle.
Recognition Make(const CandidateReader::Chosen &chosen, const ReadingContext &context)
{
    const Candidate &c = chosen.customer;
    Completed done = Complete(c, context);
    if (!done.record) {
        // A name or a number alone is no customer found, and nothing more is said.
        const int kinds = int(c.HasName()) + int(c.Has(Role::PostalCode)) + int(c.HasAddress()) +
                          int(c.Has(Role::Telephone) || c.Has(Role::Mobile));
        return {std::nullopt, kinds >= 2 ? done.missing : QString()};
    }
    RecognisedOrder order{std::move(*done.record), chosen.described.heading.toString(), chosen.described.fromBlock};
    order.reading = std::move(done.reading);
    order.orderNumber = OrderNumberIn(chosen.orderNumber);
    if (QString postal = Verify(order.record, context); !postal.isEmpty())
        Doubt(order, CustomerRecord::PostalCode, std::move(postal));
    // The name: put in order by a guess, a second one beside it, a choice
    // between two people, or read from lines no label or heading names.
    if (!done.reorderedFrom.isEmpty())
        Doubt(order, CustomerRecord::Name,
              QStringLiteral("姓と名の順を入れ替えました（メールでは%1）。").arg(Quoted(done.reorderedFrom)));
    const Role nameRole = c.Has(Role::Name) ? Role::Name : c.Has(Role::LastName) ? Role::LastName : Role::FirstName;
    if (const QStringView rival = c.Rival(nameRole); !rival.isEmpty())
        Doubt(order, CustomerRecord::Name,
              QStringLiteral("メールにはもう一人、%1の名前もあります。").arg(Quoted(PersonName(rival))));
    if (!chosen.otherPerson.isEmpty())
        Doubt(order, CustomerRecord::Name,
              QStringLiteral("%1の宛先もあり、どちらが注文者か分かりません。").arg(Quoted(PersonName(chosen.otherPerson))));
    else if (c.ranks[std::size_t(nameRole)] == kByContent && chosen.described.heading.isEmpty() && !chosen.greeted &&
             !done.familyKnown)
        Doubt(order, CustomerRecord::Name, QStringLiteral("名前は項目名のない行から読み取りました。"));
    if (const QStringView rival = c.Rival(Role::Telephone); !rival.isEmpty())
        Doubt(order, CustomerRecord::Telephone,
              QStringLiteral("メールには別の電話番号%1もあります。").arg(Quoted(LeadingTelephone(rival, context))));
    return {std::move(order), {}};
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
    return Make(chosen, context);
}

std::optional<RecognisedOrder> RecogniseOrder(QStringView text)
{
    return Recognise(text, ReadingContext()).order;
}

ReadOrder ReadOrderFields(const QString &text, const OrderKeys &keys, const ReadingContext &context)
{
    if (SearchFrom(1, text, keys[0]) != 0) {
        ReadOrder cut{CutOrderFields(text, keys)};
        // Stored exactly as cut; what the postal data says against it is told, and the
        // reading and the order's number are taken when the labels beside the keys give them.
        const QString code = NormalisePostalCode(cut.record[CustomerRecord::PostalCode]);
        if (!code.isEmpty() && (context.lookup || context.checkAddress)) {
            const postal::Match match = CheckInContext(code, cut.record[CustomerRecord::Prefecture],
                                                       cut.record[CustomerRecord::Address], context);
            if (match == postal::Match::OtherPrefecture || match == postal::Match::OtherMunicipality)
                cut.postalNote = ContradictionText(code, context);
        }
        if (const std::optional<RecognisedOrder> also = Recognise(text, context).order) {
            cut.orderNumber = also->orderNumber;
            if (WithoutBlanks(also->record[CustomerRecord::Name]) ==
                WithoutBlanks(PersonName(cut.record[CustomerRecord::Name])))
                cut.reading = also->reading;
        }
        return cut;
    }
    Recognition recognised = Recognise(text, context);
    if (!recognised.order) {
        if (!recognised.refusal.isEmpty())
            throw RecognitionRefused(recognised.refusal);
        throw ExtractionError("no customer recognised in the mail");
    }
    RecognisedOrder &order = *recognised.order;
    return {std::move(order.record), order.Description(), std::move(order.doubts), std::move(order.reading),
            std::move(order.orderNumber)};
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
