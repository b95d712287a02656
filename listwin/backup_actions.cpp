// Backing up the customer list into a file the user picks, and putting such a
// backup back in place of meibo.mdb, from the list's context menu.
#include "listwin/dialogs.h"
#include "listwin/list_window.h"
#include "store/backup.h"
#include "store/trouble.h"
#include "toolkit/toolkit.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include <exception>

namespace {

const QString kFilter = QStringLiteral("名簿のバックアップ (*.mdb);;すべてのファイル (*)");

// The action's message, and on the next line why, when that is known.
QString WithReason(const QString &message, store::Action action, const std::exception &e)
{
    const QString reason = store::TroubleText(action, store::Diagnose(e));
    return reason.isEmpty() ? message : message + u'\n' + reason;
}

}  // namespace

void ListWindow::BackUpList()
{
    const QString proposed = QStringLiteral("meibo-%1.mdb").arg(QDate::currentDate().toString(u"yyyyMMdd"));
    const QString target =
        listwin::AskSaveFileName(this, QStringLiteral("名簿をバックアップ"), proposed, kFilter, QStringLiteral("mdb"));
    if (target.isEmpty())
        return;
    try {
        const toolkit::BusyPointer busy;
        store::BackUpCustomerList(target);
    } catch (const std::exception &e) {
        listwin::Warn(WithReason(QStringLiteral("バックアップできませんでした。"), store::Action::BackUp, e));
        return;
    }
    listwin::Inform(this, QStringLiteral("名簿をバックアップしました。\n") + QDir::toNativeSeparators(target));
}

void ListWindow::RestoreList()
{
    const QString backup = listwin::AskOpenFileName(this, QStringLiteral("バックアップから戻す"), kFilter);
    if (backup.isEmpty())
        return;
    if (!listwin::AskYesNo(this,
                           QStringLiteral("今の名簿を %1 の内容に置き換えますか？\n今の名簿は別の名前で残ります。")
                               .arg(QFileInfo(backup).fileName()),
                           listwin::kTitle))
        return;
    QString kept;
    try {
        const toolkit::BusyPointer busy;
        kept = store::RestoreCustomerList(backup);
    } catch (const std::exception &e) {
        listwin::Warn(
            WithReason(QStringLiteral("戻せませんでした。今の名簿はそのままです。"), store::Action::Restore, e));
        return;
    }
    listwin::Inform(this, kept.isEmpty()
                              ? QStringLiteral("名簿を戻しました。")
                              : QStringLiteral("名簿を戻しました。\n今までの名簿は %1 として残しました。").arg(kept));
    // The restored customers, all of them.
    ShowAll();
}
