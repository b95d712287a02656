// Bringing in a customer list kept elsewhere (CSV/TSV, a workbook, an Access
// file), from the list's context menu or dropped on the window, and moving
// the customers of an old Access meibo.mdb into a new customer file. Nothing
// is stored before the preview's 取り込む.
#include "import/import_store.h"
#include "import/source_file.h"
#include "listwin/dialogs.h"
#include "listwin/import_dialog.h"
#include "listwin/list_window.h"
#include "store/customer_db.h"
#include "store/old_format.h"
#include "store/trouble.h"
#include "toolkit/toolkit.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <optional>
#include <span>

namespace {

const QString kFilter = QStringLiteral("名簿のファイル (*.csv *.tsv *.txt *.xlsx *.mdb *.accdb);;すべてのファイル (*)");
const QString kOldFormat = QStringLiteral("meibo.mdb は以前の形式 (Access) のファイルです。");

// While the customers are stored: Escape asks to stop after the batch under
// way, closing the window waits for it, and other input to the window waits.
class StoringFilter : public QObject {
public:
    explicit StoringFilter(QWidget &window) : window_(window) { qApp->installEventFilter(this); }
    ~StoringFilter() override { qApp->removeEventFilter(this); }
    bool stopped = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const auto *widget = qobject_cast<const QWidget *>(watched);
        if (!widget || widget->window() != &window_)
            return false;
        switch (event->type()) {
        case QEvent::Close:
            stopped = true;
            event->ignore();
            return true;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
                stopped = true;
            return true;
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            event->ignore();
            return true;
        default:
            return false;
        }
    }

private:
    QWidget &window_;
};

importing::StoringOutcome StoreCustomers(QWidget &window, QLabel &progress,
                                         const std::vector<CustomerRecord> &customers)
{
    const toolkit::BusyPointer busy;
    StoringFilter filter(window);
    QElapsedTimer sinceRepaint;
    sinceRepaint.start();
    // Each batch is stored whole or not at all; Escape takes effect between two.
    return importing::StoreCustomers(customers, [&](std::size_t done, std::size_t total) {
        if (sinceRepaint.elapsed() > 30 || done <= importing::kBatchSize) {
            progress.setText(QStringLiteral("取り込み中：%1／%2件（Esc で中止）").arg(done).arg(total));
            QCoreApplication::processEvents();
            sinceRepaint.restart();
        }
        return !filter.stopped;
    });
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
    if (store::CustomerFileIsAccess()) {
        listwin::Warn(QStringLiteral("取り込めません。\n") + kOldFormat +
                      QStringLiteral("\n先に「以前の名簿を移す…」で移してください。"));
        return;
    }
    importing::SourceFile file;
    QSet<QString> storedKeys;
    try {
        const toolkit::BusyPointer busy;
        file = importing::ReadCustomerSource(path);
    } catch (const importing::ReadError &e) {
        listwin::Warn(QStringLiteral("%1 を取り込めません。\n").arg(QFileInfo(path).fileName()) + e.message());
        return;
    }
    try {
        const toolkit::BusyPointer busy;
        storedKeys = importing::ReadStoredKeys();
    } catch (const std::exception &e) {
        listwin::Warn(QStringLiteral("名簿ファイルを読めませんでした。\n") + TroubleText(store::Diagnose(e)));
        return;
    }
    ImportDialog preview(std::move(file), QFileInfo(path).fileName(), std::move(storedKeys), this);
    if (listwin::ExecDialog(preview) != QDialog::Accepted)
        return;
    StoreImport(preview, QString());
}

void ListWindow::MoveOldList()
{
    if (!store::CustomerFileIsAccess())
        return;
    importing::SourceFile file;
    try {
        const toolkit::BusyPointer busy;
        file = importing::ReadCustomerSource(store::kFileName);
    } catch (const importing::ReadError &e) {
        listwin::Warn(QStringLiteral("以前の名簿を読めません。\n") + e.message());
        return;
    }
    ImportDialog preview(std::move(file), store::kFileName, {}, this);
    preview.setWindowTitle(QStringLiteral("以前の名簿を移す"));
    if (listwin::ExecDialog(preview) != QDialog::Accepted)
        return;
    // The old file keeps its bytes under another name; the new list takes its place.
    QString kept;
    try {
        kept = store::MoveOldAccessFileAside();
    } catch (const std::exception &) {
        listwin::Warn(QStringLiteral("移せませんでした。meibo.mdb の名前を変えられません。"));
        return;
    }
    try {
        store::CreateCustomerDatabase();
    } catch (const std::exception &) {
        try {
            store::PutOldAccessFileBack(kept);
        } catch (const std::exception &) {
            listwin::Warn(QStringLiteral("移せませんでした。\n以前の名簿は %1 として残っています。").arg(kept));
            return;
        }
        listwin::Warn(QStringLiteral("移せませんでした。このフォルダーに名簿ファイルを作れません。"));
        return;
    }
    StoreImport(preview, kept);
}

void ListWindow::StoreImport(const ImportDialog &preview, const QString &keptOldFile)
{
    const importing::ImportPlan &plan = preview.Plan();
    const importing::StoringOutcome outcome = StoreCustomers(*this, *resultLabel_, plan.toStore);
    const qsizetype unusable = qsizetype(plan.unusable.size());
    const qsizetype notReached = qsizetype(plan.toStore.size()) - outcome.tried();
    QString text;
    if (outcome.failure)
        text = QStringLiteral("%1件を登録できませんでした。\n").arg(outcome.failed) + TroubleText(*outcome.failure) +
               u'\n';
    if (notReached > 0)
        text += QStringLiteral("取り込みを中止しました。登録した顧客はそのまま残ります。\n");
    if (!keptOldFile.isEmpty())
        text += QStringLiteral("以前の名簿は %1 として残しました。\n").arg(keptOldFile);
    text += QStringLiteral("%1件を読み込みました（%2）")
                .arg(plan.toStore.size() + std::size_t(plan.alreadyStored) + plan.unusable.size())
                .arg(ImportDialog::CountText(outcome.stored, plan.alreadyStored + outcome.alreadyStored, unusable));
    if (notReached > 0)
        text += QStringLiteral("\n取り込まなかった顧客：%1件").arg(notReached);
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
