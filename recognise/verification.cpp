/*
 * Checks a record's postal code against its prefecture and address and words the outcome for the
 * user. Verify takes one match from CheckInContext and works on from it: agreement ends it with an
 * empty text, an unknown code is tried through the codes of its area, a contradiction through a
 * reordered address. When these fail it returns the sentence of UnknownCodeText or
 * ContradictionText. The record is changed only on ways out that return an empty text.
 */
#include "recognise/verification.h"

#include "recognise/values.h"

#include <QStringList>

#include <vector>

namespace recognise {

postal::Match CheckInContext(QStringView code, QStringView prefecture, QStringView address,
                             const ReadingContext &context, QString *agreeingPrefecture)
{
    // The context's own check wins even when a lookup is set too.
    if (context.checkAddress)
        return context.checkAddress(code, prefecture, address, agreeingPrefecture);
    const std::vector<postal::Place> places = context.lookup(code);
    const postal::Place *agreeing = nullptr;
    const postal::Match match = postal::CheckAddress(places, prefecture, address, &agreeing);
    if (agreeingPrefecture)
        *agreeingPrefecture = agreeing ? agreeing->prefecture : QString();
    return match;
}

QString ContradictionText(const QString &code, const ReadingContext &context)
{
    // Places of one municipality count once, so the limit of three below is of different names.
    QStringList where;
    if (context.lookup) {
        for (const postal::Place &p : context.lookup(code)) {
            const QString place = p.prefecture + p.municipality;
            if (!where.contains(place))
                where << place;
        }
    }
    // Empty without a lookup or when it gives no place: the sentence then names none.
    if (where.isEmpty())
        return QStringLiteral("郵便番号 %1 は住所と合いません。").arg(code);
    // A code of many municipalities is named by its first few.
    if (where.size() > 3)
        where = where.mid(0, 3) << QStringLiteral("ほか");
    return QStringLiteral("郵便番号 %1 は%2の番号です。").arg(code, where.join(u'・'));
}

QString UnknownCodeText(const QString &code)
{
    return QStringLiteral("郵便番号 %1 は郵便番号データにありません。").arg(code);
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
            return UnknownCodeText(code);
        // For 150-9999 the area is "150-", and n = 7 is padded to 150-0007; up to 10000 codes are
        // checked, ending at the first that agrees.
        const QString area = code.first(3) + u'-';
        for (int n = 0; n < 10000; ++n) {
            if (CheckInContext(area + QString::number(n).rightJustified(4, u'0'), prefecture, address, context) ==
                postal::Match::Agrees)
                return {};
        }
        return UnknownCodeText(code);
    }
    // With checkAddress alone there are no places to take a municipality from.
    if (!context.lookup)
        return ContradictionText(code, context);
    // Western order left the municipality behind the street: put it in front.
    const std::vector<postal::Place> places = context.lookup(code);
    for (const postal::Place &p : places) {
        const qsizetype at = address.indexOf(u' ' + p.municipality);
        if (at < 0)
            continue;
        const qsizetype end = at + 1 + p.municipality.size();
        // "神宮前1-2 渋谷区" has at = 6 and end = 10: the parts "渋谷区", "神宮前1-2" and an empty rest give
        // "渋谷区 神宮前1-2".
        const QString moved = Joined({QStringView(address).sliced(at + 1, end - at - 1), QStringView(address).first(at),
                                      QStringView(address).sliced(end)});
        // Checked against p alone, so a missing prefecture can be taken from p; until this agrees
        // the record keeps its address.
        if (postal::CheckAddress({p}, prefecture, moved) == postal::Match::Agrees) {
            address = moved;
            if (prefecture.isEmpty())
                prefecture = p.prefecture;
            return {};
        }
    }
    return ContradictionText(code, context);
}

}  // namespace recognise
