#pragma once

// The columns the list shows in its columns view, each a value of the lines
// it has read and the order it sorts in. One row a column: a new column (the
// reading, the dates of a customer's orders) is a row here and the value it
// reads, and the view, its heading and its sorting follow.

#include "store/list_lines.h"

#include <QByteArrayView>
#include <QStringView>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace store {

// How a column's values are put in order.
enum class ColumnOrder {
    Name,        // the list's own order: Japanese, as ListOrder sorts names
    Text,        // Japanese order of the text (ICU's collation, as the name)
    Digits,      // by their digits as a number is read, then as written
    Prefecture,  // the country's order, 北海道 to 沖縄県; others after them, in Japanese order
};

struct ListColumn {
    QStringView heading;
    QByteArrayView (*value)(const ListLines &lines, std::size_t line);
    ColumnOrder order;
};

// In the order the view shows them.
extern const std::array<ListColumn, 5> kListColumns;

// The lines of order (indexes into lines) by the column's values, ascending
// or descending; lines of equal values keep the order they had in order.
// Throws dao::Error when ICU has no collation.
std::vector<std::uint32_t> SortedByColumn(const ListLines &lines, std::span<const std::uint32_t> order,
                                          const ListColumn &column, bool descending);

// The key a column's value sorts by: keys compare as byte strings (memcmp,
// then length). For the benchmark's floor, which must sort the same keys.
class ColumnKeys {
public:
    explicit ColumnKeys(ColumnOrder order);
    ~ColumnKeys();
    ColumnKeys(const ColumnKeys &) = delete;
    ColumnKeys &operator=(const ColumnKeys &) = delete;
    void Append(QByteArrayView utf8, QByteArray &keys);

private:
    struct State;
    ColumnOrder order_;
    State *state_;
};

}  // namespace store
