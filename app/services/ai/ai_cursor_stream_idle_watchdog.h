#pragma once
// Ends an agent stream that has gone silent. Every noted event restarts a
// warning timer (idle limit x warning fraction, the fraction clamped to 0.3 to
// 0.9) and an idle timer (the idle limit). The warning is given at most once
// per quiet period; the idle action at most once in the watchdog's life, after
// which it ignores everything. While the busy test holds (a tool call of the
// agent still runs) neither fires: an idle expiry then restarts both timers.
// The busy test is asked only when a timer expires. Timers come from AppClock.

#include <chrono>
#include <functional>
#include <memory>

class AppTimer;

class AiCursorStreamIdleWatchdog {
public:
    AiCursorStreamIdleWatchdog(std::chrono::milliseconds idleLimit, std::function<void()> onIdle,
                               std::function<bool()> isBusy, std::function<void()> onWarn, double warningFraction);
    ~AiCursorStreamIdleWatchdog();
    AiCursorStreamIdleWatchdog(const AiCursorStreamIdleWatchdog&) = delete;
    AiCursorStreamIdleWatchdog& operator=(const AiCursorStreamIdleWatchdog&) = delete;

    // Rounded to whole milliseconds.
    std::chrono::milliseconds warningDelay() const { return m_warningDelay; }
    bool hasFired() const { return m_fired; }

    void noteEvent();
    // Stops both timers; fired and warned stay as they are.
    void cancel();

private:
    void arm();
    void fire();
    void fireWarn();

    std::chrono::milliseconds m_idleLimit;
    std::chrono::milliseconds m_warningDelay;
    std::function<void()> m_onIdle;
    std::function<bool()> m_isBusy;
    std::function<void()> m_onWarn;
    std::unique_ptr<AppTimer> m_idleTimer;
    std::unique_ptr<AppTimer> m_warningTimer;
    bool m_fired = false;
    bool m_warned = false;
};
