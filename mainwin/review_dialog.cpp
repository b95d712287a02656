#include "mainwin/review_dialog.h"

#include "intake/intake.h"
#include "listwin/dialogs.h"
#include "listwin/edit_dialog.h"
#include "store/trouble.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace mainwin {

namespace {

const QString kTitle = QStringLiteral("確認が必要な注文");

QString RegistrationFailure(store::Trouble trouble)
{
    const QString reason = store::TroubleText(store::Action::Register, trouble);
    return reason.isEmpty() ? QStringLiteral("名簿に登録できませんでした。")
                            : QStringLiteral("名簿に登録できませんでした。\n") + reason;
}

}  // namespace

std::optional<store::Registration> ConfirmCustomer(QWidget *parent, const CustomerRecord &customer,
                                                   const std::vector<store::ReviewDoubt> &doubts,
                                                   const std::function<store::Registration(const CustomerRecord &)> &store)
{
    CustomerDialog dialog(customer, parent, CustomerDialog::Purpose::Add);
    std::vector<CustomerDialog::FieldMark> marks;
    for (const store::ReviewDoubt &d : doubts)
        marks.push_back({d.field, d.reason});
    dialog.Mark(marks);
    for (;;) {
        if (listwin::ExecDialog(dialog) != QDialog::Accepted)
            return std::nullopt;
        const CustomerRecord confirmed = dialog.Value();
        if (confirmed[CustomerRecord::Name].trimmed().isEmpty()) {
            listwin::Warn(QStringLiteral("申込者名を入れてください。"));
            continue;
        }
        const store::Registration registration = store(confirmed);
        if (registration.result == store::Registration::Result::Failed) {
            listwin::Warn(RegistrationFailure(registration.reason));
            continue;
        }
        return registration;
    }
}

ReviewDialog::ReviewDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("reviewDialog"));
    setWindowTitle(kTitle);
    resize(640, 480);

    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("reviewNote"));
    note_->setWordWrap(true);

    list_ = new QTableWidget(0, 3, this);
    list_->setObjectName(QStringLiteral("reviewList"));
    list_->setHorizontalHeaderLabels(
        {QStringLiteral("受け取った日時"), QStringLiteral("申込者名"), QStringLiteral("確認すること")});
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->verticalHeader()->hide();
    list_->horizontalHeader()->setStretchLastSection(true);
    list_->setWordWrap(false);

    mail_ = new QPlainTextEdit(this);
    mail_->setObjectName(QStringLiteral("reviewMail"));
    mail_->setReadOnly(true);

    open_ = new QPushButton(QStringLiteral("確認して登録…"), this);
    open_->setObjectName(QStringLiteral("reviewOpenButton"));
    open_->setDefault(true);
    dismiss_ = new QPushButton(QStringLiteral("破棄"), this);
    dismiss_->setObjectName(QStringLiteral("reviewDismissButton"));
    auto *close = new QPushButton(QStringLiteral("閉じる"), this);
    close->setObjectName(QStringLiteral("reviewCloseButton"));
    close->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(open_);
    buttons->addWidget(dismiss_);
    buttons->addStretch();
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(note_);
    layout->addWidget(list_, 2);
    layout->addWidget(mail_, 3);
    layout->addLayout(buttons);

    connect(list_, &QTableWidget::itemSelectionChanged, this, &ReviewDialog::ShowSelected);
    connect(list_, &QTableWidget::cellActivated, this, [this] { OpenSelected(); });
    connect(open_, &QPushButton::clicked, this, &ReviewDialog::OpenSelected);
    connect(dismiss_, &QPushButton::clicked, this, &ReviewDialog::DismissSelected);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    Reload();
}

bool ReviewDialog::Reload()
{
    const int row = std::max(0, list_->currentRow());
    store::Outcome<std::vector<store::ReviewItem>> read = store::ReadReview();
    const bool ok = read.ok();
    items_ = ok ? std::move(*read) : std::vector<store::ReviewItem>();
    list_->setRowCount(int(items_.size()));
    for (int i = 0; i < int(items_.size()); ++i) {
        const store::ReviewItem &item = items_[std::size_t(i)];
        QStringList reasons;
        for (const store::ReviewDoubt &d : item.doubts)
            reasons << d.reason;
        const QString when = item.received.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm"));
        const QString texts[] = {when, item.customer[CustomerRecord::Name], reasons.join(QString())};
        for (int c = 0; c < 3; ++c) {
            auto *cell = new QTableWidgetItem(texts[c]);
            if (c == 2)
                cell->setToolTip(reasons.join(u'\n'));
            list_->setItem(i, c, cell);
        }
    }
    list_->resizeColumnToContents(0);
    if (!ok)
        note_->setText(QStringLiteral("確認が必要な注文を読めませんでした。\n") +
                       store::TroubleText(store::Action::List, read.trouble()));
    else if (items_.empty())
        note_->setText(QStringLiteral("確認が必要な注文はありません。"));
    else
        note_->setText(QStringLiteral("読み取りに自信のない注文です。%1件あります。"
                                      "開いて確かめてから登録してください。")
                           .arg(items_.size()));
    if (!items_.empty())
        list_->selectRow(std::min(row, int(items_.size()) - 1));
    ShowSelected();
    return ok;
}

const store::ReviewItem *ReviewDialog::Selected() const
{
    const int row = list_->currentRow();
    if (row < 0 || row >= int(items_.size()) || list_->selectedItems().isEmpty())
        return nullptr;
    return &items_[std::size_t(row)];
}

void ReviewDialog::ShowSelected()
{
    const store::ReviewItem *item = Selected();
    mail_->setPlainText(item ? item->mail : QString());
    open_->setEnabled(item);
    dismiss_->setEnabled(item);
}

void ReviewDialog::OpenSelected()
{
    const store::ReviewItem *selected = Selected();
    if (!selected)
        return;
    const store::ReviewItem item = *selected;
    const std::optional<store::Registration> done =
        ConfirmCustomer(this, item.customer, item.doubts,
                        [&item](const CustomerRecord &confirmed) { return intake::StoreFromReview(item, confirmed); });
    if (!done) {
        lastOutcome_ = QStringLiteral("名簿に登録しませんでした。");
        return;
    }
    lastOutcome_ = done->result == store::Registration::Result::Stored ? QStringLiteral("名簿登録終了しました。")
                                                                       : QStringLiteral("既に登録済です。");
    Reload();
}

void ReviewDialog::DismissSelected()
{
    const store::ReviewItem *selected = Selected();
    if (!selected)
        return;
    if (!listwin::AskYesNo(this,
                           QStringLiteral("「%1」の注文を、名簿に登録せずに一覧から消します。よろしいですか。")
                               .arg(selected->customer[CustomerRecord::Name]),
                           kTitle))
        return;
    const store::Outcome<bool> dropped = store::DropFromReview(selected->id);
    if (!dropped) {
        listwin::Warn(QStringLiteral("一覧から消せませんでした。\n") +
                      store::TroubleText(store::Action::List, dropped.trouble()));
        return;
    }
    lastOutcome_ = QStringLiteral("確認が必要な注文を1件破棄しました。");
    Reload();
}

}  // namespace mainwin
