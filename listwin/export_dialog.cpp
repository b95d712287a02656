#include "listwin/export_dialog.h"

#include "listwin/dialogs.h"
#include "listwin/sender_dialog.h"
#include "toolkit/toolkit.h"
#include "usecases/export_flow.h"

#include <QDate>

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

std::optional<exporting::Sender> SenderFor(QWidget *parent, exporting::Format format)
{
    const exporting::Layout &layout = exporting::LayoutOf(format);
    exporting::Sender sender = exporting::LoadSender();
    while (!exporting::SenderProblems(format, sender).isEmpty()) {
        Warn(QStringLiteral("「%1」に必要な発送元の設定が足りません。").arg(layout.title) + u'\n' +
             exporting::SenderProblems(format, sender).join(u'\n'));
        if (!EditSenderSettings(parent))
            return std::nullopt;
        sender = exporting::LoadSender();
    }
    return sender;
}

bool SaveExport(QWidget *parent, const usecases::ExportPlan &plan)
{
    const exporting::Format format = plan.format;
    const exporting::Layout &layout = exporting::LayoutOf(format);
    const exporting::Result &result = plan.result;
    if ((!result.problems.empty() || !result.notes.empty()) &&
        !ConfirmExportProblems(parent, layout.title, plan.customers, result.problems, result.notes, result.written))
        return false;
    if (result.parts.empty())
        return false;

    const QString path = AskSaveFileName(parent, QStringLiteral("書き出し：") + layout.title,
                                         exporting::ProposedFileName(format, QDate::currentDate()),
                                         exporting::FileFilter(format), exporting::FileSuffix(format));
    if (path.isEmpty())
        return false;
    if (result.parts.size() > 1) {
        const QStringList taken = usecases::ExistingParts(plan, path);
        if (!taken.isEmpty() && !AskYesNo(parent, taken.join(u'\n') + QStringLiteral("\nを上書きしますか？"), kTitle))
            return false;
    }
    usecases::Written written;
    {
        const toolkit::BusyPointer busy;
        written = usecases::WriteExport(plan, path);
    }
    if (!written.ok()) {
        Warn(QStringLiteral("%1 を書き出せませんでした。").arg(written.failedFile) + u'\n' + written.error);
        return false;
    }
    Inform(parent, QStringLiteral("%1件を書き出しました。").arg(result.written) + u'\n' + written.files.join(u'\n'));
    return true;
}

}  // namespace listwin
