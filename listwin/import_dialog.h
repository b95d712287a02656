#pragma once

// 「名簿を取り込む」: what a customer list file will give before anything is
// stored. The table or sheet to read, which column goes where (guessed from
// the header, changeable), the first rows as they will be stored, and how
// many rows will be stored, are stored already or cannot be used, and why.

#include "import/column_mapping.h"
#include "import/import_rows.h"
#include "import/source_table.h"

#include <QDialog>
#include <QSet>
#include <QString>

#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

class ImportDialog : public QDialog {
    Q_OBJECT
public:
    // The preview shows this many rows of the file.
    static constexpr int kPreviewRows = 20;

    ImportDialog(importing::SourceFile file, const QString &fileName, QSet<QString> storedKeys,
                 QWidget *parent = nullptr);

    // What 取り込む stores, under the table and mapping shown.
    const importing::ImportPlan &Plan() const { return plan_; }
    const importing::SourceTable &Table() const;
    const std::vector<importing::Role> &Mapping() const { return mapping_; }

    // The count line of a plan: 登録 n件・登録済 n件・取り込めない n件.
    static QString CountText(qsizetype toStore, qsizetype alreadyStored, qsizetype unusable);

private:
    void ShowTable(int index);
    void Replan();

    importing::SourceFile file_;
    QSet<QString> storedKeys_;
    int table_ = 0;
    std::vector<importing::Role> mapping_;
    importing::ImportPlan plan_;

    QComboBox *tableChoice_ = nullptr;
    QTableWidget *mappingTable_ = nullptr;
    QTableWidget *previewTable_ = nullptr;
    QLabel *countLabel_ = nullptr;
    QPushButton *importButton_ = nullptr;
};
