#include "store/list_columns.h"

#include "dao/text_rules.h"
#include "postal/postal.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>

namespace store {
namespace {

QByteArrayView NameOf(const ListLines &lines, std::size_t line)
{
    return lines.Value(line, CustomerRecord::Name);
}
QByteArrayView PostalCodeOf(const ListLines &lines, std::size_t line)
{
    return lines.Value(line, CustomerRecord::PostalCode);
}
QByteArrayView PrefectureOf(const ListLines &lines, std::size_t line)
{
    return lines.Value(line, CustomerRecord::Prefecture);
}
QByteArrayView AddressOf(const ListLines &lines, std::size_t line)
{
    return lines.Value(line, CustomerRecord::Address);
}
QByteArrayView TelephoneOf(const ListLines &lines, std::size_t line)
{
    return lines.Value(line, CustomerRecord::Telephone);
}

}  // namespace

const std::array<ListColumn, 5> kListColumns{{
    {u"名前", &NameOf, ColumnOrder::Name},
    {u"郵便番号", &PostalCodeOf, ColumnOrder::Digits},
    {u"都道府県", &PrefectureOf, ColumnOrder::Prefecture},
    {u"住所", &AddressOf, ColumnOrder::Text},
    {u"電話番号", &TelephoneOf, ColumnOrder::Digits},
}};

struct ColumnKeys::State {
    dao::SortKeys collation;
    std::string folded;
};

ColumnKeys::ColumnKeys(ColumnOrder order) : order_(order), state_(new State) {}

ColumnKeys::~ColumnKeys()
{
    delete state_;
}

void ColumnKeys::Append(QByteArrayView utf8, QByteArray &keys)
{
    switch (order_) {
    case ColumnOrder::Name:
    case ColumnOrder::Text:
        if (!utf8.isEmpty())
            state_->collation.Append(utf8, keys);
        return;
    case ColumnOrder::Digits: {
        // The digits (full-width ones too), then the text as written for
        // numbers written alike but for their hyphens.
        const std::string_view folded =
            dao::FoldUtf8(std::string_view(utf8.data(), std::size_t(utf8.size())), state_->folded);
        for (const char c : folded) {
            if (c >= '0' && c <= '9')
                keys.append(c);
        }
        keys.append('\0');
        keys.append(utf8);
        return;
    }
    case ColumnOrder::Prefecture: {
        const int number = postal::PrefectureNumber(QString::fromUtf8(utf8));
        keys.append(char(number > 0 ? number : 48));
        if (!utf8.isEmpty())
            state_->collation.Append(utf8, keys);
        return;
    }
    }
}

std::vector<std::uint32_t> SortedByColumn(const ListLines &lines, std::span<const std::uint32_t> order,
                                          const ListColumn &column, bool descending)
{
    // Each line's key, its first eight bytes beside its place in order, so
    // that most comparisons stay in the array being sorted (as ListOrder
    // sorts the names). The keys are made in the order the lines lie in
    // memory when most of them are sorted: following order through a
    // million lines would miss the cache at every line.
    constexpr std::uint32_t kAbsent = std::numeric_limits<std::uint32_t>::max();
    const bool inMemoryOrder = order.size() > lines.size() / 4;
    std::vector<std::uint32_t> place;
    if (inMemoryOrder) {
        place.assign(lines.size(), kAbsent);
        for (std::uint32_t at = 0; at < order.size(); ++at)
            place[order[at]] = at;
    }
    struct Entry {
        std::uint64_t prefix;
        std::uint32_t at;    // place in order, for equal keys
        std::uint32_t line;  // whose key starts at keyStarts[k] for entry k made k-th
        std::uint32_t made;
    };
    ColumnKeys keyMaker(column.order);
    QByteArray keys;
    std::vector<qsizetype> keyStarts{0};
    keyStarts.reserve(order.size() + 1);
    std::vector<Entry> entries;
    entries.reserve(order.size());
    const auto add = [&](std::uint32_t line, std::uint32_t at) {
        const qsizetype start = keys.size();
        keyMaker.Append(column.value(lines, line), keys);
        keyStarts.push_back(keys.size());
        unsigned char first[8] = {};
        std::memcpy(first, keys.constData() + start, std::size_t(std::min<qsizetype>(keys.size() - start, 8)));
        entries.push_back({qFromBigEndian<quint64>(first), at, line, std::uint32_t(entries.size())});
    };
    if (inMemoryOrder) {
        for (std::uint32_t line = 0; line < lines.size(); ++line) {
            if (place[line] != kAbsent)
                add(line, place[line]);
        }
    } else {
        for (std::uint32_t at = 0; at < order.size(); ++at)
            add(order[at], at);
    }
    const char *bytes = keys.constData();
    const qsizetype *starts = keyStarts.data();
    // Keys compare as byte strings; a shorter key's missing bytes count as
    // zero in the prefix, so equal prefixes are compared in full.
    const auto compareKeys = [bytes, starts](const Entry &x, const Entry &y) {
        if (x.prefix != y.prefix)
            return x.prefix < y.prefix ? -1 : 1;
        const qsizetype lengthX = starts[x.made + 1] - starts[x.made];
        const qsizetype lengthY = starts[y.made + 1] - starts[y.made];
        const int c =
            std::memcmp(bytes + starts[x.made], bytes + starts[y.made], std::size_t(std::min(lengthX, lengthY)));
        if (c != 0)
            return c;
        return lengthX == lengthY ? 0 : lengthX < lengthY ? -1 : 1;
    };
    std::sort(entries.begin(), entries.end(), [&](const Entry &x, const Entry &y) {
        const int c = compareKeys(x, y);
        if (c != 0)
            return descending ? c > 0 : c < 0;
        return x.at < y.at;
    });
    std::vector<std::uint32_t> sorted;
    sorted.reserve(entries.size());
    for (const Entry &e : entries)
        sorted.push_back(e.line);
    return sorted;
}

}  // namespace store
