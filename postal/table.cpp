#include "postal/table.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace postal {

static_assert(std::endian::native == std::endian::little, "the table is read in place as little-endian");

namespace {

constexpr std::uint32_t kBuckets = 1000;

// A section of count elements of T at offset lies inside the file and is aligned for T.
template <typename T> bool Fits(qint64 size, std::uint32_t offset, std::uint64_t count)
{
    return offset % alignof(T) == 0 && offset <= size && count * sizeof(T) <= std::uint64_t(size - offset);
}

}  // namespace

QString DateText(std::uint32_t yyyymmdd)
{
    if (yyyymmdd == 0)
        return {};
    return QStringLiteral("%1-%2-%3")
        .arg(yyyymmdd / 10000, 4, 10, QLatin1Char('0'))
        .arg(yyyymmdd / 100 % 100, 2, 10, QLatin1Char('0'))
        .arg(yyyymmdd % 100, 2, 10, QLatin1Char('0'));
}

std::unique_ptr<Table> Table::Open(const QString &path)
{
    std::unique_ptr<Table> table(new Table);
    if (!table->Map(path))
        return nullptr;
    return table;
}

std::uint32_t Table::ReadDate(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    Header header{};
    if (file.read(reinterpret_cast<char *>(&header), sizeof header) != sizeof header)
        return 0;
    if (std::memcmp(header.magic, kMagic, sizeof kMagic) != 0 || header.formatVersion != kFormatVersion)
        return 0;
    return header.dataDate;
}

Table::~Table()
{
    if (data_)
        file_.unmap(const_cast<uchar *>(data_));
}

bool Table::Map(const QString &path)
{
    file_.setFileName(path);
    if (!file_.open(QIODevice::ReadOnly))
        return false;
    size_ = file_.size();
    if (size_ < qint64(sizeof(Header)) || size_ > qint64(UINT32_MAX))
        return false;
    data_ = file_.map(0, size_);
    // The mapping stays valid after the file is closed.
    file_.close();
    if (!data_)
        return false;
    std::memcpy(&header_, data_, sizeof header_);
    const Header &h = header_;
    if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.formatVersion != kFormatVersion)
        return false;
    if (!Fits<std::uint32_t>(size_, h.bucketsOffset, kBuckets + 1) ||
        !Fits<std::uint16_t>(size_, h.codesOffset, h.codeCount) ||
        !Fits<std::uint32_t>(size_, h.firstPlaceOffset, std::uint64_t(h.codeCount) + 1) ||
        !Fits<PlaceRecord>(size_, h.placesOffset, h.placeCount) ||
        !Fits<MunicipalityRecord>(size_, h.municipalitiesOffset, h.municipalityCount) ||
        !Fits<char16_t>(size_, h.stringsOffset, h.stringUnits) || h.stringUnits == 0)
        return false;
    buckets_ = reinterpret_cast<const std::uint32_t *>(data_ + h.bucketsOffset);
    codes_ = reinterpret_cast<const std::uint16_t *>(data_ + h.codesOffset);
    firstPlace_ = reinterpret_cast<const std::uint32_t *>(data_ + h.firstPlaceOffset);
    places_ = reinterpret_cast<const PlaceRecord *>(data_ + h.placesOffset);
    municipalities_ = reinterpret_cast<const MunicipalityRecord *>(data_ + h.municipalitiesOffset);
    strings_ = reinterpret_cast<const char16_t *>(data_ + h.stringsOffset);
    // The two index arrays are checked once here, so that a lookup only needs
    // to check what it reads from a place.
    if (buckets_[kBuckets] != h.codeCount || firstPlace_[h.codeCount] != h.placeCount)
        return false;
    for (std::uint32_t b = 0; b < kBuckets; ++b) {
        if (buckets_[b] > buckets_[b + 1])
            return false;
    }
    for (std::uint32_t i = 0; i < h.codeCount; ++i) {
        if (firstPlace_[i] > firstPlace_[i + 1])
            return false;
    }
    return true;
}

QString Table::Source() const
{
    return String(header_.source).toString();
}

QStringView Table::String(std::uint32_t id) const
{
    if (id >= header_.stringUnits)
        return {};
    const std::uint32_t length = strings_[id];
    if (length > header_.stringUnits - id - 1)
        return {};
    return QStringView(strings_ + id + 1, qsizetype(length));
}

Place Table::MakePlace(const PlaceRecord &record) const
{
    Place place;
    if (record.municipality < header_.municipalityCount) {
        const MunicipalityRecord &m = municipalities_[record.municipality];
        place.prefecture = String(m.prefecture).toString();
        place.municipality = String(m.name).toString();
    }
    place.town = String(record.town).toString();
    if (record.flags & kOffice) {
        place.street = String(record.note).toString();
        // The business's name is the string right after its street.
        const std::uint32_t next = record.note + 1 + std::uint32_t(place.street.size());
        if (record.note != 0 && next > record.note)
            place.office = String(next).toString();
    } else {
        place.note = String(record.note).toString();
    }
    return place;
}

std::optional<std::uint32_t> Table::FindCode(std::uint32_t code) const
{
    if (code >= 10000000)
        return std::nullopt;
    const std::uint32_t bucket = code / 10000;
    const std::uint16_t rest = std::uint16_t(code % 10000);
    const std::uint16_t *begin = codes_ + buckets_[bucket];
    const std::uint16_t *end = codes_ + buckets_[bucket + 1];
    const std::uint16_t *it = std::lower_bound(begin, end, rest);
    if (it == end || *it != rest)
        return std::nullopt;
    return std::uint32_t(it - codes_);
}

std::pair<std::uint32_t, std::uint32_t> Table::PlaceRange(std::uint32_t code) const
{
    const std::optional<std::uint32_t> index = FindCode(code);
    if (!index)
        return {0, 0};
    return {firstPlace_[*index], firstPlace_[*index + 1]};
}

PlaceNames Table::NamesOf(std::uint32_t place) const
{
    if (place >= header_.placeCount || places_[place].municipality >= header_.municipalityCount)
        return {};
    const MunicipalityRecord &m = municipalities_[places_[place].municipality];
    return {String(m.prefecture), String(m.name)};
}

std::vector<Place> Table::PlacesAt(std::uint32_t index) const
{
    std::vector<Place> places;
    places.reserve(firstPlace_[index + 1] - firstPlace_[index]);
    for (std::uint32_t p = firstPlace_[index]; p < firstPlace_[index + 1]; ++p)
        places.push_back(MakePlace(places_[p]));
    return places;
}

QString Table::CodeText(std::uint32_t index) const
{
    const std::uint32_t bucket =
        std::uint32_t(std::upper_bound(buckets_, buckets_ + kBuckets + 1, index) - buckets_) - 1;
    return QStringLiteral("%1%2").arg(bucket, 3, 10, QLatin1Char('0')).arg(codes_[index], 4, 10, QLatin1Char('0'));
}

std::vector<Place> Table::Lookup(QStringView code) const
{
    if (code.size() != 7)
        return {};
    std::uint32_t value = 0;
    for (QChar c : code) {
        if (c < u'0' || c > u'9')
            return {};
        value = value * 10 + std::uint32_t(c.unicode() - u'0');
    }
    const std::optional<std::uint32_t> index = FindCode(value);
    if (!index)
        return {};
    return PlacesAt(*index);
}

}  // namespace postal
