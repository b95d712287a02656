#pragma once

#include "store/orders.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

// 「注文の履歴」 in 修正…: a customer's orders, newest first, each with when it
// came, its order number and subject, and whether and when it was shipped.
// Its two buttons mark the chosen order shipped today or open again, by
// hand; what that does is the caller's (shipping::SetShipped), which gives
// the orders as they are afterwards.
class OrderHistory : public QWidget {
    Q_OBJECT
public:
    // Marks order shipped on date, or open when date is invalid; gives the
    // customer's orders after it, or nothing when it could not be done.
    using SetShipped = std::function<std::optional<std::vector<store::Order>>(store::OrderId order, QDate date)>;

    OrderHistory(std::vector<store::Order> orders, SetShipped setShipped, QWidget *parent = nullptr);
    // The history of the customer at id as stored now, marked through the
    // list; without orders when they cannot be read (the values can be
    // corrected all the same).
    static OrderHistory *OfCustomer(qint64 id);

    // What each column shows of order i, for a screen reader and the tests.
    QStringList RowTexts(int row) const;

private:
    void Show(std::vector<store::Order> orders);
    void UpdateButtons();
    void Mark(bool shipped);

    std::vector<store::Order> orders_;
    SetShipped setShipped_;
    QTableWidget *table_ = nullptr;
    QLabel *none_ = nullptr;
    QPushButton *ship_ = nullptr;
    QPushButton *reopen_ = nullptr;
};
