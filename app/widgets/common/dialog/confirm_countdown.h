#pragma once
// The countdown of a destructive confirmation: starts at `seconds`, goes down
// by one each second on the application clock while its owner lives, and
// stops at 0. `onTick` hears every new value.

#include <functional>
#include <memory>

class AppTimer;

class ConfirmCountdown {
public:
    static constexpr int defaultSeconds = 5;

    explicit ConfirmCountdown(std::function<void(int secondsLeft)> onTick, int seconds = defaultSeconds);
    ~ConfirmCountdown();
    ConfirmCountdown(const ConfirmCountdown&) = delete;
    ConfirmCountdown& operator=(const ConfirmCountdown&) = delete;

    int secondsLeft() const { return m_secondsLeft; }
    bool isDone() const { return m_secondsLeft <= 0; }
    bool isTicking() const;

private:
    void tick();

    int m_secondsLeft;
    std::function<void(int)> m_onTick;
    std::unique_ptr<AppTimer> m_timer;
};
