#pragma once

// Cutting the five labelled values out of a pasted order mail. Positions count
// from 1 in UTF-16 code units, as 32-bit signed integers; comparison is exact.

#include "store/customer_record.h"

#include <QString>

#include <array>
#include <stdexcept>

namespace recognise {

class ExtractionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using OrderKeys = std::array<QString, CustomerRecord::kFieldCount>;

// The smallest position >= start at which key occurs in text, 0 if none; an
// empty key is found at start. Throws ExtractionError when start < 1.
int SearchFrom(int start, const QString &text, const QString &key);

// At most length code units of text from start on. Throws ExtractionError when
// start < 1 or length < 0.
QString SliceText(const QString &text, int start, int length);

// Value i is what follows the first key i at or after the first key 0, up to
// the next carriage return. Throws ExtractionError when a value cannot be cut.
CustomerRecord CutOrderFields(const QString &text, const OrderKeys &keys);

// text with each half of a surrogate pair that stands alone replaced by
// U+FFFD, as the file stores it: UTF-8 cannot carry half a character.
QString WithoutLoneSurrogates(const QString &text);

}  // namespace recognise
