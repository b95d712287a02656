#pragma once

// What a value may be: a postal code, a telephone number, a prefecture, an
// e-mail or web address; each read from the start of a text, as written in
// half-width or full-width, and nothing made until it is wanted.

#include "recognise/order_recogniser.h"
#include "recognise/tables.h"

#include <QString>
#include <QStringView>

#include <array>
#include <initializer_list>
#include <optional>
#include <utility>

namespace recognise {

// A postal code at the start of s ("〒100-0001", "1000001") as NNN-NNNN into
// code; the rest after it.
std::optional<QStringView> PostalCodeAt(QStringView s, std::array<char16_t, 8> &code);
// The same with the code made.
std::optional<std::pair<QString, QStringView>> LeadingPostalCode(QStringView s);

// The telephone number at the start of s as digits and hyphens, as written.
struct NumberUnits {
    std::array<char16_t, 24> units;  // a longer number is none
    std::size_t size = 0;            // 0: no number
    bool grouped = false;            // written with its own separators
    bool whole = false;              // s holds nothing else
    QStringView View() const { return {units.data(), qsizetype(size)}; }
};
NumberUnits TelephoneAt(QStringView s);
// Whether s may begin with a telephone number at all (a digit, "+", "("):
// most values do not, and are passed at one compare.
inline bool MayBeTelephone(QStringView s)
{
    const char16_t *p = s.utf16();
    const char16_t *e = p + s.size();
    while (p < e && (*p == u' ' || *p == u'\u3000' || *p == u'\t'))
        ++p;
    if (p == e)
        return false;
    const char16_t u = *p;
    return (u >= u'0' && u <= u'9') || (u >= u'０' && u <= u'９') || u == u'+' || u == u'(' || u == u'（' ||
           u == u'＋';
}
// The telephone number at the start of s, hyphenated; whole: whether s holds nothing else.
QString LeadingTelephone(QStringView s, const ReadingContext &context, bool *whole = nullptr);

// The prefecture at the start of address, as a view of it.
QStringView LeadingPrefecture(QStringView address);
bool IsCountry(QStringView s);
// "JP13", "JP-13": a prefecture given by its code, which the postal code settles anyway.
bool IsPrefectureCode(QStringView s);
// Ends like a municipality and has no number: "仙台市青葉区", "余市郡余市町".
bool LooksLikeMunicipality(QStringView s);
bool LooksLikeMailOrWeb(QStringView s);

// The same digits in the same order, whatever stands between them.
bool SameDigits(QStringView a, QStringView b);
bool IsShopTelephone(QStringView number, const ReadingContext &context);
bool IsShopPostalCode(QStringView code, const ReadingContext &context);

// Whether value can be the role's at all: an e-mail address under a label
// that may also mean telephone is no telephone, and the next candidate is taken.
bool Fits(Role r, QStringView value, const ReadingContext &context);

// The shop system's number of an order at the start of a value ("#1001",
// "No. 2024-0501", "１０２４"), half-width; empty when it holds none.
QString OrderNumberIn(QStringView value);
bool HasOrderNumber(QStringView value);

// "注文番号 #1001", "[注文 #512] (2024年5月1日)", "Order #1001": an order's
// number named in a line of text, as a view of it; empty when none is.
QStringView OrderNumberInLine(QStringView line);

// The parts trimmed, the empty ones left out, one blank between the others.
QString Joined(std::initializer_list<QStringView> parts);

}  // namespace recognise
