#include "listwin/list_window.h"

#include "listwin/customer_list_model.h"

#include "store/customer_list.h"
#include "store/list_types.h"
#include "store/trouble.h"
#include "toolkit/toolkit.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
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
class ListWindow::LineDelegate : public QStyledItemDelegate {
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
            for (char32_t code = 0; code < 0x80; ++code)
                Learn(shared, code);  // every line has some: no check for them below
        }
        advances_ = &shared;
        widest_ = 0;
    }
    // Each line as it is read, from its UTF-8 while it is still in the cache:
    // no text is made of a line that is not shown.
    void Measure(QByteArrayView utf8)
    {
        // 64 bits: a hostile file's name can be wider than an int counts.
        qint64 width = 0;
        const std::uint16_t *table = advances_->table.data();
        const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
        const auto *end = p + utf8.size();
        while (p < end) {
            // The two kinds a Japanese line is made of first: ASCII and
            // three-byte characters (kana, kanji, full-width forms).
            if (*p < 0x80) {
                width += table[*p++];
                continue;
            }
            if ((*p & 0xF0) == 0xE0 && end - p >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
                const char32_t code = char32_t(*p & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | char32_t(p[2] & 0x3F);
                if (code >= 0x800 && (code < 0xD800 || code >= 0xE000)) {
                    width += table[code] != kUnknown ? table[code] : Learn(*advances_, code);
                    p += 3;
                    continue;
                }
            }
            width += OtherAdvance(p, end);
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
    static int Learn(Advances &advances, char32_t code)
    {
        const int w = std::clamp(advances.metrics.horizontalAdvance(QChar(code)), 0, kUnknown - 1);
        advances.table[code] = std::uint16_t(w);
        return w;
    }
    // The character at p of any other length, p moved past it. A broken
    // sequence counts as one U+FFFD per byte, near enough to how it is drawn.
    int OtherAdvance(const unsigned char *&p, const unsigned char *end)
    {
        const int length = *p >= 0xF0 ? 4 : *p >= 0xE0 ? 3 : *p >= 0xC0 ? 2 : 1;
        char32_t code = length == 1 ? 0xFFFD : char32_t(*p & (0x7F >> length));
        int i = 1;
        for (; i < length && p + i < end && (p[i] & 0xC0) == 0x80; ++i)
            code = (code << 6) | (p[i] & 0x3F);
        if (i < length || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) {
            code = 0xFFFD;
            i = 1;
        }
        p += i;
        if (code >= 0x10000)
            return advances_->metrics.horizontalAdvance(QString::fromUcs4(&code, 1));
        const std::uint16_t w = advances_->table[code];
        return w != kUnknown ? w : Learn(*advances_, code);
    }
    Advances *advances_ = nullptr;
    qint64 widest_ = 0;
};

ListWindow::ListWindow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ListWindow"));
    setWindowTitle(kCaption);
    setWindowIcon(toolkit::AppIcon());
    toolkit::MakeFixedWindow(this, Qt::Dialog, kClientWidth, kClientHeight);
    setModal(true);

    showAllButton_ = NewButton(QStringLiteral("全件表示"), QStringLiteral("showAllButton"), this);
    toolkit::PlaceTwips(showAllButton_, 5520, 240, 1095, 735);

    nameFrame_ = new QGroupBox(QStringLiteral("名前による絞込み"), this);
    nameFrame_->setObjectName(QStringLiteral("nameFrame"));
    toolkit::PlaceTwips(nameFrame_, 2520, 120, 2895, 600);

    nameFilter_ = new QLineEdit(nameFrame_);
    nameFilter_->setObjectName(QStringLiteral("nameFilter"));
    toolkit::PlaceTwips(nameFilter_, 120, 240, 1695, 270);

    nameFilterButton_ = NewButton(QStringLiteral("絞込み"), QStringLiteral("nameFilterButton"), nameFrame_);
    toolkit::PlaceTwips(nameFilterButton_, 1920, 240, 855, 255);

    prefectureFrame_ = new QGroupBox(QStringLiteral("都道府県による絞込み"), this);
    prefectureFrame_->setObjectName(QStringLiteral("prefectureFrame"));
    toolkit::PlaceTwips(prefectureFrame_, 120, 120, 2295, 600);

    prefectureFilterButton_ =
        NewButton(QStringLiteral("絞込み"), QStringLiteral("prefectureFilterButton"), prefectureFrame_);
    toolkit::PlaceTwips(prefectureFilterButton_, 1320, 240, 855, 255);

    prefectureFilter_ = new QLineEdit(prefectureFrame_);
    prefectureFilter_->setObjectName(QStringLiteral("prefectureFilter"));
    toolkit::PlaceTwips(prefectureFilter_, 120, 240, 1095, 270);

    customerList_ = new QListView(this);
    setAcceptDrops(true);  // customer list files to bring in
    customerList_->setObjectName(QStringLiteral("customerList"));
    lines_ = new listwin::CustomerListModel(customerList_);
    linesOnly_ = new listwin::LinesOnly(customerList_);
    linesOnly_->setSourceModel(lines_);
    customerList_->setModel(linesOnly_);
    customerList_->setUniformItemSizes(true);
    customerList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lineDelegate_ = new LineDelegate(customerList_);
    customerList_->setItemDelegate(lineDelegate_);
    toolkit::PlaceTwips(customerList_, 120, 1080, 8175, 3660);

    resultLabel_ = new QLabel(this);
    resultLabel_->setObjectName(QStringLiteral("resultLabel"));
    resultLabel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    toolkit::PlaceTwips(resultLabel_, 120, 720, 5295, 255);

    // What a screen reader says beside the visible texts, which stay as they
    // are; the two 絞込み buttons are told apart by what they filter.
    showAllButton_->setAccessibleDescription(QStringLiteral("登録済みのお客様を全件表示します。"));
    prefectureFilter_->setAccessibleName(QStringLiteral("絞り込む都道府県"));
    prefectureFilter_->setAccessibleDescription(QStringLiteral("この文字を都道府県に含むお客様を探します。"));
    prefectureFilterButton_->setAccessibleName(QStringLiteral("都道府県で絞込み"));
    prefectureFilterButton_->setAccessibleDescription(
        QStringLiteral("入力した文字を都道府県に含むお客様を表示します。"));
    nameFilter_->setAccessibleName(QStringLiteral("絞り込む名前"));
    nameFilter_->setAccessibleDescription(QStringLiteral("この文字を名前に含むお客様を探します。"));
    nameFilterButton_->setAccessibleName(QStringLiteral("名前で絞込み"));
    nameFilterButton_->setAccessibleDescription(QStringLiteral("入力した文字を名前に含むお客様を表示します。"));
    customerList_->setAccessibleName(QStringLiteral("検索結果"));
    customerList_->setAccessibleDescription(
        QStringLiteral("お客様1人につき1行：名前、郵便番号、都道府県と住所、電話番号の順です。"));
    resultLabel_->setAccessibleDescription(QStringLiteral("検索の状況と、見つかったお客様の件数を表示します。"));

    // Keyboard focus: the list, the prefecture filter, then the name filter's
    // button before its box, then show-all.
    QWidget::setTabOrder(customerList_, prefectureFilter_);
    QWidget::setTabOrder(prefectureFilter_, prefectureFilterButton_);
    QWidget::setTabOrder(prefectureFilterButton_, nameFilterButton_);
    QWidget::setTabOrder(nameFilterButton_, nameFilter_);
    QWidget::setTabOrder(nameFilter_, showAllButton_);
    customerList_->setFocus();

    connect(showAllButton_, &QPushButton::clicked, this, &ListWindow::ShowAll);
    connect(prefectureFilterButton_, &QPushButton::clicked, this, &ListWindow::FilterByPrefecture);
    connect(nameFilterButton_, &QPushButton::clicked, this, &ListWindow::FilterByName);
    SetUpListActions();

    PlaceAndShowAll();
}

ListWindow::~ListWindow() = default;

QPointF ListWindow::Placement(QSizeF screen, QSizeF window)
{
    const double top = std::floor((screen.height() - window.height()) / 3.0);
    const double left = std::floor((screen.width() - window.width()) / 2.0);
    return {left, top};
}

// A column without a value reads as empty. Built in one allocation
// (QStringBuilder): the list may have a hundred thousand.
QString ListWindow::ListLine(const CustomerRecord &c)
{
    return c[CustomerRecord::Name] % u" : " % c[CustomerRecord::PostalCode] % u" : " % c[CustomerRecord::Prefecture] %
           c[CustomerRecord::Address] % u"\u3000電話番号\uFF1A" % c[CustomerRecord::Telephone];
}

void ListWindow::keyPressEvent(QKeyEvent *event)
{
    // Only the close box closes the list; Escape would reject the dialog.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ListWindow::PlaceAndShowAll()
{
    toolkit::PlaceByOuterSize(this, [](QSizeF outer) { return Placement(toolkit::ScreenSizeTwips(), outer); });
    toolkit::PressButton(showAllButton_);
}

void ListWindow::ShowAll()
{
    const store::Done search = ListSearch(store::ListFilter::All, {});
    if (search)
        return;
    const store::Trouble trouble = search.trouble();
    // A busy file, or one that cannot be read for now, still holds the
    // customers: the window stays open and 全件表示 tries again.
    // A newer program's list is left as it is, the line says so.
    if (!store::NoCustomerFile(trouble)) {
        ShowSearchFailed(trouble);
        if (const QString why = store::TroubleText(store::Action::List, trouble); !why.isEmpty())
            resultLabel_->setText(why);
        return;
    }
    // The old program's Access file: the window stays open to move its customers over.
    if (trouble == store::Trouble::OldAccessFile) {
        ShowSearchFailed(trouble);
        resultLabel_->setText(store::TroubleText(store::Action::List, trouble));
        resultLabel_->setToolTip(QStringLiteral("右クリックの「以前の名簿を移す…」で、この名簿の顧客を移せます。"));
        return;
    }
    // No customer file at all; the program ends, so nothing is tidied first.
    toolkit::ShowMessageBox(kNoData, kErrorTitle, toolkit::MessageIcon::Warning);
    toolkit::EndProgram();
}

void ListWindow::FilterByPrefecture()
{
    if (prefectureFilter_->text().isEmpty())
        return;
    FilterSearch(store::ListFilter::Prefecture, prefectureFilter_->text());
}

void ListWindow::FilterByName()
{
    if (nameFilter_->text().isEmpty())
        return;
    FilterSearch(store::ListFilter::Name, nameFilter_->text());
}

void ListWindow::FilterSearch(store::ListFilter filter, const QString &text)
{
    if (const store::Done search = ListSearch(filter, text); !search)
        ShowSearchFailed(search.trouble());
}

void ListWindow::ShowSearchFailed(store::Trouble trouble)
{
    // The database and row set are closed by now; say so and leave the
    // window usable for the next try. A server's trouble is told on the
    // label's tooltip, which has room for one line only.
    ClearLines();
    resultLabel_->setText(kSearchFailed);
    resultLabel_->setToolTip(store::ServerTroubleText(trouble));
}

store::Done ListWindow::ListSearch(store::ListFilter filter, const QString &text)
{
    lastSearch_ = {filter, text};
    const toolkit::BusyPointer busy;  // until the search ends, whichever way
    resultLabel_->setText(kSearching);
    toolkit::RepaintNow(resultLabel_);
    ClearLines();
    toolkit::RepaintNow(customerList_);

    store::Outcome<store::CustomerList> list = store::OpenCustomerList(store::Purpose::List);
    if (!list)
        return list.trouble();
    // Every row read once, its line kept as bytes and measured on the way;
    // the list takes them in one batch, with one layout.
    lineDelegate_->StartMeasuring(customerList_->font());
    store::ListLines lines;
    std::vector<store::RowId> ids;
    store::Outcome<std::vector<std::uint32_t>> order =
        list->ReadRows(filter, text, [&](const store::CustomerView &c, store::RowId id) {
            lineDelegate_->Measure(lines.Add(c));
            ids.push_back(id);
        });
    list->Close();
    if (!order)
        return order.trouble();
    lines_->Show(std::move(lines), std::move(ids), std::move(*order));
    const long count = long(lines_->rowCount());
    resultLabel_->setText(ResultText(count));
    resultLabel_->setToolTip(QString());
    return {};
}

void ListWindow::ClearLines()
{
    // The selection first, so that the actions hear it is gone.
    customerList_->selectionModel()->clear();
    lines_->Clear();
}
