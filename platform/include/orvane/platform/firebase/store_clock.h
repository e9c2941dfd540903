#pragma once
// The time source of the document store: commit times for server timestamps,
// time-outs of transactions, injected delays and the polling timer. The platform
// layer has no clock of its own to share with the library, so whoever creates a
// store hands one in (the library adapts its injectable clock; tests advance it).

#include <QDateTime>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>

#include "orvane/platform/export.h"

namespace orvane::platform::firebase {

class StoreClock {
public:
    virtual ~StoreClock() = default;
    virtual QDateTime nowUtc() const = 0;
    virtual qint64 monotonicMs() const = 0;
    // Calls `callback` once after `delay` on the owning thread's event loop,
    // unless the returned handle is destroyed first.
    [[nodiscard]] virtual std::shared_ptr<void> schedule(std::chrono::milliseconds delay,
                                                         std::function<void()> callback) = 0;
};

// Suspends the awaiting coroutine for `delay` on `clock`. Keep it in a named
// local before co_await (some compilers destroy awaiter temporaries twice).
struct ClockDelay {
    StoreClock& clock;
    std::chrono::milliseconds delay;
    std::shared_ptr<void> timer;
    bool await_ready() const noexcept { return delay.count() <= 0; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        timer = clock.schedule(delay, [handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}
};

// The system clock with Qt timers.
ORVANE_PLATFORM_EXPORT std::shared_ptr<StoreClock> systemStoreClock();

} // namespace orvane::platform::firebase
