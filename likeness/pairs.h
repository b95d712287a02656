#pragma once

// Finding the customers that may be one customer written twice, among many:
// by blocking keys, never by comparing every two. Two customers may be one
// when they agree in who (the folded name, or the reading) and in where (the
// telephone's digits, or the postal code and the folded address): the same
// family at one address with other given names, or two people with one
// company telephone, are never paired.

#include "likeness/keys.h"

#include <cstdint>
#include <vector>

namespace likeness {

struct Keys {
    QString name;
    QString reading;
    QString telephone;
    QString address;
};

// One customer's keys (keys.h); reading may be empty.
Keys KeysOf(QStringView name, QStringView postalCode, QStringView prefecture, QStringView address,
            QStringView telephone, QStringView reading);

enum Agreement : unsigned {
    kSameName = 1,
    kSameReading = 2,
    kSameTelephone = 4,
    kSameAddress = 8,
};

// Which keys two customers share (an empty key is shared with no one).
unsigned Agreements(const Keys &a, const Keys &b);
// Whether what they share makes them maybe one customer: who and where.
bool MayBeOne(unsigned agreements);

struct Pair {
    std::int64_t first;  // the row id stored first (the smaller)
    std::int64_t second;
    unsigned agreements;  // Agreement bits, as far as the keys' hashes tell
};

// Collects customers' keys as hashes (32 bytes a customer, whatever their
// texts), then gives the pairs whose keys agree as MayBeOne asks. A hash can
// meet another by chance: check a pair's Agreements on its keys before
// showing it.
class PairFinder {
public:
    void Reserve(std::size_t customers);
    void Add(std::int64_t id, const Keys &keys);
    // Every pair once, ordered by first then second. A block of more than
    // kLargestBlock customers that agree pairs each with its first only.
    std::vector<Pair> Pairs() const;

    static constexpr std::size_t kLargestBlock = 64;

private:
    struct Hashes {
        std::uint64_t name, reading, telephone, address;  // 0: none
    };
    std::vector<std::int64_t> ids_;
    std::vector<Hashes> hashes_;
};

}  // namespace likeness
