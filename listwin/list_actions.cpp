// What the user does with the lines of the list: the context menu and its
// keys, and correcting, removing, copying and exporting customers. Every
// action works on row ids kept beside the lines, opens the file for itself
// and closes it before it returns.
#include "export/export_formats.h"
#include "listwin/customer_list_model.h"
#include "listwin/dialogs.h"
#include "listwin/edit_dialog.h"
#include "listwin/export_dialog.h"
#include "listwin/guide_window.h"
#include "listwin/list_window.h"
#include "listwin/order_history.h"
#include "listwin/orders_window.h"
#include "listwin/sender_dialog.h"
#include "store/customer_list.h"
#include "store/list_types.h"
#include "store/location.h"
#include "store/outbox.h"
#include "store/registration.h"
#include "store/trouble.h"
#include "toolkit/toolkit.h"
#include "usecases/customer_edits.h"
#include "usecases/export_flow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QListView>
#include <QTableView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QMessageBox>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <exception>
#include <optional>

namespace {

const QString kChangedElsewhere = QStringLiteral("ほかで変更されたため保存できませんでした。");
const QString kDuplicate = QStringLiteral("既に登録済です。");
const QString kNotSaved = QStringLiteral("保存できませんでした。名簿ファイルが使用中か、読み書きできません。");
const QString kNotRemoved = QStringLiteral("削除できませんでした。名簿ファイルが使用中か、読み書きできません。");
const QString kNotRead = QStringLiteral("名簿ファイルを読めませんでした。");
const QString kTooLong = QStringLiteral("長すぎる値があります。");

QAction *NewAction(QMenu *menu, const QString &text, const QString &name)
{
    auto *action = menu->addAction(text);
    action->setObjectName(name);
    return action;
}

}  // namespace

// The one place the context menu is built. Entries in groups: the customer
// itself, copying, exporting; further groups go at the end.
void ListWindow::SetUpListActions()
{
    listMenu_ = new QMenu(customerList_);
    listMenu_->setObjectName(QStringLiteral("ListMenu"));

    QAction *correct = NewAction(listMenu_, QStringLiteral("修正…"), QStringLiteral("CorrectAction"));
    correct->setShortcuts({QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_Return)});
    // A customer by hand (issue 18): the correction's dialog, empty, and the registration's rules.
    QAction *add = NewAction(listMenu_, QStringLiteral("顧客を追加…"), QStringLiteral("AddAction"));
    add->setShortcut(QKeySequence::New);
    add->setShortcutContext(Qt::WindowShortcut);
    addAction(add);
    connect(add, &QAction::triggered, this, &ListWindow::AddCustomer);
    QAction *remove = NewAction(listMenu_, QStringLiteral("削除"), QStringLiteral("RemoveAction"));
    remove->setShortcut(QKeySequence::Delete);
    listMenu_->addSeparator();
    QAction *copy = NewAction(listMenu_, QStringLiteral("コピー"), QStringLiteral("CopyAction"));
    copy->setShortcut(QKeySequence::Copy);
    QAction *copyValues = NewAction(listMenu_, QStringLiteral("値をコピー"), QStringLiteral("CopyValuesAction"));
    listMenu_->addSeparator();
    QMenu *exportMenu = listMenu_->addMenu(QStringLiteral("書き出し"));
    exportMenu->setObjectName(QStringLiteral("ExportMenu"));
    for (exporting::Format format : exporting::kFormats) {
        const exporting::Layout &layout = exporting::LayoutOf(format);
        QAction *action =
            NewAction(exportMenu, layout.title + QStringLiteral("…"), QStringLiteral("Export%1").arg(int(format)));
        connect(action, &QAction::triggered, this, [this, format] { ExportLines(format); });
    }
    exportMenu->addSeparator();
    QAction *sender = NewAction(exportMenu, QStringLiteral("発送元の設定…"), QStringLiteral("SenderAction"));
    // Address labels: the shown customers, or the selection of several.
    QAction *printLabels =
        NewAction(listMenu_, QStringLiteral("宛名ラベルを印刷…"), QStringLiteral("PrintLabelsAction"));
    printLabels->setShortcut(QKeySequence::Print);
    printLabels->setShortcutContext(Qt::WindowShortcut);
    addAction(printLabels);
    connect(printLabels, &QAction::triggered, this, &ListWindow::PrintLabels);
    listMenu_->addSeparator();
    // Orders, in a window of their own: the day's, those still to ship, a period's.
    const std::pair<shipping::View, std::pair<QString, QString>> views[] = {
        {shipping::View::Today, {QStringLiteral("今日の注文"), QStringLiteral("TodaysOrdersAction")}},
        {shipping::View::Unshipped, {QStringLiteral("未発送"), QStringLiteral("UnshippedAction")}},
        {shipping::View::Period, {QStringLiteral("期間を指定…"), QStringLiteral("PeriodAction")}},
    };
    for (const auto &[view, names] : views) {
        QAction *action = NewAction(listMenu_, names.first, names.second);
        connect(action, &QAction::triggered, this, [this, view = view] { OrdersWindow::Open(this, view); });
    }
    listMenu_->addSeparator();
    // Bringing in a list kept elsewhere, and the old Access meibo.mdb (import).
    QAction *importList = NewAction(listMenu_, QStringLiteral("名簿を取り込む…"), QStringLiteral("ImportAction"));
    QAction *moveOld = NewAction(listMenu_, QStringLiteral("以前の名簿を移す…"), QStringLiteral("MoveOldListAction"));
    connect(importList, &QAction::triggered, this, &ListWindow::ImportList);
    connect(moveOld, &QAction::triggered, this, &ListWindow::MoveOldList);
    listMenu_->addSeparator();
    QAction *backUp = NewAction(listMenu_, QStringLiteral("名簿をバックアップ…"), QStringLiteral("BackUpAction"));
    QAction *restore = NewAction(listMenu_, QStringLiteral("バックアップから戻す…"), QStringLiteral("RestoreAction"));
    connect(backUp, &QAction::triggered, this, &ListWindow::BackUpList);
    connect(restore, &QAction::triggered, this, &ListWindow::RestoreList);
    // Where the list lives: this folder or a server for several desktops.
    QAction *location = NewAction(listMenu_, QStringLiteral("名簿の場所…"), QStringLiteral("LocationAction"));
    QAction *moveToServer =
        NewAction(listMenu_, QStringLiteral("名簿をサーバーへ移す…"), QStringLiteral("MoveToServerAction"));
    connect(location, &QAction::triggered, this, &ListWindow::ChooseLocation);
    connect(moveToServer, &QAction::triggered, this, &ListWindow::MoveListToServer);

    // Postal codes (issue 18): the doubtful rows as a search, and newer data.
    listMenu_->addSeparator();
    QAction *mismatches =
        NewAction(listMenu_, QStringLiteral("郵便番号と住所が合わない顧客"), QStringLiteral("PostalMismatchAction"));
    QAction *postalData =
        NewAction(listMenu_, QStringLiteral("郵便番号データを更新…"), QStringLiteral("PostalDataAction"));
    connect(mismatches, &QAction::triggered, this, &ListWindow::ShowPostalMismatches);
    connect(postalData, &QAction::triggered, this, &ListWindow::UpdatePostalData);

    // Enter and Ctrl+C act on the lines while the list has the focus; Delete
    // anywhere in the window (a text box keeps it for its own text).
    for (QAction *action : {correct, copy}) {
        action->setShortcutContext(Qt::WidgetShortcut);
        customerList_->addAction(action);
        customerTable_->addAction(action);
    }
    remove->setShortcutContext(Qt::WindowShortcut);
    addAction(remove);
    connect(correct, &QAction::triggered, this, [this] {
        const std::vector<int> rows = ActedOnRows();
        if (rows.size() == 1)
            CorrectLine(rows.front());
    });
    connect(remove, &QAction::triggered, this, &ListWindow::RemoveSelectedLines);
    connect(copy, &QAction::triggered, this, &ListWindow::CopyLines);
    connect(copyValues, &QAction::triggered, this, &ListWindow::CopyValues);
    connect(sender, &QAction::triggered, this, [this] { EditSenderSettings(this); });

    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(customerList_),
                                    static_cast<QAbstractItemView *>(customerTable_)}) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint &at) {
            UpdateListActions();
            listMenu_->popup(view->viewport()->mapToGlobal(at));
        });
        connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &ListWindow::UpdateListActions);
        connect(view, &QAbstractItemView::doubleClicked, this,
                [this](const QModelIndex &index) { CorrectLine(index.row()); });
    }
    UpdateListActions();
}

// The actions in sight, below the lines: the menu's own entries under short
// names, so that both show the same state.
void ListWindow::SetUpToolBar()
{
    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("ListToolBar"));
    toolBar_->setAccessibleName(QStringLiteral("名簿の操作"));
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    toolBar_->setMovable(false);
    const auto entry = [this](const char *name) { return listMenu_->findChild<QAction *>(QLatin1String(name)); };
    const struct {
        const char *action;
        const char16_t *shortName;
    } entries[] = {
        {"AddAction", u"追加"}, {"CorrectAction", u"修正"}, {"RemoveAction", u"削除"}, {"PrintLabelsAction", u"ラベル印刷"},
    };
    for (const auto &e : entries) {
        QAction *action = entry(e.action);
        action->setIconText(QString::fromUtf16(e.shortName));
        const QString keys = action->shortcut().toString(QKeySequence::NativeText);
        action->setToolTip(keys.isEmpty() ? action->text() : action->text() + QStringLiteral("（") + keys +
                                                                 QStringLiteral("）"));
        toolBar_->addAction(action);
    }
    // 書き出し opens its layouts, as the menu's submenu does.
    QMenu *exportMenu = listMenu_->findChild<QMenu *>(QStringLiteral("ExportMenu"));
    QAction *exporting = exportMenu->menuAction();
    exporting->setIconText(QStringLiteral("書き出し"));
    toolBar_->addAction(exporting);
    if (auto *button = qobject_cast<QToolButton *>(toolBar_->widgetForAction(exporting)))
        button->setPopupMode(QToolButton::InstantPopup);
    QAction *importing = entry("ImportAction");
    importing->setIconText(QStringLiteral("取り込み"));
    toolBar_->addAction(importing);
    // 表示: the Part's lines (the first choice) or columns to read and sort by.
    auto *viewMenu = new QMenu(QStringLiteral("表示"), this);
    viewMenu->setObjectName(QStringLiteral("ViewMenu"));
    auto *views = new QActionGroup(viewMenu);
    QAction *linesView = viewMenu->addAction(QStringLiteral("1行ずつ表示"));
    linesView->setObjectName(QStringLiteral("LinesViewAction"));
    QAction *columnsView = viewMenu->addAction(QStringLiteral("列に分けて表示"));
    columnsView->setObjectName(QStringLiteral("ColumnsViewAction"));
    for (QAction *choice : {linesView, columnsView}) {
        choice->setCheckable(true);
        views->addAction(choice);
    }
    linesView->setChecked(true);
    connect(linesView, &QAction::triggered, this, [this] { ShowColumns(false); });
    connect(columnsView, &QAction::triggered, this, [this] { ShowColumns(true); });
    QAction *viewing = viewMenu->menuAction();
    viewing->setObjectName(QStringLiteral("ViewAction"));
    viewing->setToolTip(QStringLiteral("1行ずつか、列に分けて表示するかを選びます"));
    toolBar_->addAction(viewing);
    if (auto *button = qobject_cast<QToolButton *>(toolBar_->widgetForAction(viewing)))
        button->setPopupMode(QToolButton::InstantPopup);
    toolBar_->addSeparator();
    QAction *help = toolBar_->addAction(QStringLiteral("使い方"));
    help->setObjectName(QStringLiteral("GuideAction"));
    help->setToolTip(QStringLiteral("使い方ガイドを開きます（F1）"));
    help->setShortcut(QKeySequence::HelpContents);
    help->setShortcutContext(Qt::WindowShortcut);
    addAction(help);
    connect(help, &QAction::triggered, this, [this] { listwin::ShowGuide(this); });
    // Reached with Tab too: each is a button a keyboard presses with Space.
    for (QToolButton *button : toolBar_->findChildren<QToolButton *>())
        button->setFocusPolicy(Qt::TabFocus);

    // Ctrl+W closes the window; Escape still does not.
    auto *close = new QAction(QStringLiteral("閉じる"), this);
    close->setObjectName(QStringLiteral("CloseAction"));
    // Ctrl+W on every desktop, and whatever the desktop's own close key is.
    QList<QKeySequence> closeKeys{QKeySequence(Qt::CTRL | Qt::Key_W)};
    for (const QKeySequence &key : QKeySequence::keyBindings(QKeySequence::Close)) {
        if (!closeKeys.contains(key))
            closeKeys.append(key);
    }
    close->setShortcuts(closeKeys);
    close->setShortcutContext(Qt::WindowShortcut);
    addAction(close);
    connect(close, &QAction::triggered, this, &QWidget::close);

    // The order of the keyboard's walk: the Part's controls, then the
    // actions, then the lines again.
    QWidget *previous = searchBox_;
    for (QAction *action : toolBar_->actions()) {
        if (QWidget *button = toolBar_->widgetForAction(action); button && button->focusPolicy() != Qt::NoFocus) {
            QWidget::setTabOrder(previous, button);
            previous = button;
        }
    }
}

// The lines an action takes: those selected; with none selected, the one
// line shown, if there is only one.
std::vector<int> ListWindow::ActedOnRows() const
{
    std::vector<int> rows = SelectedRows();
    if (rows.empty() && lines_->rowCount() == 1)
        rows.push_back(0);
    return rows;
}

void ListWindow::UpdateListActions()
{
    const std::size_t selected = ActedOnRows().size();
    listMenu_->findChild<QAction *>(QStringLiteral("CorrectAction"))->setEnabled(selected == 1);
    for (const char *name : {"RemoveAction", "CopyAction", "CopyValuesAction"})
        listMenu_->findChild<QAction *>(QLatin1String(name))->setEnabled(selected > 0);
    listMenu_->findChild<QMenu *>(QStringLiteral("ExportMenu"))->setEnabled(lines_->rowCount() > 0);
    // An Access meibo.mdb takes no customers; its own can be moved over.
    const bool oldFile = store::FolderListIsOldAccessFile();
    listMenu_->findChild<QAction *>(QStringLiteral("ImportAction"))->setEnabled(!oldFile);
    listMenu_->findChild<QAction *>(QStringLiteral("MoveOldListAction"))->setEnabled(oldFile);
    // A backup goes back into a folder's meibo.mdb; this folder's list can go to the server.
    const bool onServer = store::ListIsOnServer();
    listMenu_->findChild<QAction *>(QStringLiteral("RestoreAction"))->setEnabled(!onServer);
    listMenu_->findChild<QAction *>(QStringLiteral("MoveToServerAction"))
        ->setEnabled(onServer && store::FolderListExists());
}

std::vector<int> ListWindow::SelectedRows() const
{
    std::vector<int> rows;
    for (const QModelIndex &index : ShownView()->selectionModel()->selectedIndexes())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());  // a table's row is several cells
    return rows;
}

std::vector<store::RowId> ListWindow::ChosenRowIds() const
{
    const std::vector<int> rows = SelectedRows();
    if (rows.size() <= 1)
        return lines_->ShownIds();
    std::vector<store::RowId> ids;
    ids.reserve(rows.size());
    for (int row : rows)
        ids.push_back(lines_->RowId(row));
    return ids;
}

void ListWindow::RerunLastSearch(store::RowId keepSelected)
{
    FilterSearch(lastSearch_.filter, lastSearch_.text);
    const int row = keepSelected < 0 ? -1 : lines_->RowOf(keepSelected);
    if (row < 0)
        return;
    const QModelIndex line = ShownIndex(row);
    ShownView()->selectionModel()->setCurrentIndex(line, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ShownView()->scrollTo(line, QAbstractItemView::EnsureVisible);
}

void ListWindow::CorrectLine(int row)
{
    if (row < 0 || row >= lines_->rowCount())
        return;
    const store::RowId id = lines_->RowId(row);
    // The dialog starts from what is stored now; no connection stays open
    // while the user types.
    const store::Outcome<std::optional<CustomerRecord>> before = usecases::ReadCustomer(id);
    if (!before) {
        listwin::Warn(kNotRead);
        return;
    }
    if (!*before) {
        listwin::Warn(kChangedElsewhere);
        RerunLastSearch();
        return;
    }

    CustomerDialog dialog(**before, this);
    // The customer's orders, marked shipped or open again by hand there and then.
    dialog.AddPart(OrderHistory::OfCustomer(id));
    for (;;) {
        if (listwin::ExecDialog(dialog) != QDialog::Accepted)
            return;
        const store::Outcome<usecases::Edit> outcome = usecases::CorrectCustomer(id, **before, dialog.Value());
        if (!outcome) {
            listwin::Warn(kNotSaved);  // the dialog stays, with what was typed, for another try
            continue;
        }
        switch (*outcome) {
        case usecases::Edit::Unchanged:
            return;
        case usecases::Edit::TooLong:
            listwin::Warn(kTooLong);  // only a value stored too long elsewhere gets here; the boxes refuse more
            continue;
        case usecases::Edit::Duplicate:
            listwin::Warn(kDuplicate);
            continue;
        case usecases::Edit::ChangedElsewhere:
            listwin::Warn(kChangedElsewhere);
            break;
        case usecases::Edit::Stored:
        case usecases::Edit::NoName:
        case usecases::Edit::Held:  // a correction is never held
            break;
        }
        break;
    }
    RerunLastSearch(id);
}

// One customer is named, as stored now; several are counted.
QString ListWindow::RemoveQuestion(const std::vector<int> &rows) const
{
    if (rows.size() == 1) {
        // Failing, the count below; the removal itself reports what is wrong.
        const store::Outcome<std::optional<CustomerRecord>> customer =
            usecases::ReadCustomer(lines_->RowId(rows.front()));
        if (customer && *customer && !(**customer)[CustomerRecord::Name].isEmpty())
            return QStringLiteral("「%1」を削除しますか？").arg((**customer)[CustomerRecord::Name]);
    }
    return QStringLiteral("%1件の顧客を削除しますか？").arg(rows.size());
}

void ListWindow::AddCustomer()
{
    CustomerDialog dialog(CustomerRecord{}, this, CustomerDialog::Purpose::Add);
    for (;;) {
        if (listwin::ExecDialog(dialog) != QDialog::Accepted)
            return;
        const store::Outcome<usecases::Edit> outcome = usecases::AddCustomer(dialog.Value());
        if (!outcome) {
            listwin::Warn(kNotSaved);
            continue;
        }
        if (*outcome == usecases::Edit::NoName) {
            listwin::Warn(QStringLiteral("申込者名を入れてください。"));
            continue;
        }
        if (*outcome == usecases::Edit::Duplicate) {
            listwin::Warn(kDuplicate);
            continue;
        }
        if (*outcome == usecases::Edit::TooLong) {
            listwin::Warn(kTooLong);
            continue;
        }
        if (*outcome == usecases::Edit::Held) {
            // Not in the list until the server takes it.
            listwin::Inform(this, QStringLiteral("サーバーにつながらないため、この PC に保留しました。\n送信待ち：%1件")
                                      .arg(store::HeldCustomers()));
            return;
        }
        break;
    }
    // The new customer selected, in the search shown when it matches, else among all.
    const QString line = ListLine(dialog.Value());
    const auto shown = [&] {
        return lines_->match(lines_->index(0, listwin::CustomerListModel::kLineColumn), Qt::DisplayRole, line, -1,
                             Qt::MatchExactly);
    };
    RerunLastSearch();
    if (shown().isEmpty())
        FilterSearch(store::ListFilter::All, {});
    const QModelIndexList found = shown();
    if (!found.isEmpty()) {
        const QModelIndex at = ShownIndex(found.back().row());
        ShownView()->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        ShownView()->scrollTo(at, QAbstractItemView::EnsureVisible);
    }
}

void ListWindow::RemoveSelectedLines()
{
    const std::vector<int> rows = ActedOnRows();
    if (rows.empty())
        return;
    if (!listwin::AskYesNo(this, RemoveQuestion(rows), QStringLiteral("削除")))
        return;
    std::vector<usecases::Shown> shown;
    for (int row : rows)
        shown.push_back({lines_->RowId(row), lines_->Values(row)});
    const store::Outcome<usecases::Removed> removed = usecases::RemoveCustomers(shown);
    if (!removed) {
        listwin::Warn(kNotRemoved);
        return;
    }
    if (removed->leftAlone > 0)
        listwin::Warn(QStringLiteral("%1件はほかで変更されたため削除しませんでした。").arg(removed->leftAlone));
    RerunLastSearch();
}

void ListWindow::CopyLines()
{
    QStringList lines;
    for (int row : SelectedRows())
        lines << lines_->Line(row);
    if (!lines.isEmpty())
        QApplication::clipboard()->setText(usecases::LinesText(lines));
}

void ListWindow::CopyValues()
{
    std::vector<store::RowId> ids;
    for (int row : SelectedRows())
        ids.push_back(lines_->RowId(row));
    if (ids.empty())
        return;
    const store::Outcome<QString> values = usecases::ValuesAsTsv(ids);
    if (!values) {
        listwin::Warn(kNotRead);
        return;
    }
    QApplication::clipboard()->setText(*values);
}

void ListWindow::ExportLines(exporting::Format format)
{
    const std::vector<store::RowId> ids = ChosenRowIds();
    if (ids.empty())
        return;
    const std::optional<exporting::Sender> sender = listwin::SenderFor(this, format);
    if (!sender)
        return;
    std::optional<store::Outcome<usecases::ExportPlan>> planned;
    {
        const toolkit::BusyPointer busy;  // a long list takes a moment
        planned = usecases::PlanExport(format, ids, *sender);
    }
    if (!*planned) {
        listwin::Warn(kNotRead);
        return;
    }
    listwin::SaveExport(this, **planned);
}
