#pragma once

// Making a compiled postal table (table.h) from places read out of Japan
// Post's files or a package of them.

#include "postal/postal.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace postal {

struct Entry {
    std::uint32_t code;  // 0..9999999
    Place place;
    bool office = false;
};

class TableBuilder {
public:
    void Add(std::uint32_t code, Place place, bool office = false);
    void Add(Entry entry) { entries_.push_back(std::move(entry)); }
    const std::vector<Entry> &Entries() const { return entries_; }
    std::vector<Entry> &Entries() { return entries_; }

    // A building's floors come as towns named after the town and the building
    // (霞が関霞が関ビル１階): the town becomes the area's own town (霞が関) and the
    // building with its floor the note. Done by Write; public for the tests.
    void SplitBuildings();

    // Writes the table to path through a temporary file and a rename, so that
    // a reader never sees half a table. False (and path untouched) when it
    // cannot be written; error says why.
    bool Write(const QString &path, std::uint32_t dataDate, const QString &source, QString *error = nullptr);

private:
    std::vector<Entry> entries_;
};

}  // namespace postal
