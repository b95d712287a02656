#include "listwin/guide_window.h"

#include "listwin/dialogs.h"
#include "toolkit/toolkit.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace listwin {

QString GuidePath()
{
    QStringList dirs;
    if (const QString forced = qEnvironmentVariable("VELMIRO_GUIDE_DIR"); !forced.isEmpty())
        dirs << forced;
    if (QCoreApplication::instance())
        dirs << QCoreApplication::applicationDirPath() + u"/../share/velmiro/guide"_s;
    for (const QString &data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        dirs << data + u"/velmiro/guide"_s;
    for (const QString &dir : dirs) {
        const QString page = QDir::cleanPath(dir + u"/index.md"_s);
        if (QFileInfo(page).isFile())
            return page;
    }
    return {};
}

void ShowGuide(QWidget *parent)
{
    // One guide at a time: a second F1 brings the first to the front.
    static QPointer<QDialog> shown;
    if (shown) {
        shown->raise();
        shown->activateWindow();
        return;
    }
    const QString page = GuidePath();
    if (page.isEmpty()) {
        Warn(u"使い方ガイドが見つかりません。Velmiro を入れ直してください。"_s);
        return;
    }
    // A child of the window it is opened from: the list window is modal, and
    // a window of its own would be held back with the main window.
    auto *guide = new QDialog(parent ? parent->window() : nullptr, Qt::Window);
    guide->setObjectName(u"GuideWindow"_s);
    guide->setWindowTitle(u"Velmiro 使い方ガイド"_s);
    guide->setWindowIcon(toolkit::AppIcon());
    guide->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(guide);
    auto *text = new QTextBrowser(guide);
    text->setObjectName(u"GuideText"_s);
    text->setAccessibleName(u"使い方ガイド"_s);
    text->setOpenExternalLinks(true);
    text->setSearchPaths({QFileInfo(page).absolutePath()});
    text->setSource(QUrl::fromLocalFile(page), QTextDocument::MarkdownResource);
    layout->addWidget(text);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, guide);
    buttons->button(QDialogButtonBox::Close)->setText(u"閉じる"_s);
    QObject::connect(buttons, &QDialogButtonBox::rejected, guide, &QDialog::close);
    layout->addWidget(buttons);
    guide->resize(760, 640);
    shown = guide;
    guide->show();
}

}  // namespace listwin
