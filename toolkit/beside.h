#pragma once

// Work that may wait long on something outside the program (a server that
// stops answering) done on a thread beside the window's, so that the window
// keeps painting and reading Escape meanwhile. The work talks to the window
// only through what it asks the window's thread to do.

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <functional>
#include <optional>
#include <type_traits>

namespace toolkit {

// Runs work on a thread of its own and returns once it has ended, the
// window thread's events handled meanwhile (input is its caller's
// InputGuard's), meanwhile called there every tenth of a second. What it
// throws is thrown here.
void RunBeside(const std::function<void()> &work, const std::function<void()> &meanwhile = {});

// fn on the window's thread after the events that came there before it,
// this thread waiting for its end and its answer (work done beside the window
// showing where it is, or asking); on that thread it simply runs.
template <class Fn> std::invoke_result_t<Fn> OnWindowThread(Fn fn)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return fn();
    if constexpr (std::is_void_v<std::invoke_result_t<Fn>>) {
        QMetaObject::invokeMethod(app, fn, Qt::BlockingQueuedConnection);
    } else {
        std::optional<std::invoke_result_t<Fn>> answer;
        QMetaObject::invokeMethod(
            app, [&] { answer.emplace(fn()); }, Qt::BlockingQueuedConnection);
        return std::move(*answer);
    }
}

}  // namespace toolkit
