#include "listwin/list_window.h"

#include "listwin/customer_list_model.h"
#include "listwin/guide_window.h"

#include "store/customer_list.h"
#include "store/outbox.h"
#include "store/list_types.h"
#include "store/trouble.h"
#include "toolkit/toolkit.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QResizeEvent>
#include <QSettings>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolBar>
#include <QHeaderView>
#include <QTableView>
#include <QStringBuilder>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>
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

QSettings Settings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("velmiro"), QStringLiteral("velmiro"));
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
    // Resizable, from the size first given, which the controls above the
    // lines need; the size the user leaves it at is kept for the next time.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    const QSize first(toolkit::TwipsToPixels(kClientWidth), toolkit::TwipsToPixels(kClientHeight));
    setMinimumSize(first);
    resize(first.expandedTo(Settings().value(QLatin1String(kSizeKey)).toSize()));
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
    customerList_->installEventFilter(this);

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

    // One search of every field beside the two filters, as the user types:
    // what the last search read is searched again, not the store.
    // A short title: at the first size the frame is narrow.
    searchFrame_ = new QGroupBox(QStringLiteral("全項目から検索"), this);
    searchFrame_->setObjectName(QStringLiteral("searchFrame"));
    searchBox_ = new QLineEdit(searchFrame_);
    searchBox_->setObjectName(QStringLiteral("searchBox"));
    searchBox_->setPlaceholderText(QStringLiteral("電話・〒・住所・名前"));
    searchBox_->setClearButtonEnabled(true);
    searchBox_->setAccessibleName(QStringLiteral("探す文字"));
    searchBox_->setAccessibleDescription(
        QStringLiteral("電話番号（下4けたも）、郵便番号、住所の一部、名前で、表示しているお客様から探します。"));
    searchSoon_ = new QTimer(this);
    searchSoon_->setSingleShot(true);
    searchSoon_->setInterval(0);
    connect(searchSoon_, &QTimer::timeout, this, &ListWindow::SearchAsTyped);
    connect(searchBox_, &QLineEdit::textChanged, searchSoon_, qOverload<>(&QTimer::start));
    connect(searchBox_, &QLineEdit::returnPressed, this, &ListWindow::SearchAsTyped);
    // Enter in a filter box searches as its button does.
    connect(prefectureFilter_, &QLineEdit::returnPressed, prefectureFilterButton_, &QPushButton::click);
    connect(nameFilter_, &QLineEdit::returnPressed, nameFilterButton_, &QPushButton::click);
    auto *find = new QAction(this);
    find->setObjectName(QStringLiteral("FindAction"));
    find->setShortcut(QKeySequence::Find);
    find->setShortcutContext(Qt::WindowShortcut);
    addAction(find);
    connect(find, &QAction::triggered, this, [this] {
        searchBox_->setFocus(Qt::ShortcutFocusReason);
        searchBox_->selectAll();
    });

    QWidget::setTabOrder(showAllButton_, searchBox_);

    // The columns view: the same model, its line column hidden; a heading
    // sorts, a third click gives the list's own order back.
    customerTable_ = new QTableView(this);
    customerTable_->setObjectName(QStringLiteral("customerTable"));
    customerTable_->setModel(lines_);
    customerTable_->setColumnHidden(listwin::CustomerListModel::kLineColumn, true);
    customerTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    customerTable_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    customerTable_->setWordWrap(false);
    customerTable_->setTabKeyNavigation(false);  // Tab leaves the view, as from the lines
    customerTable_->verticalHeader()->hide();
    customerTable_->verticalHeader()->setDefaultSectionSize(customerTable_->fontMetrics().height() + 6);
    customerTable_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    customerTable_->horizontalHeader()->setSectionsMovable(false);
    customerTable_->horizontalHeader()->setSortIndicatorClearable(true);
    customerTable_->horizontalHeader()->setStretchLastSection(true);
    customerTable_->setAccessibleName(QStringLiteral("検索結果の表"));
    customerTable_->setAccessibleDescription(
        QStringLiteral("お客様1人につき1行：名前、郵便番号、都道府県、住所、電話番号の列です。見出しで並べ替えます。"));
    customerTable_->installEventFilter(this);
    customerTable_->hide();
    QWidget::setTabOrder(customerList_, customerTable_);
    {
        const QSettings settings = Settings();
        QHeaderView *header = customerTable_->horizontalHeader();
        for (int column = 1; column < lines_->columnCount(); ++column)
            header->resizeSection(column, toolkit::TwipsToPixels(column == 4 ? 3600 : 1500));
        if (!header->restoreState(settings.value(QLatin1String(kColumnsKey)).toByteArray()))
            header->setSortIndicator(-1, Qt::AscendingOrder);
        customerTable_->setColumnHidden(listwin::CustomerListModel::kLineColumn, true);
        customerTable_->setSortingEnabled(true);
    }

    placeLabel_ = new QLabel(this);
    placeLabel_->setObjectName(QStringLiteral("placeLabel"));
    placeLabel_->setAccessibleDescription(QStringLiteral("名簿がどこにあるかを表示します。"));
    placeLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    connect(showAllButton_, &QPushButton::clicked, this, &ListWindow::ShowAll);
    connect(prefectureFilterButton_, &QPushButton::clicked, this, &ListWindow::FilterByPrefecture);
    connect(nameFilterButton_, &QPushButton::clicked, this, &ListWindow::FilterByName);
    SetUpListActions();
    SetUpToolBar();
    LayOut();
    ShowPlace();
    ShowColumns(Settings().value(QLatin1String(kViewKey)).toString() == u"columns");
    ShownView()->setFocus();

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

void ListWindow::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    LayOut();
}

void ListWindow::LayOut()
{
    if (!toolBar_)
        return;  // still being built
    const auto px = [](int twips) { return toolkit::TwipsToPixels(twips); };
    // The controls above keep their places; the lines take what is left
    // between them and the rows at the bottom, as wide as the window.
    const int left = px(120), right = width() - px(90);
    const int placeHeight = placeLabel_->sizeHint().height();
    const int placeTop = height() - px(45) - placeHeight;
    placeLabel_->setGeometry(left, placeTop, right - left, placeHeight);
    const int barHeight = toolBar_->sizeHint().height();
    const int barTop = placeTop - px(30) - barHeight;
    toolBar_->setGeometry(left, barTop, right - left, barHeight);
    const int top = px(1080);
    customerList_->setGeometry(left, top, right - left, std::max(0, barTop - px(45) - top));
    customerTable_->setGeometry(customerList_->geometry());
    // The search beside the filters, as wide as the window lets it be.
    const int searchLeft = px(6720);
    searchFrame_->setGeometry(searchLeft, px(120), std::max(px(1500), right - searchLeft), px(600));
    searchBox_->setGeometry(px(120), px(240), searchFrame_->width() - px(240), px(270));
}

void ListWindow::SearchAsTyped()
{
    searchSoon_->stop();
    if (searchBox_->text() == lines_->SearchText())
        return;
    std::optional<toolkit::BusyPointer> busy;
    if (lines_->ReadCount() > 200000)
        busy.emplace();  // a keystroke over a large list takes a moment
    const long count = long(lines_->Search(searchBox_->text()));
    resultLabel_->setText(ResultText(count));
    UpdateListActions();
}

void ListWindow::KeepSize()
{
    QSettings settings = Settings();
    settings.setValue(QLatin1String(kSizeKey), isMaximized() ? normalGeometry().size() : size());
    settings.setValue(QLatin1String(kViewKey), customerTable_->isVisible() ? QStringLiteral("columns") : QStringLiteral("lines"));
    settings.setValue(QLatin1String(kColumnsKey), customerTable_->horizontalHeader()->saveState());
}

QAbstractItemView *ListWindow::ShownView() const
{
    if (customerTable_ && !customerTable_->isHidden())
        return customerTable_;
    return customerList_;
}

QModelIndex ListWindow::ShownIndex(int row) const
{
    // The table's first visible column, the list's only one.
    QAbstractItemView *view = ShownView();
    return view->model()->index(row, view == customerTable_ ? 1 : 0);
}

void ListWindow::ShowColumns(bool columns)
{
    QAbstractItemView *from = ShownView();
    QAbstractItemView *to = columns ? static_cast<QAbstractItemView *>(customerTable_) : customerList_;
    if (QAction *choice = findChild<QAction *>(columns ? QStringLiteral("ColumnsViewAction") : QStringLiteral("LinesViewAction")))
        choice->setChecked(true);
    if (from == to)
        return;
    // The lines keep the list's own order; the columns the sort last chosen.
    QHeaderView *header = customerTable_->horizontalHeader();
    if (columns)
        lines_->sort(header->sortIndicatorSection(), header->sortIndicatorOrder());
    else
        lines_->sort(listwin::CustomerListModel::kLineColumn, Qt::AscendingOrder);
    // What was selected and current stays so in the other view.
    std::vector<int> selected;
    for (const QModelIndex &index : from->selectionModel()->selectedRows(from == customerTable_ ? 1 : 0))
        selected.push_back(index.row());
    const int current = from->currentIndex().row();
    const bool hadFocus = from->hasFocus();
    from->hide();
    to->show();
    QItemSelection selection;
    for (int row : selected)
        selection.select(ShownIndex(row), ShownIndex(row));
    const QItemSelectionModel::SelectionFlags rows = QItemSelectionModel::Rows;
    if (current >= 0)
        to->selectionModel()->setCurrentIndex(ShownIndex(current), QItemSelectionModel::NoUpdate);
    to->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | rows);
    from->selectionModel()->clear();
    if (current >= 0)
        to->scrollTo(ShownIndex(current));
    if (hadFocus)
        to->setFocus();
    UpdateListActions();
}

void ListWindow::done(int result)
{
    KeepSize();
    QDialog::done(result);
}

void ListWindow::closeEvent(QCloseEvent *event)
{
    KeepSize();
    QDialog::closeEvent(event);
}

bool ListWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Reached with Tab, a list with nothing selected selects the line it
    // stands on, so that what acts on "the selected line" has one.
    if (event->type() == QEvent::FocusIn) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        auto *view = qobject_cast<QAbstractItemView *>(watched);
        if (view && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) && view->model() &&
            view->model()->rowCount() > 0 && !view->selectionModel()->hasSelection()) {
            const QModelIndex current = view->currentIndex().isValid() ? view->currentIndex() : view->model()->index(0, 0);
            view->selectionModel()->setCurrentIndex(current,
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
    }
    return QDialog::eventFilter(watched, event);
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
    // Everyone: the search box's text goes too.
    if (!searchBox_->text().isEmpty()) {
        const QSignalBlocker quiet(searchBox_);
        searchBox_->clear();
        lines_->Search(QString());
    }
    const store::Done search = ListSearch(store::ListFilter::All, {});
    if (search)
        return;
    const store::Trouble trouble = search.trouble();
    // A busy file, or one that cannot be read for now, still holds the
    // customers: the window stays open and 全件表示 tries again.
    // A newer program's list is left as it is, the line says so.
    if (!store::NoCustomerFile(trouble)) {
        if (!ShowSearchFailed(trouble))
            return;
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

bool ListWindow::ShowSearchFailed(store::Trouble trouble)
{
    // The database and row set are closed by now; say so and leave the
    // window usable for the next try. A server's trouble is told on the
    // label's tooltip, which has room for one line only.
    // With the list's server away, the list last read stays in sight under
    // a banner that says why; the next search or 全件表示 asks again.
    if (store::HoldsForServer(trouble) && lines_->Unpark()) {
        resultLabel_->setText(ResultText(long(lines_->rowCount())));
        resultLabel_->setToolTip(QString());
        const QString why = store::ServerTroubleText(trouble);
        ShowPlace((why.isEmpty() ? QStringLiteral("名簿のサーバーにつながりません。") : why) +
                      QStringLiteral("前に読んだ名簿を表示しています。"),
                  true);
        UpdateListActions();
        return false;
    }
    ClearLines();
    resultLabel_->setText(kSearchFailed);
    resultLabel_->setToolTip(store::ServerTroubleText(trouble));
    return true;
}

store::Done ListWindow::ListSearch(store::ListFilter filter, const QString &text)
{
    lastSearch_ = {filter, text};
    const toolkit::BusyPointer busy;  // until the search ends, whichever way
    resultLabel_->setText(kSearching);
    toolkit::RepaintNow(resultLabel_);
    // Out of sight while the store reads, but kept for a server that does not answer.
    customerList_->selectionModel()->clear();
    customerTable_->selectionModel()->clear();
    lines_->Park();
    toolkit::RepaintNow(ShownView());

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
    if (placeLabel_->property("banner").toBool())
        ShowPlace();  // read anew: the banner goes
    return {};
}

void ListWindow::ClearLines()
{
    // The selection first, so that the actions hear it is gone.
    customerList_->selectionModel()->clear();
    customerTable_->selectionModel()->clear();
    lines_->Clear();
}
