#pragma once

// The orders' own window, opened from the list's 今日の注文, 未発送 and
// 期間を指定…: the customers of those orders, each with what it has in the
// view; its address labels and carrier files are the view's orders, one
// row each, and once they are made 「発送済みにしますか？」 marks them
// shipped. What is decided is shipping's (orders/); this asks and shows.

#include "orders/shipping.h"

#include <QDialog>

#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

namespace exporting {
enum class Format;
}

class OrdersWindow : public QDialog {
    Q_OBJECT
public:
    OrdersWindow(const shipping::ViewChoice &choice, QWidget *parent = nullptr);

    // The window on choice, until the user closes it; for a period, the
    // period is asked first (AskPeriod).
    static void Open(QWidget *parent, shipping::View view);

    // 期間を指定…: the period asked first (the last one chosen, at first
    // this month up to today); false when the user cancels.
    static bool AskPeriod(QWidget *parent, shipping::ViewChoice &choice);

    // Reads the view again and shows it.
    void Show(const shipping::ViewChoice &choice);

private:
    void PrintLabels();
    void Export(exporting::Format format);
    void MarkChosen();
    void Undo();
    // The view's orders of the chosen lines (every line's when none is chosen); nothing when unread (said).
    std::optional<shipping::Shipment> Chosen();
    void AskToMark(const shipping::Shipment &shipment, const std::vector<qsizetype> &written);
    void Mark(const std::vector<store::OrderId> &open);
    void UpdateButtons();

    shipping::ViewChoice choice_;
    std::vector<qint64> rowIds_;  // the customer of each row
    shipping::Marking lastMarking_;  // what 発送済みを取り消す undoes
    QLabel *result_ = nullptr;
    QTableWidget *table_ = nullptr;
    QPushButton *undo_ = nullptr;
};
