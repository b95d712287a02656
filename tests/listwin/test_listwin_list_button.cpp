// The main window's 名簿 button and the list window it opens.
#include "list_fixture.h"
#include "listwin/list_window.h"
#include "mainwin/main_window.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using listwin_test::Customer;
using listwin_test::StoreCustomers;
using support::Ui;

namespace {

// Everything the main window shows, to compare before and after.
QStringList Snapshot(const MainWindow &f)
{
    QStringList all{Ui(f).pasteBox->Text(), Ui(f).statusLabel->text()};
    for (int i = 0; i < 5; ++i)
        all << Ui(f).keyBoxes[i]->text() << Ui(f).valueBoxes[i]->text();
    return all;
}

// Records every list window that gets shown.
class ShowWatcher : public QObject {
public:
    ShowWatcher() { qApp->installEventFilter(this); }
    ~ShowWatcher() override { qApp->removeEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<ListWindow *>(watched))
            ++shown;
        return false;
    }
};

class ListButtonTest : public listwin_test::ListFixture {
protected:
    void SetUp() override
    {
        ListFixture::SetUp();
        main_ = std::make_unique<MainWindow>();
        main_->show();
        QApplication::setActiveWindow(main_.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(main_.get()));
        // Something in every box, so that any change would show.
        Ui(*main_).pasteBox->SetText(u"メモ"_s);
        Ui(*main_).keyBoxes[1]->setText(u"〒 = "_s);
        Ui(*main_).valueBoxes[3]->setText(u"前の住所"_s);
    }
    void TearDown() override
    {
        main_.reset();
        ListFixture::TearDown();
    }

    // Presses the list button; inspect runs on the modal list window while it
    // is open and then closes it with the close box.
    void PressListButton(const std::function<void(ListWindow &)> &inspect)
    {
        bool ran = false;
        QTimer::singleShot(0, [&] {
            ran = true;
            auto *list = qobject_cast<ListWindow *>(QApplication::activeModalWidget());
            if (!list) {
                ADD_FAILURE() << "no modal list window";
                return;
            }
            EXPECT_TRUE(QTest::qWaitForWindowActive(list));
            inspect(*list);
            list->close();
        });
        QTest::mouseClick(Ui(*main_).listButton, Qt::LeftButton);
        if (!ran)  // the list was never shown modally; let the check report it
            QTest::qWait(0);
        EXPECT_TRUE(ran);
    }

    // A click into the main window's paste box, through the window system as
    // a user's click comes, so that modal blocking applies.
    void ClickMainPasteBox()
    {
        const QPoint at = Ui(*main_).pasteBox->mapTo(main_.get(), QPoint(10, 10));
        QTest::mouseClick(main_->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    }

    std::unique_ptr<MainWindow> main_;
};

TEST_F(ListButtonTest, OpensListModallyAndLeavesMainWindowAsItWas)
{
    StoreCustomers({Customer(u"佐藤"_s, u"1"_s, u"大阪府"_s, u"北区"_s, u"1"_s),
                    Customer(u"鈴木"_s, u"2"_s, u"東京都"_s, u"港区"_s, u"2"_s)});
    toolkit::SetScreenSizeOverride(QSizeF(19200, 10800));
    const QStringList before = Snapshot(*main_);

    PressListButton([&](ListWindow &list) {
        EXPECT_TRUE(list.isVisible());
        EXPECT_EQ(list.windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(support::LineCount(Ui(list).customerList), 2);
        EXPECT_EQ(Ui(list).resultLabel->text(), u"検索結果：2件"_s);
        // The main window takes no input meanwhile.
        ClickMainPasteBox();
        QTest::keyClick(main_->windowHandle(), Qt::Key_A);
        EXPECT_EQ(Snapshot(*main_), before);
    });

    EXPECT_EQ(Snapshot(*main_), before);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(main_->findChildren<ListWindow *>().isEmpty());
    // And it works as before: a click empties the paste box.
    ClickMainPasteBox();
    EXPECT_TRUE(Ui(*main_).pasteBox->Text().isEmpty());
}

TEST_F(ListButtonTest, EachOpeningStartsAfresh)
{
    StoreCustomers({Customer(u"佐藤"_s, u"1"_s, u"大阪府"_s, u"北区"_s, u"1"_s),
                    Customer(u"鈴木"_s, u"2"_s, u"東京都"_s, u"港区"_s, u"2"_s)});
    toolkit::SetScreenSizeOverride(QSizeF(19200, 10800));
    QPoint firstPos;

    PressListButton([&](ListWindow &list) {
        firstPos = list.pos();
        // Leave it filtered, with texts in both boxes, and moved.
        Ui(list).prefectureFilter->setText(u"東京"_s);
        QTest::mouseClick(Ui(list).prefectureFilterButton, Qt::LeftButton);
        ASSERT_EQ(support::LineCount(Ui(list).customerList), 1);
        Ui(list).nameFilter->setText(u"佐"_s);
        list.move(list.pos() + QPoint(50, 50));
    });

    support::InsertCustomer(Customer(u"田中"_s, u"3"_s, u"京都府"_s, u"左京区"_s, u"3"_s));
    toolkit::SetScreenSizeOverride(QSizeF(12000, 9000));

    PressListButton([&](ListWindow &list) {
        EXPECT_TRUE(Ui(list).prefectureFilter->text().isEmpty());
        EXPECT_TRUE(Ui(list).nameFilter->text().isEmpty());
        EXPECT_EQ(support::LineCount(Ui(list).customerList), 3);
        EXPECT_EQ(Ui(list).resultLabel->text(), u"検索結果：3件"_s);
        EXPECT_EQ(QApplication::focusWidget(), Ui(list).customerList);
        // Placed again, for the screen of this opening, by the framed size.
        const QPointF at = ListWindow::Placement({12000, 9000}, toolkit::OuterSizeTwips(&list));
        EXPECT_NEAR(list.x(), toolkit::TwipsToPixels(at.x()), 1);
        EXPECT_NEAR(list.y(), toolkit::TwipsToPixels(at.y()), 1);
        EXPECT_NE(list.pos(), firstPos);
    });
}

TEST_F(ListButtonTest, NoDatabaseWarnsAndEndsProgramWithoutShowingList)
{
    const QStringList before = Snapshot(*main_);
    ShowWatcher watcher;
    bool modalSeen = false;
    QTimer guard;  // closes a list window that should not be there at all
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (auto *list = qobject_cast<ListWindow *>(QApplication::activeModalWidget())) {
            modalSeen = true;
            list->close();
        }
    });
    guard.start(0);

    QTest::mouseClick(Ui(*main_).listButton, Qt::LeftButton);
    guard.stop();

    listwin_test::ExpectNoDataWarningThenEnd(boxes_, ends_);
    EXPECT_EQ(watcher.shown, 0);
    EXPECT_FALSE(modalSeen);
    EXPECT_EQ(Snapshot(*main_), before);
    EXPECT_FALSE(QFile::exists(store::kFileName));  // the list never creates the file
}

}  // namespace
