#pragma once

// 確認が必要な注文: the mails kept because their customer was unsure, each
// opening the customer dialog filled with what was read and marked where
// the evidence was weak. OK there stores the customer and the mail leaves
// the list; 破棄 lets a mail go without storing anything.

#include "store/customer_record.h"
#include "store/registration.h"
#include "store/review.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace mainwin {

// The customer dialog of 顧客を追加…, filled with customer and its marks,
// until the user stores what it shows (store gives what that came to) or
// leaves it: the registration, or nothing when left. A failure is said and
// the dialog stays open.
std::optional<store::Registration> ConfirmCustomer(QWidget *parent, const CustomerRecord &customer,
                                                   const std::vector<store::ReviewDoubt> &doubts,
                                                   const std::function<store::Registration(const CustomerRecord &)> &store);

class ReviewDialog : public QDialog {
    Q_OBJECT
public:
    explicit ReviewDialog(QWidget *parent = nullptr);

    // The kept mails read again; false when the list could not be read (said on the dialog).
    bool Reload();
    // What came of the last mail opened or dismissed, for the main window's status line.
    const QString &LastOutcome() const { return lastOutcome_; }

private:
    void ShowSelected();
    void OpenSelected();
    void DismissSelected();
    const store::ReviewItem *Selected() const;

    std::vector<store::ReviewItem> items_;
    QTableWidget *list_ = nullptr;
    QPlainTextEdit *mail_ = nullptr;
    QLabel *note_ = nullptr;
    QPushButton *open_ = nullptr;
    QPushButton *dismiss_ = nullptr;
    QString lastOutcome_;
};

}  // namespace mainwin
