#include "postal/table_builder.h"

#include "files/replacing_file.h"

#include "postal/table.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <bit>
#include <cstring>
#include <set>

namespace postal {

static_assert(std::endian::native == std::endian::little, "the table is written as it is read, in place");

namespace {

bool IsFullWidthDigit(QChar c)
{
    return c >= u'０' && c <= u'９';
}

// The floor at the end of a town named after a building (…１階), or -1.
qsizetype FloorStart(QStringView town)
{
    if (!town.endsWith(u'階'))
        return -1;
    qsizetype i = town.size() - 1;
    while (i > 0 && IsFullWidthDigit(town[i - 1]))
        --i;
    return i < town.size() - 1 ? i : -1;
}

bool IsFloorNote(QStringView note)
{
    return note == u"地階・階層不明" || (FloorStart(note) == 0);
}

class StringPool {
public:
    StringPool() { units_.push_back(0); }  // id 0: the empty string

    std::uint32_t Id(const QString &text)
    {
        if (text.isEmpty())
            return 0;
        auto it = ids_.constFind(text);
        if (it != ids_.constEnd())
            return *it;
        const std::uint32_t id = Append(text);
        ids_.insert(text, id);
        return id;
    }
    // Two strings one after the other, as a business's street and name are kept.
    std::uint32_t Pair(const QString &first, const QString &second)
    {
        const std::uint32_t id = Append(first);
        Append(second);
        return id;
    }
    const std::vector<char16_t> &Units() const { return units_; }

private:
    std::uint32_t Append(const QString &text)
    {
        const std::uint32_t id = std::uint32_t(units_.size());
        const qsizetype length = std::min<qsizetype>(text.size(), 0xffff);
        units_.push_back(char16_t(length));
        for (qsizetype i = 0; i < length; ++i)
            units_.push_back(char16_t(text[i].unicode()));
        return id;
    }

    std::vector<char16_t> units_;
    QHash<QString, std::uint32_t> ids_;
};

template <typename T> void AppendSection(QByteArray &out, const std::vector<T> &items, std::uint32_t &offset)
{
    while (out.size() % 4 != 0)
        out.append('\0');
    offset = std::uint32_t(out.size());
    if (!items.empty())
        out.append(reinterpret_cast<const char *>(items.data()), qsizetype(items.size() * sizeof(T)));
}

bool SamePlace(const Entry &a, const Entry &b)
{
    return a.office == b.office && a.place.prefecture == b.place.prefecture &&
           a.place.municipality == b.place.municipality && a.place.town == b.place.town &&
           a.place.note == b.place.note && a.place.street == b.place.street && a.place.office == b.place.office;
}

}  // namespace

void TableBuilder::Add(std::uint32_t code, Place place, bool office)
{
    entries_.push_back(Entry{code, std::move(place), office});
}

void TableBuilder::SplitBuildings()
{
    // The area towns of each municipality, and which of them name a building.
    QHash<QString, std::set<QString>> towns;
    auto key = [](const Place &p) { return p.prefecture + u'\t' + p.municipality; };
    for (const Entry &e : entries_) {
        if (!e.office && !e.place.town.isEmpty())
            towns[key(e.place)].insert(e.place.town);
    }
    auto isBuilding = [&](const std::set<QString> &all, const QString &town, const QString &note) {
        if (IsFloorNote(note) || FloorStart(town) > 0)
            return true;
        // A building's own code without a floor (地階・階層不明) has siblings with floors.
        auto it = all.lower_bound(town);
        for (++it; it != all.end() && it->startsWith(town); ++it) {
            if (FloorStart(*it) == town.size())
                return true;
        }
        return false;
    };
    for (Entry &e : entries_) {
        if (e.office || e.place.town.isEmpty())
            continue;
        const std::set<QString> &all = towns[key(e.place)];
        if (!isBuilding(all, e.place.town, e.place.note))
            continue;
        QString building = e.place.town;
        QString floor;
        if (const qsizetype f = FloorStart(building); f > 0) {
            floor = building.mid(f);
            building.truncate(f);
        } else if (e.place.note == u"地階・階層不明") {
            floor = QStringLiteral("（地階・階層不明）");
        } else if (!e.place.note.isEmpty()) {
            floor = e.place.note;
        }
        // The area's own town is the longest town of the municipality the
        // building's name starts with that is no building itself.
        QString base;
        for (const QString &t : all) {
            if (t.size() < building.size() && building.startsWith(t) && t.size() > base.size() && FloorStart(t) < 0 &&
                !isBuilding(all, t, {}))
                base = t;
        }
        if (base.isEmpty())
            continue;
        e.place.note = building.mid(base.size()) + floor;
        e.place.town = base;
    }
}

bool TableBuilder::Write(const QString &path, std::uint32_t dataDate, const QString &source, QString *error)
{
    SplitBuildings();
    // Codes ascending; a code's places in the order the data gave them.
    std::stable_sort(entries_.begin(), entries_.end(), [](const Entry &a, const Entry &b) { return a.code < b.code; });

    StringPool strings;
    std::vector<MunicipalityRecord> municipalities;
    QHash<QString, std::uint16_t> municipalityIds;
    std::vector<std::uint32_t> buckets(1001, 0);
    std::vector<std::uint16_t> codes;
    std::vector<std::uint32_t> firstPlace;
    std::vector<PlaceRecord> places;

    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Entry &e = entries_[i];
        if (e.code >= 10000000)
            continue;
        const bool newCode = codes.empty() || i == 0 || entries_[i - 1].code != e.code;
        if (!newCode) {
            // The same place twice under one code (a town split over two rows of the source) is one place.
            bool seen = false;
            for (std::size_t j = i; j-- > 0 && entries_[j].code == e.code;) {
                if (SamePlace(entries_[j], e)) {
                    seen = true;
                    break;
                }
            }
            if (seen)
                continue;
        }
        if (newCode) {
            codes.push_back(std::uint16_t(e.code % 10000));
            firstPlace.push_back(std::uint32_t(places.size()));
            ++buckets[e.code / 10000 + 1];
        }
        const QString mkey = e.place.prefecture + u'\t' + e.place.municipality;
        auto it = municipalityIds.constFind(mkey);
        std::uint16_t muni;
        if (it != municipalityIds.constEnd()) {
            muni = *it;
        } else {
            if (municipalities.size() >= 0xffff) {
                if (error)
                    *error = QStringLiteral("too many municipalities");
                return false;
            }
            muni = std::uint16_t(municipalities.size());
            municipalities.push_back({strings.Id(e.place.prefecture), strings.Id(e.place.municipality)});
            municipalityIds.insert(mkey, muni);
        }
        PlaceRecord record{};
        record.municipality = muni;
        record.town = strings.Id(e.place.town);
        if (e.office) {
            record.flags = kOffice;
            record.note = strings.Pair(e.place.street, e.place.office);
        } else {
            record.note = strings.Id(e.place.note);
        }
        places.push_back(record);
    }
    for (std::size_t b = 1; b < buckets.size(); ++b)
        buckets[b] += buckets[b - 1];
    firstPlace.push_back(std::uint32_t(places.size()));

    Header header{};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.formatVersion = kFormatVersion;
    header.dataDate = dataDate;
    header.codeCount = std::uint32_t(codes.size());
    header.placeCount = std::uint32_t(places.size());
    header.municipalityCount = std::uint32_t(municipalities.size());
    header.source = strings.Id(source);
    header.stringUnits = std::uint32_t(strings.Units().size());

    QByteArray out(sizeof(Header), '\0');
    AppendSection(out, buckets, header.bucketsOffset);
    AppendSection(out, codes, header.codesOffset);
    AppendSection(out, firstPlace, header.firstPlaceOffset);
    AppendSection(out, places, header.placesOffset);
    AppendSection(out, municipalities, header.municipalitiesOffset);
    AppendSection(out, strings.Units(), header.stringsOffset);
    std::memcpy(out.data(), &header, sizeof header);

    // A copy a killed update left beside the table is swept by the next.
    files::ReplacingFile file(path);
    QString failure = file.Open();
    if (failure.isEmpty() && file.Copy().write(out) != out.size())
        failure = file.Copy().errorString();
    if (failure.isEmpty())
        failure = file.Commit();
    if (!failure.isEmpty() && error)
        *error = failure;
    return failure.isEmpty();
}

}  // namespace postal
