#pragma once
// The clock of the running program: the system's time and Qt's timers. The
// process clock is this one until a test installs its own (AppClock::setInstance).

#include "infra/clock/app_clock.h"

class SystemClock final : public AppClock {
public:
    QDateTime nowUtc() const override;
    qint64 monotonicMs() const override;
    std::unique_ptr<AppTimer> createTimer() override;
};
