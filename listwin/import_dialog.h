#pragma once

// 「名簿を取り込む」: what a customer list file will give before anything is
// stored. It shows a plan made outside it (usecases::ImportPreview) and
// changes the plan's choices: the table or sheet to read and which column
// goes where; it shows the first rows as they will be stored and how many
// rows will be stored, are stored already or cannot be used, and why.

#include "usecases/import_flow.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

class ImportDialog : public QDialog {
    Q_OBJECT
public:
    // The preview shows this many rows of the file.
    static constexpr int kPreviewRows = 20;

    // preview outlives the dialog; its choices change as the user chooses.
    ImportDialog(usecases::ImportPreview &preview, const QString &fileName, QWidget *parent = nullptr);

    // The count line of a plan: 登録 n件・登録済 n件・取り込めない n件.
    static QString CountText(qsizetype toStore, qsizetype alreadyStored, qsizetype unusable);

private:
    void ShowTable(int index);
    void ShowPlan();

    usecases::ImportPreview &preview_;

    QComboBox *tableChoice_ = nullptr;
    QTableWidget *mappingTable_ = nullptr;
    QTableWidget *previewTable_ = nullptr;
    QLabel *countLabel_ = nullptr;
    QPushButton *importButton_ = nullptr;
};
