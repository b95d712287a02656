#pragma once

// The compiled postal table: one file, memory-mapped and read in place.
//
// Layout (little-endian; offsets in bytes from the file's start):
//   header      Header below
//   buckets     u32[1001]: first code index of each three-digit prefix 000..999, then the code count
//   codes       u16[codes]: the last four digits, ascending within a bucket
//   firstPlace  u32[codes + 1]: a code's places are firstPlace[i] .. firstPlace[i + 1] - 1
//   places      PlaceRecord[places]
//   munis       MunicipalityRecord[municipalities]
//   strings     u16[stringUnits]: each string is its length, then that many UTF-16 units
// String id 0 is the empty string.

#include "postal/postal.h"

#include <QFile>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace postal {

inline constexpr char kMagic[8] = {'V', 'M', 'P', 'O', 'S', 'T', 'A', 'L'};
inline constexpr std::uint32_t kFormatVersion = 1;

struct Header {
    char magic[8];
    std::uint32_t formatVersion;
    std::uint32_t dataDate;  // YYYYMMDD
    std::uint32_t codeCount;
    std::uint32_t placeCount;
    std::uint32_t municipalityCount;
    std::uint32_t stringUnits;
    std::uint32_t bucketsOffset;
    std::uint32_t codesOffset;
    std::uint32_t firstPlaceOffset;
    std::uint32_t placesOffset;
    std::uint32_t municipalitiesOffset;
    std::uint32_t stringsOffset;
    std::uint32_t source;  // string id: where the data came from
    std::uint32_t reserved;
};
static_assert(sizeof(Header) == 64);

enum PlaceFlag : std::uint16_t {
    kOffice = 1,  // a business's own code: `note` is its street, the string after it the business's name
};

struct PlaceRecord {
    std::uint16_t municipality;
    std::uint16_t flags;
    std::uint32_t town;
    std::uint32_t note;
};
static_assert(sizeof(PlaceRecord) == 12);

struct MunicipalityRecord {
    std::uint32_t prefecture;  // string id
    std::uint32_t name;        // string id
};
static_assert(sizeof(MunicipalityRecord) == 8);

// A day as YYYYMMDD, and as 2026-11-28.
QString DateText(std::uint32_t yyyymmdd);

// A place's prefecture and municipality as views of the table.
struct PlaceNames {
    QStringView prefecture;
    QStringView municipality;
};

class Table {
public:
    // The table in that file, or nothing when it is missing, of another
    // format, or damaged (offsets outside the file).
    static std::unique_ptr<Table> Open(const QString &path);
    // Only the header's date, without mapping the table; 0 when unreadable.
    static std::uint32_t ReadDate(const QString &path);

    Table(const Table &) = delete;
    Table &operator=(const Table &) = delete;
    ~Table();

    std::uint32_t Date() const { return header_.dataDate; }
    QString Source() const;
    std::uint32_t CodeCount() const { return header_.codeCount; }
    std::uint32_t PlaceCount() const { return header_.placeCount; }
    QString Path() const { return file_.fileName(); }

    // code: seven ASCII digits. Empty when unknown.
    std::vector<Place> Lookup(QStringView code) const;
    // The places of a code (its seven digits as a number) as a range of
    // place indexes, empty when unknown; their names read in place, valid
    // while the table lives. For checks that need no strings made.
    std::pair<std::uint32_t, std::uint32_t> PlaceRange(std::uint32_t code) const;
    PlaceNames NamesOf(std::uint32_t place) const;
    // Every code in the table with its places, in ascending order (for
    // merging a new table with this one's business codes).
    template <typename Visit> void ForEachCode(Visit &&visit) const;

    // The string at that id, checked against the table's bounds (empty when outside).
    QStringView String(std::uint32_t id) const;

private:
    Table() = default;
    bool Map(const QString &path);
    Place MakePlace(const PlaceRecord &record) const;
    std::optional<std::uint32_t> FindCode(std::uint32_t code) const;
    std::vector<Place> PlacesAt(std::uint32_t index) const;
    QString CodeText(std::uint32_t index) const;

    QFile file_;
    const uchar *data_ = nullptr;
    qint64 size_ = 0;
    Header header_{};
    const std::uint32_t *buckets_ = nullptr;
    const std::uint16_t *codes_ = nullptr;
    const std::uint32_t *firstPlace_ = nullptr;
    const PlaceRecord *places_ = nullptr;
    const MunicipalityRecord *municipalities_ = nullptr;
    const char16_t *strings_ = nullptr;
};

template <typename Visit> void Table::ForEachCode(Visit &&visit) const
{
    for (std::uint32_t i = 0; i < header_.codeCount; ++i)
        visit(CodeText(i), PlacesAt(i));
}

}  // namespace postal
