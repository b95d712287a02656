#include "listwin/edit_dialog.h"

#include "dao/dao.h"
#include "store/customer_db.h"
#include "toolkit/toolkit.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValidator>

#include <algorithm>

namespace {

// Counts characters as the store does (a surrogate pair is one), which
// QLineEdit::setMaxLength would not.
class LengthValidator : public QValidator {
public:
    LengthValidator(int maxCharacters, QObject *parent) : QValidator(parent), max_(maxCharacters) {}
    State validate(QString &input, int &) const override
    {
        return dao::CharacterCount(input) <= max_ ? Acceptable : Invalid;
    }

private:
    int max_;
};

}  // namespace

CustomerDialog::CustomerDialog(const CustomerRecord &customer, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CustomerDialog"));
    setWindowTitle(QStringLiteral("顧客の修正"));
    setWindowIcon(toolkit::AppIcon());
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    layout->addLayout(form);
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        const store::Column &column = store::kColumns[i];
        auto *box = new QLineEdit(customer[i], this);
        box->setObjectName(QStringLiteral("Value%1").arg(i));
        box->setValidator(new LengthValidator(column.size, box));
        // Widths follow the columns' sizes (half a full-width character per
        // character allowed), the address's capped at what a screen shows well.
        const int shown = std::min(column.size, 60);
        box->setFixedWidth(box->fontMetrics().horizontalAdvance(QString(shown, u'あ')) / 2 + 12);
        form->addRow(column.name.toString(), box);
        boxes_[i] = box;
    }
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OK"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

CustomerRecord CustomerDialog::Value() const
{
    CustomerRecord c;
    for (std::size_t i = 0; i < boxes_.size(); ++i)
        c[i] = boxes_[i]->text();
    return c;
}
