#pragma once
// The one source of time of the library. Every debounce, throttle, time-out and
// timestamp goes through AppClock::instance(), so tests swap in a manual clock
// and advance it instead of sleeping. The system's own clock, the process clock
// until a test installs another, is in system_clock.h.

#include "infra/clock/app_timer.h"

#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>

#include <QCoro/QCoroTask>

class QObject;

class AppClock {
public:
    virtual ~AppClock() = default;

    static AppClock& instance();
    // Replaces the process clock (tests); nullptr restores the system clock.
    static void setInstance(AppClock* clock);

    virtual QDateTime nowUtc() const = 0;
    // Monotonic milliseconds, for measuring intervals.
    virtual qint64 monotonicMs() const = 0;
    virtual std::unique_ptr<AppTimer> createTimer() = 0;

    // Runs `callback` once after `delay`, unless `context` is destroyed first.
    void singleShot(std::chrono::milliseconds delay, QObject* context, std::function<void()> callback);
    // Completes after `delay` on this clock.
    QCoro::Task<void> delay(std::chrono::milliseconds delay);
};
