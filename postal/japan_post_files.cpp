// Japan Post's KEN_ALL.CSV and JIGYOSYO.CSV, as the readme of their download
// page describes them: one row per town (a long town name split over rows of
// the same code while its brackets are open), CP932 or, for utf_ken_all.csv,
// UTF-8.

#include "postal/sources.h"
#include "postal/update.h"

#include <QDateTime>
#include <QFileInfo>
#include <QStringDecoder>

#include <unicode/ucnv.h>
#include <zip.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

namespace postal {

namespace {

// CP932 as Windows writes it, the backslash a backslash (as in the mail reader).
constexpr const char *kCp932 = "ibm-943_P15A-2003";

enum Column { kJis = 0, kCode = 2, kPrefecture = 6, kMunicipality = 7, kTown = 8 };
enum OfficeColumn {
    kOfficeJis = 0,
    kOfficeName = 2,
    kOfficePrefecture = 3,
    kOfficeMunicipality = 4,
    kOfficeTown = 5,
    kOfficeStreet = 6,
    kOfficeCode = 7
};
constexpr int kAreaColumns = 15;
constexpr int kOfficeColumns = 13;

bool Decode(const QByteArray &bytes, QString &out)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        if (text.startsWith(QChar(0xfeff)))
            text.remove(0, 1);
        out = std::move(text);
        return true;
    }
    UErrorCode err = U_ZERO_ERROR;
    UConverter *cnv = ucnv_open(kCp932, &err);
    if (U_FAILURE(err))
        return false;
    ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    QString decoded(bytes.size() + 1, Qt::Uninitialized);
    const int n = ucnv_toUChars(cnv, reinterpret_cast<UChar *>(decoded.data()), int(decoded.size()), bytes.constData(),
                                int(bytes.size()), &err);
    ucnv_close(cnv);
    if (U_FAILURE(err))
        return false;
    decoded.truncate(n);
    out = std::move(decoded);
    return true;
}

// One CSV line's fields as views of the line, quotes as RFC 4180 has them;
// a field with a doubled quote is unescaped into kept, which the views of
// such fields point into.
void SplitCsvLine(QStringView line, std::vector<QStringView> &fields, std::deque<QString> &kept)
{
    fields.clear();
    kept.clear();
    qsizetype i = 0;
    for (;;) {
        if (i < line.size() && line[i] == u'"') {
            const qsizetype start = ++i;
            bool doubled = false;
            while (i < line.size()) {
                if (line[i] == u'"') {
                    if (i + 1 < line.size() && line[i + 1] == u'"') {
                        doubled = true;
                        i += 2;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            QStringView field = line.sliced(start, i - start);
            if (doubled) {
                kept.push_back(field.toString().replace(QStringLiteral("\"\""), QStringLiteral("\"")));
                field = kept.back();
            }
            if (i < line.size())
                ++i;  // the closing quote
            // Whatever follows the closing quote up to the comma is lost, as
            // before: Japan Post's fields are quoted whole.
            while (i < line.size() && line[i] != u',')
                ++i;
            fields.push_back(field);
        } else {
            const qsizetype start = i;
            while (i < line.size() && line[i] != u',')
                ++i;
            fields.push_back(line.sliced(start, i - start));
        }
        if (i >= line.size())
            return;
        ++i;  // the comma
    }
}

// The text of view, shared with last when they are equal: most rows name
// the prefecture and municipality of the row before.
QString Shared(QStringView view, QString &last)
{
    if (view != last)
        last = view.toString();
    return last;
}

bool AllDigits(QStringView s, qsizetype count)
{
    if (s.size() != count)
        return false;
    for (QChar c : s) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

int BracketBalance(QStringView s)
{
    return int(s.count(u'（')) - int(s.count(u'）'));
}

std::uint32_t DayOf(const QDateTime &when)
{
    if (!when.isValid())
        return 0;
    const QDate d = when.date();
    return std::uint32_t(d.year() * 10000 + d.month() * 100 + d.day());
}

struct ZipCloser {
    void operator()(zip_t *z) const { zip_discard(z); }
};

}  // namespace

TownName SplitTownName(QStringView raw, QStringView municipality)
{
    if (raw == u"以下に掲載がない場合" || (raw.contains(u"の次に") && raw.endsWith(u"がくる場合")))
        return {QString(), raw.toString()};
    if (raw.endsWith(u"一円") && raw.size() > 2) {
        const QStringView whole = raw.chopped(2);
        if (municipality.endsWith(whole))
            return {QString(), raw.toString()};
    }
    if (raw.endsWith(u'）')) {
        // The bracket that opens the closing part; brackets inside it nest.
        int depth = 0;
        for (qsizetype i = raw.size() - 1; i >= 0; --i) {
            if (raw[i] == u'）')
                ++depth;
            else if (raw[i] == u'（' && --depth == 0)
                return {raw.left(i).toString(), raw.mid(i + 1, raw.size() - i - 2).toString()};
        }
    }
    return {raw.toString(), QString()};
}

ReadResult ReadJapanPostCsv(const QByteArray &bytes, std::uint32_t date, SourceData &data)
{
    QString text;
    if (!Decode(bytes, text))
        return {ReadError::NotPostalData, 0};
    std::vector<Entry> areas;
    std::vector<Entry> offices;
    // The row being joined: a town whose brackets are still open goes on in the next row.
    QString pendingTown;
    Entry pending{};
    bool havePending = false;
    int format = 0;
    int lineNumber = 0;
    auto flush = [&] {
        if (!havePending)
            return;
        TownName name = SplitTownName(pendingTown, pending.place.municipality);
        pending.place.town = std::move(name.town);
        pending.place.note = std::move(name.note);
        areas.push_back(std::move(pending));
        havePending = false;
    };
    std::vector<QStringView> f;
    std::deque<QString> kept;
    QString lastPrefecture, lastMunicipality;
    areas.reserve(std::size_t(text.size() / 60));  // a KEN_ALL row is about 70 characters
    for (QStringView line : QStringView(text).tokenize(u'\n')) {
        ++lineNumber;
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        SplitCsvLine(line, f, kept);
        if (format == 0) {
            format = int(f.size());
            if (format != kAreaColumns && format != kOfficeColumns)
                return {ReadError::NotPostalData, lineNumber};
        }
        if (int(f.size()) != format)
            return {ReadError::Damaged, lineNumber};
        if (format == kAreaColumns) {
            if (!AllDigits(f[kJis], 5) || !AllDigits(f[kCode], 7) || f[kPrefecture].isEmpty() ||
                f[kMunicipality].isEmpty())
                return {lineNumber == 1 ? ReadError::NotPostalData : ReadError::Damaged, lineNumber};
            const std::uint32_t code = f[kCode].toUInt();
            if (havePending && pending.code == code && pending.place.municipality == f[kMunicipality] &&
                BracketBalance(pendingTown) > 0) {
                pendingTown += f[kTown];
                continue;
            }
            flush();
            pending = Entry{
                code,
                Place{
                    Shared(f[kPrefecture], lastPrefecture), Shared(f[kMunicipality], lastMunicipality), {}, {}, {}, {}},
                false};
            pendingTown = f[kTown].toString();
            havePending = true;
        } else {
            if (!AllDigits(f[kOfficeJis], 5) || !AllDigits(f[kOfficeCode], 7) || f[kOfficePrefecture].isEmpty() ||
                f[kOfficeMunicipality].isEmpty())
                return {lineNumber == 1 ? ReadError::NotPostalData : ReadError::Damaged, lineNumber};
            offices.push_back(Entry{f[kOfficeCode].toUInt(),
                                    Place{Shared(f[kOfficePrefecture], lastPrefecture),
                                          Shared(f[kOfficeMunicipality], lastMunicipality),
                                          f[kOfficeTown].toString(),
                                          {},
                                          f[kOfficeStreet].toString(),
                                          f[kOfficeName].toString()},
                                    true});
        }
    }
    flush();
    if (format == 0)
        return {ReadError::NotPostalData, 0};
    data.rows += int(areas.size() + offices.size());
    if (data.areas.empty())
        data.areas = std::move(areas);
    else
        data.areas.insert(data.areas.end(), std::make_move_iterator(areas.begin()),
                          std::make_move_iterator(areas.end()));
    data.offices.insert(data.offices.end(), std::make_move_iterator(offices.begin()),
                        std::make_move_iterator(offices.end()));
    data.date = std::max(data.date, date);
    return {};
}

ReadResult ReadJapanPostFile(const QString &path, SourceData &data)
{
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable())
        return {ReadError::CannotOpen, 0};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {ReadError::CannotOpen, 0};
    const QByteArray head = file.peek(4);
    // Japan Post's files are about 18 MB and 2 MB; anything far larger is no
    // such file, and is not unpacked into memory.
    if (!head.startsWith("PK\x03\x04")) {
        if (file.size() > kMaxCsvBytes || data.bytes + file.size() > kMaxTotalCsvBytes)
            return {ReadError::TooLarge, 0};
        data.bytes += file.size();
        return ReadJapanPostCsv(file.readAll(), DayOf(info.lastModified()), data);
    }
    file.close();

    int err = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err));
    if (!archive)
        return {ReadError::NotPostalData, 0};
    // The CSV parts, their sizes bounded before any is read. The size the
    // archive declares is all libzip unpacks (a part that holds more fails its
    // checksum): the bound holds for a zip bomb too.
    std::vector<zip_stat_t> parts;
    qint64 total = data.bytes;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
            !(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_INDEX))
            continue;
        if (!QString::fromUtf8(st.name).endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
            continue;
        total += qint64(std::min<zip_uint64_t>(st.size, zip_uint64_t(kMaxTotalCsvBytes) + 1));
        if (st.size > zip_uint64_t(kMaxCsvBytes) || total > kMaxTotalCsvBytes)
            return {ReadError::TooLarge, 0};
        parts.push_back(st);
    }
    bool found = false;
    for (const zip_stat_t &st : parts) {
        const zip_uint64_t i = st.index;
        data.bytes += qint64(st.size);
        zip_file_t *entry = zip_fopen_index(archive.get(), zip_uint64_t(i), 0);
        if (!entry)
            return {ReadError::Damaged, 0};
        QByteArray bytes(qsizetype(st.size), Qt::Uninitialized);
        const zip_int64_t got = zip_fread(entry, bytes.data(), st.size);
        zip_fclose(entry);
        if (got < 0 || zip_uint64_t(got) != st.size)
            return {ReadError::Damaged, 0};
        const std::uint32_t date =
            (st.valid & ZIP_STAT_MTIME) ? DayOf(QDateTime::fromSecsSinceEpoch(st.mtime)) : DayOf(info.lastModified());
        const ReadResult r = ReadJapanPostCsv(bytes, date, data);
        if (r.error != ReadError::None)
            return r;
        found = true;
    }
    if (!found)
        return {ReadError::NotPostalData, 0};
    return {};
}

}  // namespace postal
