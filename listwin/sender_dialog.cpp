#include "listwin/sender_dialog.h"

#include "listwin/dialogs.h"
#include "toolkit/toolkit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

SenderDialog::SenderDialog(const exporting::Sender &sender, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SenderDialog"));
    setWindowTitle(QStringLiteral("発送元の設定"));
    setWindowIcon(toolkit::AppIcon());
    auto *layout = new QVBoxLayout(this);
    form_ = new QFormLayout;
    layout->addLayout(form_);

    // Lengths as the longest carrier column takes them.
    name_ = AddLine(QStringLiteral("発送元の名前"), QStringLiteral("Name"), sender.name, 16);
    postalCode_ = AddLine(QStringLiteral("郵便番号"), QStringLiteral("PostalCode"), sender.postalCode, 8);
    address_ = AddLine(QStringLiteral("住所"), QStringLiteral("Address"), sender.address, 48);
    telephone_ = AddLine(QStringLiteral("電話番号"), QStringLiteral("Telephone"), sender.telephone, 15);
    b2CustomerCode_ = AddLine(QStringLiteral("請求先顧客コード（ヤマト）"), QStringLiteral("B2CustomerCode"),
                              sender.b2CustomerCode, 12);
    b2FreightNumber_ =
        AddLine(QStringLiteral("運賃管理番号（ヤマト）"), QStringLiteral("B2FreightNumber"), sender.b2FreightNumber, 2);
    b2SlipType_ = new QComboBox(this);
    b2SlipType_->setObjectName(QStringLiteral("B2SlipType"));
    for (const exporting::SlipType &type : exporting::kB2SlipTypes)
        b2SlipType_->addItem(QString::fromUtf16(type.name), QString::fromUtf16(type.code));
    b2SlipType_->setCurrentIndex(std::max(0, b2SlipType_->findData(sender.b2SlipType)));
    form_->addRow(QStringLiteral("送り状種類（ヤマト）"), b2SlipType_);
    itemName_ = AddLine(QStringLiteral("品名"), QStringLiteral("ItemName"), sender.itemName, 25);

    const QDate shipDate = sender.shipDate.isValid() ? sender.shipDate : QDate::currentDate();
    shipDate_ = new QDateEdit(shipDate, this);
    shipDate_->setObjectName(QStringLiteral("ShipDate"));
    shipDate_->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    shipDate_->setCalendarPopup(true);
    form_->addRow(QStringLiteral("出荷予定日"), shipDate_);

    // Left empty unless set: B2クラウド then takes its own estimate.
    auto *delivery = new QHBoxLayout;
    deliveryDateSet_ = new QCheckBox(QStringLiteral("指定する"), this);
    deliveryDateSet_->setObjectName(QStringLiteral("DeliveryDateSet"));
    deliveryDateSet_->setChecked(sender.deliveryDate.isValid());
    deliveryDate_ = new QDateEdit(sender.deliveryDate.isValid() ? sender.deliveryDate : shipDate.addDays(1), this);
    deliveryDate_->setObjectName(QStringLiteral("DeliveryDate"));
    deliveryDate_->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    deliveryDate_->setCalendarPopup(true);
    deliveryDate_->setEnabled(deliveryDateSet_->isChecked());
    deliveryDate_->setAccessibleName(QStringLiteral("お届け予定日（ヤマト）"));
    connect(deliveryDateSet_, &QCheckBox::toggled, deliveryDate_, &QWidget::setEnabled);
    delivery->addWidget(deliveryDateSet_);
    delivery->addWidget(deliveryDate_, 1);
    form_->addRow(QStringLiteral("お届け予定日（ヤマト）"), delivery);

    problems_ = new QLabel(this);
    problems_->setObjectName(QStringLiteral("Problems"));
    problems_->setWordWrap(true);
    problems_->setStyleSheet(QStringLiteral("color: #b00000;"));
    problems_->hide();
    layout->addWidget(problems_);

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("OK"));
    buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QLineEdit *SenderDialog::AddLine(const QString &label, const QString &name, const QString &text, int maxLength)
{
    auto *edit = new QLineEdit(text, this);
    edit->setObjectName(name);
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QString(std::max(maxLength, 12), u'あ')) / 2 + 60);
    form_->addRow(label, edit);
    return edit;
}

exporting::Sender SenderDialog::Value() const
{
    exporting::Sender s;
    s.name = name_->text();
    s.postalCode = postalCode_->text();
    s.address = address_->text();
    s.telephone = telephone_->text();
    s.b2CustomerCode = b2CustomerCode_->text();
    s.b2FreightNumber = b2FreightNumber_->text();
    s.itemName = itemName_->text();
    s.shipDate = shipDate_->date();
    s.b2SlipType = b2SlipType_->currentData().toString();
    s.deliveryDate = deliveryDateSet_->isChecked() ? deliveryDate_->date() : QDate();
    return s;
}

void SenderDialog::accept()
{
    const QStringList problems = exporting::SenderFormatProblems(Value());
    if (!problems.isEmpty()) {
        problems_->setText(problems.join(u'\n'));
        problems_->show();
        return;
    }
    QDialog::accept();
}

bool EditSenderSettings(QWidget *parent)
{
    SenderDialog dialog(exporting::LoadSender(), parent);
    if (listwin::ExecDialog(dialog) != QDialog::Accepted)
        return false;
    exporting::SaveSender(dialog.Value());
    return true;
}
