#include "listwin/import_dialog.h"

#include "store/columns.h"
#include "toolkit/toolkit.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

using importing::Role;

namespace {

QString SeparatorName(QChar separator)
{
    if (separator == u'\t')
        return QStringLiteral("タブ区切り");
    if (separator == u';')
        return QStringLiteral("セミコロン区切り");
    return QStringLiteral("カンマ区切り");
}

QString KindText(const importing::SourceFile &file)
{
    switch (file.kind) {
    case importing::SourceFile::Kind::Text:
        return QStringLiteral("テキスト（%1・%2）").arg(file.encoding, SeparatorName(file.separator));
    case importing::SourceFile::Kind::Workbook:
        return QStringLiteral("Excel のブック");
    case importing::SourceFile::Kind::Access:
        return QStringLiteral("Access のファイル");
    }
    return QString();
}

QTableWidgetItem *ReadOnlyItem(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    return item;
}

}  // namespace

ImportDialog::ImportDialog(usecases::ImportPreview &preview, const QString &fileName, QWidget *parent)
    : QDialog(parent), preview_(preview)
{
    const importing::SourceFile &file = preview_.File();
    setObjectName(QStringLiteral("ImportDialog"));
    setWindowTitle(QStringLiteral("名簿を取り込む"));
    setWindowIcon(toolkit::AppIcon());
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    auto *fileLabel = new QLabel(QStringLiteral("%1　%2").arg(fileName, KindText(file)), this);
    fileLabel->setObjectName(QStringLiteral("fileLabel"));
    form->addRow(QStringLiteral("ファイル："), fileLabel);
    tableChoice_ = new QComboBox(this);
    tableChoice_->setObjectName(QStringLiteral("tableChoice"));
    for (const importing::SourceTable &table : file.tables)
        tableChoice_->addItem(QStringLiteral("%1（%2行）").arg(table.name).arg(table.rows.size()));
    form->addRow(file.kind == importing::SourceFile::Kind::Workbook ? QStringLiteral("シート：")
                                                                     : QStringLiteral("表："),
                 tableChoice_);
    // A text file has one table; nothing to choose.
    tableChoice_->setVisible(file.tables.size() > 1);
    form->labelForField(tableChoice_)->setVisible(file.tables.size() > 1);

    layout->addWidget(new QLabel(QStringLiteral("列の割り当て（見出しから推測しました。変えられます）："), this));
    mappingTable_ = new QTableWidget(this);
    mappingTable_->setObjectName(QStringLiteral("mappingTable"));
    mappingTable_->setColumnCount(3);
    mappingTable_->setHorizontalHeaderLabels(
        {QStringLiteral("見出し"), QStringLiteral("1行目の値"), QStringLiteral("取り込み先")});
    mappingTable_->verticalHeader()->hide();
    mappingTable_->horizontalHeader()->setStretchLastSection(true);
    mappingTable_->setSelectionMode(QAbstractItemView::NoSelection);
    // Rows as high as a choice box, so that more columns show at once.
    mappingTable_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(mappingTable_, 2);

    layout->addWidget(new QLabel(QStringLiteral("登録される内容（最初の%1行）：").arg(kPreviewRows), this));
    previewTable_ = new QTableWidget(this);
    previewTable_->setObjectName(QStringLiteral("previewTable"));
    QStringList headers;
    for (const store::Column &column : store::kColumns)
        headers.append(column.name.toString());
    headers.append(QStringLiteral("状態"));
    previewTable_->setColumnCount(int(headers.size()));
    previewTable_->setHorizontalHeaderLabels(headers);
    previewTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(previewTable_, 3);

    countLabel_ = new QLabel(this);
    countLabel_->setObjectName(QStringLiteral("countLabel"));
    layout->addWidget(countLabel_);

    auto *buttons = new QDialogButtonBox(this);
    importButton_ = buttons->addButton(QStringLiteral("取り込む"), QDialogButtonBox::AcceptRole);
    importButton_->setObjectName(QStringLiteral("importButton"));
    buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("cancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(tableChoice_, &QComboBox::currentIndexChanged, this, &ImportDialog::ShowTable);
    tableChoice_->setCurrentIndex(preview_.TableIndex());
    ShowTable(preview_.TableIndex());
    resize(760, 640);
}

QString ImportDialog::CountText(qsizetype toStore, qsizetype alreadyStored, qsizetype unusable)
{
    return QStringLiteral("登録 %1件・登録済 %2件・取り込めない %3件").arg(toStore).arg(alreadyStored).arg(unusable);
}

void ImportDialog::ShowTable(int index)
{
    preview_.ChooseTable(index);
    const importing::SourceTable &table = preview_.Table();
    const int columns = preview_.ColumnCount();
    mappingTable_->clearContents();
    mappingTable_->setRowCount(columns);
    for (int i = 0; i < columns; ++i) {
        mappingTable_->setItem(i, 0, ReadOnlyItem(i < table.header.size() ? table.header[i] : QString()));
        const QString example =
            !table.rows.empty() && i < table.rows.front().cells.size() ? table.rows.front().cells[i] : QString();
        mappingTable_->setItem(i, 1, ReadOnlyItem(example));
        auto *choice = new QComboBox(mappingTable_);
        choice->setObjectName(QStringLiteral("roleChoice_%1").arg(i));
        for (Role role : importing::AllRoles())
            choice->addItem(importing::RoleLabel(role), int(role));
        connect(choice, &QComboBox::activated, this, [this, i, choice] {
            preview_.AssignRole(i, Role(choice->currentData().toInt()));
            ShowPlan();
        });
        mappingTable_->setCellWidget(i, 2, choice);
    }
    ShowPlan();
    mappingTable_->resizeColumnsToContents();
}

void ImportDialog::ShowPlan()
{
    // A choice that took a role from another column shows that column's loss.
    const std::vector<Role> &mapping = preview_.Mapping();
    for (int i = 0; i < mappingTable_->rowCount(); ++i) {
        auto *choice = qobject_cast<QComboBox *>(mappingTable_->cellWidget(i, 2));
        if (choice)
            choice->setCurrentIndex(choice->findData(int(mapping[std::size_t(i)])));
    }
    const std::vector<usecases::ImportPreview::Row> rows = preview_.FirstRows(kPreviewRows);
    previewTable_->clearContents();
    previewTable_->setRowCount(int(rows.size()));
    QStringList lines;
    for (int r = 0; r < int(rows.size()); ++r) {
        // A refused row shows what the file holds, so the reason can be seen in it.
        for (int c = 0; c < int(CustomerRecord::kFieldCount); ++c)
            previewTable_->setItem(r, c, ReadOnlyItem(rows[std::size_t(r)].values[std::size_t(c)]));
        previewTable_->setItem(r, int(CustomerRecord::kFieldCount), ReadOnlyItem(rows[std::size_t(r)].state));
        lines.append(QString::number(r + 2));
    }
    previewTable_->setVerticalHeaderLabels(lines);
    previewTable_->resizeColumnsToContents();

    const importing::ImportPlan &plan = preview_.Plan();
    countLabel_->setText(
        CountText(qsizetype(plan.toStore.size()), plan.alreadyStored, qsizetype(plan.unusable.size())));
    importButton_->setEnabled(!plan.toStore.empty());
}
