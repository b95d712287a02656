#include "list_fixture.h"
#include "listwin/list_window.h"
#include "store/schema.h"
#include "support/raw_sqlite.h"
#include "support/typing.h"
#include "support/windows.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolBar>
#include <QToolButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;
using listwin_test::Customer;
using listwin_test::StoreCustomers;
using support::Ui;

namespace {

// The label's text while a search runs. The layout test measures it as the widest text the label
// must hold, and the paint test compares against it exactly.
const QString kSearching = u"検索中：しばらくお待ちください。"_s;

// Reads the lines back from the list itself, top to bottom, so the result carries the order shown
// and not the order stored.
QStringList Lines(const ListWindow &f)
{
    QStringList lines;
    for (int i = 0; i < support::LineCount(Ui(f).customerList); ++i)
        lines.append(support::LineText(Ui(f).customerList, i));
    return lines;
}

// The name part of each line, for checks that care only which rows came back.
QStringList Names(const ListWindow &f)
{
    QStringList names;
    // Cuts at the first " : ", so "郵便なし :  : 大阪府北区…" gives "郵便なし". A name that itself held " : "
    // would come back shortened.
    for (const QString &line : Lines(f))
        names.append(line.section(u" : "_s, 0, 0));
    return names;
}

// Result(3) gives "検索結果：3件". It takes qsizetype so that the size of a Qt list can be passed in
// without narrowing.
QString Result(qsizetype n)
{
    return u"検索結果："_s + QString::number(n) + u"件"_s;
}

class ListWindowTest : public listwin_test::ListFixture {
protected:
    // The window is destroyed before the base class tears down, so no live window is left using
    // what the base undoes.
    void TearDown() override
    {
        form_.reset();
        ListFixture::TearDown();
    }
    // Builds the window without showing it. The constructor places it and runs the search, so
    // rows, locks and a screen size override must be in place before this call. The reference is
    // good until form_ is reset or Open is called again.
    ListWindow &Open()
    {
        form_ = std::make_unique<ListWindow>();
        return *form_;
    }
    // For tests that depend on painting, scroll ranges or keyboard focus. Qt reports a focus
    // widget only for an active window, hence the wait for activation.
    ListWindow &OpenShown()
    {
        ListWindow &f = Open();
        f.show();
        QApplication::setActiveWindow(&f);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&f));
        return f;
    }
    // Runs a filter through its box and button, as the user does.
    void Filter(QLineEdit *box, QPushButton *button, const QString &text)
    {
        // The text stays in the box after the click, so later steps of a test still find it there
        // unless they change it.
        box->setText(text);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Null until Open. Tests that go through several files reset it themselves, so that the old
    // window is gone before the file beneath it is replaced.
    std::unique_ptr<ListWindow> form_;
};

TEST_F(ListWindowTest, WindowAndControlsAsLaidOut)
{
    StoreCustomers({});
    ListWindow &f = Open();
    EXPECT_EQ(f.windowTitle(), u"顧客名簿\u3000"_s);
    EXPECT_EQ(f.windowIcon().cacheKey(), toolkit::AppIcon().cacheKey());
    // It opens at its first size and may grow (never shrink below it).
    EXPECT_TRUE(f.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(f.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(f.windowFlags() & Qt::WindowCloseButtonHint);

    auto px = [](int twips) { return toolkit::TwipsToPixels(twips); };
    auto rect = [&](int l, int t, int w, int h) { return QRect(px(l), px(t), px(w), px(h)); };
    EXPECT_EQ(f.size(), QSize(px(8385), px(4845)));
    EXPECT_EQ(f.minimumSize(), f.size());
    EXPECT_GT(f.maximumWidth(), f.width());

    struct Control {
        QWidget *widget;
        QWidget *inside;
        QRect geometry;
    };
    const Control controls[] = {
        {Ui(f).showAllButton, &f, rect(5520, 240, 1095, 735)},
        {Ui(f).nameFrame, &f, rect(2520, 120, 2895, 600)},
        {Ui(f).nameFilter, Ui(f).nameFrame, rect(120, 240, 1695, 270)},
        {Ui(f).nameFilterButton, Ui(f).nameFrame, rect(1920, 240, 855, 255)},
        {Ui(f).prefectureFrame, &f, rect(120, 120, 2295, 600)},
        {Ui(f).prefectureFilterButton, Ui(f).prefectureFrame, rect(1320, 240, 855, 255)},
        {Ui(f).prefectureFilter, Ui(f).prefectureFrame, rect(120, 240, 1095, 270)},
        {Ui(f).resultLabel, &f, rect(120, 720, 5295, 255)},
    };
    for (const Control &c : controls) {
        SCOPED_TRACE(c.widget->objectName().toStdString());
        EXPECT_EQ(c.widget->parentWidget(), c.inside);
        EXPECT_EQ(c.widget->geometry(), c.geometry);
        EXPECT_TRUE(c.inside->rect().contains(c.widget->geometry()));
        EXPECT_TRUE(c.widget->isEnabled());
        for (const Control &other : controls) {
            if (&other != &c && other.inside == c.inside) {
                EXPECT_FALSE(c.widget->geometry().intersects(other.geometry))
                    << "overlaps " << other.widget->objectName().toStdString();
            }
        }
    }

    // The lines start where they did, as wide; the actions take the bottom.
    const QRect lines = Ui(f).customerList->geometry();
    EXPECT_EQ(lines.topLeft(), QPoint(px(120), px(1080)));
    EXPECT_EQ(lines.width(), px(8175));
    auto *bar = f.findChild<QWidget *>(u"ListToolBar"_s);
    ASSERT_NE(bar, nullptr);
    EXPECT_LT(lines.bottom(), bar->geometry().top());
    EXPECT_TRUE(f.rect().contains(bar->geometry()));
    EXPECT_GE(lines.height(), 5 * Ui(f).customerList->fontMetrics().height());

    EXPECT_EQ(Ui(f).showAllButton->text(), u"全件表示"_s);
    EXPECT_EQ(Ui(f).prefectureFilterButton->text(), u"絞込み"_s);
    EXPECT_EQ(Ui(f).nameFilterButton->text(), u"絞込み"_s);
    EXPECT_EQ(Ui(f).prefectureFrame->title(), u"都道府県による絞込み"_s);
    EXPECT_EQ(Ui(f).nameFrame->title(), u"名前による絞込み"_s);
    EXPECT_TRUE(Ui(f).prefectureFilter->text().isEmpty());
    EXPECT_TRUE(Ui(f).nameFilter->text().isEmpty());
    EXPECT_NE(Ui(f).resultLabel->frameShape(), QFrame::NoFrame);
    for (QPushButton *b : {Ui(f).showAllButton, Ui(f).prefectureFilterButton, Ui(f).nameFilterButton})
        EXPECT_FALSE(b->isDefault() || b->autoDefault()) << b->objectName().toStdString();

    // The window's font fits: frame titles, button captions and the longest
    // label text are not cut off.
    const QFontMetrics fm = f.fontMetrics();
    for (QGroupBox *frame : {Ui(f).prefectureFrame, Ui(f).nameFrame})
        EXPECT_LT(fm.horizontalAdvance(frame->title()), frame->width());
    for (QPushButton *b : {Ui(f).showAllButton, Ui(f).prefectureFilterButton, Ui(f).nameFilterButton}) {
        EXPECT_LT(fm.horizontalAdvance(b->text()), b->width());
        EXPECT_LE(fm.height(), b->height());
    }
    EXPECT_LT(fm.horizontalAdvance(kSearching), Ui(f).resultLabel->contentsRect().width());
    EXPECT_LE(fm.height(), Ui(f).resultLabel->contentsRect().height());
}

// First case: 19200 - 8385 = 10815, half is 5407.5, floored to 5407; 10800 - 4845 = 5955, a third
// is 1985. In the last case 4000 - 4845 = -845, a third is -281.67, which floors to -282 where
// truncation would give -281.
TEST_F(ListWindowTest, PlacementFormula)
{
    // Centred across, a third of the free height from the top, floored.
    EXPECT_EQ(ListWindow::Placement({19200, 10800}, {8385, 4845}), QPointF(5407, 1985));
    // One twip free across gives 0.5, floored to 0; three free down give exactly 1.
    EXPECT_EQ(ListWindow::Placement({8386, 4848}, {8385, 4845}), QPointF(0, 1));
    // A window larger than the screen: negative, and -0.5 floors to -1.
    EXPECT_EQ(ListWindow::Placement({8384, 4000}, {8385, 4845}), QPointF(-1, -282));
}

TEST_F(ListWindowTest, LoadPlacesWindowEvenOffTheScreen)
{
    StoreCustomers({});
    // Must come before Open, because the window is placed while it is being constructed.
    toolkit::SetScreenSizeOverride(QSizeF(6000, 3000));
    ListWindow &f = Open();
    // Uses the window's real outer size, so the expected position also holds where the platform
    // adds a frame around the 8385 by 4845 twips.
    const QPointF at = ListWindow::Placement({6000, 3000}, toolkit::OuterSizeTwips(&f));
    // Makes sure the case is the intended one. Even without a frame the free space is 6000 - 8385
    // = -2385 across and 3000 - 4845 = -1845 down, so both coordinates are negative and must be
    // used without being clamped to 0.
    EXPECT_LT(at.x(), 0);
    EXPECT_LT(at.y(), 0);
    EXPECT_EQ(f.pos(), QPoint(toolkit::TwipsToPixels(at.x()), toolkit::TwipsToPixels(at.y())));
}

TEST_F(ListWindowTest, OpeningListsEveryRowInJapaneseNameOrder)
{
    // Stored out of order; kana sort by reading, not by code point
    // (binary order would put あべ before アオキ, and ABC last).
    StoreCustomers({
        Customer(u"いとう"_s, u"1"_s, u"東京都"_s, u"a"_s, u"1"_s),
        Customer(u"あべ"_s, u"2"_s, u"大阪府"_s, u"b"_s, u"2"_s),
        Customer(u"ABC商店"_s, u"3"_s, u"京都府"_s, u"c"_s, u"3"_s),
        Customer(u"アオキ"_s, u"4"_s, u"北海道"_s, u"d"_s, u"4"_s),
        Customer(u"うえだ"_s, u"5"_s, u"沖縄県"_s, u"e"_s, u"5"_s),
    });
    ListWindow &f = Open();
    // アオキ comes before あべ because the second kana decides, オ before べ, whether written in katakana
    // or hiragana.
    EXPECT_EQ(Names(f), (QStringList{u"ABC商店"_s, u"アオキ"_s, u"あべ"_s, u"いとう"_s, u"うえだ"_s}));
    EXPECT_EQ(Ui(f).resultLabel->text(), Result(5));
    EXPECT_EQ(toolkit::MousePointer(), toolkit::Pointer::Default);
    EXPECT_FALSE(listwin_test::HeldOpen(u"meibo.mdb"_s));  // closed after the search
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(ends_, 0);
}

// A table without rows is a valid result: count 0 and no warning. A missing table is a failure,
// tested further down.
TEST_F(ListWindowTest, EmptyTableListsNothing)
{
    StoreCustomers({});
    ListWindow &f = Open();
    EXPECT_EQ(support::LineCount(Ui(f).customerList), 0);
    EXPECT_EQ(Ui(f).resultLabel->text(), Result(0));
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(ListWindowTest, LineFormat)
{
    StoreCustomers({
        Customer(u"山田太郎"_s, u"100-0001"_s, u"東京都"_s, u"千代田区1-1"_s, u"03-1234-5678"_s),
        Customer(u"郵便なし"_s, QString(), u"大阪府"_s, u"北区"_s, u"06-1"_s),
        Customer(u" 空白 "_s, u" "_s, u"\u3000"_s, u" x "_s, u" "_s),
    });
    // Raw SQL puts NULLs and empty texts into separate rows, to show that both read as empty in a
    // line.
    listwin_test::RawSql("INSERT INTO meibo VALUES (NULL, NULL, NULL, NULL, NULL);"
                         "INSERT INTO meibo VALUES ('', '', '', '', '');"
                         "INSERT INTO meibo VALUES ('一部', NULL, '京都府', NULL, '075');");
    ListWindow &f = Open();
    // Prefecture and address follow each other without a separator, and blanks stay as stored. The
    // separators remain when a value is missing, so the all-NULL and the all-empty row give the
    // same line and it is expected twice.
    QStringList expected{
        u"山田太郎 : 100-0001 : 東京都千代田区1-1\u3000電話番号\uFF1A03-1234-5678"_s,
        u"郵便なし :  : 大阪府北区\u3000電話番号\uFF1A06-1"_s,
        u" 空白  :   : \u3000 x \u3000電話番号\uFF1A "_s,
        u" :  : \u3000電話番号\uFF1A"_s,  // no value at all
        u" :  : \u3000電話番号\uFF1A"_s,  // empty texts
        u"一部 :  : 京都府\u3000電話番号\uFF1A075"_s,
    };
    // With both lists sorted the same way, the comparison ignores order but still counts
    // duplicates, so losing one of the two equal lines would fail.
    QStringList lines = Lines(f);
    // Order is checked elsewhere; here only what each line reads.
    lines.sort();
    expected.sort();
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(Ui(f).resultLabel->text(), Result(6));
}

// Checks the horizontal scroll range against the true width of the longest line: too small a range
// would hide its end, too large a one would scroll into emptiness.
TEST_F(ListWindowTest, LongestLineCanBeScrolledTo)
{
    // The widths are estimated from the stored bytes, character by character.
    struct Case {
        const char *what;
        const char *address;  // SQL for the longest line's address
    };
    // hex(zeroblob(n)) is n pairs of "00", so replacing each pair repeats the text n times. The
    // first case gives 8 × 7 = 56 kanji followed by "1-1".
    const Case cases[] = {
        {"kanji and digits", "replace(hex(zeroblob(8)), '00', '東京都千代田区') || '1-1'"},
        {"outside the BMP", "replace(hex(zeroblob(30)), '00', '𠮷𩸽')"},
        {"half-width kana and Latin", "replace(hex(zeroblob(20)), '00', 'ｶﾅWi')"},
        {"bytes that are no UTF-8", "'北区' || CAST(X'FFE6B1C0' AS TEXT) || replace(hex(zeroblob(30)), '00', 'ab')"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh file, so it holds exactly three rows.
        QFile::remove(u"meibo.mdb"_s);
        // The longest line is neither the first nor the last.
        StoreCustomers({Customer(u"あ"_s, u"1"_s, u"東京都"_s, u"a"_s, u"1"_s),
                        Customer(u"う"_s, u"3"_s, u"京都府"_s, u"c"_s, u"3"_s)});
        // The address is an SQL expression, not a value, so it has to be spliced into the
        // statement for SQLite to evaluate.
        listwin_test::RawSql(
            ("INSERT INTO meibo VALUES ('い', '2', '大阪府', " + std::string(c.address) + ", '03-1234-5678')").c_str());
        ListWindow &f = OpenShown();
        ASSERT_EQ(support::LineCount(Ui(f).customerList), 3);
        // Lets pending layout events run, so that the scroll bar's range is up to date before it
        // is read.
        QApplication::processEvents();
        const int widest =
            Ui(f).customerList->fontMetrics().horizontalAdvance(support::LineText(Ui(f).customerList, 1));
        const QScrollBar *bar = Ui(f).customerList->horizontalScrollBar();
        // The scroll bar's maximum plus the visible width is the width that can be reached. For a
        // line of 900 pixels in a view of 500, the maximum must lie between 400 and 440.
        EXPECT_GE(bar->maximum() + Ui(f).customerList->viewport()->width(), widest);
        EXPECT_LE(bar->maximum() + Ui(f).customerList->viewport()->width(), widest + 40);
        form_.reset();
    }
}

// A hostile file's name, in a font large enough that the line is wider than an
// int can count: the widest width is kept, not wrapped into a negative one.
TEST_F(ListWindowTest, LineWiderThanAnIntCanCountKeepsTheWidestWidth)
{
    StoreCustomers({Customer(u"あ"_s, u"1"_s, u"東京都"_s, u"a"_s, u"1"_s)});
    // The name alone is 40,000 characters long; the other row is a short line for comparison.
    listwin_test::RawSql("INSERT INTO meibo VALUES (replace(hex(zeroblob(40000)), '00', 'あ'), '', '', '', '')");
    ListWindow &f = Open();
    QFont huge = Ui(f).customerList->font();
    huge.setPixelSize(60000);  // 40,000 characters of 60,000 pixels: 2.4e9, past INT_MAX
    Ui(f).customerList->setFont(huge);
    // Searches again with the huge font already set, so the lines are read and listed under it.
    QTest::mouseClick(Ui(f).showAllButton, Qt::LeftButton);
    ASSERT_EQ(support::LineCount(Ui(f).customerList), 2);
    QStyleOptionViewItem option;
    option.initFrom(Ui(f).customerList);
    // The short line must report the same capped width as the long one. By itself it would stay
    // well below QWIDGETSIZE_MAX, so the hint is the width kept for the whole list.
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(
            Ui(f).customerList->itemDelegate()->sizeHint(option, Ui(f).customerList->model()->index(row, 0)).width(),
            QWIDGETSIZE_MAX);
}

// A screen reader meets the lines as the items of a list, each read as its
// line, as many as the result label counts.
TEST_F(ListWindowTest, ScreenReaderReadsEachLineAsAListItem)
{
    StoreCustomers({Customer(u"佐藤"_s, u"1"_s, u"大阪府"_s, u"北区"_s, u"1"_s),
                    Customer(u"鈴木"_s, u"2"_s, u"東京都"_s, u"港区"_s, u"2"_s),
                    Customer(u"阿部"_s, u"3"_s, u"東京都"_s, u"北区"_s, u"3"_s)});
    ListWindow &f = OpenShown();
    // A failed ASSERT inside this lambda leaves only the lambda, not the test, so the second call
    // still runs.
    const auto expectItems = [&](qsizetype count) {
        // Offscreen no reader runs, so the view sends it no news of a search:
        // read the list afresh, as a reader told of the change would.
        QAccessible::deleteAccessibleInterface(
            QAccessible::uniqueId(QAccessible::queryAccessibleInterface(Ui(f).customerList)));
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(Ui(f).customerList);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->role(), QAccessible::List);
        const QStringList lines = Lines(f);
        // Both sizes are settled before the loop, which indexes lines and children by the same
        // row.
        ASSERT_EQ(lines.size(), count);
        ASSERT_EQ(list->childCount(), count);
        for (int row = 0; row < count; ++row) {
            QAccessibleInterface *item = list->child(row);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->role(), QAccessible::ListItem);
            EXPECT_EQ(item->text(QAccessible::Name), lines[row]);
        }
        EXPECT_EQ(Ui(f).resultLabel->text(), Result(count));
    };
    expectItems(3);
    Filter(Ui(f).prefectureFilter, Ui(f).prefectureFilterButton, u"東京"_s);
    expectItems(2);
}

// Each row holds another row's search text in a different column, so a filter that looked at the
// wrong column would list an extra name.
TEST_F(ListWindowTest, FiltersMatchTheirOwnColumnOnly)
{
    StoreCustomers({
        Customer(u"佐藤"_s, u"1"_s, u"大阪府"_s, u"京都通り"_s, u"1"_s),
        Customer(u"大阪 太郎"_s, u"2"_s, u"東京都"_s, u"港区"_s, u"2"_s),
        Customer(u"京子"_s, u"3"_s, u"京都府"_s, u"下京区"_s, u"3"_s),
        Customer(u"100%_"_s, u"4"_s, u"北海道"_s, u"札幌"_s, u"4"_s),
    });
    ListWindow &f = Open();
    ASSERT_EQ(support::LineCount(Ui(f).customerList), 4);

    struct Case {
        bool byName;
        QString text;
        QStringList names;  // in list order
    };
    // The order matters. Each box keeps the text of its last case, so the second case searches
    // names for 大阪 while the prefecture box also holds 大阪, and still finds a customer in 東京都: the
    // two filters do not combine.
    const Case cases[] = {
        {false, u"大阪"_s, {u"佐藤"_s}},                  // not the name 大阪 太郎
        {true, u"大阪"_s, {u"大阪 太郎"_s}},              // not the prefecture 大阪府
        {false, u"京都"_s, {u"京子"_s, u"大阪 太郎"_s}},  // 京都府, 東京都
        {true, u"京"_s, {u"京子"_s}},                     // not the address 京都通り
        {false, u"沖縄"_s, {}},                           // nothing: list emptied, count 0
        {true, u" "_s, {u"大阪 太郎"_s}},                 // blanks are searched for as they are
        {false, u" "_s, {}},
        {true, u"%"_s, {u"100%_"_s}},  // no wildcards
        {true, u"_"_s, {u"100%_"_s}},
        {true, u"'"_s, {}},  // a quote is only a character
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.byName ? "name " : "prefecture ") + c.text.toStdString());
        if (c.byName)
            Filter(Ui(f).nameFilter, Ui(f).nameFilterButton, c.text);
        else
            Filter(Ui(f).prefectureFilter, Ui(f).prefectureFilterButton, c.text);
        EXPECT_EQ(Names(f), c.names);
        EXPECT_EQ(Ui(f).resultLabel->text(), Result(c.names.size()));
        EXPECT_EQ(toolkit::MousePointer(), toolkit::Pointer::Default);
    }
    // The filter text reached the query unchanged: neither box was touched.
    EXPECT_EQ(Ui(f).prefectureFilter->text(), u" "_s);
    EXPECT_EQ(Ui(f).nameFilter->text(), u"'"_s);
    // Both boxes still hold text here, and showing all ignores it.
    QTest::mouseClick(Ui(f).showAllButton, Qt::LeftButton);
    EXPECT_EQ(Ui(f).resultLabel->text(), Result(4));
    EXPECT_TRUE(boxes_.empty());
}

// The name filter lists what it always listed, and also names written with a
// blank or a variant kanji the typed text leaves out; the prefecture filter
// looks only for what is typed.
TEST_F(ListWindowTest, NameFilterFindsNamesWithBlanksAndVariantKanji)
{
    // The first three rows are one name with a half-width blank, a full-width blank and none. The
    // first row's prefecture has a blank too, to show that the prefecture filter does not skip
    // blanks.
    StoreCustomers({
        Customer(u"佐藤 花子"_s, u"1"_s, u"東京 都"_s, u"港区"_s, u"1"_s),
        Customer(u"佐藤　花子"_s, u"2"_s, u"大阪府"_s, u"北区"_s, u"2"_s),
        Customer(u"佐藤花子"_s, u"3"_s, u"京都府"_s, u"下京区"_s, u"3"_s),
        Customer(u"髙橋 一郎"_s, u"4"_s, u"愛知県"_s, u"中区"_s, u"4"_s),
        Customer(u"高橋 一郎"_s, u"5"_s, u"愛知県"_s, u"中区"_s, u"5"_s),
        Customer(u"渡邊 健"_s, u"6"_s, u"北海道"_s, u"札幌"_s, u"6"_s),
    });
    ListWindow &f = Open();
    struct Case {
        bool byName;
        QString text;
        int count;
    };
    // A half-width blank finds five of the six names, including the one with a full-width blank;
    // only 佐藤花子 has none. 東京都 finds nothing because the stored value is "東京 都".
    const Case cases[] = {
        {true, u"佐藤花子"_s, 3}, {true, u"佐藤 花子"_s, 3}, {true, u"高橋"_s, 2},
        {true, u"髙橋一郎"_s, 2}, {true, u"渡辺"_s, 1},      {true, u" "_s, 5},  // blanks alone: as before
        {false, u"東京都"_s, 0},  {false, u"東京 都"_s, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.byName ? "name " : "prefecture ") + c.text.toStdString());
        if (c.byName)
            Filter(Ui(f).nameFilter, Ui(f).nameFilterButton, c.text);
        else
            Filter(Ui(f).prefectureFilter, Ui(f).prefectureFilterButton, c.text);
        EXPECT_EQ(Names(f).size(), c.count) << Names(f).join(u'/').toStdString();
        EXPECT_EQ(Ui(f).resultLabel->text(), Result(c.count));
    }
}

TEST_F(ListWindowTest, EmptyFilterBoxChangesNothing)
{
    StoreCustomers({Customer(u"佐藤"_s, u"1"_s, u"大阪府"_s, u"北区"_s, u"1"_s),
                    Customer(u"鈴木"_s, u"2"_s, u"東京都"_s, u"港区"_s, u"2"_s)});
    ListWindow &f = Open();
    // Leaves one of two rows listed, so a button that wrongly searched with an empty text would
    // show up as a longer list.
    Filter(Ui(f).nameFilter, Ui(f).nameFilterButton, u"鈴木"_s);
    ASSERT_EQ(Names(f), QStringList{u"鈴木"_s});
    Ui(f).nameFilter->clear();
    // A search would end with the default pointer; a guarded button leaves it.
    toolkit::SetMousePointer(toolkit::Pointer::Busy);
    // The prefecture box has been empty since opening and the name box was just cleared, so both
    // buttons are pressed with nothing to search for. The earlier result must stay, not the full
    // list.
    for (QPushButton *button : {Ui(f).prefectureFilterButton, Ui(f).nameFilterButton}) {
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(Names(f), QStringList{u"鈴木"_s});
        EXPECT_EQ(Ui(f).resultLabel->text(), Result(1));
        EXPECT_EQ(toolkit::MousePointer(), toolkit::Pointer::Busy);
    }
}

// Records what the window showed each time the result label or the result
// list was painted.
class PaintRecorder : public QObject {
public:
    // A snapshot taken at paint time. The text and the line count are copied because the search
    // has overwritten both by the time the click returns.
    struct Paint {
        QWidget *what;
        QString label;
        int lines;
        toolkit::Pointer pointer;
    };
    // An item view paints into its viewport and not into itself, so the filter goes there. Entries
    // for the list therefore carry the viewport's pointer in what.
    explicit PaintRecorder(ListWindow &f) : f_(f)
    {
        Ui(f).resultLabel->installEventFilter(this);
        Ui(f).customerList->viewport()->installEventFilter(this);
    }
    std::vector<Paint> paints;

protected:
    // Runs before the widget handles the event, and returns false so that painting goes on as
    // usual.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            paints.push_back({static_cast<QWidget *>(watched), Ui(f_).resultLabel->text(),
                              support::LineCount(Ui(f_).customerList), toolkit::MousePointer()});
        return false;
    }

private:
    // Not owned: the window must outlive the recorder.
    ListWindow &f_;
};

TEST_F(ListWindowTest, SearchShowsBusyStateBeforeReading)
{
    StoreCustomers({Customer(u"佐藤"_s, u"1"_s, u"大阪府"_s, u"北区"_s, u"1"_s)});
    ListWindow &f = OpenShown();
    // 全件表示 comes first and last, so it is also tried after the filters have run.
    for (QPushButton *button :
         {Ui(f).showAllButton, Ui(f).prefectureFilterButton, Ui(f).nameFilterButton, Ui(f).showAllButton}) {
        SCOPED_TRACE(button->objectName().toStdString());
        // Both boxes are filled with texts that match the one row: an empty box would make its
        // button do nothing, and each search must end with one line.
        Ui(f).prefectureFilter->setText(u"大阪"_s);
        Ui(f).nameFilter->setText(u"佐藤"_s);
        QTest::qWait(20);  // let pending paints pass
        // Installed only after the earlier paints are through, so what it records comes from the
        // click.
        PaintRecorder recorder(f);
        QTest::mouseClick(button, Qt::LeftButton);
        // Painted inside the click, before the search read anything: the label
        // with its busy text under the busy pointer, then the emptied list.
        const auto &paints = recorder.paints;
        const auto label = std::find_if(paints.begin(), paints.end(), [&](const auto &p) {
            return p.what == Ui(f).resultLabel && p.label == kSearching && p.pointer == toolkit::Pointer::Busy;
        });
        // Has to stop the test here, because the next search starts from this position.
        ASSERT_NE(label, paints.end());
        // Starting at the label's paint checks the order as well: the list must be painted empty
        // after the busy text appeared, while that text still stands.
        EXPECT_NE(std::find_if(label, paints.end(),
                               [&](const auto &p) {
                                   return p.what == Ui(f).customerList->viewport() && p.lines == 0 &&
                                          p.label == kSearching;
                               }),
                  paints.end());
        EXPECT_EQ(Ui(f).resultLabel->text(), Result(1));
        EXPECT_EQ(support::LineCount(Ui(f).customerList), 1);
        EXPECT_EQ(toolkit::MousePointer(), toolkit::Pointer::Default);
    }
}

// When the file can give no customer table at opening, the window warns once, asks for the program
// to end and never appears.
TEST_F(ListWindowTest, FailedOpeningWarnsAndEndsProgram)
{
    struct Case {
        const char *what;
        // Called with no meibo.mdb present, so a case that does nothing is the missing file.
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"no file", [] {}},
        {"not a database", [] { listwin_test::WriteFile(u"meibo.mdb"_s, "no database here\n"); }},
        {"no table",
         [] {
             StoreCustomers({});
             listwin_test::RawSql("DROP TABLE meibo");
         }},
        {"a directory", [] { QDir().mkdir(u"meibo.mdb"_s); }},
        // Views of a file from elsewhere are not run: no customer table here.
        {"meibo is a view",
         [] {
             // The view returns the same rows under the expected name and columns, so only its
             // being a view can make the opening fail.
             StoreCustomers({Customer(u"佐藤"_s, u"1"_s, u"大阪府"_s, u"北区"_s, u"1"_s)});
             listwin_test::RawSql("ALTER TABLE meibo RENAME TO kunden; CREATE VIEW meibo AS SELECT * FROM kunden");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(u"meibo.mdb"_s);
        // Needed besides QFile::remove, which does not delete a directory such as the one an
        // earlier case leaves.
        QDir().rmdir(u"meibo.mdb"_s);
        c.prepare();
        boxes_.clear();
        // The hook returns where the real program would end, so the test can go on and look at the
        // window afterwards.
        toolkit::SetEndProgramHook([this] {
            ++ends_;
            EXPECT_EQ(boxes_.size(), 1u);  // the warning is closed before the end
        });
        ends_ = 0;
        ListWindow &f = Open();
        listwin_test::ExpectNoDataWarningThenEnd(boxes_, ends_);
        EXPECT_FALSE(f.isVisible());
        // The window is destroyed before the file is checked and before the next case replaces it.
        form_.reset();
        EXPECT_FALSE(listwin_test::HeldOpen(u"meibo.mdb"_s));
    }
}

// Another program holds the file while the list opens: the customers are
// still there, so the window opens and says the search failed; once the file
// is free, 全件表示 lists them.
TEST_F(ListWindowTest, OpeningWhileTheFileIsBusyKeepsTheWindowOpen)
{
    StoreCustomers({Customer(u"佐藤"_s, u"1"_s, u"大阪府"_s, u"北区"_s, u"1"_s)});
    // Keeps the failing searches short: each waits about 50 ms for the lock and not the default
    // time.
    dao::DBEngine::Workspaces(0).SetBusyTimeout(50);
    auto other = std::make_unique<support::RawDb>(u"meibo.mdb"_s);
    // An exclusive transaction also keeps other connections from reading, so the window's search
    // fails as busy.
    ASSERT_EQ(other->exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    ListWindow &f = OpenShown();
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(ends_, 0);
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(Ui(f).resultLabel->text(), u"検索できませんでした。"_s);
    EXPECT_EQ(support::LineCount(Ui(f).customerList), 0);
    EXPECT_EQ(toolkit::MousePointer(), toolkit::Pointer::Default);
    // A failure of 全件表示 does not end the program while the file is merely locked; a file that is
    // gone does, as the failed filter test shows.
    QTest::mouseClick(Ui(f).showAllButton, Qt::LeftButton);  // still held
    EXPECT_EQ(Ui(f).resultLabel->text(), u"検索できませんでした。"_s);
    EXPECT_EQ(ends_, 0);

    // Closing the connection rolls back its open transaction and so releases the lock.
    other.reset();
    QTest::mouseClick(Ui(f).showAllButton, Qt::LeftButton);
    EXPECT_EQ(Names(f), QStringList{u"佐藤"_s});
    EXPECT_EQ(Ui(f).resultLabel->text(), Result(1));
    EXPECT_TRUE(boxes_.empty());
    // The workspace is shared beyond this window, so the default is put back for the tests that
    // follow.
    dao::DBEngine::Workspaces(0).SetBusyTimeout(dao::Workspace::kDefaultBusyTimeoutMs);
}

// A newer Velmiro's list: the window opens, lists nothing and says why; the
// file is left as it was.
TEST_F(ListWindowTest, ANewerProgramsListIsNotShown)
{
    StoreCustomers({Customer(u"佐藤"_s, u"1"_s, u"大阪府"_s, u"北区"_s, u"1"_s)});
    support::RawSql(u"meibo.mdb"_s,
                    "PRAGMA application_id = " + std::to_string(store::kVelmiroMark | (store::kSchemaVersion + 1)) + ";");
    const QByteArray before = support::ReadBytes(u"meibo.mdb"_s);
    ListWindow &f = OpenShown();
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(ends_, 0);
    EXPECT_EQ(support::LineCount(Ui(f).customerList), 0);
    EXPECT_EQ(Ui(f).resultLabel->text(), u"meibo.mdb はこの版より新しい Velmiro の名簿です。"_s);
    EXPECT_EQ(support::ReadBytes(u"meibo.mdb"_s), before);
}

// A filter that cannot read the file reports it in the label only, with no box and no end of the
// program, and the next search works once the file is readable.
TEST_F(ListWindowTest, FailedFilterSearchKeepsWindowUsable)
{
    StoreCustomers({Customer(u"佐藤"_s, u"1"_s, u"大阪府"_s, u"北区"_s, u"1"_s)});
    // The intact copy from which the cases restore meibo.mdb.
    QFile::copy(u"meibo.mdb"_s, u"good.mdb"_s);
    ListWindow &f = OpenShown();
    ASSERT_EQ(support::LineCount(Ui(f).customerList), 1);

    struct Case {
        const char *what;
        std::function<void()> spoil;
    };
    const Case cases[] = {
        {"removed", [] { QFile::remove(u"meibo.mdb"_s); }},
        {"not a database",
         [] {
             QFile::remove(u"meibo.mdb"_s);
             listwin_test::WriteFile(u"meibo.mdb"_s, QByteArray(4096, 'x'));
         }},
        {"no table",
         [] {
             QFile::remove(u"meibo.mdb"_s);
             QFile::copy(u"good.mdb"_s, u"meibo.mdb"_s);
             listwin_test::RawSql("DROP TABLE meibo");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.spoil();
        // The second filter runs right after the first has failed, so a failure must not stop a
        // further search from being tried.
        for (bool byName : {false, true}) {
            if (byName)
                Filter(Ui(f).nameFilter, Ui(f).nameFilterButton, u"佐藤"_s);
            else
                Filter(Ui(f).prefectureFilter, Ui(f).prefectureFilterButton, u"大阪"_s);
            EXPECT_EQ(Ui(f).resultLabel->text(), u"検索できませんでした。"_s);
            // The rows of the earlier search must not stay listed beside a failure message.
            EXPECT_EQ(support::LineCount(Ui(f).customerList), 0);
            EXPECT_EQ(toolkit::MousePointer(), toolkit::Pointer::Default);
            EXPECT_TRUE(f.isVisible());
            EXPECT_FALSE(listwin_test::HeldOpen(u"meibo.mdb"_s));
        }
        // Readable again: the next search works.
        QFile::remove(u"meibo.mdb"_s);
        // QFile::copy does not overwrite an existing file, so the spoilt one has to be removed
        // first.
        ASSERT_TRUE(QFile::copy(u"good.mdb"_s, u"meibo.mdb"_s));
        Filter(Ui(f).prefectureFilter, Ui(f).prefectureFilterButton, u"大阪"_s);
        EXPECT_EQ(Names(f), QStringList{u"佐藤"_s});
        EXPECT_EQ(Ui(f).resultLabel->text(), Result(1));
    }
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(ends_, 0);

    // Show-all is not a filter: its failure still ends the program.
    QFile::remove(u"meibo.mdb"_s);
    QTest::mouseClick(Ui(f).showAllButton, Qt::LeftButton);
    // Checked before the first box is read below. The list was empty until here, so this one box
    // comes from 全件表示.
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, u"登録データがありません。"_s);
    EXPECT_EQ(ends_, 1);
}

TEST_F(ListWindowTest, FocusStartsOnListAndFollowsTabOrder)
{
    StoreCustomers({});
    ListWindow &f = OpenShown();
    EXPECT_EQ(QApplication::focusWidget(), Ui(f).customerList);
    std::vector<QWidget *> expected{Ui(f).prefectureFilter, Ui(f).prefectureFilterButton, Ui(f).nameFilterButton,
                                    Ui(f).nameFilter, Ui(f).showAllButton, f.findChild<QWidget *>(u"searchBox"_s)};
    // Then the actions in sight that can act now (of an empty list: 追加,
    // 取り込み, 表示, 使い方), in their order, and the lines again.
    auto *bar = f.findChild<QToolBar *>(u"ListToolBar"_s);
    ASSERT_NE(bar, nullptr);
    for (QAction *action : bar->actions()) {
        if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(action)); button && button->isEnabled())
            expected.push_back(button);
    }
    ASSERT_GT(expected.size(), 6u);
    EXPECT_EQ(static_cast<QToolButton *>(expected[6])->text(), u"追加"_s);
    expected.push_back(Ui(f).customerList);
    for (QWidget *next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next)
            << "got " << QApplication::focusWidget()->objectName().toStdString();
    }
}

// Escape and Enter press no button; Enter in a filter box searches as
// the box's button does.
TEST_F(ListWindowTest, EnterAndEscapePressNoButtonAndKeepWindowOpen)
{
    StoreCustomers({Customer(u"佐藤"_s, u"1"_s, u"大阪府"_s, u"北区"_s, u"1"_s),
                    Customer(u"鈴木"_s, u"2"_s, u"東京都"_s, u"港区"_s, u"2"_s)});
    ListWindow &f = OpenShown();
    Filter(Ui(f).prefectureFilter, Ui(f).prefectureFilterButton, u"東京"_s);
    Ui(f).nameFilter->setText(u"佐藤"_s);
    ASSERT_EQ(Names(f), QStringList{u"鈴木"_s});
    QSignalSpy rejected(&f, &QDialog::rejected);
    QSignalSpy finished(&f, &QDialog::finished);
    std::vector<std::unique_ptr<QSignalSpy>> clicks;
    for (QPushButton *b : {Ui(f).showAllButton, Ui(f).prefectureFilterButton, Ui(f).nameFilterButton})
        clicks.push_back(std::make_unique<QSignalSpy>(b, &QPushButton::clicked));

    for (QWidget *w : std::vector<QWidget *>{Ui(f).prefectureFilterButton, Ui(f).nameFilterButton, Ui(f).showAllButton}) {
        SCOPED_TRACE(w->objectName().toStdString());
        w->setFocus();
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
            QTest::keyClick(w, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_TRUE(f.isVisible());
    }
    for (const auto &spy : clicks)
        EXPECT_EQ(spy->count(), 0);
    EXPECT_EQ(rejected.count() + finished.count(), 0);
    EXPECT_EQ(Names(f), QStringList{u"鈴木"_s});
    EXPECT_EQ(Ui(f).resultLabel->text(), Result(1));

    // Enter in the name box runs its search; Escape in a box closes nothing.
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        QTest::keyClick(Ui(f).nameFilter, key);
        EXPECT_TRUE(f.isVisible());
    }
    EXPECT_EQ(clicks[2]->count(), 1);
    EXPECT_EQ(Names(f), QStringList{u"佐藤"_s});
    Ui(f).prefectureFilter->setText(u"東京"_s);
    QTest::keyClick(Ui(f).prefectureFilter, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(Names(f), QStringList{u"鈴木"_s});
    EXPECT_EQ(rejected.count() + finished.count(), 0);

    // The close box still closes it.
    f.close();
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(finished.count(), 1);
}

}  // namespace
