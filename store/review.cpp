/*
 * Converts doubts to and from JSON text through one name table indexed by field number, and hands
 * the review calls to the current engine. Each of those calls fetches the engine inside Attempt,
 * so a standard exception from getting it or from its work comes back as a Trouble. Only keeping
 * items does work of its own first: it fills in missing mail keys.
 */
#include "store/review.h"

#include "store/engine.h"
#include "store/orders.h"
#include "store/trouble.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>

namespace store {

namespace {

// The doubted field's name in the table's JSON: the five values' English names.
constexpr std::array<const char *, CustomerRecord::kFieldCount> kFieldNames{"name", "postal_code", "prefecture",
                                                                            "address", "telephone"};

}  // namespace

QString DoubtsJson(const std::vector<ReviewDoubt> &doubts)
{
    QJsonArray array;
    for (const ReviewDoubt &doubt : doubts) {
        // Such an index has no name to write: with five names, field 5 is the first dropped.
        if (doubt.field >= kFieldNames.size())
            continue;
        array.append(QJsonObject{{QStringLiteral("field"), QLatin1String(kFieldNames[doubt.field])},
                                 {QStringLiteral("reason"), doubt.reason}});
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

std::vector<ReviewDoubt> DoubtsFromJson(QStringView json)
{
    std::vector<ReviewDoubt> doubts;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    // Text that does not parse gives an empty array, hence no doubts and no error.
    for (const QJsonValue &value : document.array()) {
        const QString field = value[QLatin1String("field")].toString();
        // An unknown name, or an entry that is no object, matches nothing and is skipped.
        for (std::size_t i = 0; i < kFieldNames.size(); ++i)
            if (field == QLatin1String(kFieldNames[i]))
                doubts.push_back({i, value[QLatin1String("reason")].toString()});
    }
    return doubts;
}

Outcome<std::vector<bool>> KeepForReview(std::span<const ReviewItem> items)
{
    return Attempt([&] {
        // Returned before the engine is fetched, so an empty call cannot fail on it.
        if (items.empty())
            return std::vector<bool>();
        // The caller's items are const, so keys are filled in on a copy.
        std::vector<ReviewItem> keyed(items.begin(), items.end());
        for (ReviewItem &item : keyed)
            if (item.mailKey.isEmpty())
                item.mailKey = MailKey(item.messageId, item.mail);
        return CurrentEngine().KeepForReview(keyed);
    });
}

Outcome<std::vector<ReviewItem>> ReadReview()
{
    return Attempt([] { return CurrentEngine().ReadReview(); });
}

Outcome<int> ReviewCount()
{
    return Attempt([] { return CurrentEngine().ReviewCount(); });
}

Outcome<bool> DropFromReview(ReviewId id)
{
    return Attempt([id] { return CurrentEngine().DropFromReview(id); });
}

}  // namespace store
