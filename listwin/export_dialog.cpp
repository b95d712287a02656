#include "listwin/export_dialog.h"

#include "listwin/dialogs.h"
#include "toolkit/toolkit.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

namespace listwin {

bool ConfirmExportProblems(QWidget *parent, const QString &layoutTitle, const std::vector<CustomerRecord> &customers,
                           const std::vector<exporting::Problem> &problems, qsizetype writable)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("ExportProblemsDialog"));
    dialog.setWindowTitle(QStringLiteral("書き出せない顧客"));
    dialog.setWindowIcon(toolkit::AppIcon());
    auto *layout = new QVBoxLayout(&dialog);
    auto *label = new QLabel(
        QStringLiteral("次の%1件は「%2」に書き出せません。").arg(qsizetype(problems.size())).arg(layoutTitle), &dialog);
    layout->addWidget(label);

    QStringList lines;
    for (const exporting::Problem &p : problems) {
        const CustomerRecord &c = customers[std::size_t(p.customer)];
        lines << c[CustomerRecord::Name] + QStringLiteral("（") + c[CustomerRecord::Prefecture] +
                     c[CustomerRecord::Address] + QStringLiteral("）：") + p.reasons.join(QString());
    }
    auto *list = new QPlainTextEdit(lines.join(u'\n'), &dialog);
    list->setObjectName(QStringLiteral("ProblemList"));
    list->setReadOnly(true);
    list->setLineWrapMode(QPlainTextEdit::NoWrap);
    list->setMinimumSize(560, 160);
    layout->addWidget(list);

    auto *buttons = new QDialogButtonBox(&dialog);
    QPushButton *cancel = nullptr;
    if (writable > 0) {
        QPushButton *others =
            buttons->addButton(QStringLiteral("ほかの%1件を書き出す").arg(writable), QDialogButtonBox::AcceptRole);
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

QString WriteWholeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(bytes) != bytes.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

}  // namespace listwin
