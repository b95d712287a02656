/*
 * Finds pairs of customers by sorting instead of comparing all with all. Add reduces a customer's
 * keys to four hashes; Pairs joins each who-hash with each where-hash into a block number, sorts
 * by it, and compares customers only within a run of equal numbers. Pairs builds its working lists
 * anew and changes no member, so more customers may be added between calls. Agreements judges the
 * texts themselves, while the finder sees hashes alone.
 */
#include "likeness/pairs.h"

#include <QHashFunctions>

#include <algorithm>

namespace likeness {
namespace {

// 0 is kept for an empty key, so a text that happens to hash to 0 gets 1. Add gives each field its
// own seed.
std::uint64_t Hash(const QString &key, std::uint64_t seed)
{
    if (key.isEmpty())
        return 0;
    const std::uint64_t h = qHash(key, size_t(seed));
    return h == 0 ? 1 : h;
}

// One block: a who-key and a where-key together.
std::uint64_t Mix(std::uint64_t a, std::uint64_t b, std::uint64_t kind)
{
    // kind goes into the number so that name with telephone and reading with telephone form
    // separate blocks. Two blocks that still collide do no harm, as Pairs compares the hashes
    // again.
    std::uint64_t h = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull + kind);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return h;
}

}  // namespace

Keys KeysOf(QStringView name, QStringView postalCode, QStringView prefecture, QStringView address,
            QStringView telephone, QStringView reading)
{
    return {NameKey(name), ReadingKey(reading, name), TelephoneKey(telephone),
            AddressKey(postalCode, prefecture, address)};
}

// Two empty keys are equal, so emptiness is tested first; testing a is enough, since equality
// carries it over to b.
unsigned Agreements(const Keys &a, const Keys &b)
{
    unsigned agreed = 0;
    if (!a.name.isEmpty() && a.name == b.name)
        agreed |= kSameName;
    // A reading of one kana says too little: two letters at least.
    if (a.reading.size() >= 2 && a.reading == b.reading)
        agreed |= kSameReading;
    if (!a.telephone.isEmpty() && a.telephone == b.telephone)
        agreed |= kSameTelephone;
    // The postal code alone is no address.
    if (a.address.size() > 8 && a.address == b.address)
        agreed |= kSameAddress;
    return agreed;
}

// Name and telephone (1 + 4) pass; name and reading (1 + 2) or telephone and address (4 + 8) do
// not.
bool MayBeOne(unsigned agreements)
{
    return (agreements & (kSameName | kSameReading)) && (agreements & (kSameTelephone | kSameAddress));
}

void PairFinder::Reserve(std::size_t customers)
{
    ids_.reserve(customers);
    hashes_.reserve(customers);
}

// The length limits for reading and address must stay the same as in Agreements: stricter ones
// here would lose pairs. Each id is to be added once, or it can be paired with itself.
void PairFinder::Add(std::int64_t id, const Keys &keys)
{
    ids_.push_back(id);
    hashes_.push_back({Hash(keys.name, 1), keys.reading.size() >= 2 ? Hash(keys.reading, 2) : 0,
                       Hash(keys.telephone, 3), keys.address.size() > 8 ? Hash(keys.address, 4) : 0});
}

std::vector<Pair> PairFinder::Pairs() const
{
    // Up to four blocks a customer: (name or reading) × (telephone or address).
    struct Entry {
        std::uint64_t block;
        std::uint32_t customer;
        // Ties go by index, so the first of a block is the customer added earliest.
        bool operator<(const Entry &o) const { return block != o.block ? block < o.block : customer < o.customer; }
    };
    std::vector<Entry> entries;
    entries.reserve(hashes_.size() * 2);
    for (std::size_t i = 0; i < hashes_.size(); ++i) {
        const Hashes &h = hashes_[i];
        // A customer with neither telephone nor address, or neither name nor reading, gets no
        // entry and so no pair.
        const std::uint64_t who[] = {h.name, h.reading};
        const std::uint64_t where[] = {h.telephone, h.address};
        for (int w = 0; w < 2; ++w)
            for (int p = 0; p < 2; ++p)
                if (who[w] && where[p])
                    entries.push_back({Mix(who[w], where[p], std::uint64_t(w * 2 + p)), std::uint32_t(i)});
    }
    std::sort(entries.begin(), entries.end());

    auto agreements = [this](std::uint32_t a, std::uint32_t b) {
        const Hashes &x = hashes_[a], &y = hashes_[b];
        return (x.name && x.name == y.name ? kSameName : 0u) |
               (x.reading && x.reading == y.reading ? kSameReading : 0u) |
               (x.telephone && x.telephone == y.telephone ? kSameTelephone : 0u) |
               (x.address && x.address == y.address ? kSameAddress : 0u);
    };
    std::vector<Pair> pairs;
    for (std::size_t begin = 0; begin < entries.size();) {
        std::size_t end = begin + 1;
        while (end < entries.size() && entries[end].block == entries[begin].block)
            ++end;
        // 65 customers in one block would make 2080 pairs; tied to the first only, they make 64.
        const bool large = end - begin > kLargestBlock;
        for (std::size_t i = begin; i < end; ++i)
            for (std::size_t j = i + 1; j < end && (!large || i == begin); ++j) {
                const std::uint32_t a = entries[i].customer, b = entries[j].customer;
                const unsigned agreed = agreements(a, b);
                if (!MayBeOne(agreed))
                    continue;  // two blocks' hashes met by chance
                // Smaller id first, so that a pair found in several blocks looks the same each
                // time.
                std::int64_t first = ids_[a], second = ids_[b];
                if (first > second)
                    std::swap(first, second);
                pairs.push_back({first, second, agreed});
            }
        begin = end;
    }
    std::sort(pairs.begin(), pairs.end(), [](const Pair &x, const Pair &y) {
        return x.first != y.first ? x.first < y.first : x.second < y.second;
    });
    // Two customers who agree in all four keys meet in four blocks. The copies carry equal bits,
    // since agreements looks at all hashes and not at the block, so it does not matter which one
    // stays. unique needs them side by side, hence the sort.
    pairs.erase(std::unique(pairs.begin(), pairs.end(),
                            [](const Pair &x, const Pair &y) { return x.first == y.first && x.second == y.second; }),
                pairs.end());
    return pairs;
}

}  // namespace likeness
