#pragma once

// Every modal dialog of the list window runs through ExecDialog, so tests can
// answer it (fill its boxes, press a button) instead of a person.

#include <QString>

#include <functional>

class QDialog;
class QWidget;

namespace listwin {

int ExecDialog(QDialog &dialog);
// With a hook set, the hook gets the dialog, fully built, instead of exec();
// its return value is the dialog's result. nullptr: real dialogs again.
void SetDialogHook(std::function<int(QDialog &)> hook);

// Asks where to save, proposing a name in the user's documents folder.
// Empty when the user cancels.
QString AskSaveFileName(QWidget *parent, const QString &title, const QString &proposedName);
// The same for another kind of file: filter as "名簿のバックアップ (*.mdb)",
// suffix the one added to a name typed without it.
QString AskSaveFileName(QWidget *parent, const QString &title, const QString &proposedName, const QString &filter,
                        const QString &suffix);
// Asks for an existing file to read, starting in the user's documents folder.
// Empty when the user cancels.
QString AskOpenFileName(QWidget *parent, const QString &title, const QString &filter);
// The same for one or more files (Ctrl+click).
QStringList AskOpenFileNames(QWidget *parent, const QString &title, const QString &filter);

// A question with はい / いいえ, いいえ the default. True for はい.
bool AskYesNo(QWidget *parent, const QString &text, const QString &title);

// The list window's own messages, titled kTitle: a warning (through the
// toolkit's message box, which tests observe) and a notice with one OK button.
inline const QString kTitle = QStringLiteral("顧客名簿");
void Warn(const QString &text);
void Inform(QWidget *parent, const QString &text);

}  // namespace listwin
