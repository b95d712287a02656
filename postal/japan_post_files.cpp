// Japan Post's KEN_ALL.CSV and JIGYOSYO.CSV, as the readme of their download
// page describes them: one row per town (a long town name split over rows of
// the same code while its brackets are open), CP932 or, for utf_ken_all.csv,
// UTF-8.

#include "postal/sources.h"

#include <QDateTime>
#include <QFileInfo>
#include <QStringDecoder>

#include <unicode/ucnv.h>
#include <zip.h>

#include <memory>

namespace postal {

namespace {

// Japan Post's files are about 18 MB and 2 MB; anything far larger is no
// such file, and is not unpacked into memory.
constexpr qint64 kMaxCsvBytes = 256 * 1024 * 1024;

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

// One CSV line's fields; quotes as RFC 4180 has them.
std::vector<QString> SplitCsvLine(QStringView line)
{
    std::vector<QString> fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < line.size() && line[i + 1] == u'"') {
                    field.append(u'"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field.append(c);
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            fields.push_back(std::move(field));
            field.clear();
        } else {
            field.append(c);
        }
    }
    fields.push_back(std::move(field));
    return fields;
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
    for (QStringView line : QStringView(text).tokenize(u'\n')) {
        ++lineNumber;
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        const std::vector<QString> f = SplitCsvLine(line);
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
            pending = Entry{code, Place{f[kPrefecture], f[kMunicipality], {}, {}, {}, {}}, false};
            pendingTown = f[kTown];
            havePending = true;
        } else {
            if (!AllDigits(f[kOfficeJis], 5) || !AllDigits(f[kOfficeCode], 7) || f[kOfficePrefecture].isEmpty() ||
                f[kOfficeMunicipality].isEmpty())
                return {lineNumber == 1 ? ReadError::NotPostalData : ReadError::Damaged, lineNumber};
            offices.push_back(Entry{
                f[kOfficeCode].toUInt(),
                Place{
                    f[kOfficePrefecture], f[kOfficeMunicipality], f[kOfficeTown], {}, f[kOfficeStreet], f[kOfficeName]},
                true});
        }
    }
    flush();
    if (format == 0)
        return {ReadError::NotPostalData, 0};
    data.rows += int(areas.size() + offices.size());
    data.areas.insert(data.areas.end(), std::make_move_iterator(areas.begin()), std::make_move_iterator(areas.end()));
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
    if (!head.startsWith("PK\x03\x04")) {
        if (file.size() > kMaxCsvBytes)
            return {ReadError::TooLarge, 0};
        return ReadJapanPostCsv(file.readAll(), DayOf(info.lastModified()), data);
    }
    file.close();

    int err = 0;
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err));
    if (!archive)
        return {ReadError::NotPostalData, 0};
    bool found = false;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
            !(st.valid & ZIP_STAT_SIZE))
            continue;
        if (!QString::fromUtf8(st.name).endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
            continue;
        if (st.size > zip_uint64_t(kMaxCsvBytes))
            return {ReadError::TooLarge, 0};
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
