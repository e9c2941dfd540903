#pragma once
// A timer of the AppClock (app_clock.h makes them).

#include <chrono>
#include <functional>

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
