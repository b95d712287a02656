#include "postal/address_rule.h"
#include "postal/postal.h"
#include "postal/sources.h"
#include "postal/table.h"
#include "postal/update.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QVarLengthArray>

#include <memory>
#include <mutex>
#include <optional>

namespace postal {

namespace {

const QString kTableName = QStringLiteral("postal-codes.bin");
constexpr int kPrefectures = 47;

// The table in use, loaded on the first lookup so that starting the program
// reads nothing of it.
struct Loaded {
    std::mutex mutex;
    bool tried = false;
    std::shared_ptr<const Table> table;
};

Loaded &State()
{
    static Loaded state;
    return state;
}

std::shared_ptr<const Table> LoadNewest()
{
    std::unique_ptr<Table> installed;
    for (const QString &path : InstalledTablePaths()) {
        installed = Table::Open(path);
        if (installed)
            break;
    }
    const QString userPath = UserTablePath();
    if (!userPath.isEmpty() && Table::ReadDate(userPath) > (installed ? installed->Date() : 0)) {
        if (std::unique_ptr<Table> user = Table::Open(userPath))
            return user;
    }
    return installed;
}

std::shared_ptr<const Table> CurrentTable()
{
    Loaded &state = State();
    const std::lock_guard lock(state.mutex);
    if (!state.tried) {
        state.table = LoadNewest();
        state.tried = true;
    }
    return state.table;
}

bool IsDash(QChar c)
{
    switch (c.unicode()) {
    case u'-':
    case u'‐':
    case u'‑':
    case u'–':
    case u'—':
    case u'―':
    case u'−':
    case u'ー':
    case u'－':
    case u'ｰ':
        return true;
    default:
        return false;
    }
}

UpdateResult FromReadError(ReadError error)
{
    switch (error) {
    case ReadError::None:
        return UpdateResult::Updated;
    case ReadError::CannotOpen:
        return UpdateResult::CannotOpen;
    case ReadError::NotPostalData:
        return UpdateResult::NotPostalData;
    case ReadError::Damaged:
        return UpdateResult::Damaged;
    case ReadError::TooLarge:
        return UpdateResult::TooLarge;
    }
    return UpdateResult::NotPostalData;
}

// The seven digits of a postal code as a number, without making a text:
// every recognised paste checks its code.
std::optional<std::uint32_t> CodeValue(QStringView postalCode)
{
    std::uint32_t value = 0;
    int digits = 0;
    bool dashed = false;
    for (const QChar c : postalCode) {
        if (c.isSpace() || (c == u'〒' && digits == 0 && !dashed))
            continue;
        int d = -1;
        if (c >= u'0' && c <= u'9')
            d = c.unicode() - u'0';
        else if (c >= u'０' && c <= u'９')
            d = c.unicode() - u'０';
        if (d >= 0) {
            if (++digits > 7)
                return std::nullopt;
            value = value * 10 + std::uint32_t(d);
        } else if (IsDash(c) && !dashed && digits == 3) {
            dashed = true;
        } else {
            return std::nullopt;
        }
    }
    if (digits != 7)
        return std::nullopt;
    return value;
}

}  // namespace

QString NormaliseCode(QStringView postalCode)
{
    const std::optional<std::uint32_t> value = CodeValue(postalCode);
    if (!value)
        return {};
    return QStringLiteral("%1").arg(*value, 7, 10, QLatin1Char('0'));
}

std::vector<Place> Lookup(QStringView postalCode)
{
    const QString code = NormaliseCode(postalCode);
    if (code.isEmpty())
        return {};
    const std::shared_ptr<const Table> table = CurrentTable();
    if (!table)
        return {};
    return table->Lookup(code);
}

Match CheckAddress(QStringView postalCode, QStringView prefecture, QStringView address,
                   QString *agreeingPrefecture)
{
    const std::optional<std::uint32_t> code = CodeValue(postalCode);
    const std::shared_ptr<const Table> table = code ? CurrentTable() : nullptr;
    if (!table)
        return Match::UnknownCode;
    // The places' names as views of the table, which this call holds.
    const auto [first, end] = table->PlaceRange(*code);
    QVarLengthArray<PlaceNames, 16> places;
    for (std::uint32_t p = first; p < end; ++p)
        places.push_back(table->NamesOf(p));
    std::size_t agreeing = 0;
    const Match match = CheckPlaces(places, prefecture, address, &agreeing);
    if (agreeingPrefecture)
        *agreeingPrefecture = match == Match::Agrees ? places[agreeing].prefecture.toString() : QString();
    return match;
}

QString DataDate()
{
    const std::shared_ptr<const Table> table = CurrentTable();
    return table ? DateText(table->Date()) : QString();
}

std::optional<TableInfo> TableInUse()
{
    const std::shared_ptr<const Table> table = CurrentTable();
    if (!table)
        return std::nullopt;
    return TableInfo{table->Path(), DateText(table->Date()), table->Source(), int(table->CodeCount()),
                     QFileInfo(table->Path()) == QFileInfo(UserTablePath())};
}

QString UserTablePath()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty())
        return {};
    return dir + u'/' + kTableName;
}

QStringList InstalledTablePaths()
{
    const QString forced = qEnvironmentVariable("VELMIRO_POSTAL_TABLE");
    if (!forced.isEmpty())
        return {forced};
    QStringList paths;
    if (QCoreApplication::instance()) {
        paths.append(QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/velmiro/") +
                                     kTableName));
    }
    for (const QString &dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        paths.append(dir + QStringLiteral("/velmiro/") + kTableName);
    paths.removeDuplicates();
    return paths;
}

void ForgetLoadedTable()
{
    Loaded &state = State();
    const std::lock_guard lock(state.mutex);
    state.table.reset();
    state.tried = false;
}

UpdateOutcome UpdateFromFile(const QString &path, const UpdateOptions &options)
{
    return UpdateFromFiles({path}, options);
}

namespace {

std::uint32_t DayNumber(const QDate &day)
{
    return std::uint32_t(day.year() * 10000 + day.month() * 100 + day.day());
}

// The file's areas against what Japan Post's data of the whole country is:
// the 47 prefectures by name, about as many codes as the country has, each
// prefecture's codes in the three-digit ranges the installed table gives it.
std::optional<UpdateResult> Implausible(const SourceData &data, UpdateOutcome &outcome)
{
    QSet<QStringView> prefectures;
    QSet<std::uint32_t> codes;
    for (const Entry &e : data.areas) {
        if (!IsPrefecture(e.place.prefecture)) {
            outcome.detail = e.place.prefecture;
            return UpdateResult::UnknownPrefecture;
        }
        prefectures.insert(e.place.prefecture);
        codes.insert(e.code);
    }
    if (prefectures.size() < kPrefectures)
        return UpdateResult::PartOnly;
    outcome.codes = int(codes.size());
    if (codes.size() < kMinAreaCodes || codes.size() > kMaxAreaCodes)
        return UpdateResult::ImplausibleCount;
    // Ranges from the installed table, which came with the program: a table
    // the user brought in earlier proves nothing.
    std::unique_ptr<Table> installed;
    for (const QString &path : InstalledTablePaths())
        if ((installed = Table::Open(path)))
            break;
    if (!installed)
        return std::nullopt;
    QSet<QString> ranges;  // "123東京都"
    installed->ForEachCode([&](const QString &code, const std::vector<Place> &places) {
        for (const Place &p : places)
            if (p.office.isEmpty())
                ranges.insert(code.left(3) + p.prefecture);
    });
    int outside = 0;
    for (const Entry &e : data.areas) {
        const QString code = QStringLiteral("%1").arg(e.code, 7, 10, QLatin1Char('0'));
        if (!ranges.contains(code.left(3) + e.place.prefecture) && outside++ == 0)
            outcome.detail = code.left(3) + u'-' + code.mid(3) + u' ' + e.place.prefecture;
    }
    if (qint64(outside) * 1000 > qint64(data.areas.size()) * kOutOfRangePerMille) {
        outcome.codes = outside;
        return UpdateResult::OutOfRange;
    }
    outcome.detail.clear();
    return std::nullopt;
}

}  // namespace

UpdateOutcome UpdateFromFiles(const QStringList &paths, const UpdateOptions &options)
{
    UpdateOutcome outcome;
    SourceData data;
    for (const QString &path : paths) {
        const ReadResult read = ReadJapanPostFile(path, data);
        if (read.error != ReadError::None) {
            outcome.result = FromReadError(read.error);
            outcome.line = read.line;
            return outcome;
        }
    }
    if (data.areas.empty()) {
        outcome.result = UpdateResult::NotPostalData;
        return outcome;
    }
    if (const std::optional<UpdateResult> refused = Implausible(data, outcome)) {
        outcome.result = *refused;
        return outcome;
    }
    outcome.date = DateText(data.date);
    if (data.date > DayNumber(options.today)) {
        outcome.result = UpdateResult::FutureDate;
        return outcome;
    }

    const std::shared_ptr<const Table> current = CurrentTable();
    outcome.inUseCodes = current ? int(current->CodeCount()) : 0;
    // A table dated after today is no proof of newer data.
    if (current && data.date <= current->Date() && current->Date() <= DayNumber(options.today)) {
        outcome.result = UpdateResult::NotNewer;
        outcome.inUseDate = DateText(current->Date());
        return outcome;
    }
    TableBuilder builder;
    QSet<std::uint32_t> codes;
    for (Entry &e : data.areas) {
        codes.insert(e.code);
        builder.Add(std::move(e));
    }
    if (!data.offices.empty()) {
        for (Entry &e : data.offices) {
            codes.insert(e.code);
            builder.Add(std::move(e));
        }
    } else if (current) {
        // A KEN_ALL alone keeps the businesses' codes the table in use has.
        current->ForEachCode([&](const QString &code, const std::vector<Place> &places) {
            for (const Place &p : places) {
                if (!p.office.isEmpty()) {
                    codes.insert(code.toUInt());
                    builder.Add(code.toUInt(), p, true);
                }
            }
        });
    }
    outcome.codes = int(codes.size());
    if (!options.acceptFewer && qint64(outcome.codes) * 100 < qint64(outcome.inUseCodes) * (100 - kFewerPercent)) {
        outcome.result = UpdateResult::Fewer;
        return outcome;
    }
    const QString target = UserTablePath();
    if (target.isEmpty() || !QDir().mkpath(QFileInfo(target).absolutePath())) {
        outcome.result = UpdateResult::CannotWrite;
        return outcome;
    }
    QStringList names;
    for (const QString &path : paths)
        names << QFileInfo(path).fileName();
    const QString source = QStringLiteral("%1 (%2)").arg(names.join(QStringLiteral(", ")), outcome.date);
    if (!builder.Write(target, data.date, source)) {
        outcome.result = UpdateResult::CannotWrite;
        return outcome;
    }
    ForgetLoadedTable();
    const std::shared_ptr<const Table> now = CurrentTable();
    outcome.inUseDate = now ? DateText(now->Date()) : QString();
    outcome.codes = now ? int(now->CodeCount()) : 0;
    outcome.result = UpdateResult::Updated;
    return outcome;
}

}  // namespace postal
