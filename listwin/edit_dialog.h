#pragma once

#include "store/customer_record.h"

#include <QDialog>

#include <array>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;

// 「顧客の修正」 and 「顧客の追加」: the five values of one customer in boxes as
// long as their columns; longer input is refused where it is typed or pasted.
// Seven digits typed into the postal code box fill the prefecture and the
// address where they are empty (with a choice when the code has several
// towns); OK points out a postal code that contradicts them first. What is
// doubtful in a customer is marked when the dialog opens: the box, and why,
// above the boxes; a postal code that contradicts the address is found by
// the dialog itself, other doubts (a carrier's refusal) are handed in.
class CustomerDialog : public QDialog {
    Q_OBJECT
public:
    enum class Purpose { Correct, Add };
    struct Doubt {
        std::size_t field;  // CustomerRecord's index
        QString reason;     // one sentence
    };
    explicit CustomerDialog(const CustomerRecord &customer, QWidget *parent = nullptr,
                            Purpose purpose = Purpose::Correct, const std::vector<Doubt> &doubts = {});
    CustomerRecord Value() const;
    // A part of the dialog beside the values (the customer's orders), above
    // the buttons; the dialog owns it.
    void AddPart(QWidget *part);

    // A field of a customer read from a mail that the mail did not settle.
    struct FieldMark {
        std::size_t field;  // CustomerRecord's index
        QString reason;     // one sentence
    };
    // Marks those fields' boxes and says why under each, with a line above
    // the boxes asking to look at them. A postal code marked is not asked
    // about again on OK while it and the address stay as they were.
    void Mark(const std::vector<FieldMark> &marks);

    void done(int result) override;

private:
    void FillFromPostalCode(const QString &text);
    bool ConfirmPostalCode();
    // Marks the boxes of doubts_ and the postal code's own doubt, if any.
    void ShowDoubts();

    std::array<QLineEdit *, CustomerRecord::kFieldCount> boxes_{};
    QLabel *postalNote_ = nullptr;
    QLabel *doubtNote_ = nullptr;
    std::vector<Doubt> doubts_;  // handed in; one goes when its box is edited
    QString filledFor_;  // the code the boxes were last filled for: typing on does not fill again
    // The postal code, prefecture and address whose contradiction the marks told already.
    std::optional<std::array<QString, 3>> toldContradiction_;
};
