#pragma once

// Bringing a customer list in from a file (CSV/TSV, a workbook, an Access
// file), and moving the customers of an old Access meibo.mdb into a new list.
// The file is read and planned here: which table, which column goes into
// which value, each row as it will be stored or why it cannot be; the
// preview only shows the plan and changes its choices. Nothing is stored
// before StoreImport.

#include "import/column_mapping.h"
#include "import/import_rows.h"
#include "import/import_store.h"
#include "import/source_table.h"
#include "store/outcome.h"
#include "store/registration.h"

#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace usecases {

class ImportPreview {
public:
    // storedKeys: importing::DuplicateKey of every customer stored already.
    // Starts at the table with the most rows whose header names a name,
    // else the first, its columns' roles guessed from the header.
    ImportPreview(importing::SourceFile file, QSet<QString> storedKeys);

    const importing::SourceFile &File() const { return file_; }
    int TableIndex() const { return table_; }
    const importing::SourceTable &Table() const;
    // Columns of the table shown: rows longer than the header get theirs too.
    int ColumnCount() const { return int(mapping_.size()); }

    // Another table, its roles guessed again; an index out of range changes nothing.
    void ChooseTable(int index);
    const std::vector<importing::Role> &Mapping() const { return mapping_; }
    // role for column; a column that held a role only one may hold loses it.
    void AssignRole(int column, importing::Role role);

    // What StoreImport stores under the table and mapping chosen.
    const importing::ImportPlan &Plan() const { return plan_; }

    // One of the first rows as it will be stored: its values (a refused row's
    // as the file holds them) and its state, empty for a row to store, else
    // 登録済 or why it cannot be used.
    struct Row {
        CustomerRecord values;
        QString state;
    };
    std::vector<Row> FirstRows(int count) const;

private:
    void Replan();

    importing::SourceFile file_;
    QSet<QString> storedKeys_;
    int table_ = 0;
    std::vector<importing::Role> mapping_;
    importing::ImportPlan plan_;
};

// Why a file cannot be brought in.
struct ImportRefusal {
    enum class Reason {
        OldAccessList,   // meibo.mdb is an old Access file: its customers are to be moved first
        FileUnreadable,  // the file is no customer list Velmiro reads (text: why)
        ListUnreadable,  // the customers stored could not be read (trouble: why)
    };
    Reason reason;
    QString text;
    store::Trouble trouble = store::Trouble::Unknown;
};

// The file at path read and planned against the customers stored, or why not.
struct OpenedImport {
    std::optional<ImportPreview> preview;
    std::optional<ImportRefusal> refusal;
};
OpenedImport OpenImport(const QString &path);
// The customers of the old Access meibo.mdb here, planned for the move.
OpenedImport OpenOldList();

// What storing a plan came to.
struct ImportStored {
    importing::StoringOutcome stored;
    qsizetype notReached = 0;  // stopped before these were tried
    // Rows of the file in all, and those stored before (or given twice).
    qsizetype read = 0;
    qsizetype alreadyStored = 0;
};

// The plan's customers stored in the list, in batches, each all or nothing;
// progress is told after each batch and stops the rest with false.
ImportStored StoreImport(const importing::ImportPlan &plan, const store::BatchProgress &progress = {});

// What making a new list in place of the old Access meibo.mdb came to.
struct OldListAside {
    enum class Result {
        Done,         // the old file kept under `kept`, a new empty list in its place
        NotRenamed,   // meibo.mdb could not be renamed: nothing changed
        NotCreated,   // no new list could be made: the old file has its name back
        LeftRenamed,  // no new list, and the old file could not get its name back: it is `kept`
    };
    Result result = Result::NotRenamed;
    QString kept;
};
OldListAside PutOldListAside();

}  // namespace usecases
