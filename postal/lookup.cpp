#include "postal/postal.h"
#include "postal/sources.h"
#include "postal/table.h"
#include "postal/update.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <memory>
#include <mutex>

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

}  // namespace

QString NormaliseCode(QStringView postalCode)
{
    QString digits;
    qsizetype dashAt = -1;
    for (qsizetype i = 0; i < postalCode.size(); ++i) {
        const QChar c = postalCode[i];
        if (c.isSpace() || (c == u'〒' && digits.isEmpty() && dashAt < 0))
            continue;
        if (c >= u'0' && c <= u'9')
            digits.append(c);
        else if (c >= u'０' && c <= u'９')
            digits.append(QChar(u'0' + (c.unicode() - u'０')));
        else if (IsDash(c) && dashAt < 0 && digits.size() == 3)
            dashAt = digits.size();
        else
            return {};
    }
    if (digits.size() != 7)
        return {};
    return digits;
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

UpdateOutcome UpdateFromFile(const QString &path)
{
    return UpdateFromFiles({path});
}

UpdateOutcome UpdateFromFiles(const QStringList &paths)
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
    QSet<QString> prefectures;
    for (const Entry &e : data.areas)
        prefectures.insert(e.place.prefecture);
    if (prefectures.size() < kPrefectures) {
        outcome.result = UpdateResult::PartOnly;
        return outcome;
    }
    outcome.date = DateText(data.date);

    const std::shared_ptr<const Table> current = CurrentTable();
    if (current && data.date <= current->Date()) {
        outcome.result = UpdateResult::NotNewer;
        outcome.inUseDate = DateText(current->Date());
        return outcome;
    }
    TableBuilder builder;
    for (Entry &e : data.areas)
        builder.Add(std::move(e));
    if (!data.offices.empty()) {
        for (Entry &e : data.offices)
            builder.Add(std::move(e));
    } else if (current) {
        // A KEN_ALL alone keeps the businesses' codes the table in use has.
        current->ForEachCode([&](const QString &code, const std::vector<Place> &places) {
            for (const Place &p : places) {
                if (!p.office.isEmpty())
                    builder.Add(code.toUInt(), p, true);
            }
        });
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
