// Bringing in a customer list kept elsewhere (CSV/TSV, a workbook, an Access
// file), from the list's context menu or dropped on the window, and moving
// the customers of an old Access meibo.mdb into a new customer file. The
// reading, the plan and the storing are the use case's; the window asks and
// shows. Nothing is stored before the preview's 取り込む.
#include "listwin/dialogs.h"
#include "listwin/import_dialog.h"
#include "listwin/list_window.h"
#include "store/customer_list.h"
#include "store/trouble.h"
#include "toolkit/beside.h"
#include "toolkit/toolkit.h"
#include "usecases/import_flow.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QUrl>

#include <optional>

namespace {

const QString kFilter = QStringLiteral("名簿のファイル (*.csv *.tsv *.txt *.xlsx *.mdb *.accdb);;すべてのファイル (*)");
const QString kOldFormat = QStringLiteral("meibo.mdb は以前の形式 (Access) のファイルです。");

usecases::ImportStored StoreCustomers(QWidget &window, QLabel &progress, const importing::ImportPlan &plan)
{
    const toolkit::BusyPointer busy;
    // Escape asks to stop after the batch under way; closing the window waits
    // for it, and other input to the window waits.
    const toolkit::InputGuard guard(window);
    QElapsedTimer sinceRepaint;
    sinceRepaint.start();
    usecases::ImportStored stored;
    // Stored beside the window's thread, so that a server keeping a batch
    // waiting does not hold the window; each batch is stored whole or not at
    // all, and Escape takes effect between two.
    toolkit::RunBeside([&] {
        stored = usecases::StoreImport(plan, [&](std::size_t done, std::size_t total) {
            if (sinceRepaint.elapsed() > 30 || done <= importing::kBatchSize) {
                toolkit::OnWindowThread([&] {
                    progress.setText(QStringLiteral("取り込み中：%1／%2件（Esc で中止）").arg(done).arg(total));
                });
                sinceRepaint.restart();
            }
            return !guard.StopAsked();
        });
    });
    return stored;
}

QString TroubleText(store::Trouble trouble)
{
    return store::TroubleText(store::Action::Import, trouble);
}

}  // namespace

void ListWindow::ImportList()
{
    const QString path = listwin::AskOpenFileName(this, QStringLiteral("名簿を取り込む"), kFilter);
    if (!path.isEmpty())
        ImportFile(path);
}

void ListWindow::ImportFile(const QString &path)
{
    usecases::OpenedImport opened;
    {
        const toolkit::BusyPointer busy;
        opened = usecases::OpenImport(path);
    }
    if (opened.refusal) {
        switch (opened.refusal->reason) {
        case usecases::ImportRefusal::Reason::OldAccessList:
            listwin::Warn(QStringLiteral("取り込めません。\n") + kOldFormat +
                          QStringLiteral("\n先に「以前の名簿を移す…」で移してください。"));
            return;
        case usecases::ImportRefusal::Reason::FileUnreadable:
            listwin::Warn(QStringLiteral("%1 を取り込めません。\n").arg(QFileInfo(path).fileName()) +
                          opened.refusal->text);
            return;
        case usecases::ImportRefusal::Reason::ListUnreadable:
            listwin::Warn(QStringLiteral("名簿ファイルを読めませんでした。\n") + TroubleText(opened.refusal->trouble));
            return;
        }
    }
    ImportDialog dialog(*opened.preview, QFileInfo(path).fileName(), this);
    if (listwin::ExecDialog(dialog) != QDialog::Accepted)
        return;
    StoreImport(*opened.preview, QString());
}

void ListWindow::MoveOldList()
{
    if (!store::FolderListIsOldAccessFile())
        return;
    usecases::OpenedImport opened;
    {
        const toolkit::BusyPointer busy;
        opened = usecases::OpenOldList();
    }
    if (opened.refusal) {
        listwin::Warn(QStringLiteral("以前の名簿を読めません。\n") + opened.refusal->text);
        return;
    }
    ImportDialog dialog(*opened.preview, store::FolderListName(), this);
    dialog.setWindowTitle(QStringLiteral("以前の名簿を移す"));
    if (listwin::ExecDialog(dialog) != QDialog::Accepted)
        return;
    const usecases::OldListAside aside = usecases::PutOldListAside();
    switch (aside.result) {
    case usecases::OldListAside::Result::Done:
        StoreImport(*opened.preview, aside.kept);
        return;
    case usecases::OldListAside::Result::NotRenamed:
        listwin::Warn(QStringLiteral("移せませんでした。meibo.mdb の名前を変えられません。"));
        return;
    case usecases::OldListAside::Result::NotCreated:
        listwin::Warn(QStringLiteral("移せませんでした。このフォルダーに名簿ファイルを作れません。"));
        return;
    case usecases::OldListAside::Result::LeftRenamed:
        listwin::Warn(QStringLiteral("移せませんでした。\n以前の名簿は %1 として残っています。").arg(aside.kept));
        return;
    }
}

void ListWindow::StoreImport(const usecases::ImportPreview &preview, const QString &keptOldFile)
{
    const importing::ImportPlan &plan = preview.Plan();
    const usecases::ImportStored outcome = StoreCustomers(*this, *resultLabel_, plan);
    const qsizetype unusable = qsizetype(plan.unusable.size());
    QString text;
    if (outcome.stored.failure)
        text = QStringLiteral("%1件を登録できませんでした。\n").arg(outcome.stored.failed) +
               TroubleText(*outcome.stored.failure) + u'\n';
    if (outcome.notReached > 0)
        text += QStringLiteral("取り込みを中止しました。登録した顧客はそのまま残ります。\n");
    if (!keptOldFile.isEmpty())
        text += QStringLiteral("以前の名簿は %1 として残しました。\n").arg(keptOldFile);
    text += QStringLiteral("%1件を読み込みました（%2）")
                .arg(outcome.read)
                .arg(ImportDialog::CountText(outcome.stored.stored, outcome.alreadyStored, unusable));
    if (outcome.notReached > 0)
        text += QStringLiteral("\n取り込まなかった顧客：%1件").arg(outcome.notReached);
    ShowAll();
    if (unusable == 0) {
        listwin::Inform(this, text);
        return;
    }
    if (!listwin::AskYesNo(this, text + QStringLiteral("\n\n取り込めない行を CSV ファイルに保存しますか？"),
                           listwin::kTitle))
        return;
    const QString proposed = QStringLiteral("取り込めない行_%1.csv").arg(QDate::currentDate().toString(u"yyyyMMdd"));
    const QString target = listwin::AskSaveFileName(this, QStringLiteral("取り込めない行を保存"), proposed);
    if (target.isEmpty())
        return;
    if (!importing::WriteUnusableRows(target, preview.Table().header, plan.unusable))
        listwin::Warn(QStringLiteral("保存できませんでした。そのファイルには書き込めません。"));
    else
        listwin::Inform(this, QStringLiteral("取り込めない行を保存しました。\n") + QDir::toNativeSeparators(target));
}

void ListWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (toolkit::LocalFiles(event->mimeData()).isEmpty())
        return;
    event->acceptProposedAction();
}

void ListWindow::dropEvent(QDropEvent *event)
{
    const QStringList paths = toolkit::LocalFiles(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    // Read after the drop has returned, so the file manager is not kept waiting.
    QMetaObject::invokeMethod(
        this,
        [this, paths] {
            for (const QString &path : paths)
                ImportFile(path);
        },
        Qt::QueuedConnection);
}
