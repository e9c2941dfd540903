#include "infra/clock/app_clock.h"

#include <QElapsedTimer>
#include <QTimer>

#include <coroutine>
#include <utility>

namespace {

AppClock* g_override = nullptr;

class QtTimer final : public AppTimer {
public:
    QtTimer() { QObject::connect(&m_timer, &QTimer::timeout, [this] { fire(); }); }

    void start(std::chrono::milliseconds interval, bool periodic, std::function<void()> callback) override
    {
        m_callback = std::move(callback);
        m_timer.setSingleShot(!periodic);
        m_timer.start(interval);
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }
    void setPrecise(bool precise) override { m_timer.setTimerType(precise ? Qt::PreciseTimer : Qt::CoarseTimer); }

private:
    void fire()
    {
        // Take the callback first: it may restart or destroy this timer. A
        // single-shot timer gives its callback up, so nothing it captured
        // outlives the shot.
        auto callback = m_timer.isSingleShot() ? std::exchange(m_callback, {}) : m_callback;
        if (callback)
            callback();
    }

    QTimer m_timer;
    std::function<void()> m_callback;
};

} // namespace

AppClock& AppClock::instance()
{
    static SystemClock system;
    return g_override ? *g_override : system;
}

void AppClock::setInstance(AppClock* clock)
{
    g_override = clock;
}

void AppClock::singleShot(std::chrono::milliseconds delay, QObject* context, std::function<void()> callback)
{
    // The timer owns itself until it fires; a destroyed context cancels the call.
    std::shared_ptr<AppTimer> timer = createTimer();
    QPointer<QObject> guard = context;
    const bool hasContext = context != nullptr;
    timer->start(delay, false, [timer, guard, hasContext, callback = std::move(callback)]() mutable {
        auto keepAlive = std::move(timer);
        if (!hasContext || guard)
            callback();
    });
}

QCoro::Task<void> AppClock::delay(std::chrono::milliseconds delay)
{
    struct Awaiter {
        AppClock& clock;
        std::chrono::milliseconds delay;
        bool await_ready() const noexcept { return delay.count() <= 0; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            // The timer keeps itself alive until it fires, then resumes the waiter.
            std::shared_ptr<AppTimer> timer = clock.createTimer();
            timer->start(delay, false, [timer, handle]() mutable {
                auto keepAlive = std::move(timer);
                handle.resume();
            });
        }
        void await_resume() const noexcept {}
    };
    co_await Awaiter{*this, delay};
}

QDateTime SystemClock::nowUtc() const
{
    return QDateTime::currentDateTimeUtc();
}

qint64 SystemClock::monotonicMs() const
{
    static QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

std::unique_ptr<AppTimer> SystemClock::createTimer()
{
    return std::make_unique<QtTimer>();
}
