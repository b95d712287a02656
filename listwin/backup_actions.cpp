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
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

#include <optional>

namespace {

const QString kFilter = QStringLiteral("名簿のバックアップ (*.mdb);;すべてのファイル (*)");

// The action's message, and on the next line why, when that is known.
QString WithReason(const QString &message, store::Action action, store::Trouble trouble)
{
    const QString reason = store::TroubleText(action, trouble);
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
    std::optional<store::Done> backedUp;
    {
        const toolkit::BusyPointer busy;
        backedUp = store::BackUpCustomerList(target);
    }
    if (!*backedUp) {
        listwin::Warn(
            WithReason(QStringLiteral("バックアップできませんでした。"), store::Action::BackUp, backedUp->trouble()));
        return;
    }
    listwin::Inform(this, QStringLiteral("名簿をバックアップしました。\n") + QDir::toNativeSeparators(target));
}

void ListWindow::RestoreList()
{
    const QString backup = listwin::AskOpenFileName(this, QStringLiteral("バックアップから戻す"), kFilter);
    if (backup.isEmpty())
        return;
    // What the backup holds, before the question: a file that is none is
    // refused at once, with why.
    std::optional<store::Outcome<store::BackupContents>> described;
    {
        const toolkit::BusyPointer busy;
        described = store::DescribeBackup(backup);
    }
    if (!*described) {
        listwin::Warn(WithReason(QStringLiteral("戻せませんでした。今の名簿はそのままです。"), store::Action::Restore,
                                 described->trouble()));
        return;
    }
    const store::BackupContents &contents = **described;
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    if (!listwin::AskYesNo(this,
                           QStringLiteral("今の名簿を %1 の内容に置き換えますか？\n"
                                          "バックアップの日時：%2\n顧客の数：%3件\n今の名簿は別の名前で残ります。")
                               .arg(QFileInfo(backup).fileName(),
                                    contents.written.toLocalTime().toString(QStringLiteral("yyyy年M月d日 H:mm")),
                                    japanese.toString(qlonglong(contents.customers))),
                           listwin::kTitle))
        return;
    std::optional<store::Outcome<QString>> restored;
    {
        const toolkit::BusyPointer busy;
        restored = store::RestoreCustomerList(backup);
    }
    if (!*restored) {
        listwin::Warn(WithReason(QStringLiteral("戻せませんでした。今の名簿はそのままです。"), store::Action::Restore,
                                 restored->trouble()));
        return;
    }
    const QString &kept = **restored;
    listwin::Inform(this, kept.isEmpty()
                              ? QStringLiteral("名簿を戻しました。")
                              : QStringLiteral("名簿を戻しました。\n今までの名簿は %1 として残しました。").arg(kept));
    // The restored customers, all of them.
    ShowAll();
}
