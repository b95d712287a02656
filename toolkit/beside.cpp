#include "toolkit/beside.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <memory>

namespace toolkit {

void RunBeside(const std::function<void()> &work, const std::function<void()> &meanwhile)
{
    std::exception_ptr failure;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QEventLoop loop;
    // Queued, so that a work that ends before the loop runs still ends it.
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer tick;
    if (meanwhile) {
        QObject::connect(&tick, &QTimer::timeout, &loop, meanwhile);
        tick.start(100);
    }
    thread->start();
    loop.exec();
    // The loop ends early when the program is asked to quit: the work's
    // calls to this thread are still answered until it has ended.
    while (!thread->wait(QDeadlineTimer(20)))
        QCoreApplication::processEvents();
    tick.stop();
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace toolkit
