#pragma once

// The compiled table of names and their readings: one file, memory-mapped
// and read in place.
//
// Layout (little-endian; offsets in bytes from the file's start):
//   header     Header below
//   names      NameRecord[nameCount + 1]: by written form (UTF-16 order); a
//              name's readings are names[i].firstReading .. names[i + 1].firstReading - 1
//   readings   ReadingRecord[readingCount]
//   sounds     SoundRecord[soundCount]: every distinct reading, in byte order
//   written    u16[writtenUnits]: each written form is its length, then its UTF-16 units
//   kana       u8[kanaBytes]: each reading is its length, then one byte a
//              katakana (the code point less U+30A0)

#include <QFile>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>

namespace names {

inline constexpr char kMagic[8] = {'V', 'M', 'N', 'A', 'M', 'E', 'S', '1'};
inline constexpr std::uint32_t kFormatVersion = 1;
inline constexpr char16_t kKanaBase = u'\u30A0';

struct Header {
    char magic[8];
    std::uint32_t formatVersion;
    std::uint32_t nameCount;
    std::uint32_t readingCount;
    std::uint32_t soundCount;
    std::uint32_t writtenUnits;
    std::uint32_t kanaBytes;
    std::uint32_t namesOffset;
    std::uint32_t readingsOffset;
    std::uint32_t soundsOffset;
    std::uint32_t writtenOffset;
    std::uint32_t kanaOffset;
    std::uint32_t source;  // written id: where the data came from, for the about text
    std::uint32_t reserved[2];
};
static_assert(sizeof(Header) == 64);

struct NameRecord {
    std::uint32_t written;  // offset in written
    std::uint32_t firstReading;
};
static_assert(sizeof(NameRecord) == 8);

inline constexpr std::uint16_t kNoCost = 0xFFFF;

struct ReadingRecord {
    std::uint32_t sound;  // index into sounds
    std::uint8_t kinds;   // names::Kind bits
    std::uint8_t sources;
    std::uint16_t surnameCost;  // MeCab's word cost as a family name (lower: commoner); kNoCost
    std::uint16_t givenCost;    // as a given name
    std::uint16_t surnameSupport;
    std::uint16_t givenSupport;
    std::uint16_t reserved;
};
static_assert(sizeof(ReadingRecord) == 16);

struct SoundRecord {
    std::uint32_t kana;              // offset in kana
    std::uint16_t surnameSpellings;  // how many family names are read so (saturating)
    std::uint16_t givenSpellings;    // how many given names
    std::uint16_t surnameCost;       // the lowest word cost of a family name read so; kNoCost
    std::uint16_t givenCost;
};
static_assert(sizeof(SoundRecord) == 12);

class Table {
public:
    // The table in that file, or nothing when it is missing, of another
    // format, or damaged (offsets outside the file, indexes out of order).
    static std::unique_ptr<Table> Open(const QString &path);

    Table(const Table &) = delete;
    Table &operator=(const Table &) = delete;
    ~Table();

    QString Source() const;
    std::uint32_t NameCount() const { return header_.nameCount; }
    QString Path() const { return file_.fileName(); }

    // The index of a written form, or -1.
    std::int64_t FindName(QStringView written) const;
    QStringView Written(std::uint32_t name) const;
    // The name's readings as a range of reading indexes.
    std::pair<std::uint32_t, std::uint32_t> ReadingRange(std::uint32_t name) const;
    const ReadingRecord &Reading(std::uint32_t reading) const { return readings_[reading]; }
    // A reading's sound: its kana (full-width katakana) and how many names share it.
    QString Kana(std::uint32_t sound) const;
    const SoundRecord *Sound(std::uint32_t sound) const;
    // The index of a sound given in full-width katakana, or -1.
    std::int64_t FindSound(QStringView katakana) const;

private:
    Table() = default;
    bool Map(const QString &path);
    QStringView WrittenAt(std::uint32_t offset) const;
    // The kana bytes of a sound, checked against the table's bounds.
    std::pair<const std::uint8_t *, std::uint32_t> KanaBytes(std::uint32_t sound) const;

    QFile file_;
    const uchar *data_ = nullptr;
    qint64 size_ = 0;
    Header header_{};
    const NameRecord *names_ = nullptr;
    const ReadingRecord *readings_ = nullptr;
    const SoundRecord *sounds_ = nullptr;
    const char16_t *written_ = nullptr;
    const std::uint8_t *kana_ = nullptr;
};

}  // namespace names
