#pragma once
// Letting the event loop run between slices of long work on the UI thread
// (the "zero-length delay" of chunked loops), and queueing a call to run after
// the current synchronous work (a "microtask"). Neither involves a timer, so
// both behave the same under the manual test clock.

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <functional>

// co_await yieldToEventLoop(): resumes from a queued call on the current
// thread's event loop, after the events already waiting.
struct EventLoopYield {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        QObject* target = QCoreApplication::instance();
        QMetaObject::invokeMethod(target, [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

inline EventLoopYield yieldToEventLoop()
{
    return {};
}

// Runs `call` after the current synchronous work, unless `context` is gone by then.
inline void runAfterCurrentWork(QObject* context, std::function<void()> call)
{
    QPointer<QObject> guard(context);
    QMetaObject::invokeMethod(
        context ? context : QCoreApplication::instance(),
        [guard, hadContext = context != nullptr, call = std::move(call)] {
            if (hadContext && !guard)
                return;
            call();
        },
        Qt::QueuedConnection);
}
