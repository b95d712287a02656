#include "listwin/export_dialog.h"

#include "listwin/dialogs.h"
#include "toolkit/toolkit.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace listwin {

namespace {

// One line per customer: name, where they live, and every reason whole. The
// box wraps, so a long reason is read without scrolling sideways.
QPlainTextEdit *CustomerList(QDialog &dialog, const QString &name, const std::vector<CustomerRecord> &customers,
                             const std::vector<exporting::Problem> &problems)
{
    QStringList lines;
    for (const exporting::Problem &p : problems) {
        const CustomerRecord &c = customers[std::size_t(p.customer)];
        lines << c[CustomerRecord::Name] + QStringLiteral("（") + c[CustomerRecord::Prefecture] +
                     c[CustomerRecord::Address] + QStringLiteral("）：") + p.reasons.join(QString());
    }
    auto *list = new QPlainTextEdit(lines.join(u'\n'), &dialog);
    list->setObjectName(name);
    list->setReadOnly(true);
    list->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    list->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setMinimumSize(640, 120);
    return list;
}

}  // namespace

bool ConfirmExportProblems(QWidget *parent, const QString &layoutTitle, const std::vector<CustomerRecord> &customers,
                           const std::vector<exporting::Problem> &problems,
                           const std::vector<exporting::Problem> &notes, qsizetype writable)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("ExportProblemsDialog"));
    dialog.setWindowTitle(problems.empty() ? QStringLiteral("書き出しの確認") : QStringLiteral("書き出せない顧客"));
    dialog.setWindowIcon(toolkit::AppIcon());
    auto *layout = new QVBoxLayout(&dialog);
    if (!problems.empty()) {
        auto *label = new QLabel(
            QStringLiteral("次の%1件は「%2」に書き出せません。").arg(qsizetype(problems.size())).arg(layoutTitle),
            &dialog);
        label->setWordWrap(true);
        layout->addWidget(label);
        layout->addWidget(CustomerList(dialog, QStringLiteral("ProblemList"), customers, problems));
    }
    if (!notes.empty()) {
        auto *label = new QLabel(
            QStringLiteral("次の%1件は書き出しますが、住所を語の途中で分けます。").arg(qsizetype(notes.size())),
            &dialog);
        label->setWordWrap(true);
        layout->addWidget(label);
        layout->addWidget(CustomerList(dialog, QStringLiteral("NoteList"), customers, notes));
    }

    auto *buttons = new QDialogButtonBox(&dialog);
    QPushButton *cancel = nullptr;
    if (writable > 0) {
        const QString write = problems.empty() ? QStringLiteral("%1件を書き出す").arg(writable)
                                               : QStringLiteral("ほかの%1件を書き出す").arg(writable);
        QPushButton *others = buttons->addButton(write, QDialogButtonBox::AcceptRole);
        others->setObjectName(QStringLiteral("WriteOthers"));
        cancel = buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    } else {
        layout->addWidget(new QLabel(QStringLiteral("書き出せる顧客がありません。"), &dialog));
        cancel = buttons->addButton(QStringLiteral("閉じる"), QDialogButtonBox::RejectRole);
    }
    cancel->setObjectName(QStringLiteral("Cancel"));
    cancel->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return ExecDialog(dialog) == QDialog::Accepted && writable > 0;
}

}  // namespace listwin
