/*
 * Arms one single-shot AppClock timer per wait; the destructor is defined here because the header
 * only forward-declares AppTimer.
 */
#include "infra/async/shared_future.h"

#include "infra/clock/app_clock.h"

#include <utility>

SharedFutureDeadline::SharedFutureDeadline(std::chrono::milliseconds after, std::function<void()> onExpiry)
    : m_timer(AppClock::instance().createTimer())
{
    m_timer->start(after, false, std::move(onExpiry));
}

SharedFutureDeadline::~SharedFutureDeadline() = default;

void SharedFutureDeadline::stop()
{
    m_timer->stop();
}
