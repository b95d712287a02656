#pragma once

// Which postal table is in use, and bringing in a newer one from Japan Post's
// files. The table in use is the newer of the installed one and the one in
// the user's data directory.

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
};

struct UpdateOutcome {
    UpdateResult result = UpdateResult::NotPostalData;
    QString date;       // the file's data date
    QString inUseDate;  // the date of the table in use afterwards
    int codes = 0;      // codes in the new table
    int line = 0;       // the line of a damaged row
};

// Reads a KEN_ALL.CSV (and a JIGYOSYO.CSV, when given, or both in one .zip as
// Japan Post offers them) and, when its data is newer than the table in use,
// compiles it into the user's data directory and uses it from then on.
// Businesses' own codes come from JIGYOSYO when it is in the file, else from
// the table in use.
UpdateOutcome UpdateFromFile(const QString &path);
// The same for several files read as one: ken_all.zip and jigyosyo.zip as
// Japan Post offers them, or the CSVs out of them.
UpdateOutcome UpdateFromFiles(const QStringList &paths);

// Forgets the loaded table so that the next call loads again (tests).
void ForgetLoadedTable();

}  // namespace postal
