/*
 * Puts two calendar fields, set to the days the caller passes in, into a small dialog and hands
 * back what they hold; it stores nothing, so remembering a choice is left to the caller.
 */
#include "listwin/period_dialog.h"

#include "toolkit/toolkit.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Both fields are made here so that they look alike; parent owns the new widget.
QDateEdit *NewDateEdit(QDate date, const QString &name, QWidget *parent)
{
    auto *edit = new QDateEdit(date, parent);
    edit->setObjectName(name);
    edit->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    edit->setCalendarPopup(true);
    return edit;
}

}  // namespace

PeriodDialog::PeriodDialog(QDate first, QDate last, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PeriodDialog"));
    setWindowTitle(QStringLiteral("期間を指定"));
    setWindowIcon(toolkit::AppIcon());
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("この期間に受け付けた注文のお客様を表示します。"), this));
    auto *form = new QFormLayout;
    first_ = NewDateEdit(first, QStringLiteral("FirstDay"), this);
    last_ = NewDateEdit(last, QStringLiteral("LastDay"), this);
    form->addRow(QStringLiteral("最初の日"), first_);
    form->addRow(QStringLiteral("最後の日"), last_);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(this);
    // The role decides which signal the box sends: AcceptRole gives accepted, RejectRole gives
    // rejected, whatever the button says.
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("OK"));
    buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QDate PeriodDialog::First() const
{
    // Read from the field at each call, so the dialog object must still exist, though it may
    // already be closed.
    return first_->date();
}

QDate PeriodDialog::Last() const
{
    return last_->date();
}
