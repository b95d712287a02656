#include "toolkit/qt_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace toolkit {

QTranslator *InstallQtTranslation(QCoreApplication &app, const QLocale &locale)
{
    // The program's own texts are Japanese whatever the locale; another
    // language's Qt texts would only mix a third language in.
    if (locale.language() != QLocale::Japanese)
        return nullptr;
    auto *translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}

}  // namespace toolkit
