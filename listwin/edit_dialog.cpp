#include "listwin/edit_dialog.h"

#include "listwin/dialogs.h"
#include "postal/postal.h"
#include "store/columns.h"
#include "toolkit/forward_keys.h"
#include "toolkit/toolkit.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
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
        return store::CharacterCount(input) <= max_ ? Acceptable : Invalid;
    }

private:
    int max_;
};

// What the address box gets from a place: the municipality, the town and,
// for a business's own code, its street.
QString AddressOf(const postal::Place &p)
{
    return p.municipality + p.town + p.street;
}

QString ChoiceText(const postal::Place &p)
{
    QString text = p.prefecture + AddressOf(p);
    if (!p.office.isEmpty())
        text += QStringLiteral("（") + p.office + QStringLiteral("）");
    else if (!p.note.isEmpty())
        text += QStringLiteral("（") + p.note + QStringLiteral("）");
    return text;
}

QString ShownCode(const QString &digits)
{
    return digits.left(3) + u'-' + digits.mid(3);
}

// A text as the town filter compares it: without case, width and blanks.
QString ForFilter(const QString &text)
{
    QString folded = text.normalized(QString::NormalizationForm_KC).toCaseFolded();
    folded.remove(u' ');
    folded.remove(u'\u3000');
    return folded;
}

// Which of several places a code stands for; -1 when the user declines. A
// code may have dozens of towns: the box above the list keeps only those
// whose name holds what is typed, and the arrow keys and Enter work from it.
int ChooseTown(QWidget *parent, const QString &code, const std::vector<postal::Place> &places)
{
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("TownChoiceDialog"));
    dialog.setWindowTitle(QStringLiteral("町域の選択"));
    dialog.setWindowIcon(toolkit::AppIcon());
    auto *layout = new QVBoxLayout(&dialog);
    auto *label = new QLabel(QStringLiteral("郵便番号 %1 の町域を選んでください。").arg(ShownCode(code)), &dialog);
    layout->addWidget(label);
    auto *filter = new QLineEdit(&dialog);
    filter->setObjectName(QStringLiteral("TownFilter"));
    filter->setPlaceholderText(QStringLiteral("町域名の一部を入れると絞り込みます"));
    filter->setAccessibleName(QStringLiteral("町域の絞り込み"));
    filter->setClearButtonEnabled(true);
    layout->addWidget(filter);
    auto *list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("TownChoices"));
    list->setAccessibleName(QStringLiteral("町域"));
    label->setBuddy(filter);
    QStringList folded;
    for (const postal::Place &p : places) {
        list->addItem(ChoiceText(p));
        folded << ForFilter(ChoiceText(p));
    }
    list->setCurrentRow(0);
    // Wide enough for a prefecture, a municipality and a town, and a dozen of them.
    list->setMinimumSize(list->fontMetrics().horizontalAdvance(QString(24, u'あ')), list->fontMetrics().height() * 14);
    layout->addWidget(list);
    auto *buttons = new QDialogButtonBox(&dialog);
    QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OK"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("Cancel"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    QObject::connect(filter, &QLineEdit::textChanged, &dialog, [=](const QString &text) {
        const QString part = ForFilter(text);
        int first = -1;
        for (int i = 0; i < list->count(); ++i) {
            const bool shown = folded[i].contains(part);
            list->item(i)->setHidden(!shown);
            if (shown && first < 0)
                first = i;
        }
        if (first < 0) {
            list->setCurrentRow(-1);
        } else if (!list->currentItem() || list->currentItem()->isHidden()) {
            list->setCurrentRow(first);
        }
        ok->setEnabled(first >= 0);
    });
    // Up and down move in the list while typing goes on in the box.
    toolkit::ForwardKeys(filter, list, {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown});
    layout->addWidget(buttons);
    filter->setFocus();
    if (listwin::ExecDialog(dialog) != QDialog::Accepted || !list->currentItem() || list->currentItem()->isHidden())
        return -1;
    return list->currentRow();
}

// Why the postal code contradicts the prefecture or the municipality; empty
// when it does not (an unknown code is no contradiction: it may be newer).
QString PostalDoubt(const CustomerRecord &c)
{
    const postal::Match match =
        postal::CheckAddress(c[CustomerRecord::PostalCode], c[CustomerRecord::Prefecture], c[CustomerRecord::Address]);
    if (match != postal::Match::OtherPrefecture && match != postal::Match::OtherMunicipality)
        return {};
    QStringList where;
    for (const postal::Place &p : postal::Lookup(c[CustomerRecord::PostalCode])) {
        const QString place = match == postal::Match::OtherPrefecture ? p.prefecture : p.prefecture + p.municipality;
        if (!where.contains(place))
            where << place;
    }
    const QString code = ShownCode(postal::NormaliseCode(c[CustomerRecord::PostalCode]));
    return match == postal::Match::OtherPrefecture
               ? QStringLiteral("郵便番号 %1 は%2の番号です。都道府県と合いません。").arg(code, where.join(u'・'))
               : QStringLiteral("郵便番号 %1 は%2の番号です。住所の市区町村と合いません。")
                     .arg(code, where.join(u'・'));
}

}  // namespace

CustomerDialog::CustomerDialog(const CustomerRecord &customer, QWidget *parent, Purpose purpose,
                               const std::vector<Doubt> &doubts)
    : QDialog(parent), doubts_(doubts)
{
    setObjectName(QStringLiteral("CustomerDialog"));
    setWindowTitle(purpose == Purpose::Add ? QStringLiteral("顧客の追加") : QStringLiteral("顧客の修正"));
    setWindowIcon(toolkit::AppIcon());
    auto *layout = new QVBoxLayout(this);
    // What is doubtful, and why, before the boxes.
    doubtNote_ = new QLabel(this);
    doubtNote_->setObjectName(QStringLiteral("DoubtNote"));
    doubtNote_->setWordWrap(true);
    doubtNote_->setStyleSheet(QStringLiteral("color: #b00000;"));
    doubtNote_->hide();
    layout->addWidget(doubtNote_);
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    layout->addLayout(form);
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        const store::Column &column = store::kColumns[i];
        auto *box = new QLineEdit(customer[i], this);
        box->setObjectName(QStringLiteral("Value%1").arg(i));
        box->setAccessibleName(column.name.toString());
        box->setValidator(new LengthValidator(column.size, box));
        // Widths follow the columns' sizes (half a full-width character per
        // character allowed), the address's capped at what a screen shows well.
        const int shown = std::min(column.size, 60);
        box->setFixedWidth(box->fontMetrics().horizontalAdvance(QString(shown, u'あ')) / 2 + 12);
        form->addRow(column.name.toString(), box);
        boxes_[i] = box;
    }
    // Where the postal code's place is shown once the code is typed.
    postalNote_ = new QLabel(this);
    postalNote_->setObjectName(QStringLiteral("PostalNote"));
    form->addRow(QString(), postalNote_);
    // Typed or pasted by the user only: opening a stored customer fills nothing.
    connect(boxes_[CustomerRecord::PostalCode], &QLineEdit::textEdited, this, &CustomerDialog::FillFromPostalCode);
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        connect(boxes_[i], &QLineEdit::textEdited, this, [this, i] {
            // A doubt handed in goes once its box is edited; the postal
            // code's own is looked at again with every change.
            std::erase_if(doubts_, [i](const Doubt &d) { return d.field == i; });
            ShowDoubts();
        });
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

    ShowDoubts();
    // The first doubtful box takes the focus, its value selected to be typed over.
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        if (!boxes_[i]->accessibleDescription().isEmpty()) {
            boxes_[i]->setFocus();
            boxes_[i]->selectAll();
            break;
        }
    }
}

void CustomerDialog::ShowDoubts()
{
    std::vector<Doubt> all = doubts_;
    if (const QString postal = PostalDoubt(Value()); !postal.isEmpty())
        all.push_back({CustomerRecord::PostalCode, postal});
    QStringList lines;
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        QStringList why;
        for (const Doubt &d : all)
            if (d.field == i)
                why << d.reason;
        // A red frame for the eye, the reason for a screen reader.
        boxes_[i]->setStyleSheet(why.isEmpty() ? QString()
                                               : QStringLiteral("QLineEdit { border: 2px solid #c00000; }"));
        boxes_[i]->setAccessibleDescription(why.join(QString()));
        if (!why.isEmpty())
            lines << store::kColumns[i].name.toString() + QStringLiteral("：") + why.join(QString());
    }
    doubtNote_->setText(lines.join(u'\n'));
    doubtNote_->setVisible(!lines.isEmpty());
}

void CustomerDialog::Mark(const std::vector<FieldMark> &marks)
{
    std::array<QStringList, CustomerRecord::kFieldCount> reasons;
    for (const FieldMark &m : marks) {
        if (m.field < reasons.size() && !reasons[m.field].contains(m.reason))
            reasons[m.field] << m.reason;
    }
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    // The boxes' form, wherever the notes above it have put it.
    QFormLayout *form = nullptr;
    for (int i = 0; i < layout->count() && !form; ++i)
        form = qobject_cast<QFormLayout *>(layout->itemAt(i)->layout());
    auto *note = new QLabel(QStringLiteral("メールから読み取りました。\n印のある項目を確かめてから、OK を押してください。"), this);
    note->setObjectName(QStringLiteral("MarksNote"));
    note->setWordWrap(true);
    layout->insertWidget(0, note);
    QLineEdit *first = nullptr;
    // From the last field up, so that each row's place is still its field's.
    for (std::size_t i = reasons.size(); i-- > 0;) {
        if (reasons[i].isEmpty())
            continue;
        QLineEdit *box = boxes_[i];
        // Marked by a tinted box and a note of its own: not by colour alone.
        box->setProperty("doubted", true);
        box->setStyleSheet(QStringLiteral("QLineEdit { background-color: #fff1b8; }"));
        box->setAccessibleDescription(reasons[i].join(u' '));
        auto *why = new QLabel(QStringLiteral("▲ ") + reasons[i].join(QStringLiteral("\n▲ ")), this);
        why->setObjectName(QStringLiteral("Mark%1").arg(i));
        why->setWordWrap(true);
        why->setStyleSheet(QStringLiteral("color: #7a4100;"));
        // As wide as the address box: a sentence of the postal code wraps once at most.
        why->setMinimumWidth(boxes_[CustomerRecord::Address]->maximumWidth());
        why->setMaximumWidth(boxes_[CustomerRecord::Address]->maximumWidth());
        form->insertRow(int(i) + 1, QString(), why);
        first = box;
    }
    if (!reasons[CustomerRecord::PostalCode].isEmpty()) {
        const CustomerRecord c = Value();
        toldContradiction_ = {c[CustomerRecord::PostalCode], c[CustomerRecord::Prefecture], c[CustomerRecord::Address]};
    }
    if (first) {
        first->setFocus();
        first->selectAll();
    }
}

CustomerRecord CustomerDialog::Value() const
{
    CustomerRecord c;
    for (std::size_t i = 0; i < boxes_.size(); ++i)
        c[i] = boxes_[i]->text();
    return c;
}

void CustomerDialog::AddPart(QWidget *part)
{
    auto *box = static_cast<QVBoxLayout *>(layout());
    part->setParent(this);
    box->insertWidget(box->count() - 1, part);
}

void CustomerDialog::FillFromPostalCode(const QString &text)
{
    const QString code = postal::NormaliseCode(text);
    if (code.isEmpty()) {
        postalNote_->clear();
        filledFor_.clear();
        return;
    }
    if (code == filledFor_)
        return;
    filledFor_ = code;
    std::vector<postal::Place> places = postal::Lookup(code);
    if (places.empty()) {
        postalNote_->setText(QStringLiteral("郵便番号データ（%1）にない番号です。").arg(postal::DataDate()));
        return;
    }
    QLineEdit *prefecture = boxes_[CustomerRecord::Prefecture];
    QLineEdit *address = boxes_[CustomerRecord::Address];
    const bool fillPrefecture = prefecture->text().trimmed().isEmpty();
    const bool fillAddress = address->text().trimmed().isEmpty();
    // A prefecture typed already narrows the choice to its places.
    if (!fillPrefecture) {
        std::vector<postal::Place> same;
        for (const postal::Place &p : places)
            if (postal::CheckAddress(code, prefecture->text(), p.prefecture + p.municipality) == postal::Match::Agrees)
                same.push_back(p);
        if (!same.empty())
            places = std::move(same);
    }
    postalNote_->setText(places.size() == 1 ? ChoiceText(places.front())
                                            : QStringLiteral("%1か所の町域がある番号です。").arg(places.size()));
    if (!fillPrefecture && !fillAddress)
        return;
    int chosen = 0;
    if (places.size() > 1 && fillAddress) {
        chosen = ChooseTown(this, code, places);
        if (chosen < 0)
            return;
        postalNote_->setText(ChoiceText(places[std::size_t(chosen)]));
    }
    const postal::Place &place = places[std::size_t(chosen)];
    if (fillPrefecture) {
        // With the address typed already, only a prefecture all places share.
        const bool shared = std::all_of(places.begin(), places.end(),
                                        [&](const postal::Place &p) { return p.prefecture == place.prefecture; });
        if (fillAddress || shared)
            prefecture->setText(place.prefecture);
    }
    if (fillAddress) {
        address->setText(AddressOf(place));
        // The block number follows; the cursor waits for it.
        address->setFocus();
        address->end(false);
    }
}

// True when the postal code agrees with the prefecture and the address, or
// the user saves all the same.
bool CustomerDialog::ConfirmPostalCode()
{
    const CustomerRecord c = Value();
    // Its mark said so already, and nothing of it changed since.
    if (toldContradiction_ && *toldContradiction_ == std::array<QString, 3>{c[CustomerRecord::PostalCode],
                                                                           c[CustomerRecord::Prefecture],
                                                                           c[CustomerRecord::Address]})
        return true;
    const QString doubt = PostalDoubt(c);
    if (doubt.isEmpty())
        return true;
    return listwin::AskYesNo(this, doubt + QStringLiteral("\nこのまま保存しますか？"),
                             QStringLiteral("郵便番号の確認"));
}

void CustomerDialog::done(int result)
{
    if (result == QDialog::Accepted && !ConfirmPostalCode())
        return;
    QDialog::done(result);
}
