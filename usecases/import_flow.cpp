/*
 * Turns a source file into a plan of customers to store, lets the caller adjust it, and then
 * carries it out. OpenImport and OpenOldList read the file and build an ImportPreview; a change of
 * table or column role there recomputes the plan, which StoreImport later takes. While the
 * folder's list is an old Access file OpenImport refuses, so its customers move first: OpenOldList
 * has to read them before PutOldListAside renames that file.
 */
#include "usecases/import_flow.h"

#include "import/source_file.h"
#include "store/customer_list.h"

#include <algorithm>

using importing::Role;

namespace usecases {

ImportPreview::ImportPreview(importing::SourceFile file, QSet<QString> storedKeys)
    : file_(std::move(file)), storedKeys_(std::move(storedKeys))
{
    // The table with the most rows that the guesses can read, else the first.
    int best = 0;
    // Starting at -1 lets a table with a name column win even with no rows, while tables without
    // one never win. Row counts of 500 (no name column), 0 and 3 (both with one) give -1, 0 and 3,
    // so index 2 is chosen; on a tie the earlier table stays.
    qsizetype bestRows = -1;
    for (std::size_t i = 0; i < file_.tables.size(); ++i) {
        const std::vector<Role> guess = importing::GuessMapping(file_.tables[i].header);
        const bool named =
            std::any_of(guess.begin(), guess.end(), [](Role r) { return r == Role::Name || r == Role::FamilyName; });
        const qsizetype rows = named ? qsizetype(file_.tables[i].rows.size()) : -1;
        if (rows > bestRows) {
            best = int(i);
            bestRows = rows;
        }
    }
    ChooseTable(best);
}

const importing::SourceTable &ImportPreview::Table() const
{
    // at() throws std::out_of_range when the file has no tables, so Replan and FirstRows test for
    // that before calling this.
    return file_.tables.at(std::size_t(table_));
}

void ImportPreview::ChooseTable(int index)
{
    if (index < 0 || std::size_t(index) >= file_.tables.size())
        return;
    table_ = index;
    const importing::SourceTable &table = Table();
    // Rows may be longer than the header: their cells get a column too.
    qsizetype columns = table.header.size();
    for (const importing::SourceRow &row : table.rows)
        columns = std::max(columns, row.cells.size());
    mapping_ = importing::GuessMapping(table.header);
    // With a header of 3 cells and a longest row of 5, columns 3 and 4 start as Ignore but can
    // still be given a role.
    mapping_.resize(std::size_t(columns), Role::Ignore);
    Replan();
}

void ImportPreview::AssignRole(int column, Role role)
{
    if (column < 0 || std::size_t(column) >= mapping_.size())
        return;
    importing::AssignRole(mapping_, column, role);
    Replan();
}

void ImportPreview::Replan()
{
    if (file_.tables.empty()) {
        plan_ = {};
        return;
    }
    plan_ = importing::MakePlan(Table(), mapping_, storedKeys_);
}

std::vector<ImportPreview::Row> ImportPreview::FirstRows(int count) const
{
    std::vector<Row> rows;
    if (file_.tables.empty())
        return rows;
    const importing::SourceTable &table = Table();
    // A negative count is raised to 0 before the cast; as an unsigned number it would be huge and
    // show every row.
    const std::size_t shown = std::min<std::size_t>(table.rows.size(), std::size_t(std::max(count, 0)));
    // Keys of the usable rows above the current one. Rows are taken from the top, so a repeat is
    // marked at its second appearance and the first keeps its own state.
    QSet<QString> earlier;
    for (std::size_t r = 0; r < shown; ++r) {
        const importing::RowOutcome outcome = importing::ConvertRow(mapping_, table.rows[r]);
        QString state = outcome.reason;
        if (outcome.usable()) {
            const QString key = importing::DuplicateKey(outcome.record);
            if (storedKeys_.contains(key) || earlier.contains(key))
                state = QStringLiteral("登録済");
            earlier.insert(key);
        }
        rows.push_back({outcome.record, state});
    }
    return rows;
}

namespace {

// Gives nullopt with opened.refusal filled in when a ReadError is thrown; other exceptions pass
// through to the caller.
std::optional<importing::SourceFile> Read(const QString &path, OpenedImport &opened)
{
    try {
        return importing::ReadCustomerSource(path);
    } catch (const importing::ReadError &e) {
        opened.refusal = ImportRefusal{ImportRefusal::Reason::FileUnreadable, e.message()};
        return std::nullopt;
    }
}

}  // namespace

OpenedImport OpenImport(const QString &path)
{
    OpenedImport opened;
    if (store::FolderListIsOldAccessFile()) {
        opened.refusal = ImportRefusal{ImportRefusal::Reason::OldAccessList, {}};
        return opened;
    }
    std::optional<importing::SourceFile> file = Read(path, opened);
    if (!file)
        return opened;
    store::Outcome<QSet<QString>> storedKeys = importing::ReadStoredKeys();
    if (!storedKeys) {
        opened.refusal = ImportRefusal{ImportRefusal::Reason::ListUnreadable, {}, storedKeys.trouble()};
        return opened;
    }
    opened.preview.emplace(std::move(*file), std::move(*storedKeys));
    return opened;
}

OpenedImport OpenOldList()
{
    OpenedImport opened;
    // The old file is only read; its customers are all new to the list that replaces it.
    if (std::optional<importing::SourceFile> file = Read(store::FolderListName(), opened))
        opened.preview.emplace(std::move(*file), QSet<QString>());
    return opened;
}

ImportStored StoreImport(const importing::ImportPlan &plan, const store::BatchProgress &progress)
{
    ImportStored stored;
    stored.stored = importing::StoreCustomers(plan.toStore, progress);
    // If 250 customers were planned and storing stopped after 100 were tried, 150 were not
    // reached.
    stored.notReached = qsizetype(plan.toStore.size()) - stored.stored.tried();
    stored.read = qsizetype(plan.toStore.size()) + plan.alreadyStored + qsizetype(plan.unusable.size());
    // Adds the duplicates found while planning to those met only during storing.
    stored.alreadyStored = plan.alreadyStored + stored.stored.alreadyStored;
    return stored;
}

OldListAside PutOldListAside()
{
    // The old file keeps its bytes under another name; the new list takes its place.
    const store::Outcome<QString> kept = store::MoveOldAccessListAside();
    if (!kept)
        return {OldListAside::Result::NotRenamed, {}};
    if (store::MakeFolderList())
        return {OldListAside::Result::Done, *kept};
    // Without a new list the rename is undone; kept is returned only if the old file still bears
    // that name.
    if (!store::PutOldAccessListBack(*kept))
        return {OldListAside::Result::LeftRenamed, *kept};
    return {OldListAside::Result::NotCreated, {}};
}

}  // namespace usecases
