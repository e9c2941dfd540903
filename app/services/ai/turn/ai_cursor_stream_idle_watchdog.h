#pragma once
// Ends an agent stream that has gone silent. Every noted event restarts a
// warning timer (idle limit x warning fraction, the fraction clamped to 0.3 to
// 0.9) and an idle timer (the idle limit). The warning is given at most once
// per quiet period; the idle action at most once in the watchdog's life, after
// which it ignores everything. While the busy test holds (a tool call of the
// agent still runs) neither fires: an idle expiry then restarts both timers.
// The busy test is asked only when a timer expires. Timers come from AppClock.

#include <chrono>
#include <memory>

class AppTimer;

class AiCursorStreamIdleWatchdog {
public:
    // Whose stream is watched: it is told of the warning and the idle end, and
    // says whether the agent is busy. It outlives the watchdog.
    class Owner {
    public:
        virtual ~Owner() = default;
        virtual void streamIdle() = 0;
        virtual void streamQuietWarning() = 0;
        virtual bool agentBusy() const = 0;
    };

    AiCursorStreamIdleWatchdog(std::chrono::milliseconds idleLimit, Owner& owner, double warningFraction);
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
    Owner& m_owner;
    std::unique_ptr<AppTimer> m_idleTimer;
    std::unique_ptr<AppTimer> m_warningTimer;
    bool m_fired = false;
    bool m_warned = false;
};
