#include "listwin/dialogs.h"

#include "platform/toolkit.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>

namespace listwin {
namespace {
std::function<int(QDialog &)> g_hook;
}

int ExecDialog(QDialog &dialog)
{
    if (g_hook)
        return g_hook(dialog);
    return dialog.exec();
}

void SetDialogHook(std::function<int(QDialog &)> hook)
{
    g_hook = std::move(hook);
}

QString AskSaveFileName(QWidget *parent, const QString &title, const QString &proposedName)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    QFileDialog dialog(parent, title, QDir(folder).filePath(proposedName), QStringLiteral("CSV (*.csv)"));
    dialog.setObjectName(QStringLiteral("SaveFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    // The same dialog in every desktop, and one tests can drive.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (ExecDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

bool AskYesNo(QWidget *parent, const QString &text, const QString &title)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("YesNoBox"));
    box.setWindowIcon(toolkit::AppIcon());
    QPushButton *yes = box.addButton(QStringLiteral("はい"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(QStringLiteral("いいえ"), QMessageBox::NoRole);
    yes->setObjectName(QStringLiteral("Yes"));
    no->setObjectName(QStringLiteral("No"));
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    ExecDialog(box);
    return box.clickedButton() == yes;
}

}  // namespace listwin
