#pragma once

// Making the compiled table of names (table.h) from the dictionaries as
// Debian installs them.

#include <QString>

#include <cstdint>
#include <vector>

namespace names {

// One reading of one written name, as a source gives it.
struct SourceName {
    QString written;
    QString reading;  // full-width katakana
    std::uint8_t kinds = 0;
    std::uint8_t sources = 0;
    std::uint16_t surnameCost = 0xFFFF;
    std::uint16_t givenCost = 0xFFFF;
};

class TableBuilder {
public:
    void Add(SourceName name) { names_.push_back(std::move(name)); }
    std::size_t Size() const { return names_.size(); }

    // Writes the table through a temporary file and a rename, so that no
    // reader sees half a table. The same reading of a name from both sources
    // becomes one; the support and spelling counts are worked out here.
    // False (path untouched) when it cannot be written; error says why.
    bool Write(const QString &path, const QString &source, QString *error = nullptr);

private:
    std::vector<SourceName> names_;
};

// ENAMDICT as the enamdict package installs it (EUC-JP): the entries tagged
// as family, given or unclassified names; place-only, company, product and
// other entries are left out. False when the file cannot be read or holds no
// such entry.
bool ReadEnamdict(const QString &path, TableBuilder &builder, int *entries, QString *error);

// MeCab's IPA dictionary's person names (Noun.name.csv, EUC-JP as
// mecab-ipadic installs it, or UTF-8): 名詞,固有名詞,人名,姓 and 名 with their
// reading and word cost. False when unreadable or without such a row.
bool ReadIpadicNames(const QString &path, TableBuilder &builder, int *entries, QString *error);

// A text file in EUC-JP (or UTF-8 when it is valid UTF-8), decoded by ICU.
bool ReadJapaneseText(const QString &path, QString &text, QString *error);

}  // namespace names
