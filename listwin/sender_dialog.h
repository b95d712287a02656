#pragma once

#include "export/export_formats.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;

// 「発送元の設定」: the shop's data the carriers print as sender. OK keeps the
// values only when their formats are right; otherwise it says what is wrong.
class SenderDialog : public QDialog {
    Q_OBJECT
public:
    explicit SenderDialog(const exporting::Sender &sender, QWidget *parent = nullptr);

    exporting::Sender Value() const;
    void accept() override;

private:
    QLineEdit *AddLine(const QString &label, const QString &name, const QString &text, int maxLength);

    QLineEdit *name_ = nullptr;
    QLineEdit *postalCode_ = nullptr;
    QLineEdit *address_ = nullptr;
    QLineEdit *telephone_ = nullptr;
    QLineEdit *b2CustomerCode_ = nullptr;
    QLineEdit *b2FreightNumber_ = nullptr;
    QLineEdit *itemName_ = nullptr;
    QComboBox *b2SlipType_ = nullptr;
    QDateEdit *shipDate_ = nullptr;
    QCheckBox *deliveryDateSet_ = nullptr;  // お届け予定日 is written only when checked
    QDateEdit *deliveryDate_ = nullptr;
    QLabel *problems_ = nullptr;
    class QFormLayout *form_ = nullptr;
};

// Shows the dialog for the settings kept; saves them on OK. True on OK.
bool EditSenderSettings(QWidget *parent);
