#pragma once

// Qt's own texts (the text boxes' context menus, the standard buttons) in the
// user's language when that is Japanese, so that no English shows beside the
// program's Japanese texts.

class QCoreApplication;
class QLocale;
class QTranslator;

namespace toolkit {

// Installs Qt's Japanese translation into app when locale is Japanese and the
// translation is installed. Returns the installed translator, owned by app, or
// nullptr when nothing was installed.
// Texts Qt's translation lacks (the file dialog's Folder, the print dialog's
// duplex) are filled in by a table of our own, installed with it.
QTranslator *InstallQtTranslation(QCoreApplication &app, const QLocale &locale);

}  // namespace toolkit
