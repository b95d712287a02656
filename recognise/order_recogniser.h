#pragma once

// Recognising the customer in order mails as shop systems and form mailers
// send them, where the key boxes' labelled lines are missing. One pass over
// the lines, driven by the label and heading tables in order_recogniser.cpp.

#include "recognise/order_fields.h"
#include "store/customer_record.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

namespace recognise {

struct RecognisedOrder {
    CustomerRecord record;
    // The mail's heading of the part the customer was read from ("ご注文者情報",
    // "請求先住所"), empty for labelled lines under no heading.
    QString heading;
    bool addressBlock = false;  // read from unlabelled lines under the heading

    // One sentence for the user naming what was read.
    QString Description() const;
};

// The orderer of the mail, with all five values normalised, or nothing when
// no complete customer is found.
std::optional<RecognisedOrder> RecogniseOrder(QStringView text);

struct ReadOrder {
    CustomerRecord record;
    QString readFrom;  // empty when cut by the keys
};

// The key boxes' cut when key 0 occurs in text, with its exact outcome;
// otherwise the recogniser. Throws ExtractionError when neither gives a record.
ReadOrder ReadOrderFields(const QString &text, const OrderKeys &keys);

// The normalisations applied to recognised values. Each gives the empty text
// when the value is not one of its kind.
QString NormaliseName(QStringView value);        // no honorific, no bracketed reading
QString NormalisePostalCode(QStringView value);  // "NNN-NNNN"
QString NormaliseTelephone(QStringView value);   // half-width digits and hyphens
// The prefecture at the start of address, and the rest; an empty prefecture
// and the whole address when it starts with none of the 47.
std::pair<QString, QString> SplitPrefecture(QStringView address);

}  // namespace recognise
