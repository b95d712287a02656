#include "recognise/order_fields.h"

#include <limits>

namespace recognise {
namespace {

constexpr QChar kCarriageReturn(u'\r');

}  // namespace

int SearchFrom(int start, const QString &text, const QString &key)
{
    if (start < 1)
        throw ExtractionError("search start before the text");
    if (key.isEmpty())
        return start;
    if (start > text.size())
        return 0;
    const qsizetype at = QStringView(text).indexOf(QStringView(key), start - 1, Qt::CaseSensitive);
    if (at < 0 || at >= std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(at) + 1;
}

QString SliceText(const QString &text, int start, int length)
{
    if (start < 1 || length < 0)
        throw ExtractionError("slice outside the text");
    if (start > text.size())
        return {};
    return text.mid(start - 1, length);
}

CustomerRecord CutOrderFields(const QString &text, const OrderKeys &keys)
{
    if (text.size() >= std::numeric_limits<int>::max())
        throw ExtractionError("text too long");
    // Made once: every keystroke in the paste box cuts the fields again.
    static const QString cr(kCarriageReturn);
    CustomerRecord record;
    const int first = SearchFrom(1, text, keys[0]);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Every key is searched from key 0, not from the end of the value before.
        const int p = SearchFrom(first, text, keys[i]);
        const int e = SearchFrom(p, text, cr);
        const int keyLength = static_cast<int>(keys[i].size());
        record[i] = SliceText(text, p + keyLength, e - p - keyLength);
    }
    return record;
}

QString WithoutLoneSurrogates(const QString &text)
{
    QString result;  // stays null, and text is handed back shared, while nothing is replaced
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (!ch.isSurrogate())
            continue;
        if (ch.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (result.isNull())
            result = text;
        result[i] = QChar::ReplacementCharacter;
    }
    return result.isNull() ? text : result;
}

}  // namespace recognise
