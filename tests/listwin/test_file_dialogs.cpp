// The list's file dialogs under a Japanese locale: every text Qt draws in
// them (labels, buttons and their tips, menu entries, column heads, the type
// of each entry) is Japanese, also those Qt's own translation lacks.
#include "listwin/dialogs.h"
#include "toolkit/qt_language.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A word of Latin letters, other than the file names, the filter patterns
// and the shortcut keys the dialog shows as they are.
bool HasEnglish(const QString &text)
{
    static const QRegularExpression word(u"[A-Za-z]{2,}"_s);
    static const QRegularExpression allowed(u"\\(\\*\\.[a-z]+\\)|Excel|CSV|Alt\\+[A-Za-z]+|\\(&[A-Z]\\)|old\\.csv"_s);
    return QString(text).remove(allowed).contains(word);
}

class FileDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + u"/qtbase_ja.qm"_s))
            GTEST_SKIP() << "Qt's Japanese translation is not installed (qt6-translations-l10n)";
        ASSERT_TRUE(home_.isValid());
        ASSERT_TRUE(QDir(home_.path()).mkpath(u"Documents/前の書き出し"_s));
        QFile file(home_.path() + u"/Documents/old.csv"_s);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        previousHome_ = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home_.path()));
        japanese_.reset(toolkit::InstallQtTranslation(*qApp, QLocale(QLocale::Japanese, QLocale::Japan)));
        ASSERT_TRUE(japanese_);
        // File types are named in the locale's language, as under LANG=ja_JP.UTF-8.
        previousLocale_ = QLocale();
        QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    }
    void TearDown() override
    {
        japanese_.reset();  // uninstalls it again for the other tests
        QLocale::setDefault(previousLocale_);
        listwin::SetDialogHook(nullptr);
        if (!previousHome_.isNull())
            qputenv("HOME", previousHome_);
    }

    // Everything of the dialog a user reads, once its folder is listed.
    QStringList Texts(QFileDialog &dialog)
    {
        dialog.setViewMode(QFileDialog::Detail);
        dialog.show();
        auto *model = dialog.findChild<QFileSystemModel *>();
        EXPECT_NE(model, nullptr);
        if (!model)
            return {};
        const QModelIndex folder = model->index(dialog.directory().absolutePath());
        EXPECT_TRUE(QTest::qWaitFor([&] {
            for (int row = 0; row < model->rowCount(folder); ++row)
                if (model->index(row, 2, folder).data().toString().isEmpty())
                    return false;
            return model->rowCount(folder) > 0;
        }));
        QStringList texts;
        for (int row = 0; row < model->rowCount(folder); ++row)
            texts << model->index(row, 2, folder).data().toString();  // the type column
        for (int column = 0; column < model->columnCount(); ++column)
            texts << model->headerData(column, Qt::Horizontal).toString();
        for (QLabel *label : dialog.findChildren<QLabel *>())
            texts << label->text();
        for (QAbstractButton *button : dialog.findChildren<QAbstractButton *>())
            texts << button->text() << button->toolTip();
        for (QAction *action : dialog.findChildren<QAction *>())
            texts << action->text();
        return texts;
    }

    QTemporaryDir home_;
    QByteArray previousHome_;
    QLocale previousLocale_;
    std::unique_ptr<QTranslator> japanese_;
};

TEST_F(FileDialogs, SaveAndOpenShowJapaneseThroughout)
{
    QStringList seen;
    listwin::SetDialogHook([&](QDialog &d) {
        seen << Texts(static_cast<QFileDialog &>(d));
        return int(QDialog::Rejected);
    });
    listwin::AskSaveFileName(nullptr, u"書き出し：Excel ブック (.xlsx)"_s, u"顧客名簿.xlsx"_s,
                             u"Excel ブック (*.xlsx)"_s, u"xlsx"_s);
    listwin::AskOpenFileName(nullptr, u"バックアップから戻す"_s, u"CSV (*.csv)"_s);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_TRUE(seen.contains(u"フォルダ"_s)) << seen.join(u'|').toStdString();
    for (const QString &text : seen)
        EXPECT_FALSE(HasEnglish(text)) << text.toStdString();
}

// The print dialog (the labels print through it) lacks a few texts too.
TEST_F(FileDialogs, PrintDialogFillsWhatQtLacks)
{
    QPrinter printer;
    QPrintDialog dialog(&printer);
    dialog.show();
    QStringList texts;
    for (QAbstractButton *button : dialog.findChildren<QAbstractButton *>())
        texts << button->text() << button->toolTip();
    for (QLabel *label : dialog.findChildren<QLabel *>())
        texts << label->text() << label->toolTip();
    for (QGroupBox *group : dialog.findChildren<QGroupBox *>())
        texts << group->title();
    for (QWidget *widget : dialog.findChildren<QWidget *>())
        texts << widget->toolTip();
    EXPECT_TRUE(texts.contains(u"両面印刷"_s)) << texts.join(u'|').toStdString();
    for (const char *english : {"Double Sided Printing", "Long side binding", "Short side binding", "Pages"})
        EXPECT_FALSE(texts.contains(QString::fromLatin1(english))) << english;
}

}  // namespace
