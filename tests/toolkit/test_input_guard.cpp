// The one guard that holds a window's input back while long work runs on
// its thread: what waits, what asks the work to stop, and what goes on.
#include "toolkit/toolkit.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

struct Window {
    QWidget window;
    QLineEdit *box = new QLineEdit(&window);
    QAction *shortcut = new QAction(&window);
    int fired = 0;

    Window()
    {
        window.setAcceptDrops(true);
        shortcut->setShortcut(QKeySequence(u"Ctrl+K"_s));
        window.addAction(shortcut);
        QObject::connect(shortcut, &QAction::triggered, [this] { ++fired; });
        window.show();
        Activate();
    }
    // Shortcuts of a window act while it is the active one.
    void Activate()
    {
        QApplication::setActiveWindow(&window);
        box->setFocus();
    }
};

TEST(InputGuard, TheWindowsInputWaitsAndEscapeOrClosingAsksToStop)
{
    Window w;
    Window other;  // a dialog opened meanwhile, say
    w.Activate();
    std::optional<toolkit::InputGuard> guard(std::in_place, w.window);

    QTest::keyClicks(w.box, u"abc"_s);
    QTest::mouseDClick(w.box, Qt::LeftButton);
    QTest::keyClick(w.box, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(w.box->text(), QString());
    EXPECT_EQ(w.fired, 0) << "a shortcut of the window fired";
    QMimeData mime;
    mime.setText(u"x"_s);
    QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w.window, &enter);
    EXPECT_FALSE(enter.isAccepted()) << "a drag is refused, so the program it comes from is told";
    EXPECT_FALSE(guard->StopAsked());

    other.Activate();  // other windows are not held
    QTest::keyClicks(other.box, u"xyz"_s);
    EXPECT_EQ(other.box->text(), u"xyz"_s);
    w.Activate();

    QTest::keyClick(w.box, Qt::Key_Escape);
    EXPECT_TRUE(guard->StopAsked());
    EXPECT_FALSE(guard->CloseAsked());

    EXPECT_FALSE(w.window.close());  // held back until the work is done
    EXPECT_TRUE(w.window.isVisible());
    EXPECT_TRUE(guard->CloseAsked());

    guard.reset();  // the work is done: input goes through again
    QTest::keyClicks(w.box, u"abc"_s);
    QTest::keyClick(w.box, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(w.box->text(), u"abc"_s);
    EXPECT_EQ(w.fired, 1);
    EXPECT_TRUE(w.window.close());
}

}  // namespace
