#pragma once
// The guarded scope of the application: work that nobody waits for (a task
// started and left to run, a callback queued for later) reports an exception
// that escapes it to AppCrashReportHelper::reportZoneError instead of losing
// it. Start such work through here.

#include <QObject>

#include <functional>
#include <utility>

#include <QCoro/QCoroTask>

namespace GuardedScope {

// Lets `task` run on; an exception that escapes it is reported.
void start(QCoro::Task<void> task);

template <class T>
void start(QCoro::Task<T> task)
{
    start([](QCoro::Task<T> running) -> QCoro::Task<void> { co_await std::move(running); }(std::move(task)));
}

// Runs `callback` from `context`'s event loop (the application's when
// `context` is null), unless `context` is destroyed first; an exception that
// escapes the callback is reported.
void post(QObject* context, std::function<void()> callback);

// Runs `callback` now; an exception that escapes it is reported.
void run(const std::function<void()>& callback);

} // namespace GuardedScope
