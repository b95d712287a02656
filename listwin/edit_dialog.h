#pragma once

#include "store/customer_record.h"

#include <QDialog>

#include <array>

class QLineEdit;

// 「顧客の修正」: the five values of one customer in boxes as long as their
// columns; longer input is refused where it is typed or pasted.
class CustomerDialog : public QDialog {
    Q_OBJECT
public:
    explicit CustomerDialog(const CustomerRecord &customer, QWidget *parent = nullptr);
    CustomerRecord Value() const;

private:
    std::array<QLineEdit *, CustomerRecord::kFieldCount> boxes_{};
};
