#pragma once
// The one source of time of the library. Every debounce, throttle, time-out and
// timestamp goes through AppClock::instance(), so tests swap in a manual clock
// and advance it instead of sleeping.

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

#include <QCoro/QCoroTask>

class AppTimer {
public:
    virtual ~AppTimer() = default;
    // (Re)starts the timer; a running timer is restarted with the new interval.
    virtual void start(std::chrono::milliseconds interval, bool periodic, std::function<void()> callback) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    // Keeps the interval to the millisecond. Without it the system may let a
    // timer fire a few per cent late to batch wake-ups; a timer whose end the
    // user waits for (the pause before a request they expect) asks for this.
    virtual void setPrecise(bool precise) { (void)precise; }
};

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

class SystemClock final : public AppClock {
public:
    QDateTime nowUtc() const override;
    qint64 monotonicMs() const override;
    std::unique_ptr<AppTimer> createTimer() override;
};
