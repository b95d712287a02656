// The neutral parts of a customer list: its values as texts, the postal
// rule, and the order of its lines, for every engine.
#include "store/list_types.h"

#include "store/columns.h"

#include "dao/dao.h"
#include "postal/postal.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace store {

QString TextOf(QByteArrayView utf8)
{
    return dao::TextFromUtf8(utf8);
}

qsizetype CharacterCount(QStringView text)
{
    return dao::CharacterCount(text);
}

bool TooLongForColumns(const CustomerRecord &customer)
{
    for (std::size_t i = 0; i < kColumns.size(); ++i)
        if (CharacterCount(customer[i]) > kColumns[i].size)
            return true;
    return false;
}

CustomerRecord CustomerView::ToRecord() const
{
    CustomerRecord record;
    for (std::size_t i = 0; i < fields.size(); ++i)
        record[i] = dao::TextFromUtf8(fields[i]);
    return record;
}

bool PostalMismatch(const CustomerView &c)
{
    const postal::Match match = postal::CheckAddress(dao::TextFromUtf8(c[CustomerRecord::PostalCode]),
                                                     dao::TextFromUtf8(c[CustomerRecord::Prefecture]),
                                                     dao::TextFromUtf8(c[CustomerRecord::Address]));
    return match == postal::Match::OtherPrefecture || match == postal::Match::OtherMunicipality;
}

QByteArray &ListOrder::Keys()
{
    return keys_;
}

void ListOrder::Add()
{
    keyStarts_.push_back(keys_.size());
}

std::vector<std::uint32_t> ListOrder::Take()
{
    // Keys compare as SQLite compares BLOBs: bytes, then length; equal keys
    // keep the order read. Each key's first eight bytes sort beside its
    // number, so most comparisons stay in the array being sorted instead of
    // reaching into a key anywhere in memory (a million keys do not fit in
    // the cache). A shorter key's missing bytes count as zero: a key less in
    // its first eight bytes is less in full, equal ones are compared in full.
    struct Entry {
        std::uint64_t prefix;
        std::uint32_t index;
    };
    const std::size_t count = keyStarts_.size() - 1;
    const char *bytes = keys_.constData();
    const qsizetype *starts = keyStarts_.data();
    std::vector<Entry> entries(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        unsigned char first[8] = {};
        const qsizetype length = starts[i + 1] - starts[i];
        if (length > 0)
            std::memcpy(first, bytes + starts[i], std::size_t(std::min<qsizetype>(length, 8)));
        entries[i] = {qFromBigEndian<quint64>(first), i};
    }
    std::sort(entries.begin(), entries.end(), [bytes, starts](const Entry &x, const Entry &y) {
        if (x.prefix != y.prefix)
            return x.prefix < y.prefix;
        const std::uint32_t a = x.index, b = y.index;
        const qsizetype lengthA = starts[a + 1] - starts[a], lengthB = starts[b + 1] - starts[b];
        const int c = std::memcmp(bytes + starts[a], bytes + starts[b], std::size_t(std::min(lengthA, lengthB)));
        if (c != 0)
            return c < 0;
        return lengthA != lengthB ? lengthA < lengthB : a < b;
    });
    std::vector<std::uint32_t> order(count);
    for (std::size_t i = 0; i < count; ++i)
        order[i] = entries[i].index;
    keys_ = QByteArray();
    keyStarts_ = {0};
    return order;
}

QStringList ListTexts(const ReadRows &read, const std::function<QString(const CustomerView &)> &format,
                      std::vector<qint64> *ids)
{
    QStringList texts;
    std::vector<qint64> readIds;
    const std::vector<std::uint32_t> order = read([&](const CustomerView &c, qint64 id) {
        texts.append(format(c));
        readIds.push_back(id);
    });
    QStringList sorted;
    sorted.reserve(texts.size());
    for (std::uint32_t i : order)
        sorted.append(std::move(texts[i]));
    if (ids) {
        ids->clear();
        ids->reserve(order.size());
        for (std::uint32_t i : order)
            ids->push_back(readIds[i]);
    }
    return sorted;
}

}  // namespace store
