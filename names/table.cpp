/*
 * Maps the compiled name table into memory and answers lookups straight from the mapped bytes.
 * Open gives a Table only after Map has checked the header, the bounds of the sections and the
 * order of the reading ranges, and the lookups lean on those checks. A caller goes from a written
 * form to its index, on to a range of readings, and from a reading's sound to its kana. Views and
 * pointers handed out point into the mapping, so they must not outlive the Table.
 */
#include "names/table.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace names {

static_assert(std::endian::native == std::endian::little, "the table is read in place as little-endian");

namespace {

// Tells whether count items of T starting at offset stay inside size bytes. offset <= size is
// tested before the subtraction, which could otherwise go negative and become a huge unsigned
// number. With size 100 and offset 64, four 8-byte records fit (32 <= 36) and five do not.
template <typename T> bool Fits(qint64 size, std::uint32_t offset, std::uint64_t count)
{
    return offset % alignof(T) == 0 && offset <= size && count * sizeof(T) <= std::uint64_t(size - offset);
}

}  // namespace

std::unique_ptr<Table> Table::Open(const QString &path)
{
    std::unique_ptr<Table> table(new Table);
    if (!table->Map(path))
        return nullptr;
    return table;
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
    file_.close();  // the mapping outlives the descriptor
    if (!data_)
        return false;
    std::memcpy(&header_, data_, sizeof header_);
    const Header &h = header_;
    if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.formatVersion != kFormatVersion)
        return false;
    // One record more than nameCount is needed, because the last name's range ends at the
    // firstReading of the record after it. The count is widened before 1 is added, so 0xFFFFFFFF
    // does not wrap to 0.
    if (!Fits<NameRecord>(size_, h.namesOffset, std::uint64_t(h.nameCount) + 1) ||
        !Fits<ReadingRecord>(size_, h.readingsOffset, h.readingCount) ||
        !Fits<SoundRecord>(size_, h.soundsOffset, h.soundCount) ||
        !Fits<char16_t>(size_, h.writtenOffset, h.writtenUnits) ||
        !Fits<std::uint8_t>(size_, h.kanaOffset, h.kanaBytes))
        return false;
    names_ = reinterpret_cast<const NameRecord *>(data_ + h.namesOffset);
    readings_ = reinterpret_cast<const ReadingRecord *>(data_ + h.readingsOffset);
    sounds_ = reinterpret_cast<const SoundRecord *>(data_ + h.soundsOffset);
    written_ = reinterpret_cast<const char16_t *>(data_ + h.writtenOffset);
    kana_ = data_ + h.kanaOffset;
    // The reading ranges are checked once here, so that a lookup need only
    // check the offsets it follows.
    if (names_[0].firstReading != 0 || names_[h.nameCount].firstReading != h.readingCount)
        return false;
    // With the ends fixed at 0 and readingCount, an order that never falls keeps the ranges inside
    // the readings. Equal neighbours pass: that name's range is empty.
    for (std::uint32_t i = 0; i < h.nameCount; ++i) {
        if (names_[i].firstReading > names_[i + 1].firstReading)
            return false;
    }
    return true;
}

QStringView Table::WrittenAt(std::uint32_t offset) const
{
    if (offset >= header_.writtenUnits)
        return {};
    // The length unit precedes the text. At offset 10 a length of 2 takes units 11 and 12, so
    // writtenUnits must be at least 13; a longer claim gives an empty view.
    const std::uint32_t length = written_[offset];
    if (length > header_.writtenUnits - offset - 1)
        return {};
    return QStringView(written_ + offset + 1, qsizetype(length));
}

QString Table::Source() const
{
    return WrittenAt(header_.source).toString();
}

QStringView Table::Written(std::uint32_t name) const
{
    return name < header_.nameCount ? WrittenAt(names_[name].written) : QStringView();
}

std::int64_t Table::FindName(QStringView written) const
{
    if (written.isEmpty())
        return -1;
    const NameRecord *begin = names_;
    const NameRecord *end = names_ + header_.nameCount;
    // The search depends on the records being sorted by UTF-16 units, as TableBuilder::Write
    // leaves them. It finds the first form not less than the one sought, so equality is still
    // tested below.
    const NameRecord *at = std::lower_bound(begin, end, written, [this](const NameRecord &r, QStringView w) {
        return QStringView(WrittenAt(r.written)).compare(w) < 0;
    });
    if (at == end || WrittenAt(at->written) != written)
        return -1;
    return at - begin;
}

std::pair<std::uint32_t, std::uint32_t> Table::ReadingRange(std::uint32_t name) const
{
    if (name >= header_.nameCount)
        return {0, 0};
    return {names_[name].firstReading, names_[name + 1].firstReading};
}

std::pair<const std::uint8_t *, std::uint32_t> Table::KanaBytes(std::uint32_t sound) const
{
    if (sound >= header_.soundCount)
        return {nullptr, 0};
    const std::uint32_t offset = sounds_[sound].kana;
    if (offset >= header_.kanaBytes)
        return {nullptr, 0};
    const std::uint32_t length = kana_[offset];
    if (length > header_.kanaBytes - offset - 1)
        return {nullptr, 0};
    return {kana_ + offset + 1, length};
}

QString Table::Kana(std::uint32_t sound) const
{
    const auto [bytes, length] = KanaBytes(sound);
    QString kana(qsizetype(length), Qt::Uninitialized);
    for (std::uint32_t i = 0; i < length; ++i)
        kana[qsizetype(i)] = QChar(char16_t(kKanaBase + bytes[i]));
    return kana;
}

const SoundRecord *Table::Sound(std::uint32_t sound) const
{
    return sound < header_.soundCount ? &sounds_[sound] : nullptr;
}

std::int64_t Table::FindSound(QStringView katakana) const
{
    std::uint8_t key[256];
    if (katakana.isEmpty() || katakana.size() > qsizetype(sizeof key))
        return -1;
    for (qsizetype i = 0; i < katakana.size(); ++i) {
        const char16_t c = katakana[i].unicode();
        if (c <= kKanaBase || c > u'\u30FF')
            return -1;
        key[i] = std::uint8_t(c - kKanaBase);
    }
    const auto keyLength = std::uint32_t(katakana.size());
    // A sound whose kana cannot be read has length 0: key stands in for the null pointer, no bytes
    // are compared, and the sound counts as smaller. A prefix sorts first, so ヤマ comes before ヤマダ.
    auto compare = [this, &key, keyLength](std::uint32_t sound) {
        const auto [bytes, length] = KanaBytes(sound);
        const int c = std::memcmp(bytes ? bytes : key, key, std::min(length, keyLength));
        return c != 0 ? c : (length < keyLength ? -1 : length > keyLength ? 1 : 0);
    };
    std::uint32_t low = 0, high = header_.soundCount;
    while (low < high) {
        const std::uint32_t mid = low + (high - low) / 2;
        if (compare(mid) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return low < header_.soundCount && compare(low) == 0 ? std::int64_t(low) : -1;
}

}  // namespace names
