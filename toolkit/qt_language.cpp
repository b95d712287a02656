#include "toolkit/qt_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace toolkit {
namespace {

// Texts of Qt's own dialogs that its Japanese translation lacks (Qt 6.4):
// the file dialog's type column says Folder, the print dialog's duplex and
// page range are English. Answered here before Qt's translation is asked;
// anything else goes on to it. Add a text here when a dialog shows English.
struct QtText {
    const char *context;
    const char *source;
    const char16_t *japanese;
};
constexpr QtText kMissingQtTexts[] = {
    {"QAbstractFileIconProvider", "Folder", u"フォルダ"},
    {"QAbstractFileIconProvider", "Drive", u"ドライブ"},
    {"QAbstractFileIconProvider", "Shortcut", u"リンク"},
    {"QAbstractFileIconProvider", "Unknown", u"不明"},
    {"QPrintSettingsOutput", "Double Sided Printing", u"両面印刷"},
    {"QPrintSettingsOutput", "Off", u"しない"},
    {"QPrintSettingsOutput", "Long side binding", u"長辺とじ"},
    {"QPrintSettingsOutput", "Short side binding", u"短辺とじ"},
    {"QPrintSettingsOutput", "Pages", u"ページ指定"},
    {"QPrintSettingsOutput",
     "Specify pages or ranges separated by commas. Ranges are specified by two numbers separated by a hyphen. E.g: "
     "3,5-7,9 prints pages 3, 5, 6, 7 and 9.",
     u"ページまたは範囲をカンマで区切って指定します。範囲は二つの番号をハイフンでつなぎます。例：3,5-7,9 で "
     u"3、5、6、7、9 "
     u"ページを印刷します。"},
};

class MissingQtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        for (const QtText &text : kMissingQtTexts)
            if (qstrcmp(context, text.context) == 0 && qstrcmp(source, text.source) == 0)
                return QString::fromUtf16(text.japanese);
        return {};
    }
};

}  // namespace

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
    // Asked first, and uninstalled with Qt's own when that is deleted.
    QCoreApplication::installTranslator(new MissingQtTexts(translator));
    return translator;
}

}  // namespace toolkit
