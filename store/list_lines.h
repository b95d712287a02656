#pragma once

// The customers of a list as it was read, one line each as the list shows
// it, kept as the stored UTF-8 they are made of, with where each value lies
// in its line: a list of a million customers holds no text, item or index per
// line, only the bytes and a few numbers. The window's lines and columns,
// and the search as the user types, all read from here.

#include "store/list_types.h"
#include "store/customer_record.h"

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace store {

class ListLines {
public:
    // Appends c's line (name " : " postal code " : " prefecture address
    // "　電話番号：" telephone) and hands back its bytes.
    QByteArrayView Add(const CustomerView &c);
    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    // The bytes of every line together.
    std::size_t Bytes() const { return std::size_t(utf8_.size()); }

    // Line i in the order added.
    QByteArrayView Line(std::size_t i) const;
    // Its five values as stored.
    CustomerView View(std::size_t i) const;
    // A value of line i as stored.
    QByteArrayView Value(std::size_t i, CustomerRecord::Index field) const;
    // Its prefecture and address as the line shows them, one after the other.
    QByteArrayView Place(std::size_t i) const;

private:
    struct Lengths {
        std::array<std::uint32_t, 4> of;  // name, postal code, prefecture, address; the telephone is the rest
    };
    Lengths LengthsOf(std::size_t i) const;
    qsizetype Start(std::size_t i) const { return i == 0 ? 0 : ends_[i - 1]; }

    QByteArray utf8_;              // every line, back to back
    std::vector<qsizetype> ends_;  // where line i ends in utf8_
    // The four lengths of each line in 16 bits; a line with a value of 64 KiB
    // or more (not a customer a person typed, but a file may hold it) has
    // kLong there and its lengths in long_, in the order of the lines.
    static constexpr std::uint16_t kLong = 0xFFFF;
    std::vector<std::array<std::uint16_t, 4>> lengths_;
    std::vector<std::pair<std::size_t, Lengths>> long_;
};

}  // namespace store
