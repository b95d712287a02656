/*
 * Keeps the list's lines as one run of UTF-8 text, each laid out as it is shown, and finds the
 * single values in it again. Add appends a line and notes its end and the lengths of its first
 * four values; View works the places out from these, and Value and Place build on View. The
 * separators written by Add and the lengths counted by View must stay in step. Views point into
 * the shared text, so a later Add may leave them dangling.
 */
#include "store/list_lines.h"

#include <algorithm>
#include <cstring>

namespace store {

QByteArrayView ListLines::Add(const CustomerView &c)
{
    static constexpr QByteArrayView kBetween(" : ");
    static constexpr QByteArrayView kTelephone("\u3000電話番号\uFF1A");
    const std::array<QByteArrayView, 8> pieces{
        c[CustomerRecord::Name],    kBetween,   c[CustomerRecord::PostalCode], kBetween, c[CustomerRecord::Prefecture],
        c[CustomerRecord::Address], kTelephone, c[CustomerRecord::Telephone]};
    qsizetype size = 0;
    for (QByteArrayView piece : pieces)
        size += piece.size();
    // One growth a line, not one a piece; the bytes grow by realloc, in place
    // where the system can.
    const qsizetype start = utf8_.size();
    utf8_.resize(start + size);
    char *out = utf8_.data() + start;
    for (QByteArrayView piece : pieces) {
        // An empty view may have a null pointer, which memcpy must not get even for zero bytes.
        if (!piece.isEmpty())
            std::memcpy(out, piece.data(), std::size_t(piece.size()));
        out += piece.size();
    }
    ends_.push_back(utf8_.size());

    // The telephone's length is not kept: it is the last value and runs to the line's end.
    const std::array<qsizetype, 4> lengths{c[CustomerRecord::Name].size(), c[CustomerRecord::PostalCode].size(),
                                           c[CustomerRecord::Prefecture].size(), c[CustomerRecord::Address].size()};
    std::array<std::uint16_t, 4> small{};
    bool isLong = false;
    for (std::size_t k = 0; k < lengths.size(); ++k) {
        isLong = isLong || lengths[k] >= kLong;
        small[k] = std::uint16_t(std::min<qsizetype>(lengths[k], kLong));
    }
    // One long value marks all four lengths with kLong, so LengthsOf need look only at the first.
    // The real lengths go to long_ under the line's index, which is ends_.size() - 1 because the
    // end was pushed above.
    if (isLong) {
        small.fill(kLong);
        Lengths full;
        for (std::size_t k = 0; k < lengths.size(); ++k)
            full.of[k] = std::uint32_t(lengths[k]);
        long_.emplace_back(ends_.size() - 1, full);
    }
    lengths_.push_back(small);
    return QByteArrayView(utf8_).sliced(start);
}

ListLines::Lengths ListLines::LengthsOf(std::size_t i) const
{
    const std::array<std::uint16_t, 4> &small = lengths_[i];
    if (small[0] == kLong) {
        // Add appends to long_ in rising line order, so a binary search works, and every marked
        // line has its entry.
        const auto at = std::lower_bound(long_.begin(), long_.end(), i,
                                         [](const auto &entry, std::size_t line) { return entry.first < line; });
        return at->second;
    }
    return {{small[0], small[1], small[2], small[3]}};
}

QByteArrayView ListLines::Line(std::size_t i) const
{
    const qsizetype start = Start(i);
    return QByteArrayView(utf8_).sliced(start, ends_[i] - start);
}

CustomerView ListLines::View(std::size_t i) const
{
    // The separators' lengths: " : " twice, then "　電話番号：".
    constexpr qsizetype kBetween = 3;
    // Counted in bytes, not characters: six characters of three bytes each, 18 in UTF-8.
    constexpr qsizetype kTelephone = qsizetype(sizeof("\u3000電話番号\uFF1A") - 1);
    const Lengths l = LengthsOf(i);
    const qsizetype start = Start(i);
    // With start 100 and lengths 6, 8, 9 and 12, the postal code begins at 109, the prefecture at
    // 120, the address at 129 and the telephone at 159.
    const qsizetype postal = start + l.of[0] + kBetween;
    const qsizetype prefecture = postal + l.of[1] + kBetween;
    const qsizetype address = prefecture + l.of[2];
    const qsizetype telephone = address + l.of[3] + kTelephone;
    const QByteArrayView bytes(utf8_);
    return {{bytes.sliced(start, l.of[0]), bytes.sliced(postal, l.of[1]), bytes.sliced(prefecture, l.of[2]),
             bytes.sliced(address, l.of[3]), bytes.sliced(telephone, ends_[i] - telephone)}};
}

QByteArrayView ListLines::Value(std::size_t i, CustomerRecord::Index field) const
{
    return View(i)[field];
}

QByteArrayView ListLines::Place(std::size_t i) const
{
    const CustomerView c = View(i);
    const QByteArrayView prefecture = c[CustomerRecord::Prefecture];
    // Add writes no separator between prefecture and address, so one view covers both without a
    // copy.
    return QByteArrayView(prefecture.data(), prefecture.size() + c[CustomerRecord::Address].size());
}

}  // namespace store
