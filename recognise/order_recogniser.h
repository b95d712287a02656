#pragma once

// Recognising the customer in order mails as shop systems and form mailers
// send them, where the key boxes' labelled lines are missing. One pass over
// the lines, driven by the tables in tables.txt; every value found carries
// how it was found, and a customer the evidence does not settle comes back
// with its doubts, to be looked at before it is stored.

#include "postal/postal.h"
#include "recognise/order_fields.h"
#include "store/customer_record.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace recognise {

// A field of the customer read that the evidence does not settle.
struct Doubt {
    std::size_t field = 0;  // CustomerRecord's index
    QString reason;         // one sentence for the user: 「郵便番号 150-0001 は東京都渋谷区の番号です。」
    bool operator==(const Doubt &) const = default;
};

// The orderer's name as the mail spells it in kana (フリガナ, お名前(カナ)),
// as written; the family and given parts when the mail gives them apart.
struct NameReading {
    QString whole;
    QString family;
    QString given;
    bool isEmpty() const { return whole.isEmpty() && family.isEmpty() && given.isEmpty(); }
    bool operator==(const NameReading &) const = default;
};

struct RecognisedOrder {
    CustomerRecord record;
    // The mail's heading of the part the customer was read from ("ご注文者情報",
    // "請求先住所"), empty for labelled lines under no heading.
    QString heading;
    bool addressBlock = false;  // read from unlabelled lines under the heading
    NameReading reading;        // empty when the mail gives none
    QString orderNumber;        // the shop system's number of the order, when the mail says it
    // Empty when the evidence settles every field: the customer may be
    // stored. Otherwise it is never stored unseen.
    std::vector<Doubt> doubts;

    bool Sure() const { return doubts.empty(); }
    // One sentence for the user naming what was read.
    QString Description() const;
};

// What the recogniser knows beyond the mail. Everything is optional: without
// a lookup nothing is checked against the postal data.
struct ReadingContext {
    // Every place of a postal code ("NNN-NNNN") as postal::Lookup gives them;
    // empty when the code is unknown.
    std::function<std::vector<postal::Place>(QStringView postalCode)> lookup;
    // The same data's address check as postal::CheckAddress(code, prefecture,
    // address, agreeingPrefecture) gives it, without making the places; when
    // set it decides first, and lookup serves only a code the data lacks or
    // an address in Western order.
    std::function<postal::Match(QStringView postalCode, QStringView prefecture, QStringView address,
                                QString *agreeingPrefecture)>
        checkAddress;
    // A number given as digits alone as it is usually written; nullopt when invalid.
    std::function<std::optional<QString>(QStringView digits)> formatTelephone;
    // The shop itself (発送元): its postal code and telephone are never a customer's.
    QString shopPostalCode;  // as NormalisePostalCode gives it
    QString shopTelephone;   // any writing; compared by its digits
    // A dictionary of Japanese names: which of a name's two words is the
    // family name (true: the first; false: the second; nothing when it
    // cannot tell), and whether a word is known as a family name. Without it
    // no name is put family name first, and a name read from unlabelled
    // lines alone finds no support.
    std::function<std::optional<bool>(QStringView first, QStringView second)> familyNameFirst;
    std::function<bool(QStringView word)> isFamilyName;
};

// A customer was found in the mail but cannot be stored; reason() is one
// sentence for the user ("郵便番号と住所が合いません。").
class RecognitionRefused : public ExtractionError {
public:
    explicit RecognitionRefused(const QString &reason)
        : ExtractionError("customer refused: " + reason.toStdString()), reason_(reason)
    {
    }
    const QString &reason() const { return reason_; }

private:
    QString reason_;
};

struct Recognition {
    std::optional<RecognisedOrder> order;  // the customer found, sure or with its doubts
    QString refusal;                       // else why not, when a customer was found at all
};

// The customer of the mail, all five values normalised and, with a lookup,
// checked against the postal data: sure, with doubts, or refused.
Recognition Recognise(QStringView text, const ReadingContext &context);
// The same without a context: the orderer, or nothing.
std::optional<RecognisedOrder> RecogniseOrder(QStringView text);

struct ReadOrder {
    CustomerRecord record;
    QString readFrom;  // empty when cut by the keys
    std::vector<Doubt> doubts;  // the recogniser's; never for the keys' cut, which is stored as cut
    NameReading reading;
    QString orderNumber;
    // The keys' cut whose postal code contradicts its address: one sentence
    // saying so (「郵便番号 150-0001 は東京都渋谷区の番号です。」); it is stored all the same.
    QString postalNote;
};

// The key boxes' cut when key 0 occurs in text, with its exact outcome;
// otherwise the recogniser. Throws ExtractionError when neither gives a
// record, RecognitionRefused when no customer can be read at all.
ReadOrder ReadOrderFields(const QString &text, const OrderKeys &keys, const ReadingContext &context = {});

// The normalisations applied to recognised values. Each gives the empty text
// when the value is not one of its kind.
QString NormaliseName(QStringView value);        // no honorific, no bracketed reading
QString NormalisePostalCode(QStringView value);  // "NNN-NNNN"
QString NormaliseTelephone(QStringView value);   // half-width digits and hyphens
// The prefecture at the start of address, and the rest; an empty prefecture
// and the whole address when it starts with none of the 47.
std::pair<QString, QString> SplitPrefecture(QStringView address);

// What is wrong with a label as a row of the recogniser's tables: empty,
// longer than a label is read, or not written as labels are compared (blanks,
// upper case or full-width ASCII, a mark such as (必須) at its end); empty
// when it is well-formed.
QString LabelProblem(QStringView label);
// Every row of the label, heading and prefix tables checked so, and none
// listed twice in its table; one sentence per problem, empty as they ship.
QStringList TableProblems();

}  // namespace recognise
