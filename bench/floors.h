#pragma once

// The same work as the program's, done directly with SQLite's C API, ICU and
// QStringView: what each case costs without our layers. Each opens the file
// as the program does (read-write, busy timeout, synchronous = FULL, rollback
// journal) and closes it again. Failures throw std::runtime_error.

#include "store/customer_record.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

namespace bench::floors {

// The duplicate query and, when it finds no row, the insert. True when stored.
bool Paste(const char *path, const CustomerRecord &c);

// The list lines ("name : postal : prefecture+address　電話番号：telephone")
// of every customer, or of those whose prefecture contains filter under NFKC
// case folding, in the Japanese order of the name, equal names by rowid.
// One way orders by a sort-key SQL function; the other reads the rows in
// rowid order and sorts precomputed ICU sort keys in C++.
std::vector<QString> ListBySqlKey(const char *path, const QString &filter = {});
std::vector<QString> ListBySortedKeys(const char *path, const QString &filter = {});

// The duplicate query, the insert when it finds no row, and the order of
// the mail (its key the SHA-256 of its text with LF line ends, as the
// program's) unless that mail's is recorded, in one write transaction that a
// mail taken before rolls back. True when an order was recorded.
bool PasteWithOrder(const char *path, const CustomerRecord &c, const QString &mail);

// The lines of sql's customers (rowid, the five columns, then the open
// orders' count), each line followed by "　未発送 N件", in the Japanese order
// of the name, equal names by rowid: sorted ICU keys as ListBySortedKeys.
std::vector<QString> UnshippedLines(const char *path, const QString &sql);

// Customers stored in one transaction: for each the duplicate query and, when
// it finds no row, the insert, both statements prepared once. Gives how many
// were stored.
int StoreAll(const char *path, const std::vector<CustomerRecord> &customers);

// The eleven searches of the cut, each one QStringView::indexOf; a value
// ends at lineEnd.
CustomerRecord Cut(QStringView text, const std::array<QString, CustomerRecord::kFieldCount> &keys,
                   char16_t lineEnd = u'\r');

// The lines in the order of their sort keys, which lie back to back in keys,
// key i from keyStart[i] to keyStart[i + 1]. Keys compare as byte strings,
// then by length; equal keys keep the lines' order. The lines are moved out.
template <typename Offset>
std::vector<QString> SortedByKeys(std::vector<QString> &lines, const std::vector<std::uint8_t> &keys,
                                  const std::vector<Offset> &keyStart)
{
    std::vector<std::uint32_t> order(lines.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const std::size_t la = keyStart[a + 1] - keyStart[a], lb = keyStart[b + 1] - keyStart[b];
        const int c = std::memcmp(keys.data() + keyStart[a], keys.data() + keyStart[b], std::min(la, lb));
        if (c != 0)
            return c < 0;
        if (la != lb)
            return la < lb;
        return a < b;
    });
    std::vector<QString> sorted;
    sorted.reserve(lines.size());
    for (std::uint32_t i : order)
        sorted.push_back(std::move(lines[i]));
    return sorted;
}

}  // namespace bench::floors
