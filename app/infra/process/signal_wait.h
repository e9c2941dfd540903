#pragma once
// Waiting for a signal with a time limit on the application clock. The waiter is
// resumed from the event loop (never inside the emission), so whatever emitted
// the signal has finished before the waiter goes on.

#include "infra/clock/app_clock.h"

#include <QCoreApplication>
#include <QObject>

#include <QCoro/QCoroTask>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>

namespace safe_process_detail {

// Completes with true once `sender` emits `signal`, with false once `limit`
// (when given) has passed first.
template <class Sender, class Signal>
QCoro::Task<bool> signalWithin(Sender* sender, Signal signal, std::optional<std::chrono::milliseconds> limit)
{
    struct Wait {
        std::coroutine_handle<> handle;
        bool resumed = false;
        bool fired = false;
        QMetaObject::Connection connection;
        std::shared_ptr<AppTimer> timer;
    };
    auto wait = std::make_shared<Wait>();
    auto finish = [wait](bool fired) {
        if (wait->resumed)
            return;
        wait->resumed = true;
        wait->fired = fired;
        QObject::disconnect(wait->connection);
        if (wait->timer)
            wait->timer->stop();
        // The timer may be the caller: it is released, and the waiter resumed,
        // from the event loop.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [wait] {
                wait->timer.reset();
                wait->handle.resume();
            },
            Qt::QueuedConnection);
    };
    struct Awaiter {
        std::function<void(std::coroutine_handle<>)> arm;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { arm(handle); }
        void await_resume() const noexcept {}
    };
    Awaiter awaiter{[&](std::coroutine_handle<> handle) {
        wait->handle = handle;
        wait->connection = QObject::connect(sender, signal, [finish] { finish(true); });
        if (limit) {
            wait->timer = AppClock::instance().createTimer();
            wait->timer->start(*limit, false, [finish] { finish(false); });
        }
    }};
    co_await awaiter; // a local: GCC 12 may destroy temporaries of co_await twice
    co_return wait->fired;
}

} // namespace safe_process_detail
