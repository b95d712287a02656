#include "listwin/form2.h"

#include "dao/dao.h"
#include "toolkit/toolkit.h"
#include "store/customer_db.h"
#include "store/trouble.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStringBuilder>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace {

const QString kCaption = QStringLiteral("顧客名簿\u3000");
const QString kSearching = QStringLiteral("検索中：しばらくお待ちください。");
const QString kNoData = QStringLiteral("登録データがありません。");
const QString kErrorTitle = QStringLiteral("エラー");
const QString kSearchFailed = QStringLiteral("検索できませんでした。");

QString ResultText(long count)
{
    return QStringLiteral("検索結果：") + QString::number(count) + QStringLiteral("件");
}

QPushButton *NewButton(const QString &caption, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    // In a dialog a button would take Enter while it has the focus.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

// Gives every line the width of the widest one. The list then lays out a
// hundred thousand lines without measuring each (uniform item sizes), and its
// horizontal scroll bar still reaches the end of the longest line.
class Form2::LineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // An estimate from per-character advances: shaping every line is what
    // made long lists slow, and a few pixels too many cost nothing.
    void StartMeasuring(const QFont &font)
    {
        // The advances outlive the window while the font stays: asking
        // FreeType for every character again cost each opening of the list
        // a few milliseconds.
        static Advances shared;
        if (shared.table.empty() || shared.font != font) {
            shared.font = font;
            shared.metrics = QFontMetrics(font);
            shared.table.assign(0x10000, kUnknown);
        }
        advances_ = &shared;
        widest_ = 0;
    }
    // Each line as it is made, while its text is still in the cache.
    void Measure(const QString &line)
    {
        // 64 bits: a hostile file's name can be wider than an int counts.
        qint64 width = 0;
        std::vector<std::uint16_t> &table = advances_->table;
        for (QChar ch : line) {
            std::uint16_t &w = table[ch.unicode()];
            if (w == kUnknown)
                w = std::uint16_t(std::clamp(advances_->metrics.horizontalAdvance(ch), 0, kUnknown - 1));
            width += w;
        }
        widest_ = std::max(widest_, width);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const int own = option.fontMetrics.horizontalAdvance(index.data(Qt::DisplayRole).toString());
        const qint64 wanted = qint64(size.width()) - own + widest_;
        // No widget gets wider than this; beyond it the list could not scroll anyway.
        size.setWidth(int(std::min<qint64>(std::max<qint64>(wanted, size.width()), QWIDGETSIZE_MAX)));
        return size;
    }

private:
    static constexpr int kUnknown = 0xFFFF;
    struct Advances {
        QFont font;
        QFontMetrics metrics{QFont()};
        std::vector<std::uint16_t> table;  // per UTF-16 unit; small, so it stays in the cache
    };
    Advances *advances_ = nullptr;
    qint64 widest_ = 0;
};

Form2::Form2(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(kCaption);
    setWindowIcon(toolkit::AppIcon());
    toolkit::MakeFixedWindow(this, Qt::Dialog, kClientWidth, kClientHeight);
    setModal(true);

    Command1 = NewButton(QStringLiteral("全件表示"), QStringLiteral("Command1"), this);
    toolkit::PlaceTwips(Command1, 5520, 240, 1095, 735);

    Frame1[1] = new QGroupBox(QStringLiteral("名前による絞込み"), this);
    Frame1[1]->setObjectName(QStringLiteral("Frame1_1"));
    toolkit::PlaceTwips(Frame1[1], 2520, 120, 2895, 600);

    Text2 = new QLineEdit(Frame1[1]);
    Text2->setObjectName(QStringLiteral("Text2"));
    toolkit::PlaceTwips(Text2, 120, 240, 1695, 270);

    Command3 = NewButton(QStringLiteral("絞込み"), QStringLiteral("Command3"), Frame1[1]);
    toolkit::PlaceTwips(Command3, 1920, 240, 855, 255);

    Frame1[0] = new QGroupBox(QStringLiteral("都道府県による絞込み"), this);
    Frame1[0]->setObjectName(QStringLiteral("Frame1_0"));
    toolkit::PlaceTwips(Frame1[0], 120, 120, 2295, 600);

    Command2 = NewButton(QStringLiteral("絞込み"), QStringLiteral("Command2"), Frame1[0]);
    toolkit::PlaceTwips(Command2, 1320, 240, 855, 255);

    Text1 = new QLineEdit(Frame1[0]);
    Text1->setObjectName(QStringLiteral("Text1"));
    toolkit::PlaceTwips(Text1, 120, 240, 1095, 270);

    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setSortingEnabled(false);
    List1->setUniformItemSizes(true);
    List1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lineDelegate_ = new LineDelegate(List1);
    List1->setItemDelegate(lineDelegate_);
    toolkit::PlaceTwips(List1, 120, 1080, 8175, 3660);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    toolkit::PlaceTwips(Label1, 120, 720, 5295, 255);

    // What a screen reader says beside the visible texts, which stay as they
    // are; the two 絞込み buttons are told apart by what they filter.
    Command1->setAccessibleDescription(QStringLiteral("登録済みのお客様を全件表示します。"));
    Text1->setAccessibleName(QStringLiteral("絞り込む都道府県"));
    Text1->setAccessibleDescription(QStringLiteral("この文字を都道府県に含むお客様を探します。"));
    Command2->setAccessibleName(QStringLiteral("都道府県で絞込み"));
    Command2->setAccessibleDescription(QStringLiteral("入力した文字を都道府県に含むお客様を表示します。"));
    Text2->setAccessibleName(QStringLiteral("絞り込む名前"));
    Text2->setAccessibleDescription(QStringLiteral("この文字を名前に含むお客様を探します。"));
    Command3->setAccessibleName(QStringLiteral("名前で絞込み"));
    Command3->setAccessibleDescription(QStringLiteral("入力した文字を名前に含むお客様を表示します。"));
    List1->setAccessibleName(QStringLiteral("検索結果"));
    List1->setAccessibleDescription(
        QStringLiteral("お客様1人につき1行：名前、郵便番号、都道府県と住所、電話番号の順です。"));
    Label1->setAccessibleDescription(QStringLiteral("検索の状況と、見つかったお客様の件数を表示します。"));

    // Keyboard focus: the list, the prefecture filter, then the name filter's
    // button before its box, then show-all.
    QWidget::setTabOrder(List1, Text1);
    QWidget::setTabOrder(Text1, Command2);
    QWidget::setTabOrder(Command2, Command3);
    QWidget::setTabOrder(Command3, Text2);
    QWidget::setTabOrder(Text2, Command1);
    List1->setFocus();

    connect(Command1, &QPushButton::clicked, this, &Form2::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Form2::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &Form2::Command3_Click);
    SetUpListActions();

    Form_Load();
}

Form2::~Form2() = default;

QPointF Form2::Placement(QSizeF screen, QSizeF window)
{
    const double top = std::floor((screen.height() - window.height()) / 3.0);
    const double left = std::floor((screen.width() - window.width()) / 2.0);
    return {left, top};
}

// A column without a value reads as empty. Built in one allocation
// (QStringBuilder): the list may have a hundred thousand.
QString Form2::ListLine(const CustomerRecord &c)
{
    return c[CustomerRecord::Name] % u" : " % c[CustomerRecord::PostalCode] % u" : " % c[CustomerRecord::Prefecture] %
           c[CustomerRecord::Address] % u"\u3000電話番号\uFF1A" % c[CustomerRecord::Telephone];
}

QString Form2::ListLine(const store::CustomerView &c)
{
    // The stored bytes joined first and converted once: one text per line
    // rather than one per value and another for the line.
    static std::string line;
    const auto add = [](QByteArrayView bytes) { line.append(bytes.data(), std::size_t(bytes.size())); };
    line.clear();
    add(c[CustomerRecord::Name]);
    line += " : ";
    add(c[CustomerRecord::PostalCode]);
    line += " : ";
    add(c[CustomerRecord::Prefecture]);
    add(c[CustomerRecord::Address]);
    line += "\u3000電話番号\uFF1A";
    add(c[CustomerRecord::Telephone]);
    return dao::TextFromUtf8(QByteArrayView(line.data(), qsizetype(line.size())));
}

void Form2::keyPressEvent(QKeyEvent *event)
{
    // Only the close box closes the list; Escape would reject the dialog.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void Form2::Form_Load()
{
    toolkit::PlaceByOuterSize(this, [](QSizeF outer) { return Placement(toolkit::ScreenSizeTwips(), outer); });
    toolkit::PressButton(Command1);
}

void Form2::Command1_Click()
{
    try {
        ListSearch(store::ListFilter::All, {});
    } catch (const std::exception &e) {
        // A busy file, or one that cannot be read for now, still holds the
        // customers: the window stays open and 全件表示 tries again.
        if (!store::NoCustomerFile(store::Diagnose(e))) {
            ShowSearchFailed();
            return;
        }
        // No customer file at all; the program ends, so nothing is tidied first.
        toolkit::ShowMessageBox(kNoData, kErrorTitle, toolkit::MessageIcon::Warning);
        toolkit::EndProgram();
    }
}

void Form2::Command2_Click()
{
    if (Text1->text().isEmpty())
        return;
    FilterSearch(store::ListFilter::Prefecture, Text1->text());
}

void Form2::Command3_Click()
{
    if (Text2->text().isEmpty())
        return;
    FilterSearch(store::ListFilter::Name, Text2->text());
}

void Form2::FilterSearch(store::ListFilter filter, const QString &text)
{
    try {
        ListSearch(filter, text);
    } catch (const std::exception &) {
        ShowSearchFailed();
    }
}

void Form2::ShowSearchFailed()
{
    // The database and row set are closed by now; say so and leave the
    // window usable for the next try.
    List1->clear();
    rowIds_.clear();
    Label1->setText(kSearchFailed);
}

void Form2::ListSearch(store::ListFilter filter, const QString &text)
{
    lastSearch_ = {filter, text};
    const toolkit::BusyPointer busy;  // until the search ends, whichever way
    Label1->setText(kSearching);
    toolkit::RepaintNow(Label1);
    List1->clear();
    rowIds_.clear();
    toolkit::RepaintNow(List1);

    dao::Database db = store::OpenCustomerDatabase(store::Purpose::List);
    // Lines go into the list in one batch: the same lines in the same order,
    // with one layout instead of one per row.
    lineDelegate_->StartMeasuring(List1->font());
    std::vector<qint64> ids;
    const QStringList lines = store::ReadCustomerList(
        db, filter, text,
        [this](const store::CustomerView &c) {
            QString line = ListLine(c);
            lineDelegate_->Measure(line);
            return line;
        },
        &ids);
    const long count = long(lines.size());
    List1->addItems(lines);
    rowIds_ = std::move(ids);
    Label1->setText(ResultText(count));
    db.Close();
}
