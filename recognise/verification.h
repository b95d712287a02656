#pragma once

// A customer read from a mail, checked against Japan Post's data by
// postal's own rule (postal::CheckAddress).

#include "postal/postal.h"
#include "recognise/order_recogniser.h"
#include "store/customer_record.h"

#include <QString>
#include <QStringView>

namespace recognise {

// The address against the postal data, by the context's check when it has
// one, else by the places its lookup gives; agreeingPrefecture, when given,
// is set to the agreeing place's prefecture. Needs a context with one of them.
postal::Match CheckInContext(QStringView code, QStringView prefecture, QStringView address,
                             const ReadingContext &context, QString *agreeingPrefecture = nullptr);

// What the postal data says against the record's postal code, one sentence
// for the user (「郵便番号 150-0001 は東京都渋谷区の番号です。」), or nothing when
// it agrees; fills a prefecture the mail left out, and puts a municipality
// written behind the street (Western order) in front. Without postal data
// nothing is checked.
QString Verify(CustomerRecord &record, const ReadingContext &context);

// The sentence for a postal code that contradicts the address: where the
// code is, by the lookup's places.
QString ContradictionText(const QString &code, const ReadingContext &context);
// The sentence for a postal code the data lacks.
QString UnknownCodeText(const QString &code);

}  // namespace recognise
