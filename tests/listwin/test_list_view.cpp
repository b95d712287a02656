// The list window as a window to work in: it grows and keeps its size, the
// lines as columns sorted by a heading, the search box over every field, the
// actions in sight and their keys anywhere in the window, and a list on a
// server that does not answer.
#include "list_fixture.h"
#include "listwin/list_window.h"
#include "pgstore/server_engine.h"
#include "store/location.h"
#include "support/typing.h"
#include "support/windows.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using listwin_test::Customer;
using listwin_test::PressIn;
using listwin_test::StoreCustomers;
using support::Ui;

namespace {

const CustomerRecord kAoi = Customer(u"青木　葵"_s, u"150-0001"_s, u"東京都"_s, u"渋谷区神宮前5-52-2"_s, u"03-3400-1234"_s);
const CustomerRecord kKai = Customer(u"伊藤　海"_s, u"530-0001"_s, u"大阪府"_s, u"大阪市北区梅田3-1-1"_s, u"06-6345-9876"_s);
const CustomerRecord kSora = Customer(u"佐々木　空"_s, u"060-0005"_s, u"北海道"_s, u"札幌市中央区北五条西2丁目"_s, u"011-222-5555"_s);

class ListViewTest : public listwin_test::DialogAnswersTest {
protected:
    ListWindow &Open()
    {
        Show();
        QApplication::setActiveWindow(form_.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(form_.get()));
        return *form_;
    }
    void Reopen()
    {
        form_->close();
        form_.reset();
        Open();
    }
    QLineEdit *SearchBox() const { return form_->findChild<QLineEdit *>(u"searchBox"_s); }
    QTableView *Table() const { return form_->findChild<QTableView *>(u"customerTable"_s); }
    QAction *Named(const char *name) const { return form_->findChild<QAction *>(QLatin1String(name)); }
    QLabel *Place() const { return form_->findChild<QLabel *>(u"placeLabel"_s); }
    // The names the view in sight shows, in its order.
    QStringList Names() const
    {
        QStringList names;
        const QAbstractItemModel *model = Table()->isVisible() ? Table()->model() : Ui(*form_).customerList->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            names << (Table()->isVisible() ? model->index(row, 1).data().toString()
                                           : model->index(row, 0).data().toString().section(u" : "_s, 0, 0));
        }
        return names;
    }
};

TEST_F(ListViewTest, WindowGrowsWithItsLinesAndKeepsItsSize)
{
    StoreCustomers({kAoi, kKai});
    ListWindow &f = Open();
    const QSize first = f.size();
    const QRect filter = Ui(f).nameFrame->geometry();
    const QRect linesBefore = Ui(f).customerList->geometry();
    f.resize(first + QSize(400, 300));
    EXPECT_EQ(Ui(f).nameFrame->geometry(), filter);  // the controls above stay
    EXPECT_EQ(Ui(f).customerList->geometry().topLeft(), linesBefore.topLeft());
    EXPECT_EQ(Ui(f).customerList->width(), linesBefore.width() + 400);
    EXPECT_EQ(Ui(f).customerList->height(), linesBefore.height() + 300);
    // The search box grows with the window too.
    EXPECT_EQ(SearchBox()->width() > 200, true);

    // A smaller size than the first is not taken; the last is kept.
    Reopen();
    EXPECT_EQ(form_->size(), first + QSize(400, 300));
    form_->resize(100, 100);
    EXPECT_EQ(form_->size(), first);
}

TEST_F(ListViewTest, ColumnsSortByAHeadingAndKeepSelectionWidthsAndView)
{
    StoreCustomers({kAoi, kKai, kSora});
    ListWindow &f = Open();
    EXPECT_TRUE(Ui(f).customerList->isVisible());
    EXPECT_FALSE(Table()->isVisible());
    const QStringList listOrder = Names();
    Ui(f).customerList->clearSelection();
    support::SelectLine(Ui(f).customerList, 1);
    const QString selected = listOrder[1];

    Named("ColumnsViewAction")->trigger();
    ASSERT_TRUE(Table()->isVisible());

    EXPECT_FALSE(Ui(f).customerList->isVisible());
    QStringList headings;
    for (int column = 0; column < Table()->model()->columnCount(); ++column) {
        if (!Table()->isColumnHidden(column))
            headings << Table()->model()->headerData(column, Qt::Horizontal).toString();
    }
    EXPECT_EQ(headings, (QStringList{u"名前"_s, u"郵便番号"_s, u"都道府県"_s, u"住所"_s, u"電話番号"_s}));
    EXPECT_EQ(Names(), listOrder);  // the list's own order until a heading is clicked
    EXPECT_EQ(Table()->selectionModel()->selectedRows(1).size(), 1);
    EXPECT_EQ(Table()->selectionModel()->selectedRows(1).value(0).data().toString(), selected);

    // A click on 郵便番号 sorts by its digits, a second click the other way,
    // a third gives the list's own order back; the selection follows its line.
    QHeaderView *header = Table()->horizontalHeader();
    const auto clickHeading = [&](int column) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    };
    clickHeading(2);
    EXPECT_EQ(Names(), (QStringList{kSora[0], kAoi[0], kKai[0]}));
    EXPECT_EQ(Table()->selectionModel()->selectedRows(1).value(0).data().toString(), selected);
    clickHeading(2);
    EXPECT_EQ(Names(), (QStringList{kKai[0], kAoi[0], kSora[0]}));
    clickHeading(2);
    EXPECT_EQ(Names(), listOrder);
    // 都道府県 in the country's order, north to south.
    clickHeading(3);
    EXPECT_EQ(Names(), (QStringList{kSora[0], kAoi[0], kKai[0]}));

    // The actions take the table's selection.
    Table()->selectRow(0);
    EXPECT_TRUE(Named("CorrectAction")->isEnabled());
    answers_.push_back(PressIn(u"CustomerDialog"_s, u"Cancel"_s));
    QTest::keyClick(Table(), Qt::Key_Return);
    EXPECT_EQ(dialogs_, QStringList{u"CustomerDialog"_s});

    // Widths, the sort and the view are there at the next opening.
    header->resizeSection(4, 333);
    Reopen();
    ASSERT_TRUE(Table()->isVisible());
    EXPECT_EQ(Table()->horizontalHeader()->sectionSize(4), 333);
    EXPECT_EQ(Names(), (QStringList{kSora[0], kAoi[0], kKai[0]}));
    EXPECT_EQ(QApplication::focusWidget(), Table());

    // Back to the lines: the list's own order, as the lines always had.
    Named("LinesViewAction")->trigger();
    EXPECT_TRUE(Ui(*form_).customerList->isVisible());
    EXPECT_EQ(Names(), listOrder);
}

// Telephone digits with or without hyphens and the last four, postal codes
// with or without the hyphen, part of an address, a name with or without its
// blank: each finds its customer as it is typed.
TEST_F(ListViewTest, SearchBoxFindsEveryFieldAsTyped)
{
    StoreCustomers({kAoi, kKai, kSora});
    ListWindow &f = Open();
    const struct {
        QString typed;
        QStringList found;
    } cases[] = {
        {u"1234"_s, {kAoi[0]}},           // the last four digits of a telephone
        {u"0334001234"_s, {kAoi[0]}},     // a telephone without its hyphens
        {u"06-6345"_s, {kKai[0]}},        // with them
        {u"5300001"_s, {kKai[0]}},        // seven digits of a postal code
        {u"060-0005"_s, {kSora[0]}},      // with the hyphen
        {u"北五条"_s, {kSora[0]}},        // part of an address
        {u"神宮前５"_s, {kAoi[0]}},       // full-width digits as typed by an IME
        {u"伊藤海"_s, {kKai[0]}},         // a name without its blank
        {u"9999"_s, {}},
        {QString(), {kKai[0], kSora[0], kAoi[0]}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        SearchBox()->clear();
        TypeText(SearchBox(), c.typed);
        QCoreApplication::processEvents();  // the search after the last key
        ASSERT_EQ(Names().size(), c.found.size());
        QStringList sortedFound = Names(), expected = c.found;
        sortedFound.sort();
        expected.sort();
        EXPECT_EQ(sortedFound, expected);
        EXPECT_EQ(Ui(f).resultLabel->text(), u"検索結果：%1件"_s.arg(c.found.size()));
    }
    // One line found: 修正 takes it without a selection.
    QTest::keyClicks(SearchBox(), u"1234"_s);
    QTest::keyClick(SearchBox(), Qt::Key_Return);  // Enter searches at once
    ASSERT_EQ(Names().size(), 1);
    EXPECT_TRUE(Named("CorrectAction")->isEnabled());
    // 全件表示 empties the box and shows everyone.
    QTest::mouseClick(Ui(f).showAllButton, Qt::LeftButton);
    EXPECT_TRUE(SearchBox()->text().isEmpty());
    EXPECT_EQ(Names().size(), 3);
}

// The actions of the tool bar with the keyboard only: their keys act from
// every control of the window, Ctrl+W closes it, Escape still does not; the
// list reached by Tab selects the line it stands on.
TEST_F(ListViewTest, ToolBarActionsWorkFromTheKeyboardAnywhere)
{
    StoreCustomers({kAoi, kKai});
    ListWindow &f = Open();
    auto *bar = f.findChild<QToolBar *>(u"ListToolBar"_s);
    ASSERT_NE(bar, nullptr);
    QStringList texts;
    for (QAction *action : bar->actions()) {
        if (!action->isSeparator())
            texts << action->iconText();
    }
    EXPECT_EQ(texts, (QStringList{u"追加"_s, u"修正"_s, u"削除"_s, u"ラベル印刷"_s, u"書き出し"_s, u"取り込み"_s,
                                  u"表示"_s, u"使い方"_s}));

    // Ctrl+N from the name filter box opens the new customer's dialog.
    Ui(f).nameFilter->setFocus();
    answers_.push_back(PressIn(u"CustomerDialog"_s, u"Cancel"_s));
    QTest::keyClick(Ui(f).nameFilter, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(dialogs_, QStringList{u"CustomerDialog"_s});

    // Tab into the lines: the first line is selected, and 修正 and 削除 are lit.
    Ui(f).showAllButton->setFocus();
    QTest::keyClick(Ui(f).showAllButton, Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), Ui(f).nameFilter);
    Ui(f).customerList->clearSelection();
    Ui(f).prefectureFilter->setFocus();
    QTest::keyClick(Ui(f).prefectureFilter, Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), Ui(f).customerList);
    EXPECT_EQ(Ui(f).customerList->selectionModel()->selectedRows().size(), 1);
    EXPECT_TRUE(Named("CorrectAction")->isEnabled());
    EXPECT_TRUE(Named("RemoveAction")->isEnabled());

    // Delete from the search box deletes text there, not a customer; from the
    // show-all button it asks about the selected customer.
    SearchBox()->setText(u"12"_s);
    SearchBox()->setFocus();
    SearchBox()->setCursorPosition(0);
    QTest::keyClick(SearchBox(), Qt::Key_Delete);
    EXPECT_EQ(SearchBox()->text(), u"2"_s);
    SearchBox()->clear();
    QTRY_COMPARE(Names().size(), 2);
    support::SelectLine(Ui(f).customerList, 0);
    answers_.push_back(PressIn(u"YesNoBox"_s, u"No"_s));
    QTest::keyClick(Ui(f).showAllButton, Qt::Key_Delete);
    EXPECT_EQ(dialogs_.size(), 2);

    // Escape keeps the window; Ctrl+W closes it.
    QTest::keyClick(Ui(f).showAllButton, Qt::Key_Escape);
    EXPECT_TRUE(f.isVisible());
    QSignalSpy finished(&f, &QDialog::finished);
    QTest::keyClick(SearchBox(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(finished.count(), 1);
}

// With the list on a server that does not answer, the lines read before stay
// with a banner that says why; the place line names where the list lives.
TEST_F(ListViewTest, ServerAwayKeepsTheLastListUnderABanner)
{
    StoreCustomers({kAoi, kKai});
    ListWindow &f = Open();
    EXPECT_TRUE(Place()->text().contains(u"meibo.mdb"_s)) << Place()->text().toStdString();
    EXPECT_TRUE(Place()->text().contains(QDir::current().dirName()));

    // A server's socket folder where no server runs.
    pgstore::Install();
    ASSERT_TRUE(store::SetListConnection(u"host=%1 dbname=shop"_s.arg(dirPath())));
    QTest::mouseClick(Ui(f).showAllButton, Qt::LeftButton);
    EXPECT_EQ(Names().size(), 2);
    EXPECT_EQ(Ui(f).resultLabel->text(), u"検索結果：2件"_s) << Ui(f).resultLabel->toolTip().toStdString();
    EXPECT_EQ(Place()->text(), u"名簿のサーバーにつながりません。前に読んだ名簿を表示しています。"_s);
    EXPECT_TRUE(Place()->property("banner").toBool());
    EXPECT_TRUE(boxes_.empty());

    // Back in this folder, the next search reads anew and the banner goes.
    ASSERT_TRUE(store::SetListConnection(QString()));
    QTest::mouseClick(Ui(f).showAllButton, Qt::LeftButton);
    EXPECT_FALSE(Place()->property("banner").toBool());
    EXPECT_TRUE(Place()->text().contains(u"meibo.mdb"_s));
}

}  // namespace
