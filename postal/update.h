#pragma once

// Which postal table is in use, and bringing in a newer one from Japan Post's
// files. The table in use is the newer of the installed one and the one in
// the user's data directory.

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace postal {

struct TableInfo {
    QString path;
    QString date;  // 2026-11-28
    QString source;
    int codes = 0;
    bool user = false;  // the one brought in by the user
};

// The table in use (loading it when not loaded yet); nothing when none can be loaded.
std::optional<TableInfo> TableInUse();

// QStandardPaths::AppDataLocation/postal-codes.bin.
QString UserTablePath();
// Where an installed table is looked for, in order: $VELMIRO_POSTAL_TABLE
// when set (alone), beside the program (../share/velmiro/), the system's data
// directories (velmiro/postal-codes.bin).
QStringList InstalledTablePaths();

enum class UpdateResult {
    Updated,
    NotNewer,       // the file's data is not newer than the table in use: nothing written
    CannotOpen,     // the file cannot be read
    NotPostalData,  // no KEN_ALL rows in it (or not CSV at all)
    Damaged,        // a row is not as Japan Post writes them
    PartOnly,       // the areas of some prefectures only (a prefecture's own file)
    TooLarge,
    CannotWrite,  // the user's data directory does not take the table
    // Read whole, but not like Japan Post's data of the whole country:
    UnknownPrefecture,  // a prefecture's name that is none of the 47 (detail: the name)
    ImplausibleCount,   // far fewer or far more area codes than the country has (codes)
    OutOfRange,         // codes outside the ranges of their prefecture (codes: how many; detail: one of them)
    FutureDate,         // dated after today (date)
    // Would leave the table with fewer codes than the one in use, by more
    // than a few per cent (codes, inUseCodes): written only when accepted.
    Fewer,
};

struct UpdateOutcome {
    UpdateResult result = UpdateResult::NotPostalData;
    QString date;        // the file's data date
    QString inUseDate;   // the date of the table in use afterwards
    int codes = 0;       // codes in the new table
    int inUseCodes = 0;  // codes in the table in use before
    int line = 0;        // the line of a damaged row
    QString detail;      // what UnknownPrefecture and OutOfRange name
};

// Area codes a whole-country KEN_ALL has at the least and at the most: about
// 121,600 in 2025, changing by a few hundred a year.
inline constexpr int kMinAreaCodes = 100000;
inline constexpr int kMaxAreaCodes = 200000;
// Of them, how many may lie outside the three-digit ranges the installed
// table gives their prefecture (a new range is rare), in thousandths.
inline constexpr int kOutOfRangePerMille = 5;
// How much smaller than the table in use a new one may be without asking, in per cent.
inline constexpr int kFewerPercent = 3;
// What one file, or one part of a zip, and all the files read together may
// unpack to: Japan Post's KEN_ALL.CSV is about 18 MB, utf_ken_all.csv 27 MB.
inline constexpr qint64 kMaxCsvBytes = 64ll * 1024 * 1024;
inline constexpr qint64 kMaxTotalCsvBytes = 128ll * 1024 * 1024;

struct UpdateOptions {
    bool acceptFewer = false;  // the user said yes to Fewer
    QDate today = QDate::currentDate();
};

// Reads a KEN_ALL.CSV (and a JIGYOSYO.CSV, when given, or both in one .zip as
// Japan Post offers them) and, when its data looks like Japan Post's data of
// the whole country and is newer than the table in use, compiles it into the
// user's data directory and uses it from then on. Businesses' own codes come
// from JIGYOSYO when it is in the file, else from the table in use. A table
// in use dated after today (as an older version could keep one) is no newer.
UpdateOutcome UpdateFromFile(const QString &path, const UpdateOptions &options = {});
// The same for several files read as one: ken_all.zip and jigyosyo.zip as
// Japan Post offers them, or the CSVs out of them.
UpdateOutcome UpdateFromFiles(const QStringList &paths, const UpdateOptions &options = {});

// Forgets the loaded table so that the next call loads again (tests).
void ForgetLoadedTable();

}  // namespace postal
