// Both windows under a real window manager (openbox on Xvfb): the outer
// rectangle, title bar and border included, as the X server reports it,
// stands where the placement formula puts it for that outer size.
#include "mainwin/main_window.h"
#include "listwin/list_window.h"
#include "toolkit/toolkit.h"
#include "store/customer_db.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

QString Run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(5000);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// The window's outer rectangle in pixels as the X server has it: the client
// window's place and size (xwininfo) widened by the frame the window manager
// drew around it (_NET_FRAME_EXTENTS: left, right, top, bottom).
QRect OuterRect(QWidget *window)
{
    const QString id = QString::number(window->winId());
    const QString info = Run(u"xwininfo"_s, {u"-id"_s, id});
    auto field = [&info](const QString &name) {
        const QRegularExpressionMatch m = QRegularExpression(name + u":\\s+(-?\\d+)"_s).match(info);
        return m.hasMatch() ? m.captured(1).toInt() : 0;
    };
    const QRegularExpressionMatch extents = QRegularExpression(u"= (\\d+), (\\d+), (\\d+), (\\d+)"_s)
                                                .match(Run(u"xprop"_s, {u"-id"_s, id, u"_NET_FRAME_EXTENTS"_s}));
    const int left = extents.captured(1).toInt(), right = extents.captured(2).toInt();
    const int top = extents.captured(3).toInt(), bottom = extents.captured(4).toInt();
    return {field(u"Absolute upper-left X"_s) - left, field(u"Absolute upper-left Y"_s) - top,
            field(u"Width"_s) + left + right, field(u"Height"_s) + top + bottom};
}

// Waits until the window manager has framed the window and the window has
// settled where it was put; returns its outer rectangle then. On a machine
// busy with other builds the manager may take many seconds to frame it.
QRect SettledOuterRect(QWidget *window)
{
    QRect last;
    for (QDeadlineTimer deadline(30000); !deadline.hasExpired();) {
        QTest::qWait(100);
        const QRect now = OuterRect(window);
        if (now == last && now.size() != window->size())
            return now;
        last = now;
    }
    return last;
}

double Px(double twips)
{
    return toolkit::TwipsToPixels(twips);
}

// A directory of its own for the list window's meibo.mdb.
using PlacementUnderWindowManager = support::TempDirTest;

TEST_F(PlacementUnderWindowManager, MainWindowStands100TwipsFromTheRightEdge)
{
    MainWindow form;
    form.show();
    const QRect outer = SettledOuterRect(&form);
    ASSERT_GT(outer.height(), form.height()) << "no frame: is a window manager running?";
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    const QPointF at =
        MainWindow::Placement({toolkit::PixelsToTwips(screen.width()), toolkit::PixelsToTwips(screen.height())},
                         {toolkit::PixelsToTwips(outer.width()), toolkit::PixelsToTwips(outer.height())});
    EXPECT_NEAR(outer.x(), Px(at.x()), 1);
    EXPECT_NEAR(outer.y(), Px(at.y()), 1);
    // 100 twips is 6.67 pixels at 96 dots per inch.
    EXPECT_NEAR(screen.width() - (outer.x() + outer.width()), Px(100), 1.5);
}

TEST_F(PlacementUnderWindowManager, ListWindowIsCentredByItsOuterSize)
{
    store::CreateCustomerDatabase();
    ListWindow list;
    list.show();
    const QRect outer = SettledOuterRect(&list);
    ASSERT_GT(outer.height(), list.height()) << "no frame: is a window manager running?";
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    const QPointF at =
        ListWindow::Placement({toolkit::PixelsToTwips(screen.width()), toolkit::PixelsToTwips(screen.height())},
                         {toolkit::PixelsToTwips(outer.width()), toolkit::PixelsToTwips(outer.height())});
    EXPECT_NEAR(outer.x(), Px(at.x()), 1);
    EXPECT_NEAR(outer.y(), Px(at.y()), 1);
    EXPECT_NEAR(outer.x(), screen.width() - (outer.x() + outer.width()), 1.5);  // as much room left as right
}

}  // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    toolkit::InitApplication(app);
    return RUN_ALL_TESTS();
}
