// Work run beside the window's thread: it asks that thread and waits for the
// answer, its throw comes back to the caller, and a program asked to quit
// meanwhile still lets it end.
#include "toolkit/beside.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

TEST(Beside, TheWorkAsksTheWindowThreadAndItsThrowComesBack)
{
    QThread *window = QThread::currentThread();
    int meanwhile = 0;
    int sum = 0;
    bool workBeside = false;
    toolkit::RunBeside(
        [&] {
            workBeside = QThread::currentThread() != window;
            for (int i = 1; i <= 3; ++i)
                sum += toolkit::OnWindowThread([&] { return QThread::currentThread() == window ? i : 100; });
            std::this_thread::sleep_for(std::chrono::milliseconds(350));
        },
        [&] { ++meanwhile; });
    EXPECT_TRUE(workBeside);
    EXPECT_EQ(sum, 6);
    EXPECT_GE(meanwhile, 1);
    EXPECT_EQ(toolkit::OnWindowThread([] { return 7; }), 7);  // on the window's thread itself

    EXPECT_THROW(toolkit::RunBeside([] { throw std::runtime_error("lost"); }), std::runtime_error);
}

// Last: quitting leaves a mark on the thread that only a main loop clears.
TEST(Beside, AQuitMeanwhileStillLetsTheWorkAskAndEnd)
{
    int answered = 0;
    QTimer::singleShot(10, [] { QCoreApplication::exit(0); });
    toolkit::RunBeside([&] {
        for (int i = 0; i < 40; ++i) {
            toolkit::OnWindowThread([&] { ++answered; });
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    EXPECT_EQ(answered, 40);
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
}

}  // namespace
