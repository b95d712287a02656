#pragma once

#include <QDate>
#include <QDialog>

class QDateEdit;

// 「期間を指定…」: the first and the last day of the orders to show, both
// included; today's month to today at first, then what was chosen last.
class PeriodDialog : public QDialog {
    Q_OBJECT
public:
    PeriodDialog(QDate first, QDate last, QWidget *parent = nullptr);
    QDate First() const;
    QDate Last() const;

private:
    QDateEdit *first_ = nullptr;
    QDateEdit *last_ = nullptr;
};
