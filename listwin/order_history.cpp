#include "listwin/order_history.h"

#include "listwin/dialogs.h"
#include "orders/shipping.h"
#include "store/customer_list.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString SourceText(store::OrderSource source)
{
    switch (source) {
    case store::OrderSource::Paste:
        return QStringLiteral("貼り付け");
    case store::OrderSource::MailFile:
        return QStringLiteral("メールのファイル");
    case store::OrderSource::Mailbox:
        return QStringLiteral("受信");
    case store::OrderSource::HandedOver:
        return QStringLiteral("メールソフトから");
    case store::OrderSource::Review:
        return QStringLiteral("確認して登録");
    case store::OrderSource::ByHand:
        return QStringLiteral("手入力");
    }
    return {};
}

QString ShippedText(const store::Order &order)
{
    return order.open() ? QStringLiteral("未発送")
                        : QStringLiteral("発送済み（%1）").arg(order.shipped.toString(QStringLiteral("yyyy/MM/dd")));
}

}  // namespace

OrderHistory *OrderHistory::OfCustomer(qint64 id)
{
    const auto read = [id]() -> std::optional<std::vector<store::Order>> {
        store::Outcome<store::CustomerList> list = store::OpenCustomerList(store::Purpose::Edit);
        if (!list)
            return std::nullopt;
        store::Outcome<std::vector<store::Order>> orders = list->CustomerOrders(id);
        list->Close();
        if (!orders)
            return std::nullopt;
        return std::move(*orders);
    };
    return new OrderHistory(read().value_or(std::vector<store::Order>{}),
                            [read](store::OrderId order, QDate date) -> std::optional<std::vector<store::Order>> {
                                {
                                    store::Outcome<store::CustomerList> list =
                                        store::OpenCustomerList(store::Purpose::Edit);
                                    if (!list || !shipping::SetShipped(*list, order, date))
                                        return std::nullopt;
                                    list->Close();
                                }
                                return read();
                            });
}

OrderHistory::OrderHistory(std::vector<store::Order> orders, SetShipped setShipped, QWidget *parent)
    : QWidget(parent), setShipped_(std::move(setShipped))
{
    setObjectName(QStringLiteral("OrderHistory"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(QStringLiteral("注文の履歴"), this);
    layout->addWidget(title);

    table_ = new QTableWidget(0, 5, this);
    table_->setObjectName(QStringLiteral("OrderTable"));
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("受付日時"), QStringLiteral("注文番号"), QStringLiteral("件名"), QStringLiteral("発送"),
         QStringLiteral("受付")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(false);
    table_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    table_->setAccessibleName(QStringLiteral("注文の履歴"));
    table_->setAccessibleDescription(QStringLiteral("このお客様の注文です。新しい順に、受付日時、注文番号、件名、発送の状況です。"));
    title->setBuddy(table_);
    // A few orders in view; more scroll.
    table_->setMinimumHeight(table_->fontMetrics().height() * 7);
    layout->addWidget(table_);

    none_ = new QLabel(QStringLiteral("記録された注文はありません。"), this);
    none_->setObjectName(QStringLiteral("NoOrders"));
    layout->addWidget(none_);

    auto *buttons = new QHBoxLayout;
    ship_ = new QPushButton(QStringLiteral("発送済みにする"), this);
    ship_->setObjectName(QStringLiteral("MarkShipped"));
    ship_->setAutoDefault(false);
    reopen_ = new QPushButton(QStringLiteral("発送済みを取り消す"), this);
    reopen_->setObjectName(QStringLiteral("MarkOpen"));
    reopen_->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(ship_);
    buttons->addWidget(reopen_);
    layout->addLayout(buttons);

    connect(table_, &QTableWidget::itemSelectionChanged, this, &OrderHistory::UpdateButtons);
    connect(ship_, &QPushButton::clicked, this, [this] { Mark(true); });
    connect(reopen_, &QPushButton::clicked, this, [this] { Mark(false); });
    Show(std::move(orders));
}

QStringList OrderHistory::RowTexts(int row) const
{
    QStringList texts;
    for (int column = 0; column < table_->columnCount(); ++column)
        texts << (table_->item(row, column) ? table_->item(row, column)->text() : QString());
    return texts;
}

void OrderHistory::Show(std::vector<store::Order> orders)
{
    const store::OrderId selected =
        table_->currentRow() >= 0 && std::size_t(table_->currentRow()) < orders_.size() ? orders_[std::size_t(table_->currentRow())].id : 0;
    orders_ = std::move(orders);
    table_->setRowCount(int(orders_.size()));
    for (std::size_t i = 0; i < orders_.size(); ++i) {
        const store::Order &order = orders_[i];
        const QStringList cells{shipping::ReceivedText(order.received), order.orderNumber, order.subject,
                                ShippedText(order), SourceText(order.source)};
        for (int column = 0; column < cells.size(); ++column) {
            auto *item = new QTableWidgetItem(cells[column]);
            if (column == 2 && !order.messageId.isEmpty())
                item->setToolTip(order.messageId);
            table_->setItem(int(i), column, item);
        }
        if (order.id == selected)
            table_->selectRow(int(i));
    }
    table_->resizeColumnsToContents();
    table_->setVisible(!orders_.empty());
    none_->setVisible(orders_.empty());
    ship_->setVisible(!orders_.empty());
    reopen_->setVisible(!orders_.empty());
    UpdateButtons();
}

void OrderHistory::UpdateButtons()
{
    const int row = table_->currentRow();
    const bool chosen = row >= 0 && std::size_t(row) < orders_.size() && !table_->selectedItems().isEmpty();
    ship_->setEnabled(chosen && orders_[std::size_t(row)].open());
    reopen_->setEnabled(chosen && !orders_[std::size_t(row)].open());
}

void OrderHistory::Mark(bool shipped)
{
    const int row = table_->currentRow();
    if (row < 0 || std::size_t(row) >= orders_.size())
        return;
    const std::optional<std::vector<store::Order>> after =
        setShipped_(orders_[std::size_t(row)].id, shipped ? store::Today() : QDate());
    if (!after) {
        listwin::Warn(QStringLiteral("保存できませんでした。名簿ファイルが使用中か、読み書きできません。"));
        return;
    }
    Show(*after);
}
