#include "recognise/verification.h"

#include "recognise/values.h"

#include <vector>

namespace recognise {

postal::Match CheckInContext(QStringView code, QStringView prefecture, QStringView address,
                             const ReadingContext &context, QString *agreeingPrefecture)
{
    if (context.checkAddress)
        return context.checkAddress(code, prefecture, address, agreeingPrefecture);
    const std::vector<postal::Place> places = context.lookup(code);
    const postal::Place *agreeing = nullptr;
    const postal::Match match = postal::CheckAddress(places, prefecture, address, &agreeing);
    if (agreeingPrefecture)
        *agreeingPrefecture = agreeing ? agreeing->prefecture : QString();
    return match;
}

QString Verify(CustomerRecord &record, const ReadingContext &context)
{
    if (!context.lookup && !context.checkAddress)
        return {};
    QString &prefecture = record[CustomerRecord::Prefecture];
    QString &address = record[CustomerRecord::Address];
    const QString &code = record[CustomerRecord::PostalCode];
    // Most records agree at once.
    QString agreeingPrefecture;
    const postal::Match match =
        CheckInContext(code, prefecture, address, context, prefecture.isEmpty() ? &agreeingPrefecture : nullptr);
    if (match == postal::Match::Agrees) {
        if (prefecture.isEmpty())
            prefecture = agreeingPrefecture;
        return {};
    }
    if (match == postal::Match::UnknownCode) {
        // A code newer than the table: it passes when a code of the same
        // area (its first three digits) lies in the prefecture and
        // municipality the address names itself.
        if (prefecture.isEmpty())
            return QString::fromUtf16(kUnknownPostalCode);
        const QString area = code.first(3) + u'-';
        for (int n = 0; n < 10000; ++n) {
            if (CheckInContext(area + QString::number(n).rightJustified(4, u'0'), prefecture, address, context) ==
                postal::Match::Agrees)
                return {};
        }
        return QString::fromUtf16(kUnknownPostalCode);
    }
    if (!context.lookup)
        return QString::fromUtf16(kPostalMismatch);
    // Western order left the municipality behind the street: put it in front.
    const std::vector<postal::Place> places = context.lookup(code);
    for (const postal::Place &p : places) {
        const qsizetype at = address.indexOf(u' ' + p.municipality);
        if (at < 0)
            continue;
        const qsizetype end = at + 1 + p.municipality.size();
        const QString moved = Joined({QStringView(address).sliced(at + 1, end - at - 1), QStringView(address).first(at),
                                      QStringView(address).sliced(end)});
        if (postal::CheckAddress({p}, prefecture, moved) == postal::Match::Agrees) {
            address = moved;
            if (prefecture.isEmpty())
                prefecture = p.prefecture;
            return {};
        }
    }
    return QString::fromUtf16(kPostalMismatch);
}

}  // namespace recognise
