#include "listwin/orders_window.h"

#include "export/export_formats.h"
#include "labels/label_page.h"
#include "listwin/dialogs.h"
#include "listwin/export_dialog.h"
#include "listwin/label_dialog.h"
#include "listwin/period_dialog.h"
#include "store/customer_list.h"
#include "toolkit/toolkit.h"
#include "usecases/export_flow.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <numeric>
#include <set>

using namespace Qt::StringLiterals;

namespace {

const QString kNotRead = u"名簿ファイルを読めませんでした。"_s;
const QString kNotMarked = u"発送済みにできませんでした。名簿ファイルが使用中か、読み書きできません。"_s;

// The period 期間を指定… offers: the one chosen last in this session.
shipping::ViewChoice g_lastPeriod{shipping::View::Period, {}, {}};

enum Column { kName, kPostalCode, kAddress, kTelephone, kReceived, kNumber, kSummary, kColumnCount };

QPushButton *NewButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

std::vector<qsizetype> AllRows(const shipping::Shipment &shipment)
{
    std::vector<qsizetype> rows(shipment.orders.size());
    std::iota(rows.begin(), rows.end(), qsizetype(0));
    return rows;
}

}  // namespace

OrdersWindow::OrdersWindow(const shipping::ViewChoice &choice, QWidget *parent) : QDialog(parent), choice_(choice)
{
    setObjectName(u"OrdersWindow"_s);
    setWindowIcon(toolkit::AppIcon());
    resize(900, 480);
    auto *layout = new QVBoxLayout(this);

    auto *views = new QHBoxLayout;
    QPushButton *today = NewButton(u"今日の注文"_s, u"TodaysOrders"_s, this);
    QPushButton *unshipped = NewButton(u"未発送"_s, u"Unshipped"_s, this);
    QPushButton *period = NewButton(u"期間を指定…"_s, u"Period"_s, this);
    connect(today, &QPushButton::clicked, this, [this] { Show({shipping::View::Today, {}, {}}); });
    connect(unshipped, &QPushButton::clicked, this, [this] { Show({shipping::View::Unshipped, {}, {}}); });
    connect(period, &QPushButton::clicked, this, [this] {
        shipping::ViewChoice chosen = choice_;
        if (AskPeriod(this, chosen))
            Show(chosen);
    });
    views->addWidget(today);
    views->addWidget(unshipped);
    views->addWidget(period);
    views->addStretch();
    result_ = new QLabel(this);
    result_->setObjectName(u"OrdersResult"_s);
    views->addWidget(result_);
    layout->addLayout(views);

    table_ = new QTableWidget(0, kColumnCount, this);
    table_->setObjectName(u"OrderTable"_s);
    table_->setHorizontalHeaderLabels(
        {u"お名前"_s, u"郵便番号"_s, u"住所"_s, u"電話番号"_s, u"注文日時"_s, u"注文番号"_s, u"注文"_s});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(kAddress, QHeaderView::Stretch);
    layout->addWidget(table_);

    auto *actions = new QHBoxLayout;
    QPushButton *labels = NewButton(u"宛名ラベルを印刷…"_s, u"OrderLabels"_s, this);
    connect(labels, &QPushButton::clicked, this, &OrdersWindow::PrintLabels);
    auto *exportButton = new QToolButton(this);
    exportButton->setObjectName(u"OrderExport"_s);
    exportButton->setText(u"書き出し"_s);
    exportButton->setPopupMode(QToolButton::InstantPopup);
    auto *exportMenu = new QMenu(exportButton);
    exportMenu->setObjectName(u"OrderExportMenu"_s);
    for (exporting::Format format : exporting::kFormats) {
        QAction *action = exportMenu->addAction(exporting::LayoutOf(format).title + u"…"_s);
        action->setObjectName(u"OrderExport%1"_s.arg(int(format)));
        connect(action, &QAction::triggered, this, [this, format] { Export(format); });
    }
    exportButton->setMenu(exportMenu);
    QPushButton *mark = NewButton(u"発送済みにする"_s, u"MarkShipped"_s, this);
    connect(mark, &QPushButton::clicked, this, &OrdersWindow::MarkChosen);
    undo_ = NewButton(u"発送済みを取り消す"_s, u"UndoShipped"_s, this);
    connect(undo_, &QPushButton::clicked, this, &OrdersWindow::Undo);
    actions->addWidget(labels);
    actions->addWidget(exportButton);
    actions->addWidget(mark);
    actions->addWidget(undo_);
    actions->addStretch();
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(u"閉じる"_s, QDialogButtonBox::RejectRole)->setObjectName(u"Close"_s);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    actions->addWidget(buttons);
    layout->addLayout(actions);

    Show(choice);
}

void OrdersWindow::Open(QWidget *parent, shipping::View view)
{
    shipping::ViewChoice choice{view, {}, {}};
    if (view == shipping::View::Period && !AskPeriod(parent, choice))
        return;
    OrdersWindow window(choice, parent);
    listwin::ExecDialog(window);
}

bool OrdersWindow::AskPeriod(QWidget *parent, shipping::ViewChoice &choice)
{
    const QDate today = store::Today();
    if (!g_lastPeriod.first.isValid())
        g_lastPeriod = {shipping::View::Period, QDate(today.year(), today.month(), 1), today};
    PeriodDialog dialog(g_lastPeriod.first, g_lastPeriod.last, parent);
    if (listwin::ExecDialog(dialog) != QDialog::Accepted)
        return false;
    g_lastPeriod = shipping::PeriodOf(dialog.First(), dialog.Last());
    choice = g_lastPeriod;
    return true;
}

void OrdersWindow::Show(const shipping::ViewChoice &choice)
{
    choice_ = choice;
    setWindowTitle(shipping::ViewTitle(choice));
    table_->setRowCount(0);
    rowIds_.clear();
    struct Row {
        CustomerRecord customer;
        qint64 id;
        store::OrderSummary summary;
    };
    std::vector<Row> read;
    store::Outcome<std::vector<std::uint32_t>> order = store::Trouble::Unknown;
    {
        const toolkit::BusyPointer busy;
        store::Outcome<store::CustomerList> list = store::OpenCustomerList(store::Purpose::List);
        if (list) {
            order = list->ReadOrderRows(shipping::FilterOf(choice, store::Today()),
                                        [&](const store::CustomerView &c, qint64 id, const store::OrderSummary &s) {
                                            read.push_back({c.ToRecord(), id, s});
                                        });
            list->Close();
        }
    }
    if (!order) {
        result_->setText(kNotRead);
        UpdateButtons();
        return;
    }
    table_->setRowCount(int(order->size()));
    int row = 0;
    for (std::uint32_t i : *order) {
        const Row &r = read[i];
        const QString texts[kColumnCount] = {
            r.customer[CustomerRecord::Name],
            r.customer[CustomerRecord::PostalCode],
            r.customer[CustomerRecord::Prefecture] + r.customer[CustomerRecord::Address],
            r.customer[CustomerRecord::Telephone],
            shipping::ReceivedText(r.summary.latestReceived),
            r.summary.latestNumber,
            shipping::SummaryText(choice.view, r.summary),
        };
        for (int column = 0; column < kColumnCount; ++column)
            table_->setItem(row, column, new QTableWidgetItem(texts[column]));
        rowIds_.push_back(r.id);
        ++row;
    }
    table_->resizeColumnsToContents();
    result_->setText(shipping::ViewTitle(choice) + u"："_s + QString::number(rowIds_.size()) + u"件"_s);
    UpdateButtons();
}

void OrdersWindow::UpdateButtons()
{
    const bool any = !rowIds_.empty();
    findChild<QPushButton *>(u"OrderLabels"_s)->setEnabled(any);
    findChild<QToolButton *>(u"OrderExport"_s)->setEnabled(any);
    findChild<QPushButton *>(u"MarkShipped"_s)->setEnabled(any);
    undo_->setEnabled(!lastMarking_.empty());
}

std::optional<shipping::Shipment> OrdersWindow::Chosen()
{
    // The chosen lines' orders; every line's when none is chosen.
    std::set<int> rows;
    for (const QModelIndex &index : table_->selectionModel()->selectedRows())
        rows.insert(index.row());
    std::vector<qint64> chosen;
    for (int row : rows)
        chosen.push_back(rowIds_[std::size_t(row)]);
    if (rowIds_.empty())
        return std::nullopt;
    store::Outcome<shipping::Shipment> shipment = store::Trouble::Unknown;
    {
        const toolkit::BusyPointer busy;
        store::Outcome<store::CustomerList> list = store::OpenCustomerList(store::Purpose::Edit);
        if (list) {
            shipment = shipping::ShipmentOf(*list, shipping::FilterOf(choice_, store::Today()), chosen, false);
            list->Close();
        }
    }
    if (!shipment) {
        listwin::Warn(kNotRead);
        return std::nullopt;
    }
    return std::move(*shipment);
}

void OrdersWindow::PrintLabels()
{
    const std::optional<shipping::Shipment> shipment = Chosen();
    if (!shipment || shipment->orders.empty())
        return;
    std::vector<labels::LabelText> texts;
    for (const CustomerRecord &customer : shipment->customers)
        texts.push_back(labels::LabelOf(customer));
    if (listwin::PrintLabels(this, texts))
        AskToMark(*shipment, AllRows(*shipment));
}

void OrdersWindow::Export(exporting::Format format)
{
    const std::optional<shipping::Shipment> shipment = Chosen();
    if (!shipment || shipment->orders.empty())
        return;
    const std::optional<exporting::Sender> sender = listwin::SenderFor(this, format);
    if (!sender)
        return;
    usecases::ExportPlan plan{format, shipment->customers, {}};
    {
        const toolkit::BusyPointer busy;
        plan.result = exporting::Build(format, plan.customers, *sender, shipment->numbers);
    }
    if (!listwin::SaveExport(this, plan))
        return;
    // Only the rows the file holds: a customer the layout could not take was not sent.
    std::vector<qsizetype> written;
    for (const std::vector<qsizetype> &part : plan.result.parts)
        written.insert(written.end(), part.begin(), part.end());
    AskToMark(*shipment, written);
}

void OrdersWindow::AskToMark(const shipping::Shipment &shipment, const std::vector<qsizetype> &written)
{
    const std::vector<store::OrderId> open = shipping::OpenOrdersWritten(shipment, written);
    if (open.empty())
        return;
    if (!listwin::AskYesNo(this, u"発送済みにしますか？\n"_s + shipping::MarkQuestionText(open.size(), store::Today()),
                           u"発送"_s))
        return;
    Mark(open);
}

void OrdersWindow::Mark(const std::vector<store::OrderId> &open)
{
    store::Outcome<shipping::Marking> marking = store::Trouble::Unknown;
    {
        store::Outcome<store::CustomerList> list = store::OpenCustomerList(store::Purpose::Edit);
        if (list) {
            marking = shipping::MarkShipped(*list, open, store::Today());
            list->Close();
        }
    }
    if (!marking) {
        listwin::Warn(kNotMarked);
        return;
    }
    lastMarking_ = std::move(*marking);
    Show(choice_);
    result_->setText(shipping::MarkedText(lastMarking_));
}

void OrdersWindow::MarkChosen()
{
    const std::optional<shipping::Shipment> shipment = Chosen();
    if (!shipment)
        return;
    const std::vector<store::OrderId> open = shipping::OpenOrdersWritten(*shipment, AllRows(*shipment));
    if (!open.empty())
        Mark(open);
}

void OrdersWindow::Undo()
{
    if (lastMarking_.empty())
        return;
    store::Outcome<std::size_t> opened = store::Trouble::Unknown;
    {
        store::Outcome<store::CustomerList> list = store::OpenCustomerList(store::Purpose::Edit);
        if (list) {
            opened = shipping::UndoMarking(*list, lastMarking_);
            list->Close();
        }
    }
    if (!opened) {
        listwin::Warn(u"発送済みを取り消せませんでした。名簿ファイルが使用中か、読み書きできません。"_s);
        return;
    }
    lastMarking_ = {};
    Show(choice_);
    result_->setText(u"%1件の注文を未発送に戻しました。"_s.arg(*opened));
}
