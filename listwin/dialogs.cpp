#include "listwin/dialogs.h"

#include "toolkit/toolkit.h"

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

namespace {

QString DocumentsFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    return folder;
}

}  // namespace

QString AskSaveFileName(QWidget *parent, const QString &title, const QString &proposedName)
{
    return AskSaveFileName(parent, title, proposedName, QStringLiteral("CSV (*.csv)"), QStringLiteral("csv"));
}

QString AskSaveFileName(QWidget *parent, const QString &title, const QString &proposedName, const QString &filter,
                        const QString &suffix)
{
    QFileDialog dialog(parent, title, QDir(DocumentsFolder()).filePath(proposedName), filter);
    dialog.setObjectName(QStringLiteral("SaveFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(suffix);
    // The same dialog in every desktop, and one tests can drive.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (ExecDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString AskOpenFileName(QWidget *parent, const QString &title, const QString &filter)
{
    QFileDialog dialog(parent, title, DocumentsFolder(), filter);
    dialog.setObjectName(QStringLiteral("OpenFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (ExecDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QStringList AskOpenFileNames(QWidget *parent, const QString &title, const QString &filter)
{
    QFileDialog dialog(parent, title, DocumentsFolder(), filter);
    dialog.setObjectName(QStringLiteral("OpenFileDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (ExecDialog(dialog) != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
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

void Warn(const QString &text)
{
    toolkit::ShowMessageBox(text, kTitle, toolkit::MessageIcon::Warning);
}

void Inform(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Information, kTitle, text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("InformationBox"));
    box.setWindowIcon(toolkit::AppIcon());
    ExecDialog(box);
}

}  // namespace listwin
